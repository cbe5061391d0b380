/*
 * Keeps recording windows, with their parts, failures and titles, in one SQLite file. Open checks,
 * configures and migrates the file through OpenChecked and turns the failures it catches into
 * notes, while OpenForReading accepts only a file already at the current schema. The writes hang
 * on the window id that OpenWindow returns and the part id that AddPart returns, so those two come
 * first. A row in windows counts as open while its outcome is NULL; CloseWindow fills it and
 * ReopenWindow clears it. Records joins everything again by running one query over windows and
 * three more for each window found.
 */
#include "history/HistoryStore.h"

#include "history/HistoryFile.h"
#include "history/HistorySchema.h"
#include "history/HistorySchemaTooNew.h"
#include "history/SqliteDatabase.h"
#include "history/SqliteError.h"
#include "history/SqliteStatement.h"
#include "history/SqliteTransaction.h"

#include <sqlite3.h>
#include <utility>

namespace {

// Opens the file, checks that it is a sound SQLite database, and sets it up for a log that is written often: the
// write-ahead log (readers never wait for the writer) with a sync at checkpoints only, which keeps the database
// whole after a crash and at worst loses the last writes before a power cut.
std::unique_ptr<SqliteDatabase> OpenChecked(const std::filesystem::path& path, std::chrono::milliseconds busyTimeout) {
    // Comes before SQLite opens the path, so that a new file gets its private mode here and not
    // whatever mode SQLite would create it with.
    CreatePrivateFile(path);
    auto database = std::make_unique<SqliteDatabase>(path.string(), busyTimeout);
    // A sound file answers with the single row "ok"; otherwise the rows describe problems, and the
    // first of them goes into the error text.
    SqliteStatement check = database->Prepare("PRAGMA quick_check");
    if (!check.Step() || check.Text(0) != "ok") {
        throw SqliteError(SQLITE_CORRUPT, "integrity check: " + check.Text(0));
    }
    // A statement that has not run to its end holds a read transaction, and SQLite cannot switch
    // the journal mode while one is open.
    check.Reset();
    SqliteStatement journal = database->Prepare("PRAGMA journal_mode = WAL");
    journal.Run();
    database->Execute("PRAGMA synchronous = NORMAL");
    database->Execute("PRAGMA foreign_keys = ON");
    MigrateHistorySchema(*database);
    return database;
}

std::string Quoted(const std::filesystem::path& path) {
    return "\"" + path.string() + "\"";
}

std::string CannotUse(const std::filesystem::path& path, const std::string& why) {
    return "The history file " + Quoted(path) + " cannot be used: " + why;
}

// A lock is told apart from other failures because it passes once the other program lets go, while
// the file itself may be in order.
std::string DescribeFailure(const std::filesystem::path& path, const SqliteError& error) {
    if (error.IsLocked()) {
        return CannotUse(path, std::string("another program holds it locked (") + error.what() + ")");
    }
    return CannotUse(path, error.what());
}

// Runs a statement that Records prepared once and uses again for each window. The column numbers
// follow the order of that SELECT, so the two must change together.
std::vector<HistoryPart> ReadParts(SqliteStatement& statement, std::int64_t recordId) {
    std::vector<HistoryPart> parts;
    statement.Bind(1, recordId);
    while (statement.Step()) {
        parts.push_back({.m_id = statement.Integer(0),
                         .m_file = statement.Text(1),
                         .m_firstByte = statement.Integer(2),
                         .m_lastByte = statement.Integer(3),
                         .m_bytes = statement.Integer(4)});
    }
    // SQLite takes new bindings only on a statement reset since its last step, so without this the
    // next window's Bind would fail.
    statement.Reset();
    return parts;
}

// Works as ReadParts does, on the titles query: the same bind, step and reset, with columns
// numbered by its own SELECT.
std::vector<HistoryTitle> ReadTitles(SqliteStatement& statement, std::int64_t recordId) {
    std::vector<HistoryTitle> titles;
    statement.Bind(1, recordId);
    while (statement.Step()) {
        titles.push_back({.m_file = statement.Text(0),
                          .m_seconds = statement.Real(1),
                          .m_time = statement.Integer(2),
                          .m_title = statement.Text(3)});
    }
    statement.Reset();
    return titles;
}

// One element stands for a run of equal failures, as AddFailure merged them: m_time is the first
// of the run, m_lastTime the latest and m_count how many there were.
std::vector<HistoryFailure> ReadFailures(SqliteStatement& statement, std::int64_t recordId) {
    std::vector<HistoryFailure> failures;
    statement.Bind(1, recordId);
    while (statement.Step()) {
        failures.push_back({.m_time = statement.Integer(0),
                            .m_lastTime = statement.Integer(1),
                            .m_reason = statement.Text(2),
                            .m_count = statement.Integer(3)});
    }
    statement.Reset();
    return failures;
}

} // namespace

// Tries at most twice: the inner handler deals with damage alone, and whatever fails during the
// second try lands in the outer handlers. A note therefore does not mean that there is no store:
// after a successful fresh start both are set, and if the second try fails too, there are two
// notes and a null store.
HistoryOpenResult HistoryStore::Open(const std::filesystem::path& path, std::int64_t now,
                                     std::chrono::milliseconds busyTimeout) {
    HistoryOpenResult result;
    // The constructor is private, so std::make_unique cannot reach it. If OpenChecked throws,
    // m_store stays null.
    const auto make = [&] { result.m_store.reset(new HistoryStore(path, OpenChecked(path, busyTimeout))); };
    try {
        try {
            make();
        } catch (const SqliteError& error) {
            // A locked or unreadable file must stay where it is; rethrowing passes the error to
            // the outer handler, which only describes it.
            if (!error.IsDamage()) {
                throw;
            }
            // The failed attempt's connection was closed as the exception left OpenChecked, so the
            // file is no longer open here when it is moved.
            const std::filesystem::path aside = MoveDamagedAside(path, now);
            result.m_notes.push_back("The history file " + Quoted(path) + " was damaged (" + error.what() +
                                     "); it was moved to " + Quoted(aside) + " and a new history begun.");
            make();
        }
    } catch (const SqliteError& error) {
        result.m_notes.push_back(DescribeFailure(path, error));
    } catch (const HistorySchemaTooNew& error) {
        result.m_notes.push_back(CannotUse(path, error.what()));
    } catch (const std::filesystem::filesystem_error& error) {
        // The path in brackets is the one the failed file operation named, which can differ from
        // the history file, for example one of its folders.
        result.m_notes.push_back(CannotUse(path, error.code().message() + " (" + error.path1().string() + ")"));
    }
    return result;
}

// The schema version must match exactly, because Records names columns added in version 2 and a
// table added in version 3. With the current version 3, a file at 4 is too new and one at 2 too
// old; an empty file reads as version 0 and so counts as old.
std::unique_ptr<HistoryStore> HistoryStore::OpenForReading(const std::filesystem::path& path,
                                                           std::chrono::milliseconds busyTimeout) {
    if (!std::filesystem::exists(path)) {
        throw SqliteError(SQLITE_CANTOPEN, "there is no history yet at " + Quoted(path));
    }
    auto database = std::make_unique<SqliteDatabase>(path.string(), busyTimeout, SqliteDatabase::Access::ReadOnly);
    const int version = HistorySchemaVersion(*database);
    if (version > kHistorySchemaVersion) {
        throw HistorySchemaTooNew(version);
    }
    if (version < kHistorySchemaVersion) {
        // The program that writes the file brings it up to date when it next starts.
        throw SqliteError(SQLITE_CANTOPEN,
                          "the history file is of an older version; start Quillmoor once to update it");
    }
    return std::unique_ptr<HistoryStore>(new HistoryStore(path, std::move(database)));
}

HistoryStore::HistoryStore(std::filesystem::path path, std::unique_ptr<SqliteDatabase> database)
    : m_path(std::move(path)), m_database(std::move(database)) {}

// Defined here because destroying m_database needs the complete SqliteDatabase, which the header
// only declares.
HistoryStore::~HistoryStore() = default;

std::int64_t HistoryStore::OpenWindow(const std::string& entryId, const std::string& entryName,
                                      std::int64_t plannedStart, std::int64_t plannedEnd) {
    return OpenWindow(HistoryWindow{.m_entryId = entryId,
                                    .m_entryName = entryName,
                                    .m_plannedStart = plannedStart,
                                    .m_plannedEnd = plannedEnd,
                                    .m_windowOpen = plannedStart,
                                    .m_windowClose = plannedEnd});
}

// Opening the same window twice gives the same id. If an entry's window planned from 1000 is
// already stored, a second call with 1000 inserts nothing and returns the first row's id; that row
// keeps its name, times, lateness and outcome, even where the new values differ.
std::int64_t HistoryStore::OpenWindow(const HistoryWindow& window) {
    SqliteTransaction transaction(*m_database);
    m_database
        ->Prepare("INSERT INTO windows (entry_id, entry_name, planned_start, planned_end, window_open, window_close, "
                  "late_seconds) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7) ON CONFLICT (entry_id, planned_start) DO NOTHING")
        .Bind(1, window.m_entryId)
        .Bind(2, window.m_entryName)
        .Bind(3, window.m_plannedStart)
        .Bind(4, window.m_plannedEnd)
        .Bind(5, window.m_windowOpen)
        .Bind(6, window.m_windowClose)
        .Bind(7, window.m_lateSeconds)
        .Run();
    // The id is looked up because the last insert id says nothing about this row when the insert
    // was skipped. Within the transaction the row is there either way, new or old.
    SqliteStatement find = m_database->Prepare("SELECT id FROM windows WHERE entry_id = ?1 AND planned_start = ?2");
    find.Bind(1, window.m_entryId).Bind(2, window.m_plannedStart);
    find.Step();
    const std::int64_t id = find.Integer(0);
    // A statement still on its row would keep a read transaction open past the commit.
    find.Reset();
    transaction.Commit();
    return id;
}

// All three columns are cleared together, so that no closing time or name is left on an open
// record. On a record that is already open this changes nothing.
void HistoryStore::ReopenWindow(std::int64_t recordId) {
    m_database->Prepare("UPDATE windows SET outcome = NULL, closed_at = NULL, stopped_by = NULL WHERE id = ?1")
        .Bind(1, recordId)
        .Run();
}

// The same value is bound to first_byte and last_byte: a part begun at 500 starts as 500 to 500
// with 0 bytes, until ExtendPart moves its end.
std::int64_t HistoryStore::AddPart(std::int64_t recordId, const std::string& file, std::int64_t firstByte) {
    m_database->Prepare("INSERT INTO parts (window_id, file, first_byte, last_byte, bytes) VALUES (?1, ?2, ?3, ?3, 0)")
        .Bind(1, recordId)
        .Bind(2, file)
        .Bind(3, firstByte)
        .Run();
    // Holds the new part's id only as long as no other insert runs on this connection in between.
    return m_database->LastInsertId();
}

// The titles go first, because they are found by the old name that the parts row still holds. Were
// the part renamed first, the subquery would give the new name and the old titles would no longer
// match. The transaction keeps both tables in step if one update fails.
void HistoryStore::RenamePart(std::int64_t partId, const std::string& file) {
    SqliteTransaction transaction(*m_database);
    m_database
        ->Prepare("UPDATE titles SET file = ?2 WHERE window_id = (SELECT window_id FROM parts WHERE id = ?1) "
                  "AND file = (SELECT file FROM parts WHERE id = ?1)")
        .Bind(1, partId)
        .Bind(2, file)
        .Run();
    m_database->Prepare("UPDATE parts SET file = ?2 WHERE id = ?1").Bind(1, partId).Bind(2, file).Run();
    transaction.Commit();
}

// Both values are totals that replace the stored ones, not amounts to add, so a later call makes
// up for one that was lost.
void HistoryStore::ExtendPart(std::int64_t partId, std::int64_t lastByte, std::int64_t bytes) {
    m_database->Prepare("UPDATE parts SET last_byte = ?2, bytes = ?3 WHERE id = ?1")
        .Bind(1, partId)
        .Bind(2, lastByte)
        .Bind(3, bytes)
        .Run();
}

// Failures with reason "timeout" at 100, 110 and 120 become one row with time 100, last_time 120
// and count 3. A part whose first byte came at 120 or later ends that run, so the next "timeout"
// gets a new row. Another reason in between ends it too, since only the newest row is compared.
void HistoryStore::AddFailure(std::int64_t recordId, std::int64_t time, const std::string& reason) {
    SqliteTransaction transaction(*m_database);
    // The record's last failure, if it has the same reason and no part began after it.
    SqliteStatement last = m_database->Prepare(
        "SELECT f.id FROM failures f WHERE f.window_id = ?1 AND f.reason = ?2 "
        "AND f.id = (SELECT MAX(id) FROM failures WHERE window_id = ?1) "
        "AND NOT EXISTS (SELECT 1 FROM parts p WHERE p.window_id = ?1 AND p.first_byte >= f.last_time)");
    last.Bind(1, recordId).Bind(2, reason);
    if (last.Step()) {
        const std::int64_t failureId = last.Integer(0);
        // The id is copied out first, then the read is ended before the row it stands on is
        // changed.
        last.Reset();
        m_database->Prepare("UPDATE failures SET count = count + 1, last_time = ?2 WHERE id = ?1")
            .Bind(1, failureId)
            .Bind(2, time)
            .Run();
    } else {
        // A new run starts and ends at the same moment, so time and last_time share one parameter.
        m_database
            ->Prepare("INSERT INTO failures (window_id, time, last_time, reason, count) VALUES (?1, ?2, ?2, ?3, 1)")
            .Bind(1, recordId)
            .Bind(2, time)
            .Bind(3, reason)
            .Run();
    }
    transaction.Commit();
}

// A title refers to its part by file name and not by part id, which is why RenamePart has to
// update titles as well.
void HistoryStore::AddTitle(std::int64_t recordId, const HistoryTitle& title) {
    m_database->Prepare("INSERT INTO titles (window_id, file, seconds, time, title) VALUES (?1, ?2, ?3, ?4, ?5)")
        .Bind(1, recordId)
        .Bind(2, title.m_file)
        .Bind(3, title.m_seconds)
        .Bind(4, title.m_time)
        .Bind(5, title.m_title)
        .Run();
}

// The word for the outcome must be one that the CHECK on windows.outcome lists, or SQLite refuses
// the update. An empty stoppedBy is stored as NULL.
void HistoryStore::CloseWindow(std::int64_t recordId, HistoryOutcome outcome, std::int64_t closedAt,
                               const std::string& stoppedBy) {
    m_database->Prepare("UPDATE windows SET outcome = ?2, closed_at = ?3, stopped_by = ?4 WHERE id = ?1")
        .Bind(1, recordId)
        .Bind(2, OutcomeWord(outcome))
        .Bind(3, closedAt)
        .BindOrNull(4, stoppedBy.empty() ? std::nullopt : std::optional<std::string>(stoppedBy))
        .Run();
}

// The fixed key 1 turns every write after the first into an update, so the table never grows past
// one row.
void HistoryStore::WriteHeartbeat(std::int64_t time) {
    m_database
        ->Prepare("INSERT INTO heartbeat (only_row, time) VALUES (1, ?1) "
                  "ON CONFLICT (only_row) DO UPDATE SET time = excluded.time")
        .Bind(1, time)
        .Run();
}

// Gives nullopt until a first heartbeat has been written.
std::optional<std::int64_t> HistoryStore::ReadHeartbeat() {
    SqliteStatement read = m_database->Prepare("SELECT time FROM heartbeat WHERE only_row = 1");
    if (!read.Step()) {
        return std::nullopt;
    }
    return read.Integer(0);
}

// Each filter that is not set switches itself off in the SQL: a NULL parameter or a flag of 0
// makes its condition true. The time bounds include their own value. The filter for the last
// closed window looks at all closed windows of the entry, whatever the other filters say: with
// closed windows at 100 and 200, asking for it together with planned start 100 finds nothing. The
// limit counts what is left after filtering.
std::vector<HistoryRecord> HistoryStore::Records(const HistoryQuery& query) {
    SqliteStatement windows = m_database->Prepare(
        "SELECT id, entry_id, entry_name, planned_start, planned_end, outcome, closed_at, stopped_by, window_open, "
        "window_close, late_seconds FROM windows "
        "WHERE (?1 IS NULL OR entry_id = ?1) AND (?2 IS NULL OR planned_start >= ?2) AND (?4 = 0 OR outcome IS NULL) "
        "AND (?5 IS NULL OR planned_start = ?5) AND (?6 IS NULL OR window_close >= ?6) "
        "AND (?7 = 0 OR (outcome IS NOT NULL AND planned_start = (SELECT MAX(later.planned_start) FROM windows later "
        "WHERE later.entry_id = windows.entry_id AND later.outcome IS NOT NULL))) "
        "ORDER BY planned_start DESC, id DESC LIMIT ?3");
    // The numbers are those in the SQL text, not the order of appearance. SQLite reads a negative
    // limit as no limit, hence -1.
    windows.BindOrNull(1, query.m_entryId)
        .BindOrNull(2, query.m_since)
        .Bind(3, query.m_limit.value_or(-1))
        .Bind(4, std::int64_t{query.m_openOnly ? 1 : 0})
        .BindOrNull(5, query.m_plannedStart)
        .BindOrNull(6, query.m_closesAfter)
        .Bind(7, std::int64_t{query.m_lastClosedPerEntry ? 1 : 0});
    SqliteStatement parts = m_database->Prepare(
        "SELECT id, file, first_byte, last_byte, bytes FROM parts WHERE window_id = ?1 ORDER BY first_byte, id");
    SqliteStatement failures =
        m_database->Prepare("SELECT time, last_time, reason, count FROM failures WHERE window_id = ?1 ORDER BY id");
    SqliteStatement titles =
        m_database->Prepare("SELECT file, seconds, time, title FROM titles WHERE window_id = ?1 ORDER BY id");
    std::vector<HistoryRecord> records;
    // While this statement is stepping, its read transaction stays open, so the nested queries see
    // the same state of the file as the windows themselves, even if another connection writes
    // meanwhile.
    while (windows.Step()) {
        HistoryRecord record{.m_id = windows.Integer(0),
                             .m_entryId = windows.Text(1),
                             .m_entryName = windows.Text(2),
                             .m_plannedStart = windows.Integer(3),
                             .m_plannedEnd = windows.Integer(4),
                             .m_windowOpen = windows.Integer(8),
                             .m_windowClose = windows.Integer(9),
                             .m_lateSeconds = windows.Integer(10),
                             .m_outcome = OutcomeFromWord(windows.Text(5)),
                             .m_closedAt =
                                 windows.IsNull(6) ? std::nullopt : std::optional<std::int64_t>(windows.Integer(6)),
                             .m_stoppedBy = windows.Text(7),
                             .m_parts = ReadParts(parts, windows.Integer(0)),
                             .m_failures = ReadFailures(failures, windows.Integer(0)),
                             .m_titles = ReadTitles(titles, windows.Integer(0))};
        records.push_back(std::move(record));
    }
    return records;
}
