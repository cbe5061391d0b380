#include "recorder/StationResolver.h"

#include "net/RecorderFailure.h"

#include "tests/support/BodyPattern.h"
#include "tests/support/HttpTestServer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Step = HttpTestStep;

RecorderOptions QuickOptions() {
    RecorderOptions options;
    options.connectTimeout = std::chrono::seconds(10);
    options.stallTimeout = std::chrono::seconds(10);
    return options;
}

TEST(StationResolverTest, TellsWhatItFoundAndLeavesTheBodyUnread) {
    HttpTestServer stream({Step::Raw(HttpStatusHead(200, "OK",
                                                    "Content-Type: audio/aacp\r\nicy-name: Groove \x01Radio\r\n"
                                                    "icy-br: 128\r\n")),
                           Step::Pattern(3000)});
    HttpTestServer station(
        HttpTestScript{Step::Raw(HttpStatusHead(302, "Found", "Location: " + stream.Url("/groove") + "\r\n"))});
    const std::string url = "  http://dj:s3cret@127.0.0.1:" + std::to_string(station.Port()) + "/listen \n";

    OpenedStation opened = OpenStation(StationUrl::Parse(url), "Groove", QuickOptions(), 4096);
    EXPECT_EQ(opened.info.finalUrl, stream.Url("/groove"));
    EXPECT_TRUE(opened.info.followed);
    EXPECT_EQ(opened.info.contentType, "audio/aacp");
    EXPECT_EQ(opened.info.icyName, "Groove Radio");
    EXPECT_EQ(opened.info.icyBitrate, "128");
    EXPECT_EQ(opened.info.extension, "aac");
    ASSERT_NE(opened.stream, nullptr);
    EXPECT_EQ(opened.stream->StatusCode(), 200);
    std::string body(4000, '\0');
    body.resize(opened.stream->Read(body.data(), body.size()));
    EXPECT_TRUE(body == BodyPattern::Bytes(0, 3000));

    // The name's own extension wins; a link without redirect or playlist is not "followed" and keeps its password
    // out of finalUrl all the same.
    HttpTestServer direct({Step::Raw(HttpOkHead()), Step::Pattern(10)});
    const OpenedStation plain =
        OpenStation(StationUrl::Parse("http://u:p@127.0.0.1:" + std::to_string(direct.Port()) + "/a.ogg"), "news.opus",
                    QuickOptions(), 4096);
    EXPECT_EQ(plain.info.finalUrl, direct.Url("/a.ogg"));
    EXPECT_FALSE(plain.info.followed);
    EXPECT_EQ(plain.info.extension, "opus");
}

TEST(StationResolverTest, RefusedStatusIsItsOwnKindOfFailure) {
    HttpTestServer station({Step::Raw(HttpStatusHead(403, "Forbidden"))});
    try {
        OpenStation(StationUrl::Parse(station.Url("/x")), "a", QuickOptions(), 4096);
        ADD_FAILURE() << "no failure";
    } catch (const CStatusRefused& refused) {
        EXPECT_EQ(refused.Status(), 403);
        EXPECT_EQ(std::string(refused.what()),
                  "127.0.0.1:" + std::to_string(station.Port()) + " answered 403 Forbidden");
    }
    // Behind a playlist a refusal is one dead entry among others, no longer the station's answer.
    HttpTestServer list(std::vector<HttpTestScript>{
        {Step::Raw(HttpStatusHead(200, "OK", "Content-Type: audio/x-mpegurl\r\n") + "/x\n")},
        {Step::Raw(HttpStatusHead(403, "Forbidden"))}});
    EXPECT_THROW(
        {
            try {
                OpenStation(StationUrl::Parse(list.Url("/l.m3u")), "a", QuickOptions(), 4096);
            } catch (const CStatusRefused&) {
                ADD_FAILURE() << "refusal of an entry passed as the station's";
            }
        },
        CRecorderFailure);
}

} // namespace
