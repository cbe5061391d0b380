// The scheduler driving the real recorder threads against a loopback HTTP server, with an injected clock.

#include "scheduler/SchedulerThread.h"

#include "model/Calendar.h"
#include "model/ListOperations.h"
#include "recorder/RecordThread.h"
#include "tests/support/BodyPattern.h"
#include "tests/support/Eventually.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/LogMessages.h"
#include "tests/support/TempDir.h"
#include "tests/support/TzGuard.h"

#include <curl/curl.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <thread>

namespace {

using namespace std::chrono_literals;
using testing::ElementsAre;
using testing::MatchesRegex;
using Step = HttpTestStep;

// Tails of the expected log lines; a test puts the entry's name in front, so "news" + kEndOfBody
// is "news: 0 byte read -> stop". kStopLine is expected both when a window runs out and when the
// scheduler exits, so the log alone does not tell these two apart.
constexpr const char* kStartLine = ": start by timer";
constexpr const char* kStarting = ": starting recording";
constexpr const char* kStopLine = ": stop by timer (or maybe closing the recorder)";
constexpr const char* kEndOfBody = ": 0 byte read -> stop";
constexpr const char* kFinished = ": finished recording";

// A slow endless stream, 1 KiB every millisecond, as a radio station sends it.
HttpTestScript RadioStream() {
    // The body has no end of its own, so a recorder on this stream finishes because something
    // asked it to stop.
    return {Step::Raw(HttpOkHead()), Step::Stream(1024, 1ms)};
}

// Three kinds of thread meet here: the test, the scheduler and the recorders it starts. The test
// steers by storing a time in m_now and learns through m_passes, the log or the server that the
// others have caught up. A test sets m_now before StartScheduler, since the clock otherwise stands
// at 0, and compares the complete log and files after ExitAndJoin.
class SchedulerRecorderTest : public testing::Test {
protected:
    SchedulerRecorderTest() {
        // libcurl's global setup belongs before any thread that uses it, hence here and not in the
        // recorder hook.
        curl_global_init(CURL_GLOBAL_DEFAULT);
        // The retry wait shrinks to a millisecond so that a restart follows quickly; the expected
        // log line still says 15 seconds, as its text does not follow this value.
        m_options.failureWait = 1ms;
        m_options.connectTimeout = 10s;
        m_options.stallTimeout = 10s;
        m_hooks.clock = [this] {
            // Counted before the time is read: a pass that raises the count after a test has
            // stored m_now is then certain to read the new time. AwaitPasses depends on this
            // order.
            ++m_passes;
            return m_now.load();
        };
        m_hooks.pause = [] { std::this_thread::sleep_for(1ms); };
        // m_options is looked up when a recorder starts, so a test may still change it in its body
        // before StartScheduler.
        m_hooks.startRecorder = [this](CRecording& entry) {
            return StartRecordThread(entry, m_listLock, m_log, m_options);
        };
    }

    ~SchedulerRecorderTest() override {
        // Still joinable when a failed ASSERT left the test before ExitAndJoin. Destroying a
        // joinable std::thread would end the whole process, so the scheduler is wound down here,
        // and before curl's cleanup.
        if (m_scheduler.joinable()) {
            m_exitRequested = true;
            m_scheduler.join();
        }
        curl_global_cleanup();
    }

    // The list takes over the entry and the caller keeps a reference to it, also across later
    // calls. The name doubles as folder name and log prefix, so it has to be unique within a test.
    // With 60 minutes, a start at 10:00:00 gives a window up to and including 11:00:00.
    CRecording& Add(const std::string& name, RecordingType type, std::int64_t start, const std::string& url) {
        std::filesystem::create_directory(m_dir / name);
        auto entry = std::make_unique<CRecording>();
        entry->m_name = name;
        entry->m_type = type;
        entry->m_start = start;
        entry->m_duration = 60;
        entry->m_url = url;
        entry->m_destDir = (m_dir / name).string() + "/";
        entry->m_bufferKB = 8;
        // Under the list lock: a test may add an entry while the scheduler is already passing.
        const std::lock_guard lock(m_listLock);
        return m_list.Append(std::move(entry));
    }

    void StartScheduler() {
        // To be called once per test: assigning to m_scheduler while it is still joinable would
        // terminate the process.
        m_scheduler = std::thread([this] {
            const LogWriter log = [this](const std::string& text) { m_log.Log(text); };
            EXPECT_EQ(SchedulerThreadProc(m_list, m_listLock, m_exitRequested, log, m_hooks), 0);
        });
    }

    // Lets at least two more passes see the current clock.
    void AwaitPasses() {
        // The count rises at the start of a pass, so one more would not show that a pass has
        // finished. With m_passes at 7 the wait ends at 9: pass 8 has then read the new time and
        // run to its end.
        const int target = m_passes + 2;
        ASSERT_TRUE(Eventually([&] { return m_passes >= target; }));
    }

    void ExitAndJoin() {
        // The flag has to be set before the join, which otherwise would not return. The scheduler
        // leaves once nothing records any more, so the caller finds the runs closed.
        m_exitRequested = true;
        m_scheduler.join();
    }

    // The lines of one recording, without time stamps and line ends; file names are shown as <file>.
    std::vector<std::string> LinesOf(const std::string& name) const {
        std::vector<std::string> lines;
        // The colon belongs to the match, so that "news" does not also collect the lines of an
        // entry called "newsroom".
        const std::string created = name + ": created output file ";
        for (const std::string& message : LogMessages(m_dir / "activity.log")) {
            if (message.starts_with(created)) {
                lines.push_back(created + "<file>");
            } else if (message.starts_with(name + ": ")) {
                lines.push_back(message);
            }
        }
        return lines;
    }

    // Counts over the lines of all recordings together. Each call reads the log again, which lets
    // Eventually poll it while the other threads write.
    std::size_t CountLines(const std::string& text) const {
        const auto messages = LogMessages(m_dir / "activity.log");
        return static_cast<std::size_t>(
            std::count_if(messages.begin(), messages.end(),
                          [&text](const std::string& message) { return message.find(text) != std::string::npos; }));
    }

    // The recorded files of one recording, by name, with their contents.
    std::map<std::string, std::string> FilesOf(const std::string& name) const {
        // Sorted by name, and the names carry a date and then a running number, so begin() is the
        // file of the earlier run. The tests with two files rely on that.
        std::map<std::string, std::string> files;
        for (const auto& item : std::filesystem::directory_iterator(m_dir / name)) {
            files[item.path().filename().string()] = ReadFileBytes(item.path());
        }
        return files;
    }

    static void ExpectPatternPrefix(const std::string& content) {
        // An empty file would pass as a prefix of anything, so it is ruled out first. The stop
        // cuts a stream at an unforeseeable byte, which is why the length is taken from the file.
        // EXPECT_TRUE keeps a mismatch from printing both contents in full.
        EXPECT_FALSE(content.empty());
        EXPECT_TRUE(content == BodyPattern::Bytes(0, content.size())) << content.size() << " bytes differ";
    }

    // The order of the members matters: the zone is set first, and m_log takes its path from
    // m_dir, so m_dir has to be built before it and outlives it.
    TzGuard m_zone{kZoneCentralEurope};
    TempDir m_dir;
    CRecordingList m_list;
    std::mutex m_listLock;
    std::atomic<bool> m_exitRequested{false};
    ActivityLog m_log{(m_dir / "activity.log").string()};
    RecorderOptions m_options;
    SchedulerHooks m_hooks;
    std::atomic<std::int64_t> m_now{0};
    std::atomic<int> m_passes{0};
    std::thread m_scheduler;
};

// Walks one clock over both edges of a window shared by three entry types: 9:59:59 is too early,
// 10:00:00 starts, 11:00:00 still records and 11:00:01 stops.
TEST_F(SchedulerRecorderTest, RecordingsOfEveryTypeStartAndStopAtTheirTimes) {
    HttpTestServer server(RadioStream());
    // Friday 2024-03-15; the Daily entry was made in winter, the Weekly one on an earlier Friday.
    const std::vector<std::pair<std::string, CRecording*>> entries = {
        {"once", &Add("once", RecordingType::Once, *MakeLocalTime(2024, 3, 15, 10, 0, 0), server.Url("/once.mp3"))},
        {"daily", &Add("daily", RecordingType::Daily, *MakeLocalTime(2024, 1, 10, 10, 0, 0), server.Url("/d.mp3"))},
        {"weekly", &Add("weekly", RecordingType::Weekly, *MakeLocalTime(2024, 3, 1, 10, 0, 0), server.Url("/w.mp3"))},
    };

    m_now = *MakeLocalTime(2024, 3, 15, 9, 59, 59);
    StartScheduler();
    AwaitPasses();
    EXPECT_EQ(server.ConnectionCount(), 0U);

    m_now = *MakeLocalTime(2024, 3, 15, 10, 0, 0);
    // Waits until the three runs have opened their files before the clock moves on; otherwise a
    // run could be stopped before it had written anything to compare.
    ASSERT_TRUE(Eventually([&] { return CountLines(": created output file ") == 3; }));
    ASSERT_TRUE(server.WaitForBodyBytes(0, 16 * 1024));

    // The end second itself still belongs to the window.
    m_now = *MakeLocalTime(2024, 3, 15, 11, 0, 0);
    // The flags mean something only after a full pass at 11:00:00, since a wrong stop would be
    // asked for in that pass.
    AwaitPasses();
    for (const auto& [name, entry] : entries) {
        EXPECT_TRUE(entry->m_isRecording) << name;
        EXPECT_FALSE(entry->m_stopRequested) << name;
    }

    m_now = *MakeLocalTime(2024, 3, 15, 11, 0, 1);
    // The scheduler merely asks for the stop; the flag falls when a recorder has ended its run,
    // hence the polling.
    ASSERT_TRUE(Eventually([&] {
        return !entries[0].second->m_isRecording && !entries[1].second->m_isRecording &&
               !entries[2].second->m_isRecording;
    }));
    AwaitPasses(); // after the window nothing starts again
    ExitAndJoin();

    // One connection per entry; a second start inside or after the window would have made a
    // fourth.
    EXPECT_EQ(server.ConnectionCount(), 3U);
    for (const auto& [name, entry] : entries) {
        SCOPED_TRACE(name);
        EXPECT_THAT(LinesOf(name),
                    ElementsAre(name + kStartLine, name + kStarting, name + ": created output file <file>",
                                name + kStopLine, name + kFinished));
        const auto files = FilesOf(name);
        ASSERT_EQ(files.size(), 1U);
        EXPECT_THAT(files.begin()->first, MatchesRegex(name + "_[0-9]{4}-[0-9]{2}-[0-9]{2}_001\\.mp3"));
        ExpectPatternPrefix(files.begin()->second);
    }
}

// The clock stands still at 10:30, inside the window, so the second start comes from a pass that
// finds the entry due and no longer recording.
TEST_F(SchedulerRecorderTest, RecorderThatGivesUpIsStartedAgainAndExitWindsItDown) {
    // The first answer ends after 4 KiB, as when a station drops the listener; the second streams on.
    HttpTestServer server(std::vector<HttpTestScript>{{Step::Raw(HttpOkHead()), Step::Pattern(4096)}, RadioStream()});
    CRecording& news = Add("news", RecordingType::Daily, *MakeLocalTime(2024, 1, 10, 10, 0, 0), server.Url("/n.mp3"));

    m_now = *MakeLocalTime(2024, 3, 15, 10, 30, 0);
    StartScheduler();
    // Index 1 is the second connection: bytes there prove that the first run ended and another one
    // took its place.
    ASSERT_TRUE(server.WaitForBodyBytes(1, 16 * 1024));
    ASSERT_TRUE(Eventually([&] { return CountLines(": created output file ") == 2; }));

    // Inside the window: only the exit stops it.
    ExitAndJoin();
    EXPECT_FALSE(news.m_isRecording);
    // The stop request stays set after the run it ended.
    EXPECT_TRUE(news.m_stopRequested);
    EXPECT_EQ(server.ConnectionCount(), 2U);
    // The first run closes with the end of the body and has no stop line; the second has one,
    // written because of the exit.
    EXPECT_THAT(LinesOf("news"), ElementsAre("news: start by timer", "news: starting recording",
                                             "news: created output file <file>", std::string("news") + kEndOfBody,
                                             "news: ended within its first 10 seconds -> Waiting 15 seconds.",
                                             "news: finished recording", "news: start by timer",
                                             "news: starting recording", "news: created output file <file>",
                                             std::string("news") + kStopLine, "news: finished recording"));
    const auto files = FilesOf("news");
    ASSERT_EQ(files.size(), 2U);
    // Compared in full, not as a prefix: the server sent exactly 4096 bytes before it closed, and
    // the file must hold them all.
    EXPECT_EQ(files.begin()->second, BodyPattern::Bytes(0, 4096));
    ExpectPatternPrefix(std::next(files.begin())->second);
}

TEST_F(SchedulerRecorderTest, RunStoppedByTheUserKeepsItsFileAndWaitsForTheNextWindow) {
    HttpTestServer server(RadioStream());
    CRecording& news = Add("news", RecordingType::Daily, *MakeLocalTime(2024, 1, 10, 10, 0, 0), server.Url("/n.mp3"));
    // Shares list, lock and clock with the scheduler, so the user's stop falls into the same
    // window the scheduler sees.
    ListOperations operations(
        m_list, m_listLock, [this](const std::string& line) { m_log.Log(line); }, [this] { return m_now.load(); });

    m_now = *MakeLocalTime(2024, 3, 15, 10, 5, 0);
    StartScheduler();
    ASSERT_TRUE(server.WaitForBodyBytes(0, 16 * 1024));
    ASSERT_TRUE(Eventually([&] { return CountLines(": created output file ") == 1; }));

    m_now = *MakeLocalTime(2024, 3, 15, 10, 6, 0);
    EXPECT_TRUE(operations.StopRun(0).m_applied);
    ASSERT_TRUE(Eventually([&] { return !news.m_isRecording; }));
    // One minute before the window ends the entry would still be due, so a pass here would start
    // it again if the user's stop were not remembered.
    m_now = *MakeLocalTime(2024, 3, 15, 10, 59, 0);
    AwaitPasses();
    EXPECT_EQ(server.ConnectionCount(), 1U) << "started again in the window the user stopped";
    // Taken before the next day's run replaces the status; its byte count is compared with the
    // first file at the end.
    const RunStatusSnapshot stopped = news.m_runStatus.Snapshot();
    EXPECT_EQ(stopped.m_state, RunState::Finished);
    EXPECT_TRUE(stopped.m_lastResult.m_stoppedByUser);
    EXPECT_FALSE(stopped.m_lastResult.m_failed);

    // The next day's window records again.
    m_now = *MakeLocalTime(2024, 3, 16, 10, 0, 0);
    ASSERT_TRUE(Eventually([&] { return CountLines(": created output file ") == 2; }));
    ExitAndJoin();

    EXPECT_THAT(LinesOf("news"),
                ElementsAre("news: start by timer", "news: starting recording", "news: created output file <file>",
                            "news: stopped by the user", "news: finished recording", "news: start by timer",
                            "news: starting recording", "news: created output file <file>",
                            std::string("news") + kStopLine, "news: finished recording"));
    const auto files = FilesOf("news");
    ASSERT_EQ(files.size(), 2U);
    ExpectPatternPrefix(files.begin()->second);
    EXPECT_EQ(files.begin()->second.size(), stopped.m_lastResult.m_bytes);
}

// The run status as the window reads it, for a run that records, one that is refused and one whose server drops it.
TEST_F(SchedulerRecorderTest, RunStatusMovesThroughItsStates) {
    // Long enough that the wait after a failure is seen by a reader polling every few milliseconds.
    m_options.failureWait = 1s;
    // The server holds back even the response head until Release, so the run stays in Connecting
    // for as long as the test looks at it.
    HttpTestServer server({Step::WaitRelease(), Step::Raw(HttpOkHead()), Step::Stream(1024, 1ms)});
    // A block of bytes, then the station hangs up; asked again, it refuses.
    HttpTestServer dropping(std::vector<HttpTestScript>{
        {Step::Raw(HttpOkHead()), Step::Pattern(8 * 1024), Step::WaitRelease()},
        {Step::Raw(HttpStatusHead(503, "Service Unavailable"))},
    });
    const std::int64_t start = *MakeLocalTime(2024, 1, 10, 10, 0, 0);
    const auto refusedUrl = "http://127.0.0.1:" + std::to_string(RefusingLoopbackPort()) + "/r.mp3";
    CRecording& records = Add("records", RecordingType::Daily, start, server.Url("/a.mp3"));
    const auto state = [](const CRecording& entry) { return entry.m_runStatus.Snapshot().m_state; };

    m_now = *MakeLocalTime(2024, 3, 15, 10, 0, 0);
    StartScheduler();
    ASSERT_TRUE(server.WaitForRequests(1));
    EXPECT_EQ(state(records), RunState::Connecting);
    EXPECT_TRUE(records.m_runStatus.Snapshot().m_currentFile.empty());
    server.Release();
    ASSERT_TRUE(Eventually([&] { return records.m_runStatus.Snapshot().m_bytes >= 16 * 1024; }));
    const RunStatusSnapshot recording = records.m_runStatus.Snapshot();
    EXPECT_EQ(recording.m_state, RunState::Recording);
    // The start of the run is on the injected clock, which does not move in this test, so equality
    // is exact.
    EXPECT_EQ(recording.m_runStarted, m_now.load());
    EXPECT_EQ(FilesOf("records").begin()->first, recording.m_currentFile);
    EXPECT_FALSE(recording.IsFailing());

    // Added while the scheduler is passing; the next passes find it due.
    CRecording& drops = Add("drops", RecordingType::Daily, start, dropping.Url("/b.mp3"));
    ASSERT_TRUE(Eventually([&] { return state(drops) == RunState::Recording; }));
    // The wait after a failure runs on the real clock: it ends one failure wait (1 s) after the failure.
    const std::int64_t beforeFailure = CurrentMoment();
    // The two readings of the real clock enclose the failure. With 100 before and 101 after, a
    // retry time of 101 or 102 is accepted.
    dropping.Release();
    ASSERT_TRUE(Eventually([&] { return state(drops) == RunState::WaitingAfterFailure; }));
    const std::int64_t afterFailure = CurrentMoment();
    const RunStatusSnapshot dropped = drops.m_runStatus.Snapshot();
    EXPECT_TRUE(dropped.IsFailing());
    EXPECT_EQ(dropped.m_lastReason, "the station ended the stream within 10 seconds of the start");
    EXPECT_GE(dropped.m_retryAt, beforeFailure + 1);
    EXPECT_LE(dropped.m_retryAt, afterFailure + 1);
    EXPECT_EQ(dropped.m_bytes, 8U * 1024);

    CRecording& refused = Add("refused", RecordingType::Daily, start, refusedUrl);
    ASSERT_TRUE(Eventually([&] { return state(refused) == RunState::WaitingAfterFailure; }));
    EXPECT_THAT(refused.m_runStatus.Snapshot().m_lastReason, testing::HasSubstr("refused"));

    ExitAndJoin();
    // Two of the three are expected to have failed; being stopped by the exit does not count as a
    // failure, so "records" ends clean.
    for (CRecording* entry : {&records, &drops, &refused}) {
        SCOPED_TRACE(entry->m_name);
        const RunStatusSnapshot finished = entry->m_runStatus.Snapshot();
        EXPECT_EQ(finished.m_state, RunState::Finished);
        EXPECT_TRUE(finished.m_lastResult.m_valid);
        EXPECT_EQ(finished.m_lastResult.m_failed, entry != &records);
        EXPECT_EQ(finished.IsFailing(), entry != &records);
    }
    EXPECT_EQ(records.m_runStatus.Snapshot().m_lastResult.m_bytes, FilesOf("records").begin()->second.size());
}

} // namespace
