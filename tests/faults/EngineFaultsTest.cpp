// Faults met by the running engine (settings store, scheduler thread, real recorder threads, activity log) with
// short waits injected: what the user finds afterwards in the log, the recorded files and the settings file.

#include "app/Engine.h"

#include "app/RecorderApp.h"
#include "history/HistoryStore.h"
#include "model/ListOperations.h"
#include "tests/faults/FaultFixture.h"
#include "tests/support/BodyPattern.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Eventually.h"
#include "tests/support/FullDisk.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/TempDir.h"
#include "tests/support/TlsTestServer.h"

#include <QString>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

extern char** environ;

namespace {

using namespace std::chrono_literals;
using namespace faults;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;
using ::testing::StartsWith;

constexpr std::int64_t kNow = 1'700'000'000; // the scheduler's clock stands here, inside every Once window
constexpr auto kLimit = 30s;                 // generous cap on every wait for a condition

// An endless stream, 4 KiB every millisecond: an 8 KiB read never waits long.
HttpTestScript EndlessStream() {
    return {HttpTestStep::Raw(HttpOkHead()), HttpTestStep::Stream(4096, 1ms)};
}

// Tests shape a run by changing m_log, m_recorder, m_clock or the stored recordings, call
// StartEngine, and then watch from outside through the log, the recorded files and the history.
// m_log and m_recorder count at the moment of StartEngine, so they must be set before it. m_clock
// may move at any time. Exact checks on the log come after Stop, when the closing lines of the
// last run are in it.
class EngineFaultTest : public ::testing::Test {
protected:
    // The destination has to exist before the engine runs, since a missing folder is a failure of
    // its own, with its own line in the log.
    EngineFaultTest() { std::filesystem::create_directories(m_destination); }
    // The engine goes first, while m_app, m_clock and the paths still exist: its threads use the
    // app, and the clock callback reads m_clock through this.
    ~EngineFaultTest() override { m_engine.reset(); }

    StoredRecording Recording(const std::string& name, const std::string& url) const {
        StoredRecording recording;
        // The window has already been open for a minute when the engine starts, so the first pass
        // of the scheduler finds it due. Tests that need the start to match the clock exactly
        // overwrite this with kNow.
        recording.start = kNow - 60;
        recording.url = url;
        recording.name = name;
        recording.destDir = m_destination.string() + "/";
        return recording;
    }

    // The recordings reach the engine through the settings file, which is why that is written
    // before the engine exists. A test that starts twice resets m_engine first: make_unique builds
    // the new engine before the assignment drops the old one, so two engines would otherwise share
    // m_app for a moment.
    void StartEngine(const std::vector<StoredRecording>& recordings) {
        WriteStoredSettings(m_log, recordings);
        EngineOptions options;
        // This is a copy, so a later change to m_recorder has no effect on the engine being
        // started.
        options.recorder = m_recorder;
        // The clock is read anew at each call, so a store to m_clock shows at the scheduler's next
        // look. The callback holds the fixture's address and is valid only as long as the fixture.
        options.scheduler.clock = [this] { return m_clock.load(); };
        options.historyPath = m_history;
        // The pause runs in real time while the scheduler's clock stands still. Passes follow each
        // other about every 5 ms, whatever time m_clock shows.
        options.scheduler.pause = [] { std::this_thread::sleep_for(5ms); };
        m_engine = std::make_unique<Engine>(m_app, std::move(options));
        m_engine->Start();
    }

    // Each poll reads the whole log again, so the condition sees all lines since the file began,
    // not just the new ones. The result is false when the condition has not held within kLimit.
    bool WaitForLog(const std::function<bool(const std::vector<std::string>&)>& condition) {
        return Eventually([&] { return condition(LogMessages(m_log)); }, kLimit);
    }
    bool WaitForMessage(const std::string& message) {
        return WaitForLog([&](const auto& messages) { return Contains(messages, message); });
    }

    std::string Recorded(const std::string& fileName) const { return ReadFileBytes(m_destination / fileName); }

    // The history as a reader sees it now; empty while the file cannot be read.
    std::vector<HistoryRecord> HistoryRecords() const {
        try {
            // Every call opens the file anew and reads its present state. Two calls within one
            // condition may therefore see different states while the engine runs.
            return HistoryStore::OpenForReading(m_history)->Records();
        } catch (const std::exception&) {
            // A file that does not exist yet, or cannot be opened at this moment, looks like a
            // history without records. Pollers can simply try again, but an empty result alone
            // does not prove that nothing was written.
            return {};
        }
    }

    // Declared first because the members below build their paths from it. It is therefore also
    // destroyed last, after everything that keeps files in the folder.
    TempDir m_dir;
    // Sends the user's settings into the test's folder, so a run neither reads nor changes the
    // real ones. It must be in place before StartEngine writes the settings.
    UserSettingsRedirect m_redirect{m_dir.Path(), kSettingsApplication};
    std::filesystem::path m_log = m_dir / "activity.log";
    std::filesystem::path m_destination = m_dir / "recordings";
    std::filesystem::path m_history = m_dir / "history.sqlite";
    // Atomic because the test thread moves the time while the engine's threads read it.
    std::atomic<std::int64_t> m_clock{kNow};
    // With failureWait at 10 ms the next run follows almost at once, yet the log still says
    // "Waiting 15 seconds.", so the expected lines below carry that text. The 5 s time-outs lie
    // far above the 1 ms rhythm of EndlessStream and do not strike in tests that are not about
    // stalls.
    RecorderOptions m_recorder = [] {
        RecorderOptions options;
        options.failureWait = 10ms;
        options.connectTimeout = 5s;
        options.stallTimeout = 5s;
        return options;
    }();
    // Declared before m_engine, which works on it, so that it outlives the engine.
    CRecorderApp m_app;
    std::unique_ptr<Engine> m_engine;
};

// The middle of a recorded file's name, as a pattern that accepts any date. For example, "show" +
// kFileOfToday + "001\\.mp3" matches show_2023-11-14_001.mp3.
const std::string kFileOfToday = R"(_[0-9]{4}-[0-9]{2}-[0-9]{2}_)";

TEST_F(EngineFaultTest, ServerClosingMidStreamKeepsEveryByteAndTheWindowGoesOnInTheNextFile) {
    // 20,000 bytes are two full 8 KiB reads and a short one; then the server hangs up. Later connections stream.
    HttpTestServer server({{HttpTestStep::Raw(HttpOkHead()), HttpTestStep::Pattern(20000)}, EndlessStream()});
    StartEngine({Recording("show", server.Url("/live.mp3"))});
    // The count cannot run past two: the second connection never ends by itself, so no third run
    // begins before Stop. The clock stands still, so the second file also shows that the same
    // window was taken up again.
    ASSERT_TRUE(WaitForLog([](const auto& messages) { return CreatedFiles(messages, "show").size() == 2; }))
        << ReadFileBytes(m_log);
    // Stop comes before the log is read, because the exact list below ends with the stop and
    // finish lines of the second run.
    m_engine->Stop();

    const auto messages = LogMessages(m_log);
    const auto files = CreatedFiles(messages, "show");
    EXPECT_THAT(messages,
                ElementsAre("show: start by timer", "show: starting recording", "show: created output file " + files[0],
                            "show: 0 byte read -> stop",
                            "show: ended within its first 10 seconds -> Waiting 15 seconds.",
                            "show: finished recording", "show: start by timer", "show: starting recording",
                            "show: created output file " + files[1],
                            "show: stop by timer (or maybe closing the recorder)", "show: finished recording"));
    EXPECT_THAT(files[0], MatchesRegex("show" + kFileOfToday + "001\\.mp3"));
    EXPECT_THAT(files[1], MatchesRegex("show" + kFileOfToday + "002\\.mp3"));
    EXPECT_EQ(Recorded(files[0]), BodyPattern::Bytes(0, 20000)) << "bytes of the dropped stream are missing";
    // Where Stop cuts the endless stream is a matter of timing, so the second file has no fixed
    // length. It must hold something, and that must be the stream from its first byte on without a
    // gap.
    const std::string second = Recorded(files[1]);
    EXPECT_FALSE(second.empty());
    EXPECT_TRUE(IsStreamPrefix(second));
}

// One way for a server to fall silent. The byte count also decides what the first run must leave
// behind: with 0 there is no file and the log says "no answer from", with more there is a file and
// the log says the stream "stalled".
struct StallCase {
    const char* label;
    HttpTestScript firstConnection;
    std::uint64_t bytesBeforeStall; // 0: no file from the first run
};

// GoogleTest finds this overload by the argument's type and prints the label. Without it a failing
// case would show the struct as raw bytes.
void PrintTo(const StallCase& stall, std::ostream* out) {
    *out << stall.label;
}

class StallTest : public EngineFaultTest, public ::testing::WithParamInterface<StallCase> {};

TEST_P(StallTest, StallTimeOutEndsTheRunThroughTheFailureLineAndTheWindowRestarts) {
    const StallCase& stall = GetParam();
    HttpTestServer server({stall.firstConnection, EndlessStream()});
    // Set before StartEngine, which copies the options. The "1 second" in the expected messages is
    // this value.
    m_recorder.stallTimeout = 1s;
    StartEngine({Recording("talk", server.Url("/talk.ogg"))});
    // The second run records from the second connection.
    ASSERT_TRUE(WaitForLog([&](const auto& messages) {
        // The second run always makes a file, the first one only if bytes arrived. With 10,000
        // bytes before the stall two files are awaited, with 0 bytes just the one from the second
        // connection.
        return CreatedFiles(messages, "talk").size() == (stall.bytesBeforeStall > 0 ? 2u : 1u);
    })) << ReadFileBytes(m_log);
    m_engine->Stop();

    const auto messages = LogMessages(m_log);
    const auto files = CreatedFiles(messages, "talk");
    std::vector<std::string> firstRun{"talk: start by timer", "talk: starting recording"};
    // Without a byte the first run never gets as far as a file, so its expected lines go straight
    // from the start to the failure.
    if (stall.bytesBeforeStall > 0) {
        firstRun.push_back("talk: created output file " + files.front());
    }
    const std::string server127 = "127.0.0.1:" + std::to_string(server.Port());
    firstRun.push_back(stall.bytesBeforeStall > 0
                           ? "talk: the stream from " + server127 + " stalled: no data for 1 second"
                           : "talk: no answer from " + server127 + " for 1 second");
    firstRun.push_back("talk: some exception -> stop. Waiting 15 seconds.");
    firstRun.push_back("talk: finished recording");
    // Guards the index and the iterators below. Beyond the first run there must be at least the
    // second run's start by timer, its starting line and the line for its file, which the wait
    // above has already seen.
    ASSERT_GE(messages.size(), firstRun.size() + 3);
    EXPECT_EQ(std::vector<std::string>(messages.begin(), messages.begin() + static_cast<long>(firstRun.size())),
              firstRun);
    EXPECT_EQ(messages[firstRun.size()], "talk: start by timer") << "the window did not go on";
    EXPECT_EQ(messages.back(), "talk: finished recording");
    // The checks above cover the first run and the ends of the log. This one covers the whole of
    // it: no start may be left without its finish.
    EXPECT_TRUE(StartsAndEndsPair(messages, "talk"));
    if (stall.bytesBeforeStall > 0) {
        EXPECT_EQ(Recorded(files.front()), BodyPattern::Bytes(0, stall.bytesBeforeStall))
            << "bytes received before the stall are missing";
    }
    // The last file belongs to the second run in both cases, whether or not the first run left
    // one.
    EXPECT_TRUE(IsStreamPrefix(Recorded(files.back())));
}

// The first case is silent from the moment it accepts, before any response header. The second
// sends 10,000 bytes, which is one full 8 KiB read and 1,808 bytes more, so the tail of an
// incomplete read has to reach the file too.
INSTANTIATE_TEST_SUITE_P(Faults, StallTest,
                         ::testing::Values(StallCase{"AcceptsAndSendsNothing", {HttpTestStep::Stall()}, 0},
                                           StallCase{"StopsSendingMidBody",
                                                     {HttpTestStep::Raw(HttpOkHead()), HttpTestStep::Pattern(10000),
                                                      HttpTestStep::Stall()},
                                                     10000}),
                         [](const auto& testInfo) { return std::string(testInfo.param.label); });

// The clock moves in steps, and each step waits until the history shows the effect of the one
// before. Otherwise a byte could be stamped with a later time than the one the checks at the end
// expect.
TEST_F(EngineFaultTest, ADropAndReconnectMakesAPartialShowWithTheGapBetweenItsParts) {
    // 20,000 bytes, then the station hangs up; the next connection streams once the test lets it.
    HttpTestServer server(
        {{HttpTestStep::Raw(HttpOkHead()), HttpTestStep::Pattern(20000)},
         {HttpTestStep::WaitRelease(), HttpTestStep::Raw(HttpOkHead()), HttpTestStep::Stream(4096, 1ms)}});
    StoredRecording show = Recording("show", server.Url("/live.mp3"));
    show.start = kNow;
    StartEngine({show});
    // The first run must be over before the clock moves, so that its part and its failure belong
    // to the time kNow.
    ASSERT_TRUE(WaitForMessage("show: 0 byte read -> stop")) << ReadFileBytes(m_log);
    // A minute and a half later the station is back.
    m_clock = kNow + 90;
    // The second connection is held until here, after the clock was set to kNow + 90. Released
    // earlier, its first byte could still be stamped kNow and the gap between the parts would
    // vanish.
    server.Release();
    ASSERT_TRUE(
        Eventually([&] { return !HistoryRecords().empty() && HistoryRecords()[0].m_parts.size() == 2; }, kLimit));
    m_clock = kNow + 3600;
    // Waits until a byte of the second part has been received and noted at the new time. Only then
    // does the clock move past it.
    ASSERT_TRUE(Eventually(
        [&] {
            const auto records = HistoryRecords();
            return !records.empty() && records[0].m_parts.size() == 2 &&
                   records[0].m_parts[1].m_lastByte == kNow + 3600;
        },
        kLimit));
    m_clock = kNow + 3601;
    ASSERT_TRUE(Eventually([&] { return HistoryRecords().size() == 1 && HistoryRecords()[0].m_outcome; }, kLimit));
    m_engine->Stop();

    const auto records = HistoryRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].m_outcome, HistoryOutcome::Partial);
    ASSERT_EQ(records[0].m_parts.size(), 2u);
    EXPECT_EQ(records[0].m_parts[0].m_bytes, 20000);
    EXPECT_EQ(records[0].m_parts[1].m_firstByte, kNow + 90);
    // One failure for one drop: the wait for the held second connection must not count as another.
    ASSERT_EQ(records[0].m_failures.size(), 1u);
    EXPECT_EQ(records[0].m_failures[0].m_reason, "the station ended the stream within 10 seconds of the start");
}

// Every outcome from the real engine, a real loopback station and a real history file. The scheduler's clock is the
// test's, so a ten-minute window passes in an instant.
class EngineOutcomeTest : public EngineFaultTest {
protected:
    // Unlike Recording, the window begins at the clock's own time by default, so times in the
    // history can be checked as kNow plus a step.
    StoredRecording Show(const std::string& url, std::int64_t start = kNow) const {
        StoredRecording show = Recording("show", url);
        show.start = start;
        show.id = "5a0c1e2d"; // the same entry at every start
        return show;
    }
    // The window's record once it has an outcome.
    std::optional<HistoryRecord> ClosedRecord() {
        // The record is copied in the same read that found the outcome, so the caller gets just
        // what satisfied the condition. The result of Eventually is not needed: a time-out leaves
        // the optional empty, and callers assert on that.
        std::optional<HistoryRecord> closed;
        Eventually(
            [&] {
                const auto records = HistoryRecords();
                if (!records.empty() && records[0].m_outcome) {
                    closed = records[0];
                }
                return closed.has_value();
            },
            kLimit);
        return closed;
    }
    // Looks at the list's first entry as the running program shows it, not at the history file.
    // Comparing both tells whether the two agree on the outcome.
    std::optional<ShowResult> LastShow() const { return m_app.m_list->At(0).m_runStatus.Snapshot().m_lastShow; }
    // The window's and the commands' way into the list, on the scheduler's clock.
    ListOperations Operations() {
        // Works on the engine's own list under the list's own lock, so the test thread can act
        // while the scheduler runs.
        return ListOperations(*m_app.m_list, *m_app.m_listLock, {}, [this] { return m_clock.load(); });
    }
};

TEST_F(EngineOutcomeTest, AWindowRecordedWholeIsRecorded) {
    HttpTestServer server(EndlessStream());
    StartEngine({Show(server.Url("/live.mp3"))});
    // The first part must have begun before the clock jumps, or its first byte would fall at the
    // end of the window.
    ASSERT_TRUE(Eventually([&] { return !HistoryRecords().empty() && !HistoryRecords()[0].m_parts.empty(); }, kLimit));
    m_clock = kNow + 600;
    // A last byte at kNow + 600 shows that the recording reached that time. If the clock went on
    // at once, the stream might end with an older stamp.
    ASSERT_TRUE(Eventually(
        [&] { return !HistoryRecords().empty() && HistoryRecords()[0].m_parts[0].m_lastByte == kNow + 600; }, kLimit));
    m_clock = kNow + 601;
    const auto record = ClosedRecord();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->m_outcome, HistoryOutcome::Recorded);
    ASSERT_EQ(record->m_parts.size(), 1u);
    EXPECT_GT(record->m_parts[0].m_bytes, 0);
    ASSERT_TRUE(LastShow());
    EXPECT_EQ(LastShow()->m_outcome, HistoryOutcome::Recorded);
    m_engine->Stop();
    const auto files = CreatedFiles(LogMessages(m_log), "show");
    ASSERT_EQ(files.size(), 1u);
    // The history's path is reduced to its last component, because the log names the file without
    // its folder.
    EXPECT_EQ(std::filesystem::path(record->m_parts[0].m_file).filename(), files[0]);
}

TEST_F(EngineOutcomeTest, AWindowWithoutAByteFailsWithItsReason) {
    // Nothing listens on this port, so every connection is refused at once and the window fills
    // with quick failures.
    StartEngine({Show("http://127.0.0.1:" + std::to_string(RefusingLoopbackPort()) + "/live.mp3")});
    ASSERT_TRUE(
        Eventually([&] { return !HistoryRecords().empty() && !HistoryRecords()[0].m_failures.empty(); }, kLimit));
    m_clock = kNow + 601;
    const auto record = ClosedRecord();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->m_outcome, HistoryOutcome::Failed);
    EXPECT_TRUE(record->m_parts.empty());
    // The run is retried for as long as the window is open, so the number of failures depends on
    // timing. The test looks at the last one and fixes no count.
    EXPECT_THAT(record->m_failures.back().m_reason, StartsWith("connection refused"));
    ASSERT_TRUE(LastShow());
    EXPECT_EQ(LastShow()->m_outcome, HistoryOutcome::Failed);
    EXPECT_EQ(m_app.m_list->At(0).m_runStatus.Snapshot().m_troubledShows, 1u);
    m_engine->Stop();
    EXPECT_TRUE(std::filesystem::is_empty(m_destination)) << "no empty file for a window without bytes";
}

TEST_F(EngineOutcomeTest, AStoppedWindowIsNotStartedAgainByARestartInsideIt) {
    HttpTestServer server(EndlessStream());
    StartEngine({Show(server.Url("/live.mp3"))});
    ASSERT_TRUE(WaitForLog([](const auto& messages) { return CreatedFiles(messages, "show").size() == 1; }));
    // The time of the stop differs from the start, so that the kNow + 60 found after the restart
    // can only be the time of the stop.
    m_clock = kNow + 60;
    ASSERT_TRUE(Operations().StopRun(0).m_applied);
    // The outcome must be in the history before the engine goes, because the second engine is to
    // learn of the stop from there.
    const auto record = ClosedRecord();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->m_outcome, HistoryOutcome::Stopped);
    EXPECT_EQ(record->m_stoppedBy, "user");
    m_engine->Stop();
    m_engine.reset();

    // Time has moved on by another minute, which keeps the restart apart from both the start and
    // the stop.
    m_clock = kNow + 120;
    StartEngine({Show(server.Url("/live.mp3"))});
    EXPECT_EQ(m_app.m_list->At(0).m_userStoppedAt, kNow + 60) << "the stop is taken from the history";
    // Some twenty passes of the scheduler later (one every 5 ms), still one start in the log.
    std::this_thread::sleep_for(100ms);
    m_engine->Stop();
    const auto messages = LogMessages(m_log);
    // Both engines write to the same log, so the count covers them together: the one start is the
    // first engine's, and the second added none.
    EXPECT_EQ(std::count(messages.begin(), messages.end(), "show: start by timer"), 1);
}

// At the first start the window lies an hour ahead, so nothing is recorded. At the second start
// the clock stands three hours after the window's beginning, and no engine existed in between.
TEST_F(EngineOutcomeTest, AWindowThatPassedWhileNoProgramRanIsMissedAndSaidOnce) {
    const std::int64_t later = kNow + 3600;
    StartEngine({Show("http://127.0.0.1:9/live.mp3", later)});
    m_engine->Stop();
    m_engine.reset();

    m_clock = later + 3 * 3600;
    StartEngine({Show("http://127.0.0.1:9/live.mp3", later)});
    // The missed window is found during the start itself, so the count can be read at once,
    // without waiting for a pass of the scheduler.
    EXPECT_EQ(m_engine->HistoryStart().m_missed, 1);
    ASSERT_TRUE(LastShow());
    EXPECT_EQ(LastShow()->m_outcome, HistoryOutcome::Missed);
    m_engine->Stop();
    const auto records = HistoryRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].m_outcome, HistoryOutcome::Missed);
    EXPECT_EQ(records[0].m_plannedStart, later);
    const auto messages = LogMessages(m_log);
    // Compares just the beginning of the line, as what follows the name is not fixed here. The
    // count spans both starts, since the log is one file.
    EXPECT_EQ(std::count_if(messages.begin(), messages.end(),
                            [](const std::string& line) { return line.starts_with("Missed recording show, "); }),
              1);
}

TEST_F(EngineFaultTest, ADamagedHistoryIsMovedAsideOnceAndRecordingGoesOn) {
    // 8,192 bytes of "x" do not begin with SQLite's file header, so the file cannot be opened as a
    // database. It is written before the start, so the engine meets it the first time it opens the
    // history.
    ASSERT_TRUE(WriteFileBytes(m_history, std::string(8192, 'x')));
    HttpTestServer server(EndlessStream());
    StartEngine({Recording("show", server.Url("/live.mp3"))});
    ASSERT_TRUE(WaitForLog([](const auto& messages) { return CreatedFiles(messages, "show").size() == 1; }))
        << ReadFileBytes(m_log);
    // HistoryRecords gives nothing for an unreadable file, so one record here proves two things: a
    // new file stands at the old path, and the running recording is noted in it.
    ASSERT_TRUE(Eventually([&] { return HistoryRecords().size() == 1; }, kLimit)) << "the fresh history is written";
    m_engine->Stop();

    const auto messages = LogMessages(m_log);
    ASSERT_FALSE(messages.empty());
    // The message must be the very first line, ahead of any line about a recording.
    EXPECT_THAT(messages.front(), MatchesRegex("The history file \".*history\\.sqlite\" was damaged .*; it was moved "
                                               "to \".*history\\.sqlite\\.damaged-.*\" and a new history begun\\."));
    // Counts afresh at each call, so it serves both after the first engine and after the second.
    const auto copiesAside = [&] {
        int count = 0;
        for (const auto& item : std::filesystem::directory_iterator(m_dir.Path())) {
            count += item.path().filename().string().starts_with("history.sqlite.damaged-") ? 1 : 0;
        }
        return count;
    };
    EXPECT_EQ(copiesAside(), 1);

    // The next start finds a sound file and moves nothing.
    m_engine.reset();
    StartEngine({Recording("show", server.Url("/live.mp3"))});
    m_engine->Stop();
    EXPECT_EQ(copiesAside(), 1);
}

// The file-size limit stands for a full disk: the write stops at the same point with the same kind of error.
class FileSizeLimitTest : public EngineFaultTest {
protected:
    // The limit holds for each file on its own. At 20,000 bytes it falls inside the third 8 KiB of
    // the stream (2 x 8,192 = 16,384), so the failure does not land on a full block.
    static constexpr rlim_t kLimitBytes = 20000;

    // The old limit and handler are saved before anything changes, because both belong to the
    // whole process and would otherwise carry over into the tests that follow.
    void SetUp() override {
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &m_saved), 0);
        // The signal would end the process; ignored, the write fails with EFBIG instead.
        m_savedHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_saved;
        // Just the soft limit is lowered. The hard limit stays, so TearDown may raise the soft one
        // again without special rights.
        limit.rlim_cur = kLimitBytes;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    }
    void TearDown() override {
        // The engine stops before the limit is lifted, so no recorder thread writes under changed
        // rules. The limit then goes back before the signal handler: the other way round, a write
        // past the low limit could meet SIGXFSZ with its default action and end the process.
        m_engine.reset();
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_savedHandler);
    }

    rlimit m_saved{};
    void (*m_savedHandler)(int) = SIG_DFL;
};

TEST_F(FileSizeLimitTest, WriteFailureEndsTheRunKeepsWhatWasWrittenAndTheProgramGoesOn) {
    HttpTestServer server(EndlessStream());
    StartEngine({Recording("full", server.Url("/full.mp3"))});
    // At least two, not exactly two: the stream is endless, so every run hits the limit again, and
    // more files may have appeared between two polls.
    ASSERT_TRUE(WaitForLog([](const auto& messages) { return CreatedFiles(messages, "full").size() >= 2; }))
        << ReadFileBytes(m_log);
    m_engine->Stop();

    auto messages = LogMessages(m_log);
    // The limit holds for the history file too: it is said once, and recording goes on without it.
    ASSERT_FALSE(messages.empty());
    EXPECT_THAT(messages.front(), StartsWith("The history file "));
    // With the line about the history removed, the rest can be compared as the log of the
    // recording alone.
    messages.erase(messages.begin());
    const auto files = CreatedFiles(messages, "full");
    ASSERT_GE(messages.size(), 7u);
    EXPECT_THAT(std::vector<std::string>(messages.begin(), messages.begin() + 7),
                ElementsAre("full: start by timer", "full: starting recording", "full: created output file " + files[0],
                            "full: the file has reached the largest size allowed",
                            "full: some exception -> stop. Waiting 15 seconds.", "full: finished recording",
                            "full: start by timer"));
    EXPECT_EQ(messages.back(), "full: finished recording");
    EXPECT_TRUE(StartsAndEndsPair(messages, "full"));
    // Everything up to the limit is in the file, and it is the stream's own bytes.
    EXPECT_EQ(Recorded(files[0]), BodyPattern::Bytes(0, kLimitBytes));
    EXPECT_THAT(files[1], MatchesRegex("full" + kFileOfToday + "002\\.mp3"));
}

// A destination on a disk that is full: the scheduler starts run after run in the window, none of them leaves a
// file, the reason stands in the log once, every start has its finish, and once there is room the next run records.
TEST_F(EngineFaultTest, FullDiskLeavesNoEmptyFilesOverManyRunsTellsItOnceAndRecordsOnceThereIsRoom) {
    // The small disk depends on what the machine allows, so the test is skipped with the reason
    // where it cannot be had.
    FullDisk disk(m_dir / "disk");
    if (!disk.Available()) {
        GTEST_SKIP() << disk.Why();
    }
    disk.Fill();
    // Keeps the waits after a full disk short, so that the six runs awaited below come well within
    // kLimit.
    m_recorder.longestDiskFullWait = 40ms;
    HttpTestServer server(EndlessStream());
    StoredRecording recording = Recording("full", server.Url("/full.mp3"));
    recording.destDir = disk.Path().string() + "/";
    StartEngine({recording});
    const auto starts = [](const std::vector<std::string>& messages) {
        return std::count(messages.begin(), messages.end(), "full: starting recording");
    };
    // Six starts mean that at least five runs have already failed and ended, enough to show
    // whether the reason or an empty file comes again with each run.
    ASSERT_TRUE(WaitForLog([&](const auto& messages) { return starts(messages) >= 6; })) << ReadFileBytes(m_log);
    // No run got a byte into a file. (The disk itself is looked at once the engine has stopped: a run under way may
    // hold the file it has just made and is about to remove again.)
    EXPECT_THAT(CreatedFiles(LogMessages(m_log), "full"), IsEmpty()) << ReadFileBytes(m_log);
    // The engine is not told of the free room. The next run simply tries again and succeeds.
    disk.Free();
    ASSERT_TRUE(WaitForLog([](const auto& messages) { return !CreatedFiles(messages, "full").empty(); }))
        << ReadFileBytes(m_log);
    m_engine->Stop();

    const auto messages = LogMessages(m_log);
    // Eight lines cover the first run and the beginning of the second. The second has no "disk
    // full" between its start and its failure line, which is what telling the reason once means.
    ASSERT_GE(messages.size(), 8u);
    EXPECT_THAT(std::vector<std::string>(messages.begin(), messages.begin() + 8),
                ElementsAre("full: start by timer", "full: starting recording", "full: disk full",
                            "full: some exception -> stop. Waiting 15 seconds.", "full: finished recording",
                            "full: start by timer", "full: starting recording",
                            "full: some exception -> stop. Waiting 15 seconds."));
    EXPECT_EQ(std::count(messages.begin(), messages.end(), "full: disk full"), 1);
    EXPECT_TRUE(StartsAndEndsPair(messages, "full"));
    const auto files = CreatedFiles(messages, "full");
    ASSERT_EQ(files.size(), 1u);
    // The whole content of the disk is compared, so an empty file left by any of the failed runs
    // would show up here.
    EXPECT_EQ(disk.Files(), std::set<std::string>{files[0]});
    const std::string recorded = ReadFileBytes(disk.Path() / files[0]);
    EXPECT_FALSE(recorded.empty());
    EXPECT_TRUE(IsStreamPrefix(recorded));
}

// One way for a destination to be unusable. An empty string from prepare means that the case
// cannot be set up for this user, and the test is skipped.
struct DestinationCase {
    const char* label;
    // Prepares the bad destination below the test's folder and returns it as the recorder takes it.
    std::function<std::string(const std::filesystem::path&)> prepare;
};

void PrintTo(const DestinationCase& destination, std::ostream* out) {
    *out << destination.label;
}

class BadDestinationTest : public EngineFaultTest, public ::testing::WithParamInterface<DestinationCase> {};

TEST_P(BadDestinationTest, FailsThatRecordingOnlyAndOthersRecord) {
    const std::string badDestination = GetParam().prepare(m_dir.Path());
    if (badDestination.empty()) {
        GTEST_SKIP() << "this user can write into a directory without write permission (root): "
                        "the missing and blocked directories cover the failure";
    }
    // Taken after prepare, so that what it made belongs to the state before the run, and ahead of
    // the engine's first write.
    const auto before = FilesBelow(m_dir.Path());
    HttpTestServer server(EndlessStream());
    StoredRecording bad = Recording("bad", server.Url("/bad.mp3"));
    bad.destDir = badDestination;
    StartEngine({bad, Recording("good", server.Url("/good.mp3"))});
    // Both must be seen before Stop: a complete run of the bad recording, and a file of the good
    // one. Stopping earlier could cut the good one off before its first byte.
    ASSERT_TRUE(WaitForLog([](const auto& messages) {
        return Contains(messages, "bad: finished recording") && !CreatedFiles(messages, "good").empty();
    })) << ReadFileBytes(m_log);
    m_engine->Stop();

    const auto messages = LogMessages(m_log);
    // Two recorder threads write to one log and their lines mix in no fixed order. The order holds
    // only within one recording, so the lines are taken apart by name.
    const auto badMessages = MessagesOf(messages, "bad");
    ASSERT_GE(badMessages.size(), 5u);
    // One pattern holds the reasons of all three cases. The bad recording goes on retrying, so its
    // first five lines are compared and more may follow.
    EXPECT_THAT(std::vector<std::string>(badMessages.begin(), badMessages.begin() + 5),
                ElementsAre("bad: start by timer", "bad: starting recording",
                            MatchesRegex("bad: (folder .*/missing/folder does not exist|.*/plain-file/sub is not a "
                                         "folder|no permission to write into folder .*/read-only)"),
                            "bad: some exception -> stop. Waiting 15 seconds.", "bad: finished recording"));
    EXPECT_THAT(CreatedFiles(messages, "bad"), IsEmpty());
    EXPECT_TRUE(StartsAndEndsPair(messages, "bad"));

    // The other recording ran as if nothing had happened.
    EXPECT_THAT(MessagesOf(messages, "good"),
                ElementsAre("good: start by timer", "good: starting recording",
                            "good: created output file " + CreatedFiles(messages, "good")[0],
                            "good: stop by timer (or maybe closing the recorder)", "good: finished recording"));
    const std::string recorded = Recorded(CreatedFiles(messages, "good")[0]);
    EXPECT_FALSE(recorded.empty());
    EXPECT_TRUE(IsStreamPrefix(recorded));

    // Nothing appeared anywhere but the good recording's file, the log, the settings file and the history.
    auto after = FilesBelow(m_dir.Path());
    // Erasing a name that is not in the set does nothing. These lines therefore say what may have
    // appeared, not what must have, and anything else makes the comparison fail.
    after.erase("recordings/" + CreatedFiles(messages, "good")[0]);
    after.erase("activity.log");
    after.erase("Vennacott/quillmoor.conf");
    after.erase("Vennacott/quillmoor.conf.bak"); // the file that the save at exit replaced
    after.erase("history.sqlite");
    EXPECT_EQ(after, before);
}

INSTANTIATE_TEST_SUITE_P(Faults, BadDestinationTest,
                         ::testing::Values(DestinationCase{"Missing",
                                                           [](const std::filesystem::path& root) {
                                                               // Neither the folder nor its parent is created, and
                                                               // the recorder must not create them either.
                                                               return (root / "missing" / "folder").string() + "/";
                                                           }},
                                           DestinationCase{"ParentIsAFile",
                                                           [](const std::filesystem::path& root) {
                                                               // A component of the path is a regular file, so no
                                                               // folder can exist below it.
                                                               WriteFileBytes(root / "plain-file", "not a folder");
                                                               return (root / "plain-file" / "sub").string() + "/";
                                                           }},
                                           DestinationCase{"NotWritable",
                                                           [](const std::filesystem::path& root) {
                                                               // The folder can be read and entered but not written
                                                               // to. The mode bits do not bind root, hence the
                                                               // check with access after they are set.
                                                               const auto folder = root / "read-only";
                                                               std::filesystem::create_directories(folder);
                                                               std::filesystem::permissions(
                                                                   folder, std::filesystem::perms::owner_read |
                                                                               std::filesystem::perms::owner_exec);
                                                               // Root writes through permission bits; tell the test to
                                                               // skip then.
                                                               return ::access(folder.c_str(), W_OK) == 0
                                                                          ? std::string()
                                                                          : folder.string() + "/";
                                                           }}),
                         [](const auto& testInfo) { return std::string(testInfo.param.label); });

// Another process that holds the log's flock lock until Release; the lock is taken before the constructor
// returns.
class LogLockHolder {
public:
    // Two pipes join the processes. Over locked the child sends one byte telling whether it has
    // the lock, and the constructor waits for that byte. m_release carries no data: the child
    // lives until its write end is closed. If a pipe cannot be made, the constructor returns early
    // and Locked stays false.
    explicit LogLockHolder(const std::filesystem::path& log) {
        int locked[2] = {-1, -1};
        if (::pipe(m_release) != 0 || ::pipe(locked) != 0) {
            return;
        }
        m_pid = ::fork();
        if (m_pid == 0) {
            // Only async-signal-safe calls in the child of a threaded process.
            ::close(m_release[1]);
            // Opened for appending and without truncation, so the lines already in the log
            // survive.
            const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            // flock waits until it gets the lock, so "y" is not sent before the lock is really
            // held.
            const char ok = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
            [[maybe_unused]] const ssize_t told = ::write(locked[1], &ok, 1);
            char byte = 0;
            // Nothing is ever written to this pipe, so read blocks until the last write end closes
            // and then returns 0. The child closed its own copy above, since with that open the
            // end would never come. The pipe also closes when the test process dies, so the child
            // does not stay behind with the lock.
            while (::read(m_release[0], &byte, 1) > 0) {
            }
            ::_exit(0);
        }
        ::close(m_release[0]);
        ::close(locked[1]);
        char ok = 'n';
        // The parent has closed its own write end by now, so a child that dies without a word
        // gives a read of 0 bytes instead of an endless wait. A failed fork, a missing byte and an
        // "n" all leave m_locked false.
        m_locked = m_pid > 0 && ::read(locked[0], &ok, 1) == 1 && ok == 'y';
        ::close(locked[0]);
    }
    ~LogLockHolder() { Release(); }
    // A copy would close the same descriptor and wait for the same child a second time.
    LogLockHolder(const LogLockHolder&) = delete;
    LogLockHolder& operator=(const LogLockHolder&) = delete;

    bool Locked() const { return m_locked; }
    // Closing comes before waiting, because the child ends only when the pipe does; the other
    // order would wait forever. Once waitpid returns the child is gone and its lock with it. Both
    // members are then set to -1, so the destructor does nothing after an explicit call.
    void Release() {
        if (m_release[1] >= 0) {
            ::close(m_release[1]);
            m_release[1] = -1;
        }
        if (m_pid > 0) {
            ::waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
    }

private:
    pid_t m_pid = -1;
    int m_release[2] = {-1, -1};
    // Tells whether the lock was obtained at the beginning. Release does not reset it.
    bool m_locked = false;
};

TEST_F(EngineFaultTest, LogInAMissingDirectoryLosesLinesUntilTheDirectoryAppears) {
    // Must be changed before StartEngine, which writes the log's path into the settings.
    m_log = m_dir / "logs" / "activity.log";
    HttpTestServer server(EndlessStream());
    StartEngine({Recording("quiet", server.Url("/quiet.ogg"))});
    // The recording runs although no line can be written.
    ASSERT_TRUE(Eventually([&] { return FilesBelow(m_destination).size() == 1; }, kLimit));
    // 64 KiB sent is far more than the first read, so the recording is really under way and not
    // held up by a log it cannot write.
    ASSERT_TRUE(server.WaitForBodyBytes(0, 64 * 1024));
    EXPECT_FALSE(std::filesystem::exists(m_log));

    std::filesystem::create_directories(m_log.parent_path());
    // Just the two lines of the stop follow the creation of the folder. The lines from the start
    // are lost: they are not kept back and written later.
    m_engine->Stop();
    EXPECT_THAT(LogMessages(m_log),
                ElementsAre("quiet: stop by timer (or maybe closing the recorder)", "quiet: finished recording"));
    const std::string recorded = Recorded(*FilesBelow(m_destination).begin());
    EXPECT_FALSE(recorded.empty());
    EXPECT_TRUE(IsStreamPrefix(recorded));
}

TEST_F(EngineFaultTest, LogPathThatIsAFifoHoldsNothingUp) {
    // No reader: opening it for writing in the usual way would wait forever, under the list lock.
    m_log = m_dir / "fifo.log";
    // From here on the log's path is a pipe with nobody at the other end.
    ASSERT_EQ(::mkfifo(m_log.c_str(), 0600), 0);
    HttpTestServer server(EndlessStream());
    StartEngine({Recording("quiet", server.Url("/quiet.ogg"))});
    ASSERT_TRUE(Eventually([&] { return FilesBelow(m_destination).size() == 1; }, kLimit));
    ASSERT_TRUE(server.WaitForBodyBytes(0, 64 * 1024));
    // That Stop returns at all is part of the test, since it has lines to log as well. The log is
    // not read afterwards, because opening a FIFO for reading would itself wait for a writer.
    m_engine->Stop();
    const std::string recorded = Recorded(*FilesBelow(m_destination).begin());
    EXPECT_FALSE(recorded.empty());
    EXPECT_TRUE(IsStreamPrefix(recorded));
}

TEST_F(EngineFaultTest, LogLockedByAnotherProcessLosesLinesUntilItLetsGo) {
    const std::string earlier = "2006-03-14 20:15:07 earlier: finished recording\r\n";
    // The line is written before the lock is taken, so the log has a known content against which a
    // later write would show.
    WriteFileBytes(m_log, earlier);
    LogLockHolder holder(m_log);
    // Without the lock the engine could write freely, and the test would say nothing about a
    // locked log.
    ASSERT_TRUE(holder.Locked());
    HttpTestServer server(EndlessStream());
    StartEngine({Recording("quiet", server.Url("/quiet.ogg"))});
    ASSERT_TRUE(Eventually([&] { return FilesBelow(m_destination).size() == 1; }, kLimit));
    ASSERT_TRUE(server.WaitForBodyBytes(0, 64 * 1024));
    EXPECT_EQ(ReadFileBytes(m_log), earlier);

    // Released before Stop, so that the lines of the stop find the log free. The lines lost while
    // it was locked do not come back.
    holder.Release();
    m_engine->Stop();
    const auto messages = LogMessages(m_log);
    // The first message is the earlier line from before the engine, so the comparison starts at
    // the second.
    EXPECT_THAT(std::vector<std::string>(messages.begin() + 1, messages.end()),
                ElementsAre("quiet: stop by timer (or maybe closing the recorder)", "quiet: finished recording"));
    EXPECT_TRUE(ReadFileBytes(m_log).starts_with(earlier));
    const std::string recorded = Recorded(*FilesBelow(m_destination).begin());
    EXPECT_FALSE(recorded.empty());
    EXPECT_TRUE(IsStreamPrefix(recorded));
}

// What an outside URL case may use to build its URL.
struct UrlSetup {
    // A reference to the test's own server. It is good for the call that builds the URL and must
    // not be kept.
    const HttpTestServer& server;
    std::filesystem::path secret; // a local file that must never be read
    // Starts an https server whose certificate nothing trusts and gives the URL of path on it.
    std::function<std::string(const std::string& path)> untrustedHttpsUrl;
};

// A URL or a name that tries to lead out of the stream or the destination, with all that may be
// seen of it afterwards. The fields from records on default to a run that leaves no file but does
// reach the server.
struct OutsideUrlCase {
    const char* label;
    std::string name;
    std::function<HttpTestScript(const std::filesystem::path& secret)> script;
    std::function<std::string(const UrlSetup&)> url;
    // The messages of the first run after the name; one starting with "~" is a regular expression.
    std::vector<std::string> firstRun;
    bool records = false;      // the destination holds stream files afterwards
    // Stays empty where the request does not matter, even if the server is reached, as in the
    // cases with a bad name.
    std::string requestTarget; // when not empty: what the loopback server was asked for
    bool reachesServer = true; // false: the loopback server must not see a connection
};

void PrintTo(const OutsideUrlCase& outside, std::ostream* out) {
    *out << outside.label;
}

class OutsideUrlTest : public EngineFaultTest, public ::testing::WithParamInterface<OutsideUrlCase> {};

TEST_P(OutsideUrlTest, NothingIsReadOrWrittenButTheStreamAndTheDestination) {
    const OutsideUrlCase& outside = GetParam();
    const std::filesystem::path secret = m_dir / "secret.txt";
    const std::string secretText = "top secret, never to be recorded\n";
    WriteFileBytes(secret, secretText);
    HttpTestServer server(outside.script(secret));
    // Lives outside the callback, because the server has to go on running after the URL is built,
    // until the engine has stopped.
    std::unique_ptr<TlsTestServer> tlsServer;
    const auto untrustedHttpsUrl = [&](const std::string& path) {
        tlsServer = std::make_unique<TlsTestServer>(m_dir / "tls");
        // An empty URL reports that the server did not start. The assertion after the call ends
        // the test there, instead of letting the engine fail for the wrong reason.
        return tlsServer->Listening() ? tlsServer->Url(path) : std::string();
    };
    const std::string url = outside.url(UrlSetup{server, secret, untrustedHttpsUrl});
    ASSERT_FALSE(url.empty()) << "the case's server could not be started";
    // Taken after the secret and the TLS server's files are in place, so these count as known and
    // do not look like something the engine wrote.
    const auto before = FilesBelow(m_dir.Path());

    StartEngine({Recording(outside.name, url)});
    const std::string finished = outside.name + ": finished recording";
    ASSERT_TRUE(WaitForMessage(finished)) << ReadFileBytes(m_log);
    m_engine->Stop();

    const auto messages = LogMessages(m_log);
    // After the first run the window may start more runs before Stop, so the log can be longer
    // than expected. The first run's lines alone are compared one by one.
    ASSERT_GE(messages.size(), outside.firstRun.size());
    for (std::size_t i = 0; i < outside.firstRun.size(); ++i) {
        const std::string& expected = outside.firstRun[i];
        // A plain entry is completed with the recording's name. A "~" entry already holds the name
        // in regular-expression form, and just its mark is cut off.
        if (expected.starts_with("~")) {
            EXPECT_THAT(messages[i], MatchesRegex(expected.substr(1))) << i;
        } else {
            EXPECT_EQ(messages[i], outside.name + expected) << i;
        }
    }
    EXPECT_TRUE(StartsAndEndsPair(messages, outside.name));

    const auto recorded = FilesBelow(m_destination);
    EXPECT_EQ(!recorded.empty(), outside.records);
    for (const std::string& file : recorded) {
        // The paths are relative to the destination, so a "/" in one means that the name or the
        // URL led into a subfolder.
        EXPECT_EQ(file.find('/'), std::string::npos) << file << " is not directly in the destination";
        EXPECT_TRUE(IsStreamPrefix(Recorded(file))) << file;
    }
    if (!outside.requestTarget.empty()) {
        // Asserted first, because Request(0) needs a connection to have taken place.
        ASSERT_GE(server.ConnectionCount(), 1u);
        EXPECT_TRUE(server.Request(0).starts_with("GET " + outside.requestTarget + " HTTP/1.0\r\n"))
            << server.Request(0);
    }
    if (!outside.reachesServer) {
        EXPECT_EQ(server.ConnectionCount(), 0u);
    }
    // Outside the destination only the log, the settings file and the history are new; the secret is untouched.
    auto after = FilesBelow(m_dir.Path());
    for (const std::string& file : recorded) {
        after.erase("recordings/" + file);
    }
    after.erase("activity.log");
    after.erase("Vennacott/quillmoor.conf");
    after.erase("Vennacott/quillmoor.conf.bak"); // the file that the save at exit replaced
    after.erase("history.sqlite");
    EXPECT_EQ(after, before);
    EXPECT_EQ(ReadFileBytes(secret), secretText);
}

// A body that ends by itself after 3,000 bytes, so a run that gets through finishes without Stop.
// The secret's path is taken only to fit the script field and is not used.
HttpTestScript ShortBody(const std::filesystem::path&) {
    return {HttpTestStep::Raw(HttpOkHead()), HttpTestStep::Pattern(3000)};
}

// A run that fails: its reason (a regular expression after the name) before the failure line.
std::vector<std::string> FailedRun(const std::string& name, const std::string& reason) {
    // Inside the "~" entry the name is part of a regular expression, so the caller has to escape
    // its dots, as "../outside" does with \.\./outside. The other lines get the plain name from
    // the test.
    return {": start by timer", ": starting recording", "~" + name + ": " + reason,
            ": some exception -> stop. Waiting 15 seconds.", ": finished recording"};
}

const std::string kNotOneFileName = R"(the recording's name or extension makes no single file name \(it holds "/"\))";

// Refused schemes must fail before any connection, refused names may connect but leave no file. In
// the dot-segment case "a b" is undone by the first "..", the second has nothing left to remove,
// "." drops out and the space becomes %20, which leaves /radio/live%20stream.mp3. The name ".." is
// accepted because the date follows it: the result is one ordinary file name, not a way up.
INSTANTIATE_TEST_SUITE_P(
    Faults, OutsideUrlTest,
    ::testing::Values(
        OutsideUrlCase{
            "FileScheme", "local", ShortBody, [](const UrlSetup& setup) { return "file://" + setup.secret.string(); },
            FailedRun("local", "a file: URL is refused: only http and https links can be recorded"), false, "", false},
        OutsideUrlCase{"FtpScheme", "ftp", ShortBody,
                       // The loopback server listens there: an ftp URL must not reach it with any protocol.
                       [](const UrlSetup& setup) {
                           return "ftp://127.0.0.1:" + std::to_string(setup.server.Port()) + "/live.mp3";
                       },
                       FailedRun("ftp", "a ftp: URL is refused: only http and https links can be recorded"), false, "",
                       false},
        OutsideUrlCase{"UntrustedCertificate", "tls", ShortBody,
                       [](const UrlSetup& setup) { return setup.untrustedHttpsUrl("/live.mp3"); },
                       FailedRun("tls", R"(TLS certificate of 127\.0\.0\.1:[0-9]+ not trusted)"), false, "", false},
        OutsideUrlCase{"RedirectToFile", "moved",
                       [](const std::filesystem::path& secret) {
                           // The refusal concerns the target of the redirect, so the first request
                           // does arrive. The case therefore expects both a connection and the
                           // request for /live.mp3, but no file.
                           return HttpTestScript{HttpTestStep::Raw(
                               HttpStatusHead(302, "Found", "Location: file://" + secret.string() + "\r\n"))};
                       },
                       [](const UrlSetup& setup) { return setup.server.Url("/live.mp3"); },
                       FailedRun("moved", "a redirect to a file: URL is refused: only http and https are followed"),
                       false, "/live.mp3", true},
        OutsideUrlCase{"SpacesAndDotSegments",
                       "dots",
                       ShortBody,
                       [](const UrlSetup& setup) { return setup.server.Url("/a b/../../radio/./live stream.mp3"); },
                       {": start by timer", ": starting recording",
                        R"(~dots: created output file dots_[0-9]{4}-[0-9]{2}-[0-9]{2}_001\.mp3)",
                        ": 0 byte read -> stop", ": ended within its first 10 seconds -> Waiting 15 seconds.",
                        ": finished recording"},
                       true,
                       "/radio/live%20stream.mp3",
                       true},
        OutsideUrlCase{"NameClimbingOut", "../outside", ShortBody,
                       [](const UrlSetup& setup) { return setup.server.Url("/live.mp3"); },
                       FailedRun(R"(\.\./outside)", kNotOneFileName), false, "", true},
        OutsideUrlCase{"NameWithAbsolutePath", "/tmp/elsewhere", ShortBody,
                       [](const UrlSetup& setup) { return setup.server.Url("/live.mp3"); },
                       FailedRun("/tmp/elsewhere", kNotOneFileName), false, "", true},
        OutsideUrlCase{"NameOfTwoDots",
                       "..",
                       ShortBody,
                       [](const UrlSetup& setup) { return setup.server.Url("/live.mp3"); },
                       {": start by timer", ": starting recording",
                        R"(~\.\.: created output file \.\._[0-9]{4}-[0-9]{2}-[0-9]{2}_001\.mp3)",
                        ": 0 byte read -> stop", ": ended within its first 10 seconds -> Waiting 15 seconds.",
                        ": finished recording"},
                       true,
                       "/live.mp3",
                       true}),
    [](const auto& testInfo) { return std::string(testInfo.param.label); });

} // namespace
