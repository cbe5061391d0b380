#pragma once

#include "history/HistoryRecord.h"

#include <QString>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

// What one look into the history found.
struct HistoryReading {
    enum class State {
        Read,         // m_records holds the matching records (maybe none)
        NoHistoryYet, // there is no history file: no window has been recorded yet
        Unreadable,   // the file is damaged, locked or of another version; m_problem says why
    };
    State m_state = State::Read;
    std::vector<HistoryRecord> m_records;
    QString m_problem;
};

// How the window reads the history: the records matching a query, newest planned start first.
using HistoryReader = std::function<HistoryReading(const HistoryQuery& query)>;

// How long a look waits for a lock the recording program holds: the window waits on it, so not long; the next look
// tries again.
inline constexpr std::chrono::milliseconds kHistoryLookTimeout{250};

// Reads the file at path without changing it (HistoryStore::OpenForReading); nothing for a missing path.
HistoryReading ReadHistoryFile(const std::optional<std::filesystem::path>& path, const HistoryQuery& query);
// The program's own history file, DefaultHistoryPath(), opened afresh on every look.
HistoryReading ReadDefaultHistory(const HistoryQuery& query);
