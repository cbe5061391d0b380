#include "recorder/StreamProbe.h"

#include "tests/support/HttpTestServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>

namespace {

using Step = HttpTestStep;
using Outcome = StreamProbeResult::Outcome;

const std::string kIcyHead = HttpStatusHead(200, "OK",
                                            "Content-Type: audio/mpeg\r\n"
                                            "icy-name: Night Jazz FM\r\n"
                                            "icy-br: 128\r\n");

StreamProbeOptions QuickOptions() {
    StreamProbeOptions options;
    options.m_recorder.connectTimeout = std::chrono::seconds(5);
    options.m_recorder.stallTimeout = std::chrono::seconds(30);
    return options;
}

struct AnswerCase {
    const char* name;
    HttpTestScript script;
    Outcome outcome;
    std::size_t bytesRead;
    const char* contentType;
    const char* stationName;
    const char* bitrate;
    const char* failurePart; // a part of the reason; empty when found
    bool refused = false;    // the status was refused: the probe never reached a stream
};

void PrintTo(const AnswerCase& value, std::ostream* out) {
    *out << value.name;
}

class StreamProbeAnswerTest : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(StreamProbeAnswerTest, ReportsWhatTheServerAnswered) {
    const AnswerCase& param = GetParam();
    HttpTestServer server(param.script);
    const std::atomic<bool> stop{false};
    const std::string url = server.Url("/live.mp3");

    const StreamProbeResult result = ProbeStream("Night Jazz", url, stop, QuickOptions());

    EXPECT_EQ(result.m_outcome, param.outcome) << result.m_failure;
    EXPECT_EQ(result.m_bytesRead, param.bytesRead);
    // A refused answer ends the probe before it is taken as the station's.
    EXPECT_EQ(result.m_finalUrl, param.refused ? "" : url);
    EXPECT_EQ(result.m_contentType, param.contentType);
    EXPECT_EQ(result.m_stationName, param.stationName);
    EXPECT_EQ(result.m_bitrate, param.bitrate);
    EXPECT_EQ(result.m_extension, "mp3");
    EXPECT_NE(result.m_failure.find(param.failurePart), std::string::npos) << result.m_failure;
    EXPECT_EQ(result.m_failure.empty(), param.outcome == Outcome::Found) << result.m_failure;
}

INSTANTIATE_TEST_SUITE_P(
    Answers, StreamProbeAnswerTest,
    ::testing::Values(
        AnswerCase{"AudioWithIcyHeaders",
                   {Step::Raw(kIcyHead), Step::Pattern(64 * 1024)},
                   Outcome::Found,
                   4096,
                   "audio/mpeg",
                   "Night Jazz FM",
                   "128",
                   ""},
        AnswerCase{"EndlessStream",
                   {Step::Raw(HttpOkHead()), Step::Stream(500, std::chrono::microseconds(0))},
                   Outcome::Found,
                   4096,
                   "audio/mpeg",
                   "",
                   "",
                   ""},
        AnswerCase{
            "ShortBody", {Step::Raw(HttpOkHead()), Step::Pattern(100)}, Outcome::Found, 100, "audio/mpeg", "", "", ""},
        AnswerCase{"ShoutcastStatusLine",
                   {Step::Raw("ICY 200 OK\r\nicy-name: Old School\r\nicy-br: 64\r\n\r\n"), Step::Pattern(5000)},
                   Outcome::Found,
                   4096,
                   "",
                   "Old School",
                   "64",
                   ""},
        AnswerCase{"NoBody", {Step::Raw(HttpOkHead())}, Outcome::Failed, 0, "audio/mpeg", "", "", "no data"},
        AnswerCase{"NotFound",
                   {Step::Raw(HttpStatusHead(404, "Not Found", "Content-Type: text/html\r\n"))},
                   Outcome::Failed,
                   0,
                   "",
                   "",
                   "",
                   "answered 404 Not Found",
                   true}),
    [](const ::testing::TestParamInfo<AnswerCase>& caseInfo) { return std::string(caseInfo.param.name); });

TEST(StreamProbeTest, RefusedConnectionIsAFailureWithTheClientsReason) {
    const std::atomic<bool> stop{false};
    const std::string url = "http://127.0.0.1:" + std::to_string(RefusingLoopbackPort()) + "/live.ogg";
    const StreamProbeResult result = ProbeStream("Morning", url, stop, QuickOptions());
    EXPECT_EQ(result.m_outcome, Outcome::Failed);
    EXPECT_NE(result.m_failure.find("onnect"), std::string::npos) << result.m_failure;
    EXPECT_EQ(result.m_extension, "ogg");
}

TEST(StreamProbeTest, RedirectIsFollowedAndItsTargetsFailureReported) {
    const std::atomic<bool> stop{false};
    const std::string target = "127.0.0.1:" + std::to_string(RefusingLoopbackPort());
    HttpTestServer server({Step::Raw(HttpStatusHead(302, "Found", "Location: http://" + target + "/live.mp3\r\n"))});
    const StreamProbeResult result = ProbeStream("Night Jazz", server.Url("/live"), stop, QuickOptions());
    EXPECT_EQ(result.m_outcome, Outcome::Failed);
    EXPECT_NE(result.m_failure.find("connection refused by " + target), std::string::npos) << result.m_failure;
}

TEST(StreamProbeTest, UnreadableUrlIsAFailure) {
    const std::atomic<bool> stop{false};
    const StreamProbeResult result = ProbeStream("Morning", "http://ho st/", stop, QuickOptions());
    EXPECT_EQ(result.m_outcome, Outcome::Failed);
    EXPECT_NE(result.m_failure.find("bad URL"), std::string::npos) << result.m_failure;
}

// The stop flag ends the probe wherever it waits: for the response head, or for body bytes that do not come.
TEST(StreamProbeTest, StopEndsAProbeThatWaitsOnTheServer) {
    struct Case {
        HttpTestScript script;
        std::uint64_t bodyBytes; // sent before the stop: the probe then waits for more of the body
    };
    const Case cases[] = {
        {{Step::WaitRelease(), Step::Raw(HttpOkHead())}, 0},
        {{Step::Raw(HttpOkHead()), Step::Pattern(10), Step::Stall()}, 10},
    };
    for (const Case& c : cases) {
        HttpTestServer server(c.script);
        std::atomic<bool> stop{false};
        // Long time-outs, so that only the stop flag can end the probe.
        StreamProbeOptions options;
        options.m_recorder.stallTimeout = std::chrono::seconds(600);
        options.m_deadline = std::chrono::seconds(600);
        auto probe = std::async(std::launch::async,
                                [&] { return ProbeStream("Night Jazz", server.Url("/live.mp3"), stop, options); });
        ASSERT_TRUE(server.WaitForRequests(1));
        if (c.bodyBytes != 0) {
            ASSERT_TRUE(server.WaitForBodyBytes(0, c.bodyBytes));
        }
        stop = true;
        ASSERT_EQ(probe.wait_for(std::chrono::seconds(30)), std::future_status::ready) << "the probe did not stop";
        EXPECT_EQ(probe.get().m_outcome, Outcome::Stopped);
        server.Release();
    }
}

TEST(StreamProbeTest, DeadlineEndsAProbeOnASilentServer) {
    HttpTestServer server(HttpTestScript{Step::Stall()});
    const std::atomic<bool> stop{false};
    StreamProbeOptions options;
    options.m_recorder.stallTimeout = std::chrono::seconds(600);
    options.m_deadline = std::chrono::milliseconds(200);
    const StreamProbeResult result = ProbeStream("Night Jazz", server.Url("/live.mp3"), stop, options);
    EXPECT_EQ(result.m_outcome, Outcome::Failed);
    EXPECT_NE(result.m_failure.find("time allowed"), std::string::npos) << result.m_failure;
}

} // namespace
