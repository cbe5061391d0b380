/*
 * Follows recording windows from the scheduler's start to the closed record in the history, with
 * the time handed in as numbers so that weeks pass in an instant. Load makes a fresh list,
 * StartProgram opens the history and lets the tracker catch up with what earlier runs left there,
 * and Tick lets the scheduler act and the tracker look. Records then reads the file back through a
 * store of its own, while LastShow reads what the tracker put on the entry. A restart is
 * StopProgram or KillProgram followed by Load and StartProgram over the same file, so whatever is
 * known afterwards came from disk.
 */
#include "history/ShowTracker.h"

#include "history/HistoryStore.h"
#include "model/Calendar.h"
#include "model/RecordingList.h"
#include "scheduler/SchedulerPass.h"
#include "tests/support/TempDir.h"
#include "tests/support/TzGuard.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Friday 15 March 2024, 20:00 in Central Europe: the show's start.
std::int64_t At(int hour, int minute, int second = 0, int day = 15) {
    // Reads the time zone of the process, so the zone has to be set before the call. In March 2024
    // Central Europe is still on winter time on the 15th, which makes 20:00 there 19:00 UTC.
    return *MakeLocalTime(2024, 3, day, hour, minute, second);
}
constexpr std::int64_t kHour = 3600;

// A program's life over a real list, a real history file and the real scheduler pass; the recorders are played by
// the test, which moves each entry's run status as a recorder thread would.
class ShowTrackerTest : public ::testing::Test {
protected:
    // The list as the settings file gives it at every start: the same ids, fresh run states.
    void Load(RecordingType type = RecordingType::Once, std::int64_t start = 0, std::uint32_t minutes = 60) {
        // Replacing the list destroys the old entries, and with them the stop time, run status and
        // last show they held.
        m_list = std::make_unique<CRecordingList>();
        auto entry = std::make_unique<CRecording>();
        entry->m_id = "0a1b2c3d";
        entry->m_name = "Jazz Hour";
        entry->m_type = type;
        // A start of 0 stands for the usual show at m_show.
        entry->m_start = start != 0 ? start : m_show;
        entry->m_duration = minutes;
        // The list owns the entry from here on. m_entry only points into it and is valid until the
        // next Load.
        m_entry = &m_list->Append(std::move(entry));
    }

    void StartProgram(std::int64_t now) {
        // Uses the same file at each start, which is what links one run of the program to the
        // next.
        HistoryOpenResult opened = HistoryStore::Open(m_dir / "history.sqlite", now);
        ASSERT_TRUE(opened.m_store);
        m_tracker = std::make_unique<ShowTracker>([this](const std::string& line) { m_log.push_back(line); }, now);
        // Begin reads and completes the history through the store directly. It has to come before
        // the next statement, which moves the store into the writer and leaves opened.m_store
        // null.
        m_found = m_tracker->Begin(*m_list, m_lock, opened.m_store.get(), now);
        m_writer = std::make_unique<HistoryWriter>(std::move(opened.m_store),
                                                   [this](const std::string& problem) { m_log.push_back(problem); });
        // From now on what the tracker sees goes to the file through the writer, which owns the
        // store.
        m_tracker->WriteTo(*m_writer);
    }
    // A clean exit: the recorders have ended first.
    void StopProgram(std::int64_t now) {
        // Finish comes first, while the writer that WriteTo connected still exists; after it the
        // writer goes before the tracker.
        m_tracker->Finish(*m_list, now);
        m_writer.reset();
        m_tracker.reset();
    }
    // A crash: what the writer had is on disk; nothing more.
    void KillProgram() {
        m_writer.reset();
        m_tracker.reset();
    }

    // One scheduler pass and the tracker's look after it.
    void Tick(std::int64_t now) {
        // The pass is given m_lock unheld, and the guard is taken after it returns: a std::mutex
        // cannot be locked twice by one thread. The pass's own messages are dropped, so m_log
        // holds just the lines of the tracker and the writer.
        RunSchedulerPass(*m_list, m_lock, now, m_exit, m_starter, [](const std::string&) {});
        const std::lock_guard lock(m_lock);
        m_tracker->Observe(*m_list, now);
    }

    // The recorder's side of a run.
    void Receive(const std::string& file, std::uint64_t bytes) {
        // A new name starts a new part, while the same name goes on with the current one. Calling
        // Recording for each chunk would announce the file again and again.
        if (m_entry->m_runStatus.Snapshot().m_currentFile != file) {
            m_entry->m_runStatus.Recording(file);
        }
        m_entry->m_runStatus.AddBytes(bytes);
    }
    // The failure is recorded before the run ends, and m_isRecording is cleared last; the next
    // pass inside the window may then start the entry again. An empty text means the run ended
    // without a failure.
    void EndRun(std::int64_t now, const std::string& failure = {}) {
        if (!failure.empty()) {
            m_entry->m_runStatus.RecordFailure(failure, now);
        }
        m_entry->m_runStatus.EndRun(now);
        m_entry->m_isRecording = false;
    }
    // A run that records from..to, a chunk every ten minutes, and ends as the scheduler stops it or the stream drops.
    void RecordRun(const std::string& file, std::int64_t from, std::int64_t to, const std::string& failure = {}) {
        Tick(from);
        ASSERT_TRUE(m_entry->m_isRecording.load()) << "started at " << from - m_show;
        // Tick(from) only starts the run, so the first bytes arrive a second later. That second is
        // part of the gaps expected in the tests below.
        for (std::int64_t moment = from + 1; moment <= to; moment += 600) {
            Receive(file, 1000);
            Tick(moment);
        }
        // One more chunk and look exactly at the end make the last byte fall on to, wherever the
        // ten-minute steps stopped.
        Receive(file, 1000);
        Tick(to);
        EndRun(to, failure);
    }

    std::vector<HistoryRecord> Records() {
        if (m_writer) {
            // The writer may still have writes waiting. Drain brings them into the file before the
            // second store reads it; after a stop or kill there is no writer to wait for.
            m_writer->Drain();
        }
        return HistoryStore::OpenForReading(m_dir / "history.sqlite")->Records();
    }
    std::optional<ShowResult> LastShow() const { return m_entry->m_runStatus.Snapshot().m_lastShow; }

    // Must stay above m_show: members are initialized in the order they are declared, and At needs
    // the zone to be in force.
    TzGuard m_zone{kZoneCentralEurope};
    const std::int64_t m_show = At(20, 0); // in that zone
    // Declared ahead of the writer, so the writer and the database it holds are gone before the
    // folder object is destroyed.
    TempDir m_dir;
    std::unique_ptr<CRecordingList> m_list;
    CRecording* m_entry = nullptr;
    std::mutex m_lock;
    std::atomic<bool> m_exit{false};
    // Reports success without starting a thread, so a started entry counts as recording until
    // EndRun clears it.
    RecorderStarter m_starter = [](CRecording&) { return true; };
    std::unique_ptr<ShowTracker> m_tracker;
    std::unique_ptr<HistoryWriter> m_writer;
    ShowTrackerStart m_found;
    std::vector<std::string> m_log;
};

TEST_F(ShowTrackerTest, OneWholeRunIsRecorded) {
    Load();
    StartProgram(m_show - 60);
    RecordRun("Jazz Hour_001.mp3", m_show, m_show + kHour);
    // The record is closed by a look after the planned end, not by the end of the run itself.
    Tick(m_show + kHour + 1);

    const auto records = Records();
    ASSERT_EQ(records.size(), 1u);
    // The second before the first byte is small enough not to turn the show into a partial one.
    EXPECT_EQ(records[0].m_outcome, HistoryOutcome::Recorded);
    EXPECT_EQ(records[0].m_plannedStart, m_show);
    EXPECT_EQ(records[0].m_plannedEnd, m_show + kHour);
    ASSERT_EQ(records[0].m_parts.size(), 1u);
    EXPECT_EQ(records[0].m_parts[0].m_file, "Jazz Hour_001.mp3");
    EXPECT_EQ(records[0].m_parts[0].m_firstByte, m_show + 1);
    EXPECT_EQ(records[0].m_parts[0].m_lastByte, m_show + kHour);
    // Chunks arrive at 1, 601, 1201, 1801, 2401 and 3001 s and once more at 3600 s: seven times
    // 1000 bytes.
    EXPECT_EQ(records[0].m_parts[0].m_bytes, 7000);
    ASSERT_TRUE(LastShow());
    EXPECT_EQ(LastShow()->m_outcome, HistoryOutcome::Recorded);
    EXPECT_EQ(LastShow()->m_bytes, 7000);
    EXPECT_EQ(m_entry->m_runStatus.Snapshot().m_troubledShows, 0u);
}

TEST_F(ShowTrackerTest, APartBeginsAtItsFirstByteNotWhenItsFileAppeared) {
    Load();
    StartProgram(m_show - 60);
    Tick(m_show);
    // The first buffer took its time to fill: the file appears five and a half seconds after its first byte.
    m_entry->m_runStatus.Recording("Jazz Hour_001.mp3",
                                   std::chrono::steady_clock::now() - std::chrono::milliseconds(5500));
    // The age given to Recording is on the steady clock, the one place in these tests where real
    // time counts.
    m_entry->m_runStatus.AddBytes(1000);
    Tick(m_show + 10);

    const auto records = Records();
    ASSERT_EQ(records.size(), 1u);
    ASSERT_EQ(records[0].m_parts.size(), 1u);
    // The look at m_show + 10 goes back by the age of the first byte, 5.5 s taken as 5 whole
    // seconds: 10 - 5 = 5. The half second leaves room for the time the test itself needs.
    EXPECT_EQ(records[0].m_parts[0].m_firstByte, m_show + 5);
}

TEST_F(ShowTrackerTest, TheTitlesAStationAnnouncedAreKeptWithTheirPartsAndPlaces) {
    Load();
    StartProgram(m_show - 60);
    Tick(m_show);
    Receive("Jazz Hour_001.mp3", 1000);
    // Added after Receive has named the file, so the title belongs to that part.
    m_entry->m_runStatus.AddTitle({.m_title = "Miles Davis - So What", .m_seconds = 0.0});
    Tick(m_show + 10);
    m_entry->m_runStatus.AddTitle({.m_title = "John Coltrane - Naima", .m_seconds = 561.24});
    m_entry->m_runStatus.AddTitle({.m_title = "Bill Evans - Peace Piece", .m_seconds = 903.5});
    Receive("Jazz Hour_001.mp3", 1000);
    Tick(m_show + 20);

    const auto records = Records();
    ASSERT_EQ(records.size(), 1u);
    ASSERT_EQ(records[0].m_titles.size(), 3u) << "each title once, however many looks saw it";
    EXPECT_EQ(records[0].m_titles[0].m_title, "Miles Davis - So What");
    EXPECT_EQ(records[0].m_titles[1].m_file, "Jazz Hour_001.mp3");
    EXPECT_DOUBLE_EQ(records[0].m_titles[1].m_seconds, 561.24);
    // A title's time is that of the look that found it. Both later titles were found at the second
    // tick, while m_seconds keeps their separate places in the file.
    EXPECT_EQ(records[0].m_titles[2].m_time, m_show + 20);
}

TEST_F(ShowTrackerTest, APartRenamedByItsRecorderKeepsItsPlaceUnderTheNewName) {
    Load();
    StartProgram(m_show - 60);
    Tick(m_show);
    Receive("Jazz Hour_001 - So What.mp3", 1000);
    m_entry->m_runStatus.AddTitle({.m_title = "So What"});
    Tick(m_show + 10);
    // The first tick has already stored the part and its title under the old name. Renaming also
    // changes the current file, so the Receive that follows adds to the same part instead of
    // starting another.
    m_entry->m_runStatus.RenameFile("Jazz Hour_001 - So What (partial).mp3");
    Receive("Jazz Hour_001 - So What (partial).mp3", 1000);
    Tick(m_show + 20);

    const auto records = Records();
    ASSERT_EQ(records.size(), 1u);
    ASSERT_EQ(records[0].m_parts.size(), 1u) << "a rename is no new part";
    EXPECT_EQ(records[0].m_parts[0].m_file, "Jazz Hour_001 - So What (partial).mp3");
    // Both chunks of 1000 bytes, one from before the rename and one from after it.
    EXPECT_EQ(records[0].m_parts[0].m_bytes, 2000);
    ASSERT_EQ(records[0].m_titles.size(), 1u);
    EXPECT_EQ(records[0].m_titles[0].m_file, "Jazz Hour_001 - So What (partial).mp3");
}

TEST_F(ShowTrackerTest, ADropAndReconnectIsPartialWithItsGap) {
    Load();
    StartProgram(m_show - 60);
    RecordRun("Jazz Hour_001.mp3", m_show, m_show + 1201, "the station closed the connection");
    // Starts 90 s after the drop and still inside the window, so the second run joins the record
    // of the first. Its first byte comes at 1292 s.
    RecordRun("Jazz Hour_002.mp3", m_show + 1291, m_show + kHour);
    Tick(m_show + kHour + 1);

    const auto records = Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].m_outcome, HistoryOutcome::Partial);
    ASSERT_EQ(records[0].m_parts.size(), 2u);
    EXPECT_EQ(records[0].m_parts[0].m_lastByte, m_show + 1201);
    EXPECT_EQ(records[0].m_parts[1].m_firstByte, m_show + 1292);
    ASSERT_EQ(records[0].m_failures.size(), 1u);
    EXPECT_EQ(records[0].m_failures[0].m_reason, "the station closed the connection");
    ASSERT_TRUE(LastShow());
    EXPECT_EQ(LastShow()->m_parts, 2);
    // The first byte a second after the start, then the 91 s between the parts.
    EXPECT_EQ(LastShow()->m_gapSeconds, 1 + 91);
}

TEST_F(ShowTrackerTest, AWindowWithoutAByteFailsWithItsRepeatedReasonFolded) {
    Load();
    StartProgram(m_show - 60);
    for (std::int64_t moment = m_show; moment < m_show + 60; moment += 20) {
        Tick(moment);
        // No look follows at once: the next tick both finds this failure and starts the next try.
        // The third one is found by the tick that closes the window.
        EndRun(moment + 5, "connection refused by 127.0.0.1:9");
    }
    Tick(m_show + kHour + 1);

    const auto records = Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].m_outcome, HistoryOutcome::Failed);
    EXPECT_THAT(records[0].m_parts, IsEmpty());
    ASSERT_EQ(records[0].m_failures.size(), 1u);
    EXPECT_EQ(records[0].m_failures[0].m_count, 3);
    ASSERT_TRUE(LastShow());
    EXPECT_EQ(LastShow()->m_reason, "connection refused by 127.0.0.1:9");
    // Counts shows and not tries, so three failures in one window make one.
    EXPECT_EQ(m_entry->m_runStatus.Snapshot().m_troubledShows, 1u);
}

// The recorder says a repeated reason once; the window's end says how many tries failed, when, and why, with the
// times in the entry's zone (here New York, five hours behind the program's zone in March).
TEST_F(ShowTrackerTest, AWindowsEndSumsUpItsFailedTriesOnce) {
    Load();
    // Changes how times are written, not when the window is: m_start is an absolute moment.
    m_entry->m_zone = "America/New_York";
    StartProgram(m_show - 60);
    for (std::int64_t moment = m_show; moment < m_show + 200 * 15; moment += 15) {
        Tick(moment);
        EndRun(moment + 5, "connection refused");
    }
    // Finds the last of the 200 refusals and starts try 201, which receives bytes before it fails
    // for another reason.
    Tick(m_show + 200 * 15 + 20);
    Receive("jazz_001.mp3", 1000);
    Tick(m_show + 200 * 15 + 30);
    EndRun(m_show + 200 * 15 + 40, "HTTP 503");
    // The failures end at 20:50 program time, yet the line says 16:00: it names the planned
    // window, 20:00 to 21:00 here and 15:00 to 16:00 in New York.
    Tick(m_show + kHour + 1);
    EXPECT_THAT(m_log,
                ElementsAre("Jazz Hour: 201 tries failed from 15:00 to 16:00: connection refused (200), HTTP 503 (1)"));
    // The history keeps the count.
    const auto records = Records();
    ASSERT_EQ(records.size(), 1u);
    ASSERT_EQ(records[0].m_failures.size(), 2u);
    EXPECT_EQ(records[0].m_failures[0].m_count, 200);

    // A window with one failure says it in the singular and names its one reason alone; one without says nothing.
    m_log.clear();
    // The new entry has no zone of its own, so its times are written in the program's zone, as
    // 20:00 to 21:00.
    Load(RecordingType::Daily, m_show);
    StartProgram(m_show + kHour * 23);
    Tick(m_show + 24 * kHour);
    EndRun(m_show + 24 * kHour + 5, "connection refused");
    Tick(m_show + 25 * kHour + 1);
    // The window of the following day gets bytes and no failure, and it must add no line to the
    // log.
    Tick(m_show + 48 * kHour);
    Receive("jazz_002.mp3", 1000);
    Tick(m_show + 49 * kHour + 1);
    EndRun(m_show + 49 * kHour + 1);
    Tick(m_show + 49 * kHour + 2);
    EXPECT_THAT(m_log, ElementsAre("Jazz Hour: 1 try failed from 20:00 to 21:00: connection refused"));
}

TEST_F(ShowTrackerTest, AStoppedWindowStaysStoppedAcrossARestart) {
    Load();
    StartProgram(m_show - 60);
    Tick(m_show);
    Receive("Jazz Hour_001.mp3", 5000);
    Tick(m_show + 300);
    // Plays the user's stop, which is a time on the entry and not a failure. The tracker turns it
    // into the Stopped outcome.
    m_entry->m_userStoppedAt = m_show + 300;
    EndRun(m_show + 301);
    Tick(m_show + 302);
    StopProgram(m_show + 400);

    auto records = Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].m_outcome, HistoryOutcome::Stopped);
    EXPECT_EQ(records[0].m_stoppedBy, "user");

    Load();
    StartProgram(m_show + 900);
    // The entry is new, so this value came from the history. It is the moment of the stop at 300
    // s, not that of the run's end or the look after it.
    EXPECT_EQ(m_entry->m_userStoppedAt, m_show + 300);
    // At 901 s the window has most of its hour left; without the restored stop the pass would
    // start the entry again.
    Tick(m_show + 901);
    EXPECT_FALSE(m_entry->m_isRecording.load()) << "a restart inside the stopped window must not record it";
    ASSERT_TRUE(LastShow());
    EXPECT_EQ(LastShow()->m_outcome, HistoryOutcome::Stopped) << "the last show survives the restart";
}

TEST_F(ShowTrackerTest, WindowsPassedWhileNotRunningAreMissedOnceAndSaidSo) {
    Load(RecordingType::Weekly, m_show - 7 * 86400);
    // Leaves a heartbeat a day before the first weekly window, which the next start takes as the
    // beginning of the time it was away.
    StartProgram(m_show - 8 * 86400);
    StopProgram(m_show - 8 * 86400 + 60);

    // Two weekly windows passed (a week ago and today); the one starting next week is still to come.
    Load(RecordingType::Weekly, m_show - 7 * 86400);
    StartProgram(m_show + 2 * kHour);
    // Both windows lie wholly between that heartbeat and now. The log names them oldest first,
    // while Records gives the newest first.
    EXPECT_EQ(m_found.m_missed, 2);
    EXPECT_THAT(m_log,
                ElementsAre("Missed recording Jazz Hour, 2024-03-08 20:00\u201321:00: Quillmoor was not running",
                            "Missed recording Jazz Hour, 2024-03-15 20:00\u201321:00: Quillmoor was not running"));
    const auto records = Records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].m_outcome, HistoryOutcome::Missed);
    EXPECT_EQ(records[0].m_plannedStart, m_show);
    EXPECT_EQ(records[1].m_plannedStart, m_show - 7 * 86400);
    ASSERT_TRUE(LastShow());
    EXPECT_EQ(LastShow()->m_outcome, HistoryOutcome::Missed);
    // Each missed window counts as a troubled show, including those found together at one start.
    EXPECT_EQ(m_entry->m_runStatus.Snapshot().m_troubledShows, 2u);
    StopProgram(m_show + 2 * kHour + 1);

    // The next start finds nothing new to report.
    m_log.clear();
    Load(RecordingType::Weekly, m_show - 7 * 86400);
    StartProgram(m_show + 3 * kHour);
    // The missed windows have records by now, and no further window has passed since the last run.
    EXPECT_EQ(m_found.m_missed, 0);
    EXPECT_THAT(m_log, IsEmpty());
    EXPECT_EQ(Records().size(), 2u);
}

TEST_F(ShowTrackerTest, AOneOffMissedIsFoundButNothingOnTheVeryFirstStart) {
    Load();
    StartProgram(m_show + 2 * kHour);
    EXPECT_EQ(m_found.m_missed, 0) << "without a heartbeat there is nothing to compare with";
    EXPECT_THAT(Records(), IsEmpty());
    StopProgram(m_show + 2 * kHour);

    Load();
    // This run lies an hour before the show, so the time it leaves behind is before the window,
    // and the next start finds the window between the two.
    StartProgram(m_show - kHour);
    StopProgram(m_show - kHour + 10);
    Load();
    StartProgram(m_show + 2 * kHour);
    EXPECT_EQ(m_found.m_missed, 1);
}

TEST_F(ShowTrackerTest, AProgramThatStartsLateRecordsAPartialShowNamingItsLateness) {
    Load();
    StartProgram(m_show + 600);
    RecordRun("Jazz Hour_001.mp3", m_show + 600, m_show + kHour);
    Tick(m_show + kHour + 1);

    const auto records = Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].m_outcome, HistoryOutcome::Partial);
    // The lateness is that of the program's start, 600 s after the planned one. The gap is a
    // second longer because the first byte comes at 601 s.
    EXPECT_EQ(records[0].m_lateSeconds, 600);
    ASSERT_TRUE(LastShow());
    EXPECT_EQ(LastShow()->m_lateSeconds, 600);
    EXPECT_EQ(LastShow()->m_gapSeconds, 601);
}

TEST_F(ShowTrackerTest, ACrashInsideTheWindowIsContinuedByARestartInIt) {
    Load();
    StartProgram(m_show - 60);
    // The run ends at 1200 s without a failure and the window is still open, so the record on disk
    // has a part but no outcome.
    RecordRun("Jazz Hour_001.mp3", m_show, m_show + 1200);
    KillProgram();

    Load();
    // Inside the same window, so the open record is taken up again instead of being closed as cut
    // off.
    StartProgram(m_show + 1500);
    RecordRun("Jazz Hour_002.mp3", m_show + 1500, m_show + kHour);
    Tick(m_show + kHour + 1);

    const auto records = Records();
    ASSERT_EQ(records.size(), 1u) << "one window, one record";
    EXPECT_EQ(records[0].m_outcome, HistoryOutcome::Partial);
    ASSERT_EQ(records[0].m_parts.size(), 2u);
    EXPECT_EQ(records[0].m_parts[0].m_file, "Jazz Hour_001.mp3");
    EXPECT_EQ(records[0].m_parts[1].m_file, "Jazz Hour_002.mp3");
    ASSERT_TRUE(LastShow());
    EXPECT_EQ(LastShow()->m_parts, 2);
    // One second before the first byte, then from the last byte at 1200 s to the first after the
    // restart at 1501 s. The part from before the crash is counted from the history.
    EXPECT_EQ(LastShow()->m_gapSeconds, 1 + 301);
}

TEST_F(ShowTrackerTest, ACrashedWindowThatEndedMeanwhileIsCompletedAtTheNextStart) {
    Load();
    StartProgram(m_show - 60);
    RecordRun("Jazz Hour_001.mp3", m_show, m_show + 1200);
    KillProgram();

    Load();
    StartProgram(m_show + 2 * kHour);
    // Counted apart from the missed ones, since this window has a record with bytes in it.
    EXPECT_EQ(m_found.m_completed, 1);
    EXPECT_THAT(m_log, ElementsAre("Jazz Hour: the recording of 2024-03-15 20:00\u201321:00 was cut off when Quillmoor "
                                   "stopped during it"));
    const auto records = Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].m_outcome, HistoryOutcome::Partial);
    // Closed at the window's planned end, an hour before the start that completed it.
    EXPECT_EQ(records[0].m_closedAt, m_show + kHour);
    ASSERT_TRUE(LastShow());
    // The last byte came at 1200 s, so at least the remaining 2400 s of the hour are missing.
    EXPECT_GE(LastShow()->m_gapSeconds, kHour - 1200);
}

} // namespace
