#pragma once

#include "app/ListCommands.h"
#include "history/HistoryRecord.h"
#include "model/ListOperations.h"
#include "scheduler/Schedule.h"

#include <QJsonObject>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// The JSON that "list --json", "status --json" and "history --json" print, one object per document:
// {"schema": 1, ...}. Field names are a promise to scripts (the man page lists them): a new field may be added, none
// is renamed. Every field is always there; null says there is no value (no next start, no run under way, unknown
// without a running program). Times are RFC 3339 with the offset of the entry's zone, sizes whole bytes.
inline constexpr int kJsonSchema = 1;

// Where an entry stands at a moment and what comes next: what the list's table and its JSON both show.
struct EntryOutlook {
    EntryState m_state = EntryState::Waiting;
    std::optional<std::int64_t> m_nextStart;
    // The end of the window open now, unless the user stopped its run: a program records in it.
    std::optional<std::int64_t> m_openUntil;
    // The show of the window open now or of the next one; empty for a finished entry.
    std::optional<Schedule::Window> m_window;

    static EntryOutlook Of(const RecordingSnapshot& entry, std::int64_t now);
};

// A reply that prints the document {"schema": 1} with the members given.
CommandReply JsonReply(const QJsonObject& members, int exitCode = kExitOk);

// One entry of "list" and "status": its stored fields, its state and run, its last show. number: its place in
// "list", from 1. live: the entry belongs to a running program; otherwise its run fields are null.
QJsonObject EntryJson(const RecordingSnapshot& entry, std::size_t number, std::int64_t now, bool live);

// An entry's last closed window ("last_outcome").
QJsonObject ShowJson(const ShowResult& show, const std::string& zone);

// One window of the history. until: where an open window is taken to end for its gaps (see SummaryOf).
QJsonObject RecordJson(const HistoryRecord& record, const std::string& zone, std::int64_t until);

// The last run's result as the window shows it; "-" where no program runs to know it.
QString LastResultCell(const RunStatusSnapshot& status, bool live);

// The entry's file in its folder (the run status keeps the name alone).
QString FilePath(const std::string& folder, const std::string& fileName);
