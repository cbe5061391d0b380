/*
 * Checks the three questions asked of a possible playlist: which format the content type and link
 * suggest, which entries the text holds, and whether the text is HLS. Everything works on literal
 * strings, without a network.
 */
#include "recorder/Playlist.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using testing::ElementsAre;
using testing::IsEmpty;

TEST(PlaylistTest, FormatByContentTypeElseByPathWhenTheTypeSaysNothing) {
    struct Case {
        std::string contentType;
        std::string url;
        std::optional<PlaylistFormat> format;
    };
    // Types are compared without regard to case or parameters such as charset. An empty type,
    // text/plain and application/octet-stream leave the choice to the path; the M3U type also
    // looks there, as .m3u8 turns it into HLS. Only the path's ending counts: a query after it is
    // ignored, and .pls in the host name means nothing.
    const Case cases[] = {
        {"audio/x-scpls", "http://h/listen", PlaylistFormat::Pls},
        {"audio/x-mpegurl; charset=utf-8", "http://h/listen", PlaylistFormat::M3u},
        {"Audio/MpegURL", "http://h/listen", PlaylistFormat::M3u},
        {"application/xspf+xml", "http://h/listen", PlaylistFormat::Xspf},
        {"application/vnd.apple.mpegurl", "http://h/listen", PlaylistFormat::Hls},
        {"audio/x-mpegurl", "http://h/index.m3u8", PlaylistFormat::Hls},
        {"", "http://h/a.pls", PlaylistFormat::Pls},
        {"text/plain", "http://h/a.m3u?x=1", PlaylistFormat::M3u},
        {"application/octet-stream", "http://h/a.xspf", PlaylistFormat::Xspf},
        {"text/plain", "http://h/a.m3u8", PlaylistFormat::Hls},
        // A stream is a stream, whatever its link is called.
        {"audio/mpeg", "http://h/a.pls", std::nullopt},
        {"text/html", "http://h/a.m3u", std::nullopt},
        {"", "http://h/live.mp3", std::nullopt},
        {"", "http://h.pls/live", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PlaylistFormatOf(c.contentType, StationUrl::Parse(c.url)), c.format) << c.contentType << " " << c.url;
    }
}

TEST(PlaylistTest, EntriesInTheirOrder) {
    // PLS entries are sorted by number, so File2 before file1 is put right and 10 comes after 2,
    // which sorting as text would not give. Keys match in any case; a key without a number and an
    // empty value are skipped.
    EXPECT_THAT(PlaylistEntries(PlaylistFormat::Pls, "\xEF\xBB\xBF[playlist]\r\nFile2=http://b/2\r\nTitle1=x\r\n"
                                                     "file1 = http://a/1 \r\nFile10=http://c/10\r\nFilex=bad\r\n"
                                                     "File3=\r\nNumberOfEntries=3\r\n"),
                ElementsAre("http://a/1", "http://b/2", "http://c/10"));
    // Relative entries come back as written, and the last line counts without a line break.
    EXPECT_THAT(PlaylistEntries(PlaylistFormat::M3u, "\xEF\xBB\xBF#EXTM3U\r\n#EXTINF:-1,One\r\n  http://a/1  \r\n\r\n"
                                                     "relative/two.mp3\n#comment\nhttp://c/3"),
                ElementsAre("http://a/1", "relative/two.mp3", "http://c/3"));
    // Only locations inside a track count, not the playlist's own. Entities are decoded: &#50; is
    // 2 and &#x33; is 3, hence y=23. The empty location and the one cut off before its closing tag
    // are left out.
    EXPECT_THAT(PlaylistEntries(PlaylistFormat::Xspf,
                                "<playlist><location>http://self/list.xspf</location><trackList>"
                                "<track><location> http://a/1?x=1&amp;y=&#50;&#x33; </location></track>"
                                "<track><title>t</title><location>http://b/&lt;2&gt;</location></track>"
                                "<track><location></location></track><track><location>http://c/3"),
                ElementsAre("http://a/1?x=1&y=23", "http://b/<2>"));
    EXPECT_THAT(PlaylistEntries(PlaylistFormat::Pls, "no playlist at all"), IsEmpty());
    // HLS gives no entries even though a segment is listed.
    EXPECT_THAT(PlaylistEntries(PlaylistFormat::Hls, "#EXTM3U\nseg.aac\n"), IsEmpty());
}

TEST(PlaylistTest, HlsIsKnownByItsTags) {
    EXPECT_TRUE(IsHlsPlaylist("#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\nlow.m3u8\n"));
    // Spaces before the tag don't hide it.
    EXPECT_TRUE(IsHlsPlaylist("#EXTM3U\r\n  #EXT-X-TARGETDURATION:6\r\n"));
    EXPECT_FALSE(IsHlsPlaylist("#EXTM3U\n#EXTINF:-1,Station\nhttp://a/1\n"));
    // The tag must begin its line; inside a link it proves nothing.
    EXPECT_FALSE(IsHlsPlaylist("http://a/#EXT-X-in-a-link\n"));
}

} // namespace
