/*
 * Runs HistoryStore against real SQLite files in a temporary folder and checks both what it
 * returns and what it leaves on disk. The tests open a store through the fixture's OpenStore,
 * write windows, parts, failures or a heartbeat and read them back, some after closing and
 * reopening so that the file itself is the witness. The later ones first put the file into a state
 * of their own, such as empty, newer, junk or locked, and then look at both results of opening: a
 * store or null, and the notes. Times are passed in as numbers, so the expected values do not
 * depend on the day.
 */
#include "history/HistoryStore.h"

#include "history/HistorySchema.h"
#include "history/SqliteDatabase.h"
#include "history/SqliteError.h"
#include "history/SqliteStatement.h"
#include "tests/support/TempDir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

namespace {

using testing::HasSubstr;

constexpr std::int64_t kNow = 1'798'000'000; // 2026-12-23 04:26:40 UTC
// How long a connection waits for a lock before it gives up. The tests that hold a lock on purpose
// run into this limit, so a larger value makes them slower by as much.
constexpr std::chrono::milliseconds kShortWait{50};

class HistoryStoreTest : public testing::Test {
protected:
    // Both folders are missing at first, so Open has to make them; a test that places its own file
    // here calls create_directories beforehand.
    std::filesystem::path Path() const { return m_dir / "data/quillmoor/history.sqlite"; }

    // Without a notes argument a note from opening fails the test; with one, the notes replace
    // what the vector held and the caller judges them. The returned store may be null, so callers
    // check it before use.
    std::unique_ptr<HistoryStore> OpenStore(std::vector<std::string>* notes = nullptr) {
        HistoryOpenResult result = HistoryStore::Open(Path(), kNow, kShortWait);
        if (notes != nullptr) {
            *notes = result.m_notes;
        } else {
            // The streamed text is evaluated only when the expectation fails, so front() is not
            // reached on an empty vector.
            EXPECT_TRUE(result.m_notes.empty()) << result.m_notes.front();
        }
        // The move is needed: m_store is a member of a local object, which a return does not move
        // from by itself, and a unique_ptr cannot be copied.
        return std::move(result.m_store);
    }

    // The files beside the history whose names begin with its own followed by ".damaged-".
    std::vector<std::filesystem::path> DamagedCopies() const {
        std::vector<std::filesystem::path> copies;
        for (const auto& item : std::filesystem::directory_iterator(Path().parent_path())) {
            const std::string name = item.path().filename().string();
            // A database moved aside may bring its log and shared-memory files along; leaving them
            // out keeps one entry for each damage.
            if (name.starts_with("history.sqlite.damaged-") && !name.ends_with("-wal") && !name.ends_with("-shm")) {
                copies.push_back(item.path());
            }
        }
        // A directory is listed in no set order. Sorted, a name comes before the same name with
        // "-2" added, so copies[0] is the earlier one.
        std::sort(copies.begin(), copies.end());
        return copies;
    }

    TempDir m_dir;
};

// Keeps the permission bits and drops the file type, so the result compares directly with 0600. If
// stat fails, the expectation reports it and the zeroed status gives 0.
unsigned ModeOf(const std::filesystem::path& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

TEST_F(HistoryStoreTest, ARecordThroughItsWholeLife) {
    auto store = OpenStore();
    ASSERT_TRUE(store);
    const std::int64_t start = kNow;
    const std::int64_t record = store->OpenWindow("0a1b2c3d", "Jazz Hour", start, start + 3600);

    auto records = store->Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_FALSE(records[0].m_outcome.has_value()) << "open while the window runs";
    EXPECT_TRUE(records[0].m_parts.empty());

    const std::int64_t first = store->AddPart(record, "/music/Jazz Hour 1.mp3", start + 2);
    store->ExtendPart(first, start + 600, 4'800'000);
    store->AddFailure(record, start + 601, "connection refused");
    const std::int64_t second = store->AddPart(record, "/music/Jazz Hour 2.mp3", start + 700);
    store->ExtendPart(second, start + 3599, 23'000'000);
    store->CloseWindow(record, HistoryOutcome::Partial, start + 3600);

    // A later run for the same window finds the same record instead of starting a second one.
    EXPECT_EQ(store->OpenWindow("0a1b2c3d", "Jazz Hour", start, start + 3600), record);

    // Records returned a list of its own earlier, so the changes since then show only after asking
    // again.
    records = store->Records();
    ASSERT_EQ(records.size(), 1u);
    const HistoryRecord& got = records[0];
    EXPECT_EQ(got.m_entryId, "0a1b2c3d");
    EXPECT_EQ(got.m_entryName, "Jazz Hour");
    EXPECT_EQ(got.m_plannedStart, start);
    EXPECT_EQ(got.m_plannedEnd, start + 3600);
    EXPECT_EQ(got.m_outcome, HistoryOutcome::Partial);
    EXPECT_EQ(got.m_closedAt, start + 3600);
    // CloseWindow was called without its last argument, and that reads back as an empty text.
    EXPECT_EQ(got.m_stoppedBy, "");
    ASSERT_EQ(got.m_parts.size(), 2u);
    EXPECT_EQ(got.m_parts[0].m_file, "/music/Jazz Hour 1.mp3");
    EXPECT_EQ(got.m_parts[0].m_firstByte, start + 2);
    EXPECT_EQ(got.m_parts[0].m_lastByte, start + 600);
    EXPECT_EQ(got.m_parts[0].m_bytes, 4'800'000);
    EXPECT_EQ(got.m_parts[1].m_bytes, 23'000'000);
    ASSERT_EQ(got.m_failures.size(), 1u);
    EXPECT_EQ(got.m_failures[0].m_reason, "connection refused");
    EXPECT_EQ(got.m_failures[0].m_count, 1);

    // What was written is in the file, not only in this connection.
    store.reset();
    store = OpenStore();
    ASSERT_TRUE(store);
    EXPECT_EQ(store->Records().at(0).m_parts.size(), 2u);
}

TEST_F(HistoryStoreTest, AStoppedWindowNamesWhoStoppedIt) {
    auto store = OpenStore();
    ASSERT_TRUE(store);
    const std::int64_t record = store->OpenWindow("0a1b2c3d", "Jazz Hour", kNow, kNow + 3600);
    store->CloseWindow(record, HistoryOutcome::Stopped, kNow + 60, "the command line");
    const auto records = store->Records();
    EXPECT_EQ(records.at(0).m_outcome, HistoryOutcome::Stopped);
    EXPECT_EQ(records.at(0).m_stoppedBy, "the command line");
}

// Seven failures become four rows, because a failure joins the row before it only if the reason is
// the same and no part came between.
TEST_F(HistoryStoreTest, RepeatsOfOneReasonFoldIntoACount) {
    auto store = OpenStore();
    ASSERT_TRUE(store);
    const std::int64_t record = store->OpenWindow("0a1b2c3d", "Jazz Hour", kNow, kNow + 3600);
    for (int retry = 0; retry < 3; ++retry) {
        // The tries at 0, 15 and 30 s become one row: m_time stays at the first, m_lastTime moves
        // to kNow + 30 and the count is 3.
        store->AddFailure(record, kNow + 15 * retry, "connection refused");
    }
    store->AddFailure(record, kNow + 60, "no space left on device");
    store->AddFailure(record, kNow + 75, "no space left on device");
    store->AddFailure(record, kNow + 90, "connection refused");
    // A part between two failures of one reason makes them two runs.
    store->AddPart(record, "/music/a.mp3", kNow + 100);
    store->AddFailure(record, kNow + 200, "connection refused");

    const auto failures = store->Records().at(0).m_failures;
    ASSERT_EQ(failures.size(), 4u);
    EXPECT_EQ(failures[0].m_reason, "connection refused");
    EXPECT_EQ(failures[0].m_count, 3);
    EXPECT_EQ(failures[0].m_time, kNow);
    EXPECT_EQ(failures[0].m_lastTime, kNow + 30);
    EXPECT_EQ(failures[1].m_reason, "no space left on device");
    EXPECT_EQ(failures[1].m_count, 2);
    // The refusal at 90 s starts a row of its own: another reason stands between it and the first
    // three, so equal reasons are not summed over the whole window.
    EXPECT_EQ(failures[2].m_count, 1);
    EXPECT_EQ(failures[3].m_time, kNow + 200);
    EXPECT_EQ(failures[3].m_count, 1);
}

TEST_F(HistoryStoreTest, QueriesNewestFirstByEntryAndSinceAMoment) {
    auto store = OpenStore();
    ASSERT_TRUE(store);
    const std::int64_t day = 86400;
    for (int days = 0; days < 3; ++days) {
        store->OpenWindow("aaaaaaaa", "Morning", kNow + days * day, kNow + days * day + 3600);
        store->OpenWindow("bbbbbbbb", "Evening", kNow + days * day + 36000, kNow + days * day + 39600);
    }
    // Text that would change a query pasted into SQL is only a value.
    store->OpenWindow("x' OR '1'='1", "Odd", kNow - day, kNow - day + 60);

    // Reduces records to their planned starts relative to kNow, so that one comparison checks the
    // selection and the order.
    const auto starts = [](const std::vector<HistoryRecord>& records) {
        std::vector<std::int64_t> result;
        for (const auto& record : records) {
            result.push_back(record.m_plannedStart - kNow);
        }
        return result;
    };
    EXPECT_EQ(starts(store->Records()),
              (std::vector<std::int64_t>{2 * day + 36000, 2 * day, day + 36000, day, 36000, 0, -day}));
    // Fields not named in the filter keep their defaults and do not narrow the result.
    EXPECT_EQ(starts(store->Records({.m_entryId = "aaaaaaaa"})), (std::vector<std::int64_t>{2 * day, day, 0}));
    // The bound is inclusive: the window starting exactly at kNow + day is in, while the evening
    // one of day 0, over at 39600 s, is out.
    EXPECT_EQ(starts(store->Records({.m_since = kNow + day})),
              (std::vector<std::int64_t>{2 * day + 36000, 2 * day, day + 36000, day}));
    // The limit applies after the filters and the ordering: two evening windows qualify, and the
    // newer one is left.
    EXPECT_EQ(starts(store->Records({.m_entryId = "bbbbbbbb", .m_since = kNow + day, .m_limit = 1})),
              (std::vector<std::int64_t>{2 * day + 36000}));
    // As part of the SQL text this value would be true for all seven rows; as a bound value it
    // matches the one entry of that name.
    EXPECT_EQ(store->Records({.m_entryId = "x' OR '1'='1"}).size(), 1u);
    EXPECT_TRUE(store->Records({.m_entryId = "cccccccc"}).empty());
    EXPECT_EQ(starts(store->Records({.m_plannedStart = kNow + day})), (std::vector<std::int64_t>{day}));
    // Compares planned ends, the bound included: the morning window of day 2 ends exactly at 2 *
    // day + 3600 and is returned, while the evening before it ended at day + 39600.
    EXPECT_EQ(starts(store->Records({.m_closesAfter = kNow + 2 * day + 3600})),
              (std::vector<std::int64_t>{2 * day + 36000, 2 * day}));

    // Each entry's newest closed window, whatever is open after it.
    const auto close = [&](const std::string& id, std::int64_t start) {
        // Entry and planned start together name one window, which gives the id CloseWindow needs.
        // The assertion leaves only this lambda when it fails, not the test.
        const auto record = store->Records({.m_entryId = id, .m_plannedStart = start});
        ASSERT_EQ(record.size(), 1u);
        store->CloseWindow(record[0].m_id, HistoryOutcome::Recorded, start + 3600);
    };
    close("aaaaaaaa", kNow);
    close("aaaaaaaa", kNow + day);
    close("bbbbbbbb", kNow + 36000);
    // For "aaaaaaaa" the windows at 0 and day are closed and the one at 2 * day is open, so day is
    // its newest closed one. The odd entry was never closed and gives no row.
    EXPECT_EQ(starts(store->Records({.m_lastClosedPerEntry = true})), (std::vector<std::int64_t>{day, 36000}));
}

// There is one heartbeat, not a list: a second write replaces the first, and the value outlives
// the connection.
TEST_F(HistoryStoreTest, HeartbeatKeepsTheLastTimeWritten) {
    auto store = OpenStore();
    ASSERT_TRUE(store);
    EXPECT_EQ(store->ReadHeartbeat(), std::nullopt) << "a new history has never run";
    store->WriteHeartbeat(kNow);
    store->WriteHeartbeat(kNow + 60);
    EXPECT_EQ(store->ReadHeartbeat(), kNow + 60);
    store.reset();
    store = OpenStore();
    ASSERT_TRUE(store);
    EXPECT_EQ(store->ReadHeartbeat(), kNow + 60);
}

TEST_F(HistoryStoreTest, ANewFileIsPrivateAndAtTheLatestVersion) {
    auto store = OpenStore();
    ASSERT_TRUE(store);
    // A write gives SQLite a reason to create its log file, whose mode is then checked if the file
    // is there.
    store->WriteHeartbeat(kNow);
    EXPECT_EQ(ModeOf(Path()), 0600u);
    EXPECT_EQ(ModeOf(Path().parent_path()), 0700u);
    EXPECT_EQ(ModeOf(Path().parent_path().parent_path()), 0700u);
    if (std::filesystem::exists(Path().string() + "-wal")) {
        EXPECT_EQ(ModeOf(Path().string() + "-wal"), 0600u);
    }
    SqliteDatabase database(Path().string(), kShortWait);
    EXPECT_EQ(HistorySchemaVersion(database), kHistorySchemaVersion);
    // Write-ahead logging is stored in the database file, so this second connection sees the mode
    // the store has set.
    SqliteStatement journal = database.Prepare("PRAGMA journal_mode");
    ASSERT_TRUE(journal.Step());
    EXPECT_EQ(journal.Text(0), "wal");
}

// SQLite takes a file of zero length as an empty database. It must therefore get its tables like a
// new one, without a note and without a copy moved aside.
TEST_F(HistoryStoreTest, AnEmptyFileIsMigratedFromTheStart) {
    std::filesystem::create_directories(Path().parent_path());
    ASSERT_TRUE(WriteFileBytes(Path(), ""));
    auto store = OpenStore();
    ASSERT_TRUE(store);
    store->OpenWindow("0a1b2c3d", "Jazz Hour", kNow, kNow + 60);
    EXPECT_EQ(store->Records().size(), 1u);
    EXPECT_TRUE(DamagedCopies().empty());
}

TEST_F(HistoryStoreTest, AFileOfANewerVersionIsLeftAlone) {
    std::filesystem::create_directories(Path().parent_path());
    {
        SqliteDatabase database(Path().string(), kShortWait);
        // user_version is a number SQLite keeps in the file header for the application. The block
        // closes this connection before the store opens the file.
        database.Execute("PRAGMA user_version = 99");
    }
    std::vector<std::string> notes;
    EXPECT_FALSE(OpenStore(&notes));
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_THAT(notes[0], HasSubstr("newer Quillmoor"));
    // Refusing must not count as damage, or a history written by a newer program would be moved
    // away.
    EXPECT_TRUE(DamagedCopies().empty());
}

TEST_F(HistoryStoreTest, AFileThatIsNotADatabaseIsMovedAsideOnce) {
    std::filesystem::create_directories(Path().parent_path());
    const std::string junk(4096, 'x');
    ASSERT_TRUE(WriteFileBytes(Path(), junk));

    std::vector<std::string> notes;
    auto store = OpenStore(&notes);
    ASSERT_TRUE(store) << "a fresh history begins";
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_THAT(notes[0], HasSubstr("damaged"));
    auto copies = DamagedCopies();
    ASSERT_EQ(copies.size(), 1u);
    // The stamp is the time given to Open, here kNow in UTC, and not the clock of the machine.
    EXPECT_EQ(copies[0].filename(), "history.sqlite.damaged-20261223T042640Z");
    EXPECT_THAT(notes[0], HasSubstr(copies[0].string()));
    // The damaged file is renamed with its content unchanged, so something may still be recovered
    // from it.
    EXPECT_EQ(ReadFileBytes(copies[0]), junk);
    store->WriteHeartbeat(kNow);
    store.reset();

    // The next start finds the fresh file sound and moves nothing.
    store = OpenStore();
    ASSERT_TRUE(store);
    EXPECT_EQ(store->ReadHeartbeat(), kNow);
    store.reset();

    // A second damage in the same second keeps the first copy as it was.
    std::filesystem::remove(Path().string() + "-wal");
    // Both leftovers belong to the sound database and must not be read together with the junk.
    // Removing a file that is not there is no error.
    std::filesystem::remove(Path().string() + "-shm");
    ASSERT_TRUE(WriteFileBytes(Path(), "second junk, long enough to be read as a header of a database file....."));
    store = OpenStore(&notes);
    ASSERT_TRUE(store);
    copies = DamagedCopies();
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_EQ(ReadFileBytes(copies[0]), junk);
    // The stamp is the same because kNow is, so a number is added instead of overwriting the
    // earlier copy.
    EXPECT_EQ(copies[1].filename(), "history.sqlite.damaged-20261223T042640Z-2");
}

TEST_F(HistoryStoreTest, ADatabaseFailingItsIntegrityCheckIsMovedAside) {
    {
        auto store = OpenStore();
        ASSERT_TRUE(store);
        const std::int64_t record = store->OpenWindow("0a1b2c3d", "Jazz Hour", kNow, kNow + 3600);
        for (int part = 0; part < 200; ++part) {
            // Two hundred long names make the file grow past 8192 bytes, so that there are pages
            // after the first to spoil.
            store->AddPart(record, "/music/a long file name to fill the pages " + std::to_string(part), kNow);
        }
    }
    // Fold the write-ahead log into the file, then spoil every page after the first (the schema) in place.
    {
        SqliteDatabase database(Path().string(), kShortWait);
        // Leaving write-ahead mode copies the log into the main file and removes it. Without this,
        // sound pages could still come from the log and hide the damage.
        database.Execute("PRAGMA journal_mode = DELETE");
    }
    std::string bytes = ReadFileBytes(Path());
    ASSERT_GT(bytes.size(), 8192u);
    // The first 4096 bytes stay as they are, so the file still opens as a database and the damage
    // shows only when later pages are checked. The first stretch overwritten is 4104 to 4167; each
    // replacement is as long as what it replaces, so the size stays the same.
    for (std::size_t at = 4096; at < bytes.size(); at += 512) {
        bytes.replace(at + 8, 64, std::string(64, '\xA5'));
    }
    ASSERT_TRUE(WriteFileBytes(Path(), bytes));

    std::vector<std::string> notes;
    auto store = OpenStore(&notes);
    ASSERT_TRUE(store);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_THAT(notes[0], HasSubstr("damaged"));
    EXPECT_EQ(DamagedCopies().size(), 1u);
    EXPECT_TRUE(store->Records().empty());
}

TEST_F(HistoryStoreTest, AWriteLockHeldByAnotherConnectionIsReportedNotWaitedFor) {
    auto store = OpenStore();
    ASSERT_TRUE(store);
    SqliteDatabase other(Path().string(), kShortWait);
    // Takes the write lock at once instead of at the first write. The row that follows stays
    // uncommitted.
    other.Execute("BEGIN IMMEDIATE");
    other.Execute("INSERT INTO heartbeat (only_row, time) VALUES (1, 5)");

    try {
        store->WriteHeartbeat(kNow);
        FAIL() << "the write went through a held lock";
    } catch (const SqliteError& error) {
        EXPECT_TRUE(error.IsLocked());
        EXPECT_THAT(error.what(), HasSubstr("locked"));
    }
    // Readers are not held up by the writer, and once it is done the store writes again.
    EXPECT_EQ(store->ReadHeartbeat(), std::nullopt);
    // Rolling back drops the row with time 5 and frees the lock; until then the reader above saw
    // the last committed state, which has no heartbeat.
    other.Execute("ROLLBACK");
    store->WriteHeartbeat(kNow);
    EXPECT_EQ(store->ReadHeartbeat(), kNow);
}

TEST_F(HistoryStoreTest, AFileLockedWhileOpeningIsReportedAndKept) {
    std::filesystem::create_directories(Path().parent_path());
    SqliteDatabase other(Path().string(), kShortWait);
    // This new database is not in write-ahead mode yet, so an exclusive transaction keeps readers
    // out as well, and the store cannot even look at the file.
    other.Execute("BEGIN EXCLUSIVE");
    other.Execute("CREATE TABLE held (x)");

    std::vector<std::string> notes;
    EXPECT_FALSE(OpenStore(&notes));
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_THAT(notes[0], HasSubstr("locked"));
    EXPECT_THAT(notes[0], HasSubstr(Path().string()));
    EXPECT_TRUE(DamagedCopies().empty()) << "a locked file is not a damaged one";
}

TEST_F(HistoryStoreTest, AFolderThatCannotBeMadeIsReported) {
    // A plain file takes the name of the first folder, so the folders below it cannot be created.
    ASSERT_TRUE(WriteFileBytes(m_dir / "data", "a file where the folder should be"));
    std::vector<std::string> notes;
    EXPECT_FALSE(OpenStore(&notes));
    // Fatal, because notes[0] below must exist before it is read.
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_THAT(notes[0], HasSubstr("cannot be used"));
}

} // namespace
