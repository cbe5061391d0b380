/*
 * Checks the steps between a fetched HLS playlist and recordable bytes, without any network.
 * Literal playlists go through ParseHlsPlaylist, and the variants of a master playlist go on to
 * ChooseHlsVariant. Segment bytes are then given a file extension by HlsSegmentExtension and
 * decrypted by DecryptHlsAes128, with openssl as the independent reference for the cipher.
 */
#include "recorder/HlsPlaylist.h"
#include "net/RecorderFailure.h"
#include "recorder/HlsDecrypt.h"
#include "recorder/HlsSegmentType.h"

#include "tests/recorder/FfmpegTools.h"
#include "tests/support/TempDir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using testing::ElementsAre;
using testing::Field;

TEST(HlsPlaylistTest, MediaPlaylistNumbersItsSegmentsAndCarriesKeysMapsAndBreaks) {
    // One playlist packs in what real ones contain: a byte order mark, CRLF line ends, an unknown
    // tag, a comma inside a quoted URI, spaces around a segment name and a method in lower case.
    // None of these may upset the values checked below.
    const std::optional<HlsPlaylist> playlist = ParseHlsPlaylist(
        "\xEF\xBB\xBF#EXTM3U\r\n#EXT-X-TARGETDURATION:6\r\n#EXT-X-MEDIA-SEQUENCE:41\r\n#EXT-X-UNKNOWN:x\r\n"
        "#EXT-X-MAP:URI=\"init, one.mp4\"\r\n#EXTINF:6,\r\n a.m4s \r\n"
        "#EXT-X-DISCONTINUITY-SEQUENCE:3\r\n#EXT-X-DISCONTINUITY\r\n"
        "#EXT-X-KEY:METHOD=aes-128,URI=\"https://k/1\",IV=0x000102030405060708090A0B0C0D0E0F\r\n"
        "#EXT-X-MAP:URI=\"init2.mp4\"\r\n#EXTINF:6,\r\nb.m4s\r\n"
        "#EXT-X-KEY:METHOD=NONE\r\n#EXTINF:6,\r\nhttp://c/c.m4s\r\n#EXT-X-ENDLIST\r\n");
    ASSERT_TRUE(playlist);
    EXPECT_FALSE(playlist->isMaster);
    EXPECT_EQ(playlist->targetDuration, 6.0);
    EXPECT_EQ(playlist->mediaSequence, 41U);
    EXPECT_TRUE(playlist->endList);
    EXPECT_FALSE(playlist->hasByteRanges);
    ASSERT_EQ(playlist->segments.size(), 3U);
    // The names are bound to references to the three segments, so nothing is copied.
    const auto& [a, b, c] = std::tie(playlist->segments[0], playlist->segments[1], playlist->segments[2]);
    // Numbers count up from the media sequence: 41, then 42 and 43.
    EXPECT_EQ(a.sequence, 41U);
    EXPECT_EQ(a.uri, "a.m4s");
    EXPECT_EQ(a.mapUri, "init, one.mp4");
    EXPECT_FALSE(a.discontinuity);
    // A segment before the first key tag has the same method as one after METHOD=NONE, so callers
    // need no separate case for a missing key.
    EXPECT_EQ(a.key.method, "NONE");
    EXPECT_EQ(b.sequence, 42U);
    EXPECT_TRUE(b.discontinuity);
    EXPECT_EQ(b.key.method, "AES-128");
    EXPECT_EQ(b.key.uri, "https://k/1");
    ASSERT_TRUE(b.key.iv);
    EXPECT_EQ((*b.key.iv)[0], 0x00);
    EXPECT_EQ((*b.key.iv)[15], 0x0F);
    EXPECT_EQ(b.mapUri, "init2.mp4");
    EXPECT_EQ(c.sequence, 43U);
    // A discontinuity belongs to the next segment only, while keys and maps last until another tag
    // replaces them.
    EXPECT_FALSE(c.discontinuity);
    EXPECT_EQ(c.key.method, "NONE");
    EXPECT_EQ(c.uri, "http://c/c.m4s");
}

TEST(HlsPlaylistTest, WhatIsNoPlaylistAndWhatCannotBeRecorded) {
    EXPECT_FALSE(ParseHlsPlaylist(""));
    // The header has to come first; finding it further down does not make a playlist.
    EXPECT_FALSE(ParseHlsPlaylist("http://a/live.mp3\n#EXTM3U\n"));
    const auto ranges = ParseHlsPlaylist("#EXTM3U\n#EXTINF:1,\n#EXT-X-BYTERANGE:100@0\nall.ts\n");
    ASSERT_TRUE(ranges);
    EXPECT_TRUE(ranges->hasByteRanges);
    // A byte range on the map alone sets the flag too, even with no segment listed.
    const auto mapRange = ParseHlsPlaylist("#EXTM3U\n#EXT-X-MAP:URI=\"i.mp4\",BYTERANGE=\"700@0\"\n");
    ASSERT_TRUE(mapRange);
    EXPECT_TRUE(mapRange->hasByteRanges);
    // A malformed IV is no IV: the sequence number stands in, as for a tag without one.
    const auto badIv = ParseHlsPlaylist("#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"k\",IV=0x12\n#EXTINF:1,\ns.ts\n");
    ASSERT_TRUE(badIv);
    ASSERT_EQ(badIv->segments.size(), 1U);
    EXPECT_FALSE(badIv->segments[0].key.iv);
    // A key without its method is still a key: such segments are refused rather than copied encrypted.
    const auto noMethod = ParseHlsPlaylist("#EXTM3U\n#EXT-X-KEY:METHOD=,URI=\"k\"\n#EXTINF:1,\ns.ts\n");
    ASSERT_TRUE(noMethod);
    ASSERT_EQ(noMethod->segments.size(), 1U);
    EXPECT_EQ(noMethod->segments[0].key.method, "UNNAMED");
}

TEST(HlsPlaylistTest, MasterPlaylistChoosesTheRichestAudioVariant) {
    const auto master =
        ParseHlsPlaylist("#EXTM3U\n#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",URI=\"audio.m3u8\"\n"
                         "#EXT-X-STREAM-INF:BANDWIDTH=48000,CODECS=\"mp4a.40.5\"\nlow.m3u8\n"
                         "#EXT-X-STREAM-INF:CODECS=\"mp4a.40.2\",BANDWIDTH=128000\nhigh.m3u8\n"
                         "#EXT-X-STREAM-INF:BANDWIDTH=2000000,CODECS=\"avc1.64001f,mp4a.40.2\"\nvideo.m3u8\n");
    ASSERT_TRUE(master);
    EXPECT_TRUE(master->isMaster);
    EXPECT_THAT(master->variants, ElementsAre(Field(&HlsVariant::uri, "low.m3u8"), Field(&HlsVariant::uri, "high.m3u8"),
                                              Field(&HlsVariant::uri, "video.m3u8")));
    // Index 1 is high.m3u8: it beats low.m3u8 with 128000 against 48000 bit/s. The 2000000 of
    // video.m3u8 do not count, because its codecs include a video one.
    EXPECT_EQ(ChooseHlsVariant(master->variants), 1U);

    struct Case {
        std::vector<HlsVariant> variants;
        std::optional<std::size_t> chosen;
    };
    // An empty list gives no choice, and a tie goes to the earlier entry. Any variant without
    // video wins over one with it, as 32000 does over 9000000 in the last case.
    const Case cases[] = {
        {{}, std::nullopt},
        {{{"only.m3u8", 0, true}}, 0},
        // Only video: the fewest bytes for the same sound.
        {{{"hd", 5000000, true}, {"sd", 800000, true}}, 1},
        {{{"a", 64000, false}, {"b", 64000, false}}, 0},
        {{{"v", 9000000, true}, {"a", 32000, false}}, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ChooseHlsVariant(c.variants), c.chosen);
    }
}

TEST(HlsPlaylistTest, SegmentTypeFromItsBytes) {
    // Two MPEG-TS packets of 188 bytes, each starting with the sync byte 0x47.
    std::string ts(376, '\0');
    ts[0] = ts[188] = 0x47;
    // An ID3 tag with a ten-byte header whose size field says 5, so the audio starts at byte 15.
    // The length is passed explicitly because the header contains zero bytes.
    const std::string id3 = std::string("ID3\x04\x00\x00\x00\x00\x00\x05", 10) + "12345";
    struct Case {
        std::string bytes;
        bool hasInit;
        std::string url;
        std::string extension;
    };
    // The bytes outrank the name in the URL, and an init section means fMP4 whatever the segment
    // holds. The URL's extension counts only when the bytes tell nothing, and ts is the last
    // resort.
    const Case cases[] = {
        {ts, false, "http://h/seg1.aac", "ts"}, // streams name TS segments .aac too
        {id3 + "\xFF\xF1\x50\x80", false, "http://h/seg1", "aac"},
        {"\xFF\xF1\x50\x80", false, "http://h/seg1.ts", "aac"},
        {id3 + "\xFF\xFB\x90\x64", false, "http://h/s", "mp3"},
        {std::string("\0\0\0\x18styp", 8), false, "http://h/s.m4s", "m4a"},
        {"anything", true, "http://h/s.bin", "m4a"},
        {"????", false, "http://h/s.opus", "opus"},
        {"????", false, "http://h/s", "ts"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HlsSegmentExtension(c.bytes, c.hasInit, c.url), c.extension) << c.url;
    }
}

TEST(HlsPlaylistTest, Aes128DecryptsWhatOpensslEncrypted) {
    TempDir dir;
    const std::string plain = "a segment of some length that is not a multiple of sixteen bytes";
    WriteFileBytes(dir / "plain", plain);
    const std::string key = "0123456789abcdef";
    // The sequence number fills the IV from its low end, big-endian: 0x0102 puts 0x01 in byte 14
    // and 0x02 in byte 15.
    const std::array<std::uint8_t, 16> iv = HlsSequenceIv(0x0102);
    EXPECT_EQ(iv[15], 0x02);
    EXPECT_EQ(iv[14], 0x01);
    EXPECT_EQ(iv[0], 0x00);
    int status = 0;
    // The hex key is the ASCII codes of the key string above (30 for '0', 61 for 'a'), and the hex
    // IV equals HlsSequenceIv(0x0102), so both sides work with the same values.
    const std::string encrypted = CommandOutput("openssl enc -aes-128-cbc -K 30313233343536373839616263646566 -iv "
                                                "00000000000000000000000000000102 -in '" +
                                                    (dir / "plain").string() + "'",
                                                status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(DecryptHlsAes128(encrypted, key, iv), plain);

    // A key that is not 16 bytes, data that is not whole 16-byte blocks, and a wrong key. CBC has
    // no checksum, so the wrong key can show only in the padding at the end.
    EXPECT_THROW(DecryptHlsAes128(encrypted, "short", iv), CRecorderFailure);
    EXPECT_THROW(DecryptHlsAes128(encrypted.substr(1), key, iv), CRecorderFailure);
    EXPECT_THROW(DecryptHlsAes128(encrypted, "fedcba9876543210", iv), CRecorderFailure);
}

} // namespace
