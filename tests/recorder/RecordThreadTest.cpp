#include "recorder/RecordThread.h"

#include "model/Calendar.h"
#include "recorder/OutputName.h"

#include "tests/recorder/RecordFixture.h"
#include "tests/support/BodyPattern.h"
#include "tests/support/Eventually.h"
#include "tests/support/FullDisk.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/LogMessages.h"
#include "tests/support/TempDir.h"
#include "tests/support/TlsTestServer.h"
#include "tests/support/TzGuard.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <strings.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <thread>

namespace {

using testing::AnyOf;
using testing::ElementsAre;
using testing::Eq;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;
using Step = HttpTestStep;
using namespace std::chrono_literals;

constexpr const char* kShortRun = "Morning Show: ended within its first 10 seconds -> Waiting 15 seconds.";
constexpr std::size_t kBufferBytes = 8 * 1024;

class RecordThreadTest : public RecordFixture {
protected:
    RecordThreadTest() { m_entry.m_bufferKB = static_cast<std::int32_t>(kBufferBytes >> 10); }
    void Run() {
        EXPECT_EQ(RecordThreadProc(m_entry, m_listLock, m_log, m_options), 0);
        ExpectEnded();
    }

    void ExpectEnded() {
        EXPECT_FALSE(m_entry.m_isRecording.load());
        EXPECT_TRUE(m_entry.m_stopRequested.load());
        EXPECT_EQ(m_entry.m_buffer, nullptr);
    }

    // Today's file name for counter, "<base>_YYYY-MM-DD_NNN.<ext>", spelled out here rather than by the recorder's own
    // naming function; the date may be the one when the test began or the one now.
    static testing::Matcher<std::string> TodaysName(const std::string& base, int counter, const std::string& ext) {
        static const std::int64_t testStart = CurrentMoment();
        const auto name = [&](std::int64_t moment) {
            const auto date = BreakLocalTime(moment);
            char tail[64];
            std::snprintf(tail, sizeof tail, "_%04d-%02d-%02d_%03d.", date->tm_year + 1900, date->tm_mon + 1,
                          date->tm_mday, counter);
            return base + tail + ext;
        };
        return AnyOf(Eq(name(testStart)), Eq(name(CurrentMoment())));
    }

    void RunAgain() {
        m_entry.m_isRecording = true;
        m_entry.m_stopRequested = false;
        Run();
    }

    TzGuard m_zone{kZoneCentralEurope};
};

TEST_F(RecordThreadTest, RunStoppedByTheStopFlag) {
    HttpTestServer server({Step::Raw(HttpOkHead()), Step::Stream(1000, 1ms)});
    m_entry.m_url = server.Url("/live.mp3");
    std::thread recorder([this] { Run(); });
    ASSERT_TRUE(Eventually([&] { return Files().size() == 1 && server.BodyBytesSent(0) > 3 * kBufferBytes; }));
    m_entry.m_stopRequested = true;
    recorder.join();

    ASSERT_EQ(Files().size(), 1U);
    const std::string file = Files()[0];
    EXPECT_THAT(file, TodaysName("Morning Show", 1, "mp3"));
    EXPECT_THAT(Messages(), ElementsAre(kStarting, "Morning Show: created output file " + file, kFinished));
    // A prefix of what was sent; the read the stop cut short wrote what it had.
    const std::string content = FileContent(file);
    EXPECT_GE(content.size(), 2 * kBufferBytes);
    EXPECT_LE(content.size(), server.BodyBytesSent(0));
    EXPECT_TRUE(content == BodyPattern::Bytes(0, content.size()));
}

TEST_F(RecordThreadTest, ServerEndingTheStreamKeepsAllDataAndTheNextRunTakesTheNextNumber) {
    constexpr std::size_t kBody = 100'000; // not a multiple of the buffer
    HttpTestServer server({Step::Raw(HttpOkHead()), Step::Pattern(kBody)});
    m_entry.m_url = server.Url("/live.mp3");
    Run();
    m_entry.m_isRecording = true;
    m_entry.m_stopRequested = false;
    Run();

    const std::vector<std::string> files = Files();
    ASSERT_EQ(files.size(), 2U);
    EXPECT_THAT(files[0], TodaysName("Morning Show", 1, "mp3"));
    EXPECT_THAT(files[1], TodaysName("Morning Show", 2, "mp3"));
    EXPECT_THAT(Messages(),
                ElementsAre(kStarting, "Morning Show: created output file " + files[0], kEndOfBody, kFinished,
                            kStarting, "Morning Show: created output file " + files[1], kEndOfBody, kFinished));
    for (const std::string& file : files) {
        EXPECT_TRUE(FileContent(file) == BodyPattern::Bytes(0, kBody)) << file;
    }
}

TEST_F(RecordThreadTest, IcyResponseIsRecorded) {
    HttpTestServer server({Step::Raw("ICY 200 OK\r\nicy-name: Morning\r\n\r\n"), Step::Pattern(5000)});
    m_entry.m_url = server.Url("/live.mp3");
    Run();
    ASSERT_EQ(Files().size(), 1U);
    EXPECT_THAT(Files()[0], TodaysName("Morning Show", 1, "mp3"));
    EXPECT_THAT(Messages(),
                ElementsAre(kStarting, "Morning Show: created output file " + Files()[0], kEndOfBody, kFinished));
    EXPECT_TRUE(FileContent(Files()[0]) == BodyPattern::Bytes(0, 5000));
}

TEST_F(RecordThreadTest, ResponseWithoutBodyCreatesNoFile) {
    HttpTestServer server({Step::Raw(HttpOkHead())});
    m_entry.m_url = server.Url("/live.mp3");
    Run();
    EXPECT_THAT(Messages(), ElementsAre(kStarting, kEndOfBody, kFinished));
    EXPECT_THAT(Files(), IsEmpty());
}

TEST_F(RecordThreadTest, StatusOtherThan200IsRefusedWithItsReason) {
    HttpTestServer target({Step::Raw(HttpOkHead()), Step::Pattern(1000)});
    const std::pair<std::string, std::string> cases[] = {
        {HttpStatusHead(404, "Not Found"), "answered 404 Not Found"},
        {HttpStatusHead(302, "Found"), "answered 302 Found without saying where to"},
        {HttpStatusHead(300, "Multiple Choices", "Location: " + target.Url("/moved.mp3") + "\r\n"),
         "answered 300 Multiple Choices"},
        {HttpStatusHead(206, "Partial Content", "Content-Range: bytes 0-999/5000\r\n"), "answered 206 Partial Content"},
        {HttpStatusHead(500, "Internal Server Error"), "answered 500 Internal Server Error"},
        {"HTTP/1.0 503\r\n\r\n", "answered 503"},
    };
    m_options.failureWait = 50ms;
    for (const auto& [head, reason] : cases) {
        HttpTestServer server({Step::Raw(head), Step::Pattern(1000)});
        m_entry.m_url = server.Url("/live.mp3");
        m_entry.m_isRecording = true;
        m_entry.m_stopRequested = false;
        const auto start = std::chrono::steady_clock::now();
        Run();
        EXPECT_GE(std::chrono::steady_clock::now() - start, m_options.failureWait) << head;
        const std::string fullReason = "127.0.0.1:" + std::to_string(server.Port()) + " " + reason;
        EXPECT_THAT(Messages(), ElementsAre(kStarting, "Morning Show: " + fullReason, kRefused, kFinished)) << head;
        EXPECT_EQ(m_entry.m_runStatus.Snapshot().m_lastReason, fullReason);
        EXPECT_THAT(Files(), IsEmpty()) << head;
        ClearLog();
    }
    EXPECT_EQ(target.ConnectionCount(), 0U);
}

TEST_F(RecordThreadTest, FailuresTakeTheFailurePathWithTheirReason) {
    HttpTestServer closing(HttpTestScript{});
    HttpTestServer stalling({Step::Stall()});
    HttpTestServer stallingInBody({Step::Raw(HttpOkHead()), Step::Stall()});
    const std::string refusedPort = std::to_string(RefusingLoopbackPort());
    const std::string port = std::to_string(closing.Port());
    const std::pair<std::string, std::string> cases[] = {
        {"http://127.0.0.1:" + refusedPort + "/live.mp3", "connection refused by 127.0.0.1:" + refusedPort},
        {"http://dj:s3cret@127.0.0.1:" + refusedPort + "/live.mp3", "connection refused by 127.0.0.1:" + refusedPort},
        {closing.Url("/live.mp3"), "127.0.0.1:" + port + " closed the connection without an answer"},
        {stalling.Url("/live.mp3"), "no answer from 127.0.0.1:" + std::to_string(stalling.Port()) + " for 1 second"},
        {stallingInBody.Url("/live.mp3"),
         "the stream from 127.0.0.1:" + std::to_string(stallingInBody.Port()) + " stalled: no data for 1 second"},
        {"ftp://127.0.0.1:" + port + "/live.mp3", "a ftp: URL is refused: only http and https links can be recorded"},
        {"file://" + (m_dir / "Wendlow.log").string(),
         "a file: URL is refused: only http and https links can be recorded"},
        {"127.0.0.1:" + port + "/live.mp3", "bad URL: Unsupported number of slashes following scheme"},
        {"http://127.0.0.1:99999/live.mp3", "bad URL: Port number was not a decimal number between 0 and 65535"},
        {"http://no-such-host.invalid/live.mp3", "no such host: no-such-host.invalid"},
    };
    m_options.stallTimeout = 1s;
    m_options.failureWait = 20ms;
    for (const auto& [url, reason] : cases) {
        m_entry.m_url = url;
        m_entry.m_isRecording = true;
        m_entry.m_stopRequested = false;
        const std::int64_t before = CurrentMoment();
        const auto start = std::chrono::steady_clock::now();
        Run();
        EXPECT_GE(std::chrono::steady_clock::now() - start, m_options.failureWait) << url;
        EXPECT_THAT(Messages(), ElementsAre(kStarting, "Morning Show: " + reason, kFailure, kFinished)) << url;
        const RunStatusSnapshot status = m_entry.m_runStatus.Snapshot();
        EXPECT_EQ(status.m_lastReason, reason);
        EXPECT_GE(status.m_lastFailure, before);
        EXPECT_LE(status.m_lastFailure, CurrentMoment());
        EXPECT_THAT(ReadFileBytes(m_log.Path()), Not(HasSubstr("s3cret")));
        EXPECT_THAT(Files(), IsEmpty()) << url;
        ClearLog();
        CloseWindow();
    }
    EXPECT_EQ(closing.ConnectionCount(), 1U); // only the http request, never the ftp one
}

// For the journal a run that tries again after a failure ranks lowest (<7>), all but a reason it has not told yet.
TEST_F(RecordThreadTest, ARetrysLinesRankLowestButANewReason) {
    const std::filesystem::path echoFile = m_dir / "stderr";
    const int echoFd = ::open(echoFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(echoFd, 0);
    ActivityLog journal((m_dir / "journal.log").string(), echoFd, true);
    HttpTestServer closing(HttpTestScript{});
    const std::string refused = "http://127.0.0.1:" + std::to_string(RefusingLoopbackPort()) + "/live.mp3";
    for (const std::string& url : {refused, refused, closing.Url("/live.mp3")}) {
        m_entry.m_url = url;
        m_entry.m_isRecording = true;
        m_entry.m_stopRequested = false;
        EXPECT_EQ(RecordThreadProc(m_entry, m_listLock, journal, m_options), 0);
    }
    ::close(echoFd);
    std::vector<std::string> lines;
    std::istringstream echoed(ReadFileBytes(echoFile));
    for (std::string line; std::getline(echoed, line);) {
        // "<6>2026-12-24 20:00:00 Morning Show: ..." without its stamp.
        lines.push_back(line.substr(0, 3) + line.substr(line.find("Morning Show")));
    }
    EXPECT_THAT(lines, ElementsAre("<6>Morning Show: starting recording",
                                   ::testing::StartsWith("<3>Morning Show: connection refused"),
                                   std::string("<3>") + kFailure, "<6>Morning Show: finished recording",
                                   "<7>Morning Show: starting recording", std::string("<7>") + kFailure,
                                   "<7>Morning Show: finished recording", "<7>Morning Show: starting recording",
                                   ::testing::EndsWith("closed the connection without an answer"),
                                   std::string("<7>") + kFailure, "<7>Morning Show: finished recording"));
    EXPECT_THAT(lines[8], ::testing::StartsWith("<3>"));
}

TEST_F(RecordThreadTest, StopAlreadySetWhenTheStatusArrives) {
    HttpTestServer server({Step::WaitRelease(), Step::Raw(HttpOkHead()), Step::Pattern(1000)});
    m_entry.m_url = server.Url("/live.mp3");
    std::thread recorder([this] { Run(); });
    ASSERT_TRUE(server.WaitForRequests(1));
    m_entry.m_stopRequested = true;
    server.Release();
    recorder.join();
    EXPECT_THAT(Messages(), ElementsAre(kStarting, kFinished));
    EXPECT_THAT(Files(), IsEmpty());
}

// Whether the thread is blocked in poll(), the one call in which a recorder waits for data. /proc shows the number of
// the system call a blocked thread is in, and "running" for a thread that is not blocked.
bool BlockedInPoll(pid_t thread) {
    std::ifstream in("/proc/self/task/" + std::to_string(thread) + "/syscall");
    long number = -1;
    if (!(in >> number)) {
        return false;
    }
#ifdef SYS_poll
    if (number == SYS_poll) {
        return true;
    }
#endif
    return number == SYS_ppoll;
}

// Starts the fixture's run on a thread of its own and tells its id, for BlockedInPoll.
class RecorderOnThread {
public:
    explicit RecorderOnThread(std::function<void()> run)
        : m_thread([this, run = std::move(run)] {
              m_id = ::gettid();
              run();
          }) {}
    ~RecorderOnThread() { Join(); }
    RecorderOnThread(const RecorderOnThread&) = delete;
    RecorderOnThread& operator=(const RecorderOnThread&) = delete;

    bool IsWaiting() const { return m_id != 0 && BlockedInPoll(m_id); }
    void Join() {
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }

private:
    std::atomic<pid_t> m_id{0};
    std::thread m_thread;
};

TEST_F(RecordThreadTest, StopEndsAWaitingReadOrRequestAtOnceAndKeepsWhatCame) {
    // Stall and flush times far longer than any test: only the stop can end these waits. A run that still waited
    // for a full buffer or a stall would log the stall's failure here.
    m_options.stallTimeout = 3s;
    m_options.flushSpan = 1h;
    m_entry.m_bufferKB = 1024;
    struct Case {
        const char* what;
        HttpTestScript script;
        std::size_t bodyBytes; // sent before the server falls silent
    };
    const Case cases[] = {
        {"nothing sent yet", {Step::Stall()}, 0},
        {"head without body", {Step::Raw(HttpOkHead()), Step::Stall()}, 0},
        {"half-filled read", {Step::Raw(HttpOkHead()), Step::Pattern(100), Step::Stall()}, 100},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        HttpTestServer server(test.script);
        m_entry.m_url = server.Url("/live.mp3");
        m_entry.m_isRecording = true;
        m_entry.m_stopRequested = false;
        RecorderOnThread recorder([this] { Run(); });
        ASSERT_TRUE(server.WaitForRequests(1));
        ASSERT_TRUE(server.WaitForBodyBytes(0, test.bodyBytes));
        // From here on the recorder can only wait.
        ASSERT_TRUE(Eventually([&] { return recorder.IsWaiting(); }));
        m_entry.m_stopRequested = true;
        recorder.Join();

        const std::vector<std::string> files = Files();
        if (test.bodyBytes == 0) {
            EXPECT_THAT(Messages(), ElementsAre(kStarting, kFinished));
            EXPECT_THAT(files, IsEmpty());
        } else {
            ASSERT_EQ(files.size(), 1U);
            EXPECT_THAT(Messages(), ElementsAre(kStarting, "Morning Show: created output file " + files[0], kFinished));
            EXPECT_TRUE(FileContent(files[0]) == BodyPattern::Bytes(0, test.bodyBytes));
            std::filesystem::remove(m_dir / "rec" / files[0]);
        }
        ClearLog();
    }
}

TEST_F(RecordThreadTest, ExitEndsTheWaitAfterAFailure) {
    HttpTestServer server({Step::Raw(HttpStatusHead(404, "Not Found"))});
    m_entry.m_url = server.Url("/live.mp3");
    // Never waited out in a test: only the exit flag can end this wait.
    m_options.failureWait = 24h;
    StopSignal exitRequested;
    m_options.exitRequested = &exitRequested;
    RecorderOnThread recorder([this] { Run(); });
    ASSERT_TRUE(Eventually([&] { return Messages().size() == 3; }));
    exitRequested = true;
    recorder.Join();
    EXPECT_THAT(Messages(),
                ElementsAre(kStarting,
                            "Morning Show: 127.0.0.1:" + std::to_string(server.Port()) + " answered 404 Not Found",
                            kRefused, kFinished));
}

// The program's real wait after a failure, not a shortened one: the user's Stop (which sets the flag the run has set
// itself when it gave up) wakes it, so the run ends long before the wait would.
TEST_F(RecordThreadTest, UserStopEndsTheWaitAfterAFailure) {
    m_entry.m_url = "http://127.0.0.1:" + std::to_string(RefusingLoopbackPort()) + "/live.mp3";
    m_options.failureWait = RecorderOptions{}.failureWait;
    RecorderOnThread recorder([this] { Run(); });
    ASSERT_TRUE(Eventually([&] { return Messages().size() == 3; }));
    ASSERT_TRUE(m_entry.m_isRecording.load());
    m_entry.m_stopRequested = true; // as ListOperations::StopRun does
    EXPECT_TRUE(Eventually([&] { return !m_entry.m_isRecording.load(); }, 3s));
    recorder.Join();
    EXPECT_THAT(Messages(), ElementsAre(kStarting, HasSubstr("connection refused by 127.0.0.1:"), kFailure, kFinished));
}

// A body sent bytesPerSecond bytes a second, in ten chunks a second where the rate allows, for seconds seconds.
HttpTestScript SlowBody(std::size_t bytesPerSecond, int seconds) {
    const std::size_t chunksPerSecond = std::min<std::size_t>(bytesPerSecond, 10);
    HttpTestScript script{Step::Raw(HttpOkHead())};
    for (std::size_t chunk = 0; chunk < chunksPerSecond * static_cast<std::size_t>(seconds); ++chunk) {
        script.push_back(Step::Pattern(bytesPerSecond / chunksPerSecond));
        script.push_back(Step::Pause(std::chrono::microseconds(1'000'000 / chunksPerSecond)));
    }
    return script;
}

TEST_F(RecordThreadTest, SlowStreamsAreRecordedToTheLastByte) {
    // Each stream runs past the stall time; bytes that arrive, however few, are never a stall.
    m_options.stallTimeout = 2s;
    for (const std::size_t rate : {1U, 10U, 100U, 270U}) {
        SCOPED_TRACE(rate);
        constexpr int kSeconds = 3;
        HttpTestServer server(SlowBody(rate, kSeconds));
        m_entry.m_url = server.Url("/live.mp3");
        RunAgain();
        const std::vector<std::string> files = Files();
        ASSERT_EQ(files.size(), 1U);
        EXPECT_THAT(Messages(),
                    ElementsAre(kStarting, "Morning Show: created output file " + files[0], kEndOfBody, kFinished));
        EXPECT_TRUE(FileContent(files[0]) == BodyPattern::Bytes(0, rate * kSeconds));
        std::filesystem::remove(m_dir / "rec" / files[0]);
        ClearLog();
    }
}

TEST_F(RecordThreadTest, ASlowStreamReachesTheDiskBeforeTheBufferIsFull) {
    HttpTestServer server({Step::Raw(HttpOkHead()), Step::Stream(10, 100ms)});
    m_entry.m_url = server.Url("/live.mp3");
    m_entry.m_bufferKB = 1024;
    m_options.flushSpan = 300ms;
    RecorderOnThread recorder([this] { Run(); });
    // Twice: the first read and a later one each hand over what they have.
    ASSERT_TRUE(Eventually([&] { return Files().size() == 1 && FileContent(Files()[0]).size() >= 30; }));
    const std::size_t first = FileContent(Files()[0]).size();
    ASSERT_TRUE(Eventually([&] { return FileContent(Files()[0]).size() > first; }));
    m_entry.m_stopRequested = true;
    recorder.Join();
    const std::string content = FileContent(Files()[0]);
    EXPECT_TRUE(content == BodyPattern::Bytes(0, content.size()));
    EXPECT_THAT(Messages(), ElementsAre(kStarting, "Morning Show: created output file " + Files()[0], kFinished));
}

TEST_F(RecordThreadTest, OutputFileDeletedDuringTheRecordingFailsWithItsReason) {
    HttpTestServer server({Step::Raw(HttpOkHead()), Step::Stream(1000, 10ms)});
    m_entry.m_url = server.Url("/live.mp3");
    RecorderOnThread recorder([this] { Run(); });
    ASSERT_TRUE(Eventually([&] { return Files().size() == 1; }));
    const std::string file = Files()[0];
    const std::string path = m_entry.m_destDir + file;
    std::filesystem::remove(path);
    const bool failed = Eventually([&] { return Messages().size() >= 5; });
    m_entry.m_stopRequested = true; // a run that did not notice ends here, and the checks below show it
    recorder.Join();
    EXPECT_TRUE(failed);
    EXPECT_THAT(Messages(), ElementsAre(kStarting, "Morning Show: created output file " + file,
                                        "Morning Show: the output file " + path + " was deleted", kFailure, kFinished));
    EXPECT_EQ(m_entry.m_runStatus.Snapshot().m_lastReason, "the output file " + path + " was deleted");
}

TEST_F(RecordThreadTest, AllNamesTakenInALongRunDropsTheDataWithoutWaiting) {
    HttpTestServer server({Step::Raw(HttpOkHead()), Step::Pattern(1000)});
    m_entry.m_url = server.Url("/live.mp3");
    const auto date = BreakLocalTime(CurrentMoment());
    for (int counter = 1; counter <= 999; ++counter) {
        WriteFileBytes(
            m_dir / "rec" /
                OutputFileName("Morning Show", date->tm_year + 1900, date->tm_mon + 1, date->tm_mday, counter, "mp3"),
            "");
    }
    m_options.failureWait = 1h; // must not be waited
    Run();
    if (BreakLocalTime(CurrentMoment())->tm_mday == date->tm_mday) {
        EXPECT_THAT(Messages(),
                    ElementsAre(kStarting,
                                "Morning Show: all 999 file names of today are taken in folder " + m_entry.m_destDir,
                                "Morning Show: no output file -> stop", kFinished));
        EXPECT_EQ(Files().size(), 999U);
    }
}

TEST_F(RecordThreadTest, NameThatIsNotOnePathComponentCreatesNothing) {
    HttpTestServer server({Step::Raw(HttpOkHead()), Step::Pattern(1000)});
    for (const auto& [name, url] : {std::pair<std::string, std::string>{"../escape.mp3", server.Url("/live.mp3")},
                                    {"sub/dir", server.Url("/")}}) {
        m_entry.m_name = name;
        m_entry.m_url = url;
        m_entry.m_isRecording = true;
        m_entry.m_stopRequested = false;
        Run();
        EXPECT_THAT(Messages(),
                    ElementsAre(name + ": starting recording",
                                name + ": the recording's name or extension makes no single file name (it holds \"/\")",
                                name + ": some exception -> stop. Waiting 15 seconds.", name + ": finished recording"));
        ClearLog();
        CloseWindow();
    }
    EXPECT_THAT(Files(), IsEmpty());
    std::set<std::string> top;
    for (const auto& entry : std::filesystem::directory_iterator(m_dir.Path())) {
        top.insert(entry.path().filename().string());
    }
    EXPECT_EQ(top, std::set<std::string>{"rec"});
}

TEST_F(RecordThreadTest, BufferSizesOutsideTheEditorsRange) {
    HttpTestServer server({Step::Raw(HttpOkHead()), Step::Pattern(1000)});
    m_entry.m_url = server.Url("/live.mp3");
    m_entry.m_bufferKB = 0;
    Run();
    EXPECT_THAT(Messages(), ElementsAre(kStarting, kEndOfBody, kFinished));
    std::filesystem::remove(m_log.Path());
    m_log.Close();

    m_entry.m_bufferKB = -1;
    m_entry.m_isRecording = true;
    m_entry.m_stopRequested = false;
    Run();
    EXPECT_THAT(Messages(),
                ElementsAre(kStarting, "Morning Show: a buffer of -1 KB cannot be allocated", kFailure, kFinished));
    EXPECT_THAT(Files(), IsEmpty());
}

TEST_F(RecordThreadTest, RequestIsOneHttp10GetWithOneAcceptAndOneUserAgent) {
    HttpTestServer server({Step::Raw(HttpOkHead())});
    m_entry.m_url = server.Url("/live/./x/../on air.mp3?station=1&q=a b");
    Run();
    ASSERT_EQ(server.ConnectionCount(), 1U);
    const std::string request = server.Request(0);
    std::vector<std::string> lines;
    for (std::size_t begin = 0; begin < request.size();) {
        const std::size_t end = request.find("\r\n", begin);
        lines.push_back(request.substr(begin, end - begin));
        begin = end + 2;
    }
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "GET /live/on%20air.mp3?station=1&q=a%20b HTTP/1.0");
    EXPECT_EQ(lines.back(), "");
    const auto count = [&](const std::string& line) { return std::count(lines.begin(), lines.end(), line); };
    EXPECT_EQ(count("Accept: */*"), 1);
    EXPECT_EQ(count("User-Agent: Quillmoor"), 1);
    EXPECT_EQ(count("Host: 127.0.0.1:" + std::to_string(server.Port())), 1);
    EXPECT_EQ(count("Icy-MetaData: 1"), 1); // track titles are asked for by default
    const auto named = [&](const std::string& prefix) {
        return std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
            return strncasecmp(line.c_str(), prefix.c_str(), prefix.size()) == 0;
        });
    };
    EXPECT_EQ(named("accept"), 1);
    EXPECT_EQ(named("user-agent"), 1);
    EXPECT_EQ(lines.size(), 6U) << request; // request line, Host, User-Agent, Accept, Icy-MetaData, blank line
}

TEST_F(RecordThreadTest, DiskFullDuringTheRecordingKeepsWhatWasWritten) {
    // Two whole buffers and part of a third; part of the first, so that even the first write fails after some bytes.
    for (const rlim_t limit : {rlim_t{20'000}, rlim_t{5'000}}) {
        SCOPED_TRACE(limit);
        HttpTestServer server({Step::Raw(HttpOkHead()), Step::Pattern(100'000)});
        m_entry.m_url = server.Url("/live.mp3");
        // The limit holds for the whole process (ctest runs each case in its own); SIGXFSZ would end it.
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit previous{};
        ::getrlimit(RLIMIT_FSIZE, &previous);
        rlimit limited = previous;
        limited.rlim_cur = limit;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
        RunAgain();
        ::setrlimit(RLIMIT_FSIZE, &previous);
        ::signal(SIGXFSZ, SIG_DFL);

        ASSERT_EQ(Files().size(), 1U);
        EXPECT_THAT(Messages(),
                    ElementsAre(kStarting, "Morning Show: created output file " + Files()[0],
                                "Morning Show: the file has reached the largest size allowed", kFailure, kFinished));
        EXPECT_TRUE(FileContent(Files()[0]) == BodyPattern::Bytes(0, limit));
        std::filesystem::remove(m_dir / "rec" / Files()[0]);
        ClearLog();
        CloseWindow();
    }
}

TEST_F(RecordThreadTest, EditWhileRecordingChangesNothingInTheRunningRecording) {
    HttpTestServer server({Step::Raw(HttpOkHead()), Step::Stream(1000, 1ms)});
    m_entry.m_url = server.Url("/live.mp3");
    std::thread recorder([this] { Run(); });
    ASSERT_TRUE(Eventually([&] { return Files().size() == 1; }));
    std::filesystem::create_directory(m_dir / "other");
    {
        const std::lock_guard lock(m_listLock);
        m_entry.m_name = "Evening Show";
        m_entry.m_url = "http://127.0.0.1:1/elsewhere.ogg";
        m_entry.m_destDir = (m_dir / "other").string() + "/";
        m_entry.m_bufferKB = 5;
    }
    const std::uint64_t sentAtEdit = server.BodyBytesSent(0);
    ASSERT_TRUE(server.WaitForBodyBytes(0, sentAtEdit + 3 * kBufferBytes));
    m_entry.m_stopRequested = true;
    recorder.join();

    ASSERT_EQ(Files().size(), 1U);
    EXPECT_THAT(Messages(), ElementsAre(kStarting, "Morning Show: created output file " + Files()[0], kFinished));
    EXPECT_TRUE(std::filesystem::is_empty(m_dir / "other"));
    const std::string content = FileContent(Files()[0]);
    EXPECT_TRUE(content == BodyPattern::Bytes(0, content.size()));
}

TEST_F(RecordThreadTest, RecordingFlagIsClearedOnlyAfterTheLastLine) {
    HttpTestServer server({Step::Raw(HttpStatusHead(404, "Not Found"))});
    m_entry.m_url = server.Url("/live.mp3");
    ASSERT_TRUE(StartRecordThread(m_entry, m_listLock, m_log, m_options));
    ASSERT_TRUE(Eventually([&] { return !m_entry.m_isRecording.load(); }));
    // Read right after the flag was seen clear: the last line is already there and the buffer is gone.
    EXPECT_THAT(Messages(),
                ElementsAre(kStarting,
                            "Morning Show: 127.0.0.1:" + std::to_string(server.Port()) + " answered 404 Not Found",
                            kRefused, kFinished));
    EXPECT_EQ(m_entry.m_buffer, nullptr);
}

TEST_F(RecordThreadTest, HttpsIsVerified) {
    TlsTestServer server(m_dir / "tls");
    ASSERT_TRUE(server.Listening());
    const std::string body = BodyPattern::Bytes(0, 20'000);
    WriteFileBytes(server.Root() / "live.mp3", body);
    m_entry.m_url = server.Url("/live.mp3");

    // A certificate that no trusted authority signed: refused before anything is sent.
    Run();
    EXPECT_THAT(Messages(),
                ElementsAre(kStarting, "Morning Show: TLS certificate of 127.0.0.1:" + server.Port() + " not trusted",
                            kFailure, kFinished));
    EXPECT_THAT(Files(), IsEmpty());
    std::filesystem::remove(m_log.Path());
    m_log.Close();

    m_options.caFile = server.Certificate().string();
    m_entry.m_isRecording = true;
    m_entry.m_stopRequested = false;
    Run();
    ASSERT_EQ(Files().size(), 1U);
    EXPECT_THAT(Messages(),
                ElementsAre(kStarting, "Morning Show: created output file " + Files()[0], kEndOfBody, kFinished));
    EXPECT_TRUE(FileContent(Files()[0]) == body);
}

TEST_F(RecordThreadTest, HttpRedirectToHttpsIsFollowedWithVerification) {
    TlsTestServer tls(m_dir / "tls");
    ASSERT_TRUE(tls.Listening());
    const std::string body = BodyPattern::Bytes(0, 20'000);
    WriteFileBytes(tls.Root() / "live.mp3", body);
    HttpTestServer station(
        {Step::Raw(HttpStatusHead(301, "Moved Permanently", "Location: " + tls.Url("/live.mp3") + "\r\n"))});
    m_entry.m_url = station.Url("/radio");
    m_options.caFile = tls.Certificate().string();
    Run();
    ASSERT_EQ(Files().size(), 1U);
    EXPECT_THAT(Messages(), ElementsAre(kStarting, "Morning Show: recording from " + tls.Url("/live.mp3"),
                                        "Morning Show: created output file " + Files()[0], kEndOfBody, kFinished));
    EXPECT_TRUE(FileContent(Files()[0]) == body);
}

// A stream's head and body for a 200 with a given Content-Type and extra header lines.
HttpTestScript StreamAnswer(const std::string& contentType, std::size_t bytes, const std::string& headerLines = {}) {
    return {Step::Raw(HttpStatusHead(200, "OK", "Content-Type: " + contentType + "\r\n" + headerLines)),
            Step::Pattern(bytes)};
}

HttpTestScript RedirectAnswer(int code, const std::string& location) {
    return {Step::Raw(HttpStatusHead(code, "Moved", "Location: " + location + "\r\n"))};
}

TEST_F(RecordThreadTest, FiveRedirectsAreFollowedAndTheFinalAddressIsLoggedWithoutPassword) {
    HttpTestServer stream(StreamAnswer("audio/aacp", 5000));
    // Relative and absolute targets, every status that redirects; the last hop leaves for another server.
    HttpTestServer hops({RedirectAnswer(301, "/two"), RedirectAnswer(302, "three"), RedirectAnswer(303, "/four"),
                         RedirectAnswer(307, "/five"), RedirectAnswer(308, stream.Url("/groove-128"))});
    m_entry.m_url = "http://dj:s3cret@127.0.0.1:" + std::to_string(hops.Port()) + "/one";
    Run();
    ASSERT_EQ(Files().size(), 1U);
    EXPECT_THAT(Files()[0], TodaysName("Morning Show", 1, "aac"));
    EXPECT_THAT(Messages(), ElementsAre(kStarting, "Morning Show: recording from " + stream.Url("/groove-128"),
                                        "Morning Show: created output file " + Files()[0], kEndOfBody, kFinished));
    EXPECT_TRUE(FileContent(Files()[0]) == BodyPattern::Bytes(0, 5000));
    ASSERT_EQ(hops.ConnectionCount(), 5U);
    EXPECT_THAT(hops.Request(2), HasSubstr("GET /three HTTP/1.0\r\n"));
    // The password goes to its own server only, and never into the log.
    EXPECT_THAT(hops.Request(0), HasSubstr("Authorization: Basic"));
    EXPECT_THAT(stream.Request(0), Not(HasSubstr("Authorization")));
    EXPECT_THAT(ReadFileBytes(m_log.Path()), Not(HasSubstr("s3cret")));
}

TEST_F(RecordThreadTest, RedirectsThatCannotBeFollowedFailWithTheirReason) {
    struct Case {
        std::vector<HttpTestScript> scripts;
        std::string reason; // "@" stands for the server's "http://127.0.0.1:<port>"
    };
    const Case cases[] = {
        {{RedirectAnswer(302, "/b"), RedirectAnswer(302, "/a")}, "redirect loop: @/b leads back to @/a"},
        {{RedirectAnswer(301, "/1"), RedirectAnswer(301, "/2"), RedirectAnswer(301, "/3"), RedirectAnswer(301, "/4"),
          RedirectAnswer(301, "/5"), RedirectAnswer(301, "/6"), StreamAnswer("audio/mpeg", 1000)},
         "more than 5 redirects, the last from @/5"},
        {{RedirectAnswer(302, "file:///etc/passwd")},
         "a redirect to a file: URL is refused: only http and https are followed"},
        {{RedirectAnswer(302, "ftp://127.0.0.1/live.mp3")},
         "a redirect to a ftp: URL is refused: only http and https are followed"},
    };
    for (const Case& c : cases) {
        HttpTestServer server(c.scripts);
        const std::string base = "http://127.0.0.1:" + std::to_string(server.Port());
        std::string reason = c.reason;
        for (std::size_t at = reason.find('@'); at != std::string::npos; at = reason.find('@')) {
            reason.replace(at, 1, base);
        }
        m_entry.m_url = base + "/a";
        RunAgain();
        EXPECT_THAT(Messages(), ElementsAre(kStarting, "Morning Show: " + reason, kFailure, kFinished));
        EXPECT_THAT(Files(), IsEmpty());
        ClearLog();
    }
}

std::string PlaylistBody(const std::string& format, const std::vector<std::string>& links) {
    std::string body;
    if (format == "pls") {
        body = "[playlist]\r\nNumberOfEntries=" + std::to_string(links.size()) + "\r\n";
        for (std::size_t i = 0; i < links.size(); ++i) {
            body += "File" + std::to_string(i + 1) + "=" + links[i] + "\r\nTitle" + std::to_string(i + 1) + "=x\r\n";
        }
        return body + "Version=2\r\n";
    }
    if (format == "m3u") {
        body = "#EXTM3U\n";
        for (const std::string& link : links) {
            body += "#EXTINF:-1,Station\n" + link + "\n";
        }
        return body;
    }
    body = R"(<?xml version="1.0" encoding="UTF-8"?><playlist version="1" xmlns="http://xspf.org/ns/0/"><trackList>)";
    for (const std::string& link : links) {
        body += "<track><title>x</title><location>" + link + "</location></track>";
    }
    return body + "</trackList></playlist>";
}

HttpTestScript PlaylistAnswer(const std::string& contentType, const std::string& body) {
    return {Step::Raw(HttpStatusHead(200, "OK", "Content-Type: " + contentType + "\r\n") + body)};
}

TEST_F(RecordThreadTest, PlaylistsRecordTheirFirstWorkingEntry) {
    const std::string deadUrl = "http://127.0.0.1:" + std::to_string(RefusingLoopbackPort()) + "/dead.mp3";
    const std::pair<std::string, std::string> cases[] = {
        {"pls", "audio/x-scpls"},
        {"m3u", "audio/x-mpegurl"},
        {"m3u", "audio/mpegurl"},
        {"xspf", "application/xspf+xml"},
        {"pls", "text/plain"},
        {"m3u", "application/octet-stream"},
        {"xspf", ""},
    };
    for (const auto& [format, contentType] : cases) {
        // Entries that fail are passed over: nothing listens, then a 404.
        HttpTestServer stream({{Step::Raw(HttpStatusHead(404, "Not Found"))}, StreamAnswer("audio/ogg", 5000)});
        const std::string body = PlaylistBody(format, {deadUrl, stream.Url("/missing.ogg"), stream.Url("/live")});
        HttpTestServer station(PlaylistAnswer(contentType, body));
        m_entry.m_url = station.Url("/listen." + format);
        ClearLog();
        for (const std::string& file : Files()) {
            std::filesystem::remove(m_dir / "rec" / file);
        }
        RunAgain();
        ASSERT_EQ(Files().size(), 1U) << contentType;
        EXPECT_THAT(Files()[0], TodaysName("Morning Show", 1, "ogg"));
        EXPECT_THAT(Messages(), ElementsAre(kStarting, "Morning Show: recording from " + stream.Url("/live"),
                                            "Morning Show: created output file " + Files()[0], kEndOfBody, kFinished))
            << format << " " << contentType;
        EXPECT_TRUE(FileContent(Files()[0]) == BodyPattern::Bytes(0, 5000));
    }
}

TEST_F(RecordThreadTest, ARunThatEndsByItselfAtOnceWaitsLikeAFailure) {
    m_options.shortRunSpan = 10s;
    m_options.failureWait = 50ms;
    HttpTestServer server(StreamAnswer("audio/mpeg", 4096));
    m_entry.m_url = server.Url("/live.mp3");
    auto start = std::chrono::steady_clock::now();
    Run();
    EXPECT_GE(std::chrono::steady_clock::now() - start, m_options.failureWait);
    ASSERT_EQ(Files().size(), 1U);
    EXPECT_THAT(Messages(), ElementsAre(kStarting, "Morning Show: created output file " + Files()[0], kEndOfBody,
                                        kShortRun, kFinished));
    EXPECT_EQ(m_entry.m_runStatus.Snapshot().m_lastReason,
              "the station ended the stream within 10 seconds of the start");
    EXPECT_TRUE(FileContent(Files()[0]) == BodyPattern::Bytes(0, 4096));
    ClearLog();

    // All numbers of the day taken: the data is dropped, and the run waits too.
    const auto date = BreakLocalTime(CurrentMoment());
    for (int counter = 2; counter <= 999; ++counter) {
        WriteFileBytes(
            m_dir / "rec" /
                OutputFileName("Morning Show", date->tm_year + 1900, date->tm_mon + 1, date->tm_mday, counter, "mp3"),
            "");
    }
    start = std::chrono::steady_clock::now();
    RunAgain();
    EXPECT_GE(std::chrono::steady_clock::now() - start, m_options.failureWait);
    if (BreakLocalTime(CurrentMoment())->tm_mday == date->tm_mday) {
        const std::string reason = "all 999 file names of today are taken in folder " + m_entry.m_destDir;
        EXPECT_THAT(Messages(), ElementsAre(kStarting, "Morning Show: " + reason,
                                            "Morning Show: no output file -> stop", kShortRun, kFinished));
        EXPECT_EQ(m_entry.m_runStatus.Snapshot().m_lastReason, reason);
    }
}

TEST_F(RecordThreadTest, TwoEntriesOfOneNameInOneFolderBothRecord) {
    // Both runs get their first data at the same moment and search for a name together.
    HttpTestServer server({Step::Raw(HttpOkHead()), Step::WaitRelease(), Step::Pattern(3000)});
    CRecording other;
    other.m_name = m_entry.m_name;
    other.m_destDir = m_entry.m_destDir;
    other.m_bufferKB = m_entry.m_bufferKB;
    other.m_url = m_entry.m_url = server.Url("/live.mp3");
    other.m_isRecording = true;
    std::thread first([this] { Run(); });
    std::thread second([&] { RecordThreadProc(other, m_listLock, m_log, m_options); });
    ASSERT_TRUE(server.WaitForRequests(2));
    server.Release();
    first.join();
    second.join();
    ASSERT_THAT(Files(), ElementsAre(TodaysName("Morning Show", 1, "mp3"), TodaysName("Morning Show", 2, "mp3")));
    const std::vector<std::string> messages = Messages();
    EXPECT_EQ(std::count(messages.begin(), messages.end(), kEndOfBody), 2);
    EXPECT_EQ(std::count(messages.begin(), messages.end(), kFailure), 0);
    for (const std::string& file : Files()) {
        EXPECT_TRUE(FileContent(file) == BodyPattern::Bytes(0, 3000)) << file;
    }
}

TEST_F(RecordThreadTest, PastedLinkWithBlanksAndFolderWithoutSeparatorRecord) {
    HttpTestServer server(StreamAnswer("audio/mpeg", 1000));
    m_entry.m_url = " \t" + server.Url("/live?sig=ab|c^d&t=%2F+1") + " \r\n";
    m_entry.m_destDir = (m_dir / "rec").string();
    Run();
    ASSERT_EQ(Files().size(), 1U);
    EXPECT_THAT(Files()[0], TodaysName("Morning Show", 1, "mp3"));
    EXPECT_THAT(server.Request(0), testing::StartsWith("GET /live?sig=ab|c^d&t=%2F+1 HTTP/1.0\r\n"));
    ClearLog();

    m_entry.m_destDir = "";
    RunAgain();
    EXPECT_THAT(Messages(), ElementsAre(kStarting, "Morning Show: no destination folder is set", kFailure, kFinished));
}

// An HLS part's file is made by its first byte: a segment without any makes none, also the one after a
// discontinuity.
TEST_F(RecordThreadTest, HlsSegmentsWithoutBytesMakeNoFile) {
    const auto playlist = [](const std::vector<std::string>& lines) {
        std::string text = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:6\n";
        for (const std::string& line : lines) {
            text += line + "\n";
        }
        return text + "#EXT-X-ENDLIST\n";
    };
    {
        HttpTestServer segments(StreamAnswer("audio/aac", 0));
        HttpTestServer hls(PlaylistAnswer("audio/x-mpegurl", playlist({"#EXTINF:6,", segments.Url("/seg1.aac")})));
        m_entry.m_url = hls.Url("/live.m3u");
        RunAgain();
        EXPECT_THAT(Files(), IsEmpty());
        EXPECT_THAT(Messages(), ElementsAre(kStarting, kEndOfBody, kFinished));
    }
    {
        HttpTestServer segments({StreamAnswer("audio/aac", 2000), StreamAnswer("audio/aac", 0)});
        HttpTestServer hls(
            PlaylistAnswer("audio/x-mpegurl", playlist({"#EXTINF:6,", segments.Url("/seg1.aac"), "#EXT-X-DISCONTINUITY",
                                                        "#EXTINF:6,", segments.Url("/seg2.aac")})));
        m_entry.m_url = hls.Url("/live.m3u");
        ClearLog();
        RunAgain();
        ASSERT_EQ(Files().size(), 1U);
        EXPECT_THAT(Messages(), ElementsAre(kStarting, "Morning Show: created output file " + Files()[0],
                                            "Morning Show: HLS discontinuity -> next file", kEndOfBody, kFinished));
        EXPECT_TRUE(FileContent(Files()[0]) == BodyPattern::Bytes(0, 2000));
        EXPECT_EQ(segments.ConnectionCount(), 2U);
    }
}

TEST_F(RecordThreadTest, HlsAndNestedPlaylists) {
    HttpTestServer stream(StreamAnswer("audio/mpeg", 2000));
    // Each case is served by a fresh server, its connections in order.
    const auto nested = [&](int depth) {
        std::vector<HttpTestScript> scripts;
        for (int level = 1; level < depth; ++level) {
            scripts.push_back(PlaylistAnswer("audio/x-mpegurl", "/level" + std::to_string(level + 1) + ".m3u\n"));
        }
        scripts.push_back(PlaylistAnswer("audio/x-scpls", "[playlist]\nFile1=" + stream.Url("/live.mp3") + "\n"));
        return scripts;
    };
    struct ServerCase {
        std::vector<HttpTestScript> scripts;
        std::string path;
        std::string reason; // "@" stands for "http://127.0.0.1:<port>"; empty when the stream is recorded
    };
    const ServerCase cases[] = {
        // An .m3u8 without HLS tags is a list of links like any M3U.
        {{PlaylistAnswer("application/vnd.apple.mpegurl", "#EXTM3U\n")}, "/x", "the playlist @/x holds no entries"},
        {{PlaylistAnswer("text/plain", "#EXTM3U\n" + stream.Url("/live.mp3") + "\n")}, "/hls/index.m3u8", ""},
        {nested(3), "/level1.m3u", ""},
        {nested(4), "/level1.m3u", "playlists nested too deep"},
        {{PlaylistAnswer("audio/x-scpls", "[playlist]\nNumberOfEntries=0\n")},
         "/empty.pls",
         "the playlist @/empty.pls holds no entries"},
        {{PlaylistAnswer("audio/x-scpls", std::string(70'000, '#'))},
         "/huge.pls",
         "the playlist @/huge.pls is larger than 64 KiB"},
    };
    for (const ServerCase& c : cases) {
        HttpTestServer server(c.scripts);
        const std::string base = "http://127.0.0.1:" + std::to_string(server.Port());
        std::string reason = c.reason;
        for (std::size_t at = reason.find('@'); at != std::string::npos; at = reason.find('@')) {
            reason.replace(at, 1, base);
        }
        m_entry.m_url = base + c.path;
        ClearLog();
        RunAgain();
        if (reason.empty()) {
            ASSERT_EQ(Files().size(), 1U);
            EXPECT_THAT(Messages(),
                        ElementsAre(kStarting, "Morning Show: recording from " + stream.Url("/live.mp3"),
                                    "Morning Show: created output file " + Files()[0], kEndOfBody, kFinished));
            std::filesystem::remove(m_dir / "rec" / Files()[0]);
        } else {
            EXPECT_THAT(Messages(), ElementsAre(kStarting, "Morning Show: " + reason, kFailure, kFinished)) << c.path;
            EXPECT_THAT(Files(), IsEmpty()) << c.path;
        }
    }

    // An M3U with HLS tags is an HLS stream: its segments are recorded, here the one of a closed playlist.
    HttpTestServer hls({PlaylistAnswer("audio/x-mpegurl", "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:6\n"
                                                          "#EXTINF:6,\n" +
                                                              stream.Url("/seg1.aac") + "\n#EXT-X-ENDLIST\n")});
    m_entry.m_url = hls.Url("/live.m3u");
    ClearLog();
    RunAgain();
    ASSERT_EQ(Files().size(), 1U);
    EXPECT_THAT(Files()[0], TodaysName("Morning Show", 1, "aac"));
    EXPECT_THAT(Messages(),
                ElementsAre(kStarting, "Morning Show: created output file " + Files()[0], kEndOfBody, kFinished));
    EXPECT_TRUE(FileContent(Files()[0]) == BodyPattern::Bytes(0, 2000));
}

// A disk full from the start: every run makes a file for its first bytes and removes it again when they cannot be
// stored, waits twice as long as the run before up to the longest wait, and only the first logs the reason. Bytes
// recorded again start both afresh.
TEST_F(RecordThreadTest, AFullDiskLeavesNoFileAndEachRunWaitsLongerAndLogsTheReasonOnce) {
    FullDisk disk(m_dir / "disk");
    if (!disk.Available()) {
        GTEST_SKIP() << disk.Why();
    }
    constexpr std::size_t kBody = 20'000;
    HttpTestServer server(std::vector<HttpTestScript>(6, StreamAnswer("audio/mpeg", kBody)));
    m_entry.m_url = server.Url("/live.mp3");
    m_entry.m_destDir = disk.Path().string() + "/";
    // Waits of hours, which the program's exit ends at once: how long each would have been is read from the run
    // status, which says when it ends.
    m_options.failureWait = 1h;
    m_options.longestDiskFullWait = 4h;
    StopSignal exitRequested;
    m_options.exitRequested = &exitRequested;
    // One run as the scheduler starts it; the seconds it would have waited, 0 when it did not wait.
    const auto runOnce = [&]() -> std::int64_t {
        m_entry.m_isRecording = true;
        m_entry.m_stopRequested = false;
        m_entry.m_runStatus.BeginRun(CurrentMoment());
        RecorderOnThread recorder([this] { Run(); });
        EXPECT_TRUE(Eventually([&] {
            return m_entry.m_runStatus.Snapshot().m_state == RunState::WaitingAfterFailure ||
                   !m_entry.m_isRecording.load();
        }));
        const RunStatusSnapshot status = m_entry.m_runStatus.Snapshot();
        exitRequested = true;
        recorder.Join();
        exitRequested = false;
        return status.m_state == RunState::WaitingAfterFailure ? status.m_retryAt - status.m_lastFailure : 0;
    };
    // Both moments are whole seconds, taken a moment apart.
    const auto hours = [](std::int64_t count) {
        return testing::AllOf(testing::Ge(count * 3600), testing::Le(count * 3600 + 1));
    };

    disk.Fill();
    std::vector<std::int64_t> waits;
    for (int run = 0; run < 4; ++run) {
        waits.push_back(runOnce());
        EXPECT_EQ(disk.Files(), std::set<std::string>{"filler"}) << "after run " << run;
    }
    EXPECT_THAT(waits, ElementsAre(hours(1), hours(2), hours(4), hours(4)));
    EXPECT_THAT(Messages(), ElementsAre(kStarting, "Morning Show: disk full", kFailure, kFinished,      //
                                        kStarting, kFailure, kFinished, kStarting, kFailure, kFinished, //
                                        kStarting, kFailure, kFinished));
    EXPECT_EQ(m_entry.m_runStatus.Snapshot().m_lastReason, "disk full");

    disk.Free();
    ClearLog();
    EXPECT_EQ(runOnce(), 0);
    const std::set<std::string> recorded = disk.Files();
    ASSERT_EQ(recorded.size(), 1U);
    const std::string file = *recorded.begin();
    EXPECT_THAT(Messages(), ElementsAre(kStarting, "Morning Show: created output file " + file, kEndOfBody, kFinished));
    EXPECT_TRUE(ReadFileBytes(disk.Path() / file) == BodyPattern::Bytes(0, kBody));

    disk.Fill();
    ClearLog();
    EXPECT_THAT(runOnce(), hours(1));
    EXPECT_THAT(Messages(), ElementsAre(kStarting, "Morning Show: disk full", kFailure, kFinished));
    EXPECT_EQ(disk.Files(), (std::set<std::string>{"filler", file}));
}

} // namespace
