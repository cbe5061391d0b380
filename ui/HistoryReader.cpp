/*
 * Turns one look at the history file into a HistoryReading, so that a missing path, a missing file
 * and the two failures caught here reach the window as states.
 */
#include "ui/HistoryReader.h"

#include "history/HistoryPlace.h"
#include "history/HistorySchemaTooNew.h"
#include "history/HistoryStore.h"
#include "history/SqliteError.h"

#include <system_error>

HistoryReading ReadHistoryFile(const std::optional<std::filesystem::path>& path, const HistoryQuery& query) {
    HistoryReading reading;
    if (!path) {
        reading.m_state = HistoryReading::State::Unreadable;
        reading.m_problem = QStringLiteral("neither $XDG_DATA_HOME nor $HOME names a folder for it");
        return reading;
    }
    std::error_code error;
    // exists() returns false for a missing file and for a failed test alike; error tells them
    // apart, and a failed test goes on to the open below.
    if (!std::filesystem::exists(*path, error) && !error) {
        reading.m_state = HistoryReading::State::NoHistoryYet;
        return reading;
    }
    try {
        // If this throws, m_records is still empty; on success the state keeps its default, Read.
        reading.m_records = HistoryStore::OpenForReading(*path, kHistoryLookTimeout)->Records(query);
    } catch (const SqliteError& failure) {
        reading.m_state = HistoryReading::State::Unreadable;
        reading.m_problem = QString::fromStdString(failure.what());
    } catch (const HistorySchemaTooNew& failure) {
        reading.m_state = HistoryReading::State::Unreadable;
        reading.m_problem = QString::fromStdString(failure.what());
    }
    return reading;
}

HistoryReading ReadDefaultHistory(const HistoryQuery& query) {
    return ReadHistoryFile(DefaultHistoryPath(), query);
}
