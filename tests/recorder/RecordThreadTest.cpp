#include "recorder/RecordThread.h"

#include "model/Calendar.h"
#include "recorder/OutputName.h"

#include "tests/support/Eventually.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/LogMessages.h"
#include "tests/support/TempDir.h"
#include "tests/support/TlsTestServer.h"
#include "tests/support/TzGuard.h"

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
#include <thread>

namespace {

using testing::AnyOf;
using testing::ElementsAre;
using testing::Eq;
using testing::IsEmpty;
using Step = HttpTestStep;
using namespace std::chrono_literals;

constexpr const char* kStarting = "Morning Show: starting recording";
constexpr const char* kRefused = "Morning Show: http state != 200 -> stop. Waiting 15 seconds.";
constexpr const char* kEndOfBody = "Morning Show: 0 byte read -> stop";
constexpr const char* kFailure = "Morning Show: some exception -> stop. Waiting 15 seconds.";
constexpr const char* kFinished = "Morning Show: finished recording";
constexpr std::size_t kBufferBytes = 8 * 1024;

class RecordThreadTest : public testing::Test {
protected:
    RecordThreadTest() {
        std::filesystem::create_directory(m_dir / "rec");
        m_entry.m_name = "Morning Show";
        m_entry.m_destDir = (m_dir / "rec").string() + "/";
        m_entry.m_bufferKB = static_cast<std::int32_t>(kBufferBytes >> 10);
        // As the scheduler leaves an entry right before it starts the thread.
        m_entry.m_isRecording = true;
        m_entry.m_stopRequested = false;
        m_options.failureWait = 1ms;
        m_options.connectTimeout = 10s;
        m_options.stallTimeout = 10s;
    }
    void Run() {
        EXPECT_EQ(RecordThreadProc(m_entry, m_listLock, m_log, m_options), 0);
        ExpectEnded();
    }

    void ExpectEnded() {
        EXPECT_FALSE(m_entry.m_isRecording.load());
        EXPECT_TRUE(m_entry.m_stopRequested.load());
        EXPECT_EQ(m_entry.m_buffer, nullptr);
    }

    std::vector<std::string> Messages() const { return LogMessages(m_log.Path()); }

    std::vector<std::string> Files() const {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_dir / "rec")) {
            names.insert(entry.path().filename().string());
        }
        return {names.begin(), names.end()};
    }

    // Today's file name for counter; the date may be the one when the test began or the one now.
    static testing::Matcher<std::string> TodaysName(const std::string& base, int counter, const std::string& ext) {
        static const std::int64_t testStart = CurrentMoment();
        const auto name = [&](std::int64_t moment) {
            const auto date = BreakLocalTime(moment);
            return OutputFileName(base, date->tm_year + 1900, date->tm_mon + 1, date->tm_mday, counter, ext);
        };
        return AnyOf(Eq(name(testStart)), Eq(name(CurrentMoment())));
    }

    std::string FileContent(const std::string& name) const { return ReadFileBytes(m_dir / "rec" / name); }

    TzGuard m_zone{kZoneCentralEurope};
    TempDir m_dir;
    std::mutex m_listLock;
    ActivityLog m_log{(m_dir / "Wendlow.log").string()};
    CRecording m_entry;
    RecorderOptions m_options;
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
    // Whole buffers only, a prefix of what was sent.
    const std::string content = FileContent(file);
    EXPECT_GE(content.size(), 2 * kBufferBytes);
    EXPECT_EQ(content.size() % kBufferBytes, 0U);
    EXPECT_LE(content.size(), server.BodyBytesSent(0));
    EXPECT_TRUE(content == HttpTestServer::BodyPattern(0, content.size()));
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
        EXPECT_TRUE(FileContent(file) == HttpTestServer::BodyPattern(0, kBody)) << file;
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
    EXPECT_TRUE(FileContent(Files()[0]) == HttpTestServer::BodyPattern(0, 5000));
}

TEST_F(RecordThreadTest, ResponseWithoutBodyCreatesNoFile) {
    HttpTestServer server({Step::Raw(HttpOkHead())});
    m_entry.m_url = server.Url("/live.mp3");
    Run();
    EXPECT_THAT(Messages(), ElementsAre(kStarting, kEndOfBody, kFinished));
    EXPECT_THAT(Files(), IsEmpty());
}

TEST_F(RecordThreadTest, StatusOtherThan200IsRefusedWithoutReadingOrFollowing) {
    HttpTestServer target({Step::Raw(HttpOkHead()), Step::Pattern(1000)});
    const std::string heads[] = {
        HttpStatusHead(404, "Not Found"),
        HttpStatusHead(302, "Found", "Location: " + target.Url("/moved.mp3") + "\r\n"),
        HttpStatusHead(206, "Partial Content", "Content-Range: bytes 0-999/5000\r\n"),
        HttpStatusHead(500, "Internal Server Error"),
    };
    m_options.failureWait = 50ms;
    for (const std::string& head : heads) {
        HttpTestServer server({Step::Raw(head), Step::Pattern(1000)});
        m_entry.m_url = server.Url("/live.mp3");
        m_entry.m_isRecording = true;
        m_entry.m_stopRequested = false;
        const auto start = std::chrono::steady_clock::now();
        Run();
        EXPECT_GE(std::chrono::steady_clock::now() - start, m_options.failureWait) << head;
        EXPECT_THAT(Messages(), ElementsAre(kStarting, kRefused, kFinished)) << head;
        EXPECT_THAT(Files(), IsEmpty()) << head;
        std::filesystem::remove(m_log.Path());
        m_log.Close();
    }
    EXPECT_EQ(target.ConnectionCount(), 0U);
}

TEST_F(RecordThreadTest, FailuresTakeTheFailurePath) {
    HttpTestServer closing(HttpTestScript{});
    HttpTestServer stalling({Step::Stall()});
    HttpTestServer stallingInBody({Step::Raw(HttpOkHead()), Step::Stall()});
    // A port that was free a moment ago: nothing listens there.
    std::string refusedUrl;
    {
        HttpTestServer gone(HttpTestScript{});
        refusedUrl = gone.Url("/live.mp3");
    }
    const std::string port = std::to_string(closing.Port());
    const std::string urls[] = {
        refusedUrl,
        closing.Url("/live.mp3"),
        stalling.Url("/live.mp3"),
        stallingInBody.Url("/live.mp3"),
        "ftp://127.0.0.1:" + port + "/live.mp3",
        "file://" + (m_dir / "Wendlow.log").string(),
        "127.0.0.1:" + port + "/live.mp3",
        "http://127.0.0.1:99999/live.mp3",
    };
    m_options.stallTimeout = 1s;
    m_options.failureWait = 20ms;
    for (const std::string& url : urls) {
        m_entry.m_url = url;
        m_entry.m_isRecording = true;
        m_entry.m_stopRequested = false;
        const auto start = std::chrono::steady_clock::now();
        Run();
        EXPECT_GE(std::chrono::steady_clock::now() - start, m_options.failureWait) << url;
        EXPECT_THAT(Messages(), ElementsAre(kStarting, kFailure, kFinished)) << url;
        EXPECT_THAT(Files(), IsEmpty()) << url;
        std::filesystem::remove(m_log.Path());
        m_log.Close();
    }
    EXPECT_EQ(closing.ConnectionCount(), 1U); // only the http request, never the ftp one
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

TEST_F(RecordThreadTest, StopSetWhileTheFirstReadWaitsStillWritesItsData) {
    HttpTestServer server(
        {Step::Raw(HttpOkHead()), Step::Pattern(100), Step::WaitRelease(), Step::Pattern(2 * kBufferBytes)});
    m_entry.m_url = server.Url("/live.mp3");
    std::atomic<pid_t> recorderThread{0};
    std::thread recorder([&] {
        recorderThread = ::gettid();
        Run();
    });
    ASSERT_TRUE(server.WaitForBodyBytes(0, 100));
    // The head and the first bytes are with the recorder: from here on it can wait only for the rest of its first
    // buffer, inside the first read.
    ASSERT_TRUE(Eventually([&] { return recorderThread != 0 && BlockedInPoll(recorderThread); }));
    m_entry.m_stopRequested = true;
    server.Release();
    recorder.join();

    const std::vector<std::string> files = Files();
    ASSERT_EQ(files.size(), 1U);
    EXPECT_THAT(Messages(), ElementsAre(kStarting, "Morning Show: created output file " + files[0], kFinished));
    EXPECT_TRUE(FileContent(files[0]) == HttpTestServer::BodyPattern(0, kBufferBytes));
}

TEST_F(RecordThreadTest, AllNamesTakenDropsTheDataWithoutWaiting) {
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
        EXPECT_THAT(Messages(), ElementsAre(kStarting, "Morning Show: no output file -> stop", kFinished));
        EXPECT_EQ(Files().size(), 999U);
    }
}

TEST_F(RecordThreadTest, NameThatIsNotOnePathComponentCreatesNothing) {
    HttpTestServer server({Step::Raw(HttpOkHead()), Step::Pattern(1000)});
    for (const auto& [name, url] :
         {std::pair<std::string, std::string>{"../escape.mp3", server.Url("/live.mp3")}, {"plain", server.Url("/")}}) {
        m_entry.m_name = name;
        m_entry.m_url = url;
        m_entry.m_isRecording = true;
        m_entry.m_stopRequested = false;
        Run();
        EXPECT_THAT(Messages(),
                    ElementsAre(name + ": starting recording", name + ": some exception -> stop. Waiting 15 seconds.",
                                name + ": finished recording"));
        std::filesystem::remove(m_log.Path());
        m_log.Close();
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
    EXPECT_THAT(Messages(), ElementsAre(kStarting, kFailure, kFinished));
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
    const auto named = [&](const std::string& prefix) {
        return std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
            return strncasecmp(line.c_str(), prefix.c_str(), prefix.size()) == 0;
        });
    };
    EXPECT_EQ(named("accept"), 1);
    EXPECT_EQ(named("user-agent"), 1);
    EXPECT_EQ(lines.size(), 5U) << request; // request line, Host, User-Agent, Accept, blank line
}

TEST_F(RecordThreadTest, DiskFullDuringTheRecordingKeepsWhatWasWritten) {
    constexpr rlim_t kLimit = 20'000; // two whole buffers and part of a third
    HttpTestServer server({Step::Raw(HttpOkHead()), Step::Pattern(100'000)});
    m_entry.m_url = server.Url("/live.mp3");
    // The limit holds for the whole process (ctest runs each case in its own); SIGXFSZ would end it.
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit previous{};
    ::getrlimit(RLIMIT_FSIZE, &previous);
    rlimit limited = previous;
    limited.rlim_cur = kLimit;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    Run();
    ::setrlimit(RLIMIT_FSIZE, &previous);
    ::signal(SIGXFSZ, SIG_DFL);

    ASSERT_EQ(Files().size(), 1U);
    EXPECT_THAT(Messages(),
                ElementsAre(kStarting, "Morning Show: created output file " + Files()[0], kFailure, kFinished));
    EXPECT_TRUE(FileContent(Files()[0]) == HttpTestServer::BodyPattern(0, kLimit));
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
    EXPECT_EQ(content.size() % kBufferBytes, 0U);
    EXPECT_TRUE(content == HttpTestServer::BodyPattern(0, content.size()));
}

TEST_F(RecordThreadTest, RecordingFlagIsClearedOnlyAfterTheLastLine) {
    HttpTestServer server({Step::Raw(HttpStatusHead(404, "Not Found"))});
    m_entry.m_url = server.Url("/live.mp3");
    ASSERT_TRUE(StartRecordThread(m_entry, m_listLock, m_log, m_options));
    ASSERT_TRUE(Eventually([&] { return !m_entry.m_isRecording.load(); }));
    // Read right after the flag was seen clear: the last line is already there and the buffer is gone.
    EXPECT_THAT(Messages(), ElementsAre(kStarting, kRefused, kFinished));
    EXPECT_EQ(m_entry.m_buffer, nullptr);
}

TEST_F(RecordThreadTest, HttpsIsVerified) {
    TlsTestServer server(m_dir / "tls");
    ASSERT_TRUE(server.Listening());
    const std::string body = HttpTestServer::BodyPattern(0, 20'000);
    WriteFileBytes(server.Root() / "live.mp3", body);
    m_entry.m_url = server.Url("/live.mp3");

    // A certificate that no trusted authority signed: refused before anything is sent.
    Run();
    EXPECT_THAT(Messages(), ElementsAre(kStarting, kFailure, kFinished));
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

} // namespace
