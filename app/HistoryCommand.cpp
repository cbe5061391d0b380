/*
 * Turns a history query into an exit code and text, either a table or JSON. HistoryReply first
 * settles the cases that need no store: no known path, and no file yet. It then opens the store
 * for reading, fetches the matching records and renders them through Table or RecordJson, both
 * given the same end time for windows still open. An exception on that way ends in Unreadable, so
 * the caller gets a failed reply that names the file.
 */
#include "app/HistoryCommand.h"

#include "app/CommandJson.h"
#include "history/HistoryStore.h"
#include "history/ShowSummary.h"
#include "present/AmountText.h"
#include "present/ShowText.h"

#include <QJsonArray>

#include <chrono>
#include <exception>
#include <vector>

namespace {

using namespace std::chrono_literals;

// A command must answer within the instance socket's deadline, also while the program holds the file's lock.
constexpr std::chrono::milliseconds kReadBusyTimeout = 2s;

QString PathText(const std::filesystem::path& file) {
    return QString::fromStdString(file.string());
}

// JSON callers get the same two keys as with records, only with an empty array, so a script needs
// no separate case.
CommandReply NoHistoryYet(const HistoryAsk& ask, const std::filesystem::path& file) {
    if (ask.m_json) {
        return JsonReply({{QStringLiteral("file"), PathText(file)}, {QStringLiteral("records"), QJsonArray()}});
    }
    return CommandReply{kExitOk, QStringLiteral("No recording has a history yet.\n"), QString()};
}

CommandReply Unreadable(const std::filesystem::path& file, const QString& reason) {
    return CommandReply{kExitFailed, QString(),
                        QStringLiteral("The history %1 cannot be read: %2.\n").arg(PathText(file), reason)};
}

// An id that m_zones lacks, such as a removed entry's, yields an empty zone instead of failing the
// whole reply.
std::string ZoneOf(const HistoryAsk& ask, const std::string& entryId) {
    const auto found = ask.m_zones.find(entryId);
    return found == ask.m_zones.end() ? std::string() : found->second;
}

QString Table(const std::vector<HistoryRecord>& records, const HistoryAsk& ask, std::int64_t until) {
    // The first row holds the headings; each record row below must keep the same seven cells in
    // the same order.
    std::vector<QStringList> rows{{QStringLiteral("Planned"), QStringLiteral("Name"), QStringLiteral("Outcome"),
                                   QStringLiteral("Parts"), QStringLiteral("Gaps"), QStringLiteral("Size"),
                                   QStringLiteral("Reason / stopped by")}};
    for (const HistoryRecord& record : records) {
        const ShowResult summary = SummaryOf(record, until);
        const std::string zone = ZoneOf(ask, record.m_entryId);
        rows.push_back(
            {PlannedWindowText(record.m_plannedStart, record.m_plannedEnd, zone) + RecordWindowText(record, zone),
             QString::fromStdString(record.m_entryName), RecordOutcomeText(record),
             QString::number(record.m_parts.size()), GapText(summary.m_gapSeconds),
             SizeText(static_cast<std::uint64_t>(summary.m_bytes)), RecordNoteText(record)});
    }
    return CommandTable(rows);
}

} // namespace

CommandReply HistoryReply(const std::optional<std::filesystem::path>& file, const HistoryAsk& ask) {
    if (!file) {
        return CommandReply{kExitFailed, QString(),
                            QStringLiteral("Quillmoor cannot tell where its history is: neither XDG_DATA_HOME nor "
                                           "HOME names a folder.\n")};
    }
    std::error_code error;
    // If the check itself fails, error is set and the code goes on to the open attempt, so an
    // unreachable file does not pass for a missing one.
    if (!std::filesystem::exists(*file, error) && !error) {
        return ask.m_unknownId ? *ask.m_unknownId : NoHistoryYet(ask, *file);
    }
    try {
        const std::unique_ptr<HistoryStore> store = HistoryStore::OpenForReading(*file, kReadBusyTimeout);
        // One record is enough to show that a removed entry still has history, hence the limit of
        // 1.
        if (ask.m_unknownId && store->Records(HistoryQuery{.m_entryId = ask.m_entryId, .m_limit = 1}).empty()) {
            return *ask.m_unknownId;
        }
        const std::vector<HistoryRecord> records =
            store->Records(HistoryQuery{.m_entryId = ask.m_entryId, .m_since = ask.m_since});
        // With a heartbeat at 1000 and m_now at 5000, until is 1000 when m_live is false and 5000
        // when it is true. Without a stored heartbeat it is m_now.
        const std::int64_t until = ask.m_live ? ask.m_now : store->ReadHeartbeat().value_or(ask.m_now);
        if (ask.m_json) {
            QJsonArray array;
            for (const HistoryRecord& record : records) {
                array.append(RecordJson(record, ZoneOf(ask, record.m_entryId), until));
            }
            return JsonReply({{QStringLiteral("file"), PathText(*file)}, {QStringLiteral("records"), array}});
        }
        if (records.empty()) {
            // An empty result means an empty history only when neither id nor time narrowed the
            // query.
            return !ask.m_entryId && !ask.m_since
                       ? NoHistoryYet(ask, *file)
                       : CommandReply{kExitOk, QStringLiteral("No window in the history matches.\n"), QString()};
        }
        return CommandReply{kExitOk, Table(records, ask, until), QString()};
    } catch (const std::exception& failure) {
        return Unreadable(*file, QString::fromStdString(failure.what()));
    }
}
