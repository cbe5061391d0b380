#include "recorder/StationResolver.h"

#include "net/RecorderFailure.h"

#include "tests/support/BodyPattern.h"
#include "tests/support/HttpTestServer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Step = HttpTestStep;

HttpTestScript PlaylistAnswer(const std::string& contentType, const std::string& body) {
    return {Step::Raw(HttpStatusHead(200, "OK", "Content-Type: " + contentType + "\r\n") + body)};
}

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

// The loopback server answers its connections in order whatever the path, and counts them: each is one request.
TEST(StationResolverTest, PlaylistsThatLoopOrNestTooDeepCostAFewRequests) {
    const HttpTestScript stream{Step::Raw(HttpStatusHead(200, "OK", "Content-Type: audio/mpeg\r\n")),
                                Step::Pattern(100)};
    const HttpTestScript deadLink{Step::Raw(HttpStatusHead(404, "Not Found"))};
    const auto m3u = [](const std::string& body) { return PlaylistAnswer("audio/x-mpegurl", body); };
    const auto repeated = [](const std::string& line, int count) {
        std::string text;
        for (int i = 0; i < count; ++i) {
            text += line;
        }
        return text;
    };
    // A tree as wide as the entries tried: every branch a playlist of dead links.
    std::vector<HttpTestScript> wide{PlaylistAnswer("audio/x-scpls", [] {
        std::string text = "[playlist]\n";
        for (int i = 1; i <= 20; ++i) {
            text += "File" + std::to_string(i) + "=/branch" + std::to_string(i) + ".m3u\n";
        }
        return text;
    }())};
    wide.push_back(m3u(repeated("/dead.mp3\n", 20)));
    wide.insert(wide.end(), 20, deadLink);
    wide.push_back(m3u(repeated("/dead.mp3\n", 20)));
    wide.push_back(deadLink);

    struct Case {
        std::string name;
        std::vector<HttpTestScript> scripts;
        std::string reason; // empty when the stream opens
        std::size_t requests;
    };
    const Case cases[] = {
        // Before the bounds, each level tried 20 entries: 1 + 20 + 400 + 8,000 requests per attempt.
        {"a playlist listing itself", {m3u(repeated("/self.m3u\n", 30))}, "playlist leads back to itself", 1},
        {"two playlists listing each other",
         {m3u("/b.m3u\n/b.m3u\n"), m3u("/self.m3u\n/b.m3u\n")},
         "playlist leads back to itself",
         2},
        {"a redirect back to a playlist",
         {m3u("/moved\n"), {Step::Raw(HttpStatusHead(302, "Found", "Location: /self.m3u\r\n"))}},
         "playlist leads back to itself",
         2},
        {"four playlists deep",
         {m3u("/2.m3u\n"), m3u("/3.m3u\n"), m3u("/4.m3u\n"), m3u("/live.mp3\n"), stream},
         "playlists nested too deep",
         4},
        {"three playlists deep", {m3u("/2.m3u\n"), m3u("/3.m3u\n"), m3u("/live.mp3\n"), stream}, "", 4},
        {"a wide tree of dead links", wide, "playlists led to more than 25 requests", 25},
    };
    for (const Case& c : cases) {
        HttpTestServer server(c.scripts);
        try {
            const OpenedStation opened = OpenStation(server.Url("/self.m3u"), "a", QuickOptions(), 4096);
            EXPECT_EQ(c.reason, "") << c.name;
            EXPECT_NE(opened.stream, nullptr) << c.name;
        } catch (const CRecorderFailure& failure) {
            EXPECT_EQ(failure.what(), c.reason) << c.name;
        }
        EXPECT_TRUE(server.WaitForRequests(c.requests)) << c.name;
        EXPECT_EQ(server.ConnectionCount(), c.requests) << c.name;
    }
}

} // namespace
