#include "recorder/HttpStream.h"

#include "net/RecorderFailure.h"

#include "tests/support/BodyPattern.h"
#include "tests/support/HttpTestServer.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using Step = HttpTestStep;

RecorderOptions QuickOptions() {
    RecorderOptions options;
    options.connectTimeout = std::chrono::seconds(10);
    options.stallTimeout = std::chrono::seconds(10);
    return options;
}

// Every read but the last fills the whole buffer, and the reads put together are the body, also when the
// buffer ends inside one of libcurl's chunks (the held-back rest must come first in the next read).
TEST(HttpStreamTest, ReadsFillTheBufferAndTogetherGiveTheBody) {
    constexpr std::size_t kBodySize = 1'000'003;
    HttpTestServer server({Step::Raw(HttpOkHead()), Step::Pattern(kBodySize)});
    for (const std::size_t readSize : {std::size_t{1} << 0, std::size_t{1000}, std::size_t{16385}, std::size_t{65536},
                                       std::size_t{300'000}, std::size_t{2'000'000}}) {
        CHttpStream stream(StationUrl::Parse(server.Url("/live.mp3")), QuickOptions(), readSize);
        stream.Send();
        ASSERT_EQ(stream.StatusCode(), 200);
        std::string body;
        std::vector<char> buffer(readSize);
        std::size_t shortReads = 0;
        // One byte at a time takes a while; a prefix is enough to show it.
        const std::size_t limit = readSize == 1 ? 70'000 : kBodySize;
        while (body.size() < limit) {
            const std::size_t count = stream.Read(buffer.data(), buffer.size());
            if (count == 0) {
                break;
            }
            shortReads += count < readSize ? 1 : 0;
            body.append(buffer.data(), count);
        }
        EXPECT_LE(shortReads, 1U) << readSize;
        if (limit == kBodySize) {
            EXPECT_EQ(stream.Read(buffer.data(), buffer.size()), 0U);
            EXPECT_EQ(stream.Read(buffer.data(), buffer.size()), 0U); // the end stays the end
        }
        EXPECT_TRUE(body == BodyPattern::Bytes(0, body.size())) << readSize;
        EXPECT_EQ(body.size(), limit) << readSize;
    }
}

TEST(HttpStreamTest, StatusIsKnownBeforeAnyBodyAndEmptyReadsReturnNothing) {
    HttpTestServer server({Step::Raw(HttpOkHead()), Step::WaitRelease(), Step::Pattern(10)});
    CHttpStream stream(StationUrl::Parse(server.Url("/")), QuickOptions(), 0);
    stream.Send(); // returns although the body has not begun
    EXPECT_EQ(stream.StatusCode(), 200);
    char byte = 0;
    EXPECT_EQ(stream.Read(&byte, 0), 0U);
    server.Release();
    std::string body(10, '\0');
    EXPECT_EQ(stream.Read(body.data(), body.size()), 10U);
    EXPECT_EQ(body, BodyPattern::Bytes(0, 10));
}

TEST(HttpStreamTest, IcyAndOtherStatusLinesAreReported) {
    const std::pair<std::string, long> cases[] = {
        {"ICY 200 OK\r\nicy-name: x\r\n\r\n", 200},
        {HttpStatusHead(404, "Not Found"), 404},
        {HttpStatusHead(302, "Found", "Location: /elsewhere\r\n"), 302},
        {"HTTP/1.0 100 Continue\r\n\r\n" + HttpStatusHead(206, "Partial Content"), 206},
    };
    for (const auto& [head, status] : cases) {
        HttpTestServer server({Step::Raw(head), Step::Pattern(5)});
        CHttpStream stream(StationUrl::Parse(server.Url("/")), QuickOptions(), 0);
        stream.Send();
        EXPECT_EQ(stream.StatusCode(), status) << head;
    }
}

// libcurl ends a head at any line that starts with CR, not only at a bare CR LF; the body that follows must not
// be held back as if the head were still coming (a paused transfer never times out, so Send would wait forever).
TEST(HttpStreamTest, AHeadEndedByALineStartingWithCarriageReturnStillGivesItsBody) {
    for (const std::string end : {"\rjunk\n", "\r\r\n"}) {
        HttpTestServer server({Step::Raw("HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\n" + end), Step::Pattern(10)});
        CHttpStream stream(StationUrl::Parse(server.Url("/")), QuickOptions(), 0);
        stream.Send();
        EXPECT_EQ(stream.StatusCode(), 200);
        std::string body(64, '\0');
        body.resize(stream.Read(body.data(), body.size()));
        EXPECT_EQ(body, BodyPattern::Bytes(0, 10));
    }
}

TEST(HttpStreamTest, DataBeforeATransferFailureComesFirst) {
    // Content-Length promises more than is sent: the transfer fails after the 3000 bytes.
    HttpTestServer server({Step::Raw(HttpStatusHead(200, "OK", "Content-Length: 10000\r\n")), Step::Pattern(3000)});
    CHttpStream stream(StationUrl::Parse(server.Url("/")), QuickOptions(), 0);
    stream.Send();
    std::string body(8192, '\0');
    EXPECT_EQ(stream.Read(body.data(), body.size()), 3000U);
    EXPECT_THROW(stream.Read(body.data(), body.size()), CRecorderFailure);
}

TEST(HttpStreamTest, SendFailures) {
    HttpTestServer closing(HttpTestScript{}); // closes right after the request
    HttpTestServer stalling({Step::Stall()});
    HttpTestServer headOnly({Step::Raw("HTTP/1.0 200 OK\r\n"), Step::Stall()});
    RecorderOptions options = QuickOptions();
    options.stallTimeout = std::chrono::seconds(1);
    for (const std::string& url : {closing.Url("/"), stalling.Url("/"), headOnly.Url("/"),
                                   std::string("ftp://127.0.0.1:") + std::to_string(closing.Port()) + "/x"}) {
        EXPECT_THROW(
            {
                CHttpStream stream(StationUrl::Parse(url), options, 0);
                stream.Send();
            },
            CRecorderFailure)
            << url;
    }
    EXPECT_EQ(closing.ConnectionCount(), 1U); // the ftp URL never reached the server
}

// Answers that are no HTTP head a station could mean fail with what is wrong with them, not with what libcurl's
// limits made of them ("Out of memory", or a scheme that is not http).
TEST(HttpStreamTest, HostileHeadsFailWithTheirReason) {
    const std::string megabyte(1 << 20, 'x');
    std::string manyLines;
    for (int line = 0; line < 20000; ++line) {
        manyLines += "X-Filler-" + std::to_string(line) + ": " + std::string(40, 'y') + "\r\n";
    }
    const struct {
        const char* name;
        std::string answer;
        std::string reason;
    } cases[] = {
        {"a 1 MB head", HttpStatusHead(200, "OK", manyLines), "the station's answer header is too large"},
        {"an endless header line", "HTTP/1.0 200 OK\r\nX-Endless: " + megabyte,
         "the station's answer header is too large"},
        {"a 1 MB Location", HttpStatusHead(302, "Found", "Location: http://127.0.0.1/" + megabyte + "\r\n"),
         "the station's answer header is too large"},
        {"a garbage status line", "GARBAGE 200 OK\r\nContent-Type: audio/mpeg\r\n\r\n" + std::string(100, 'z'),
         "the station did not answer with HTTP"},
    };
    for (const auto& c : cases) {
        HttpTestServer server({Step::Raw(c.answer), Step::Stall()});
        std::string reason;
        try {
            CHttpStream stream(StationUrl::Parse(server.Url("/")), QuickOptions(), 0);
            stream.Send();
            std::string body(8192, '\0');
            while (stream.Read(body.data(), body.size()) > 0) {
            }
        } catch (const CRecorderFailure& failure) {
            reason = failure.what();
        }
        EXPECT_EQ(reason, c.reason) << c.name;
    }
}

} // namespace
