#include "history/HistorySchema.h"

#include "history/HistorySchemaTooNew.h"
#include "history/SqliteDatabase.h"
#include "history/SqliteStatement.h"
#include "history/SqliteTransaction.h"

#include <array>
#include <string>

namespace {

// Version 0 (an empty file) to 1: the windows, their parts and failures, and the heartbeat.
constexpr const char* kToVersion1 = R"sql(
CREATE TABLE windows (
    id INTEGER PRIMARY KEY,
    entry_id TEXT NOT NULL,
    entry_name TEXT NOT NULL,
    planned_start INTEGER NOT NULL,
    planned_end INTEGER NOT NULL,
    outcome TEXT CHECK (outcome IN ('recorded', 'partial', 'failed', 'stopped', 'missed')),
    closed_at INTEGER,
    stopped_by TEXT,
    UNIQUE (entry_id, planned_start)
);
CREATE INDEX windows_by_start ON windows (planned_start);
CREATE TABLE parts (
    id INTEGER PRIMARY KEY,
    window_id INTEGER NOT NULL REFERENCES windows (id) ON DELETE CASCADE,
    file TEXT NOT NULL,
    first_byte INTEGER NOT NULL,
    last_byte INTEGER NOT NULL,
    bytes INTEGER NOT NULL
);
CREATE INDEX parts_by_window ON parts (window_id);
CREATE TABLE failures (
    id INTEGER PRIMARY KEY,
    window_id INTEGER NOT NULL REFERENCES windows (id) ON DELETE CASCADE,
    time INTEGER NOT NULL,
    last_time INTEGER NOT NULL,
    reason TEXT NOT NULL,
    count INTEGER NOT NULL
);
CREATE INDEX failures_by_window ON failures (window_id);
CREATE TABLE heartbeat (
    only_row INTEGER PRIMARY KEY CHECK (only_row = 1),
    time INTEGER NOT NULL
);
)sql";

// Version 1 to 2: the window the recorder runs in (the planned show with its padding) and how late the program
// started in it. Older records had no padding and a punctual program.
constexpr const char* kToVersion2 = R"sql(
ALTER TABLE windows ADD COLUMN window_open INTEGER;
ALTER TABLE windows ADD COLUMN window_close INTEGER;
ALTER TABLE windows ADD COLUMN late_seconds INTEGER NOT NULL DEFAULT 0;
UPDATE windows SET window_open = planned_start, window_close = planned_end;
CREATE INDEX windows_by_entry ON windows (entry_id, planned_start);
)sql";

// Version 2 to 3: the track titles a station announced in a window, with their place in the file.
constexpr const char* kToVersion3 = R"sql(
CREATE TABLE titles (
    id INTEGER PRIMARY KEY,
    window_id INTEGER NOT NULL REFERENCES windows (id) ON DELETE CASCADE,
    file TEXT NOT NULL,
    seconds REAL NOT NULL,
    time INTEGER NOT NULL,
    title TEXT NOT NULL
);
CREATE INDEX titles_by_window ON titles (window_id);
)sql";

// Step i takes a database from version i to i + 1.
constexpr std::array<const char*, kHistorySchemaVersion> kSteps = {kToVersion1, kToVersion2, kToVersion3};

} // namespace

// SQLite keeps user_version in the database header and reports 0 for a new database, which is why
// an empty file counts as version 0.
int HistorySchemaVersion(SqliteDatabase& database) {
    SqliteStatement version = database.Prepare("PRAGMA user_version");
    return version.Step() ? static_cast<int>(version.Integer(0)) : 0;
}

void MigrateHistorySchema(SqliteDatabase& database) {
    const int found = HistorySchemaVersion(database);
    if (found > kHistorySchemaVersion) {
        throw HistorySchemaTooNew(found);
    }
    // For a new file found is 0: step 0 creates the tables, the version becomes 1 and the loop
    // ends. Raising kHistorySchemaVersion calls for another entry in kSteps; a forgotten one
    // compiles, but leaves a null pointer in the array.
    for (int version = found; version < kHistorySchemaVersion; ++version) {
        // The step and its version number are committed together. If the tables were kept without
        // the number, the next start would run the same step again and fail on CREATE TABLE for
        // tables that exist.
        SqliteTransaction transaction(database);
        database.Execute(kSteps[static_cast<std::size_t>(version)]);
        // A pragma takes no bound parameter; the number is ours, not outside text.
        database.Execute(("PRAGMA user_version = " + std::to_string(version + 1)).c_str());
        transaction.Commit();
    }
}
