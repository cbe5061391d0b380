/*
 * Follows ICY metadata from the body of a station to its uses, testing each stage by itself: a
 * demultiplexer parts audio from metadata blocks, a parser turns a block into title and URL, and
 * titles become cue sheets and file names. The demultiplexer and the parser meet in one test,
 * where a block handed out by the first is read by the second. Inputs are built in memory, with no
 * server or file involved.
 */
#include "recorder/CueSheet.h"
#include "recorder/IcyDemux.h"
#include "recorder/IcyMetadataText.h"
#include "recorder/TitleReader.h"

#include "tests/recorder/SyntheticAudio.h"
#include "tests/support/BodyPattern.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

struct ParseCase {
    const char* name;
    std::string block;
    // An empty string differs from nullopt: a block of nothing but padding is still accepted and
    // gives the title "", while a block without a known key gives no fields.
    std::optional<std::string> title; // empty: the block is refused as no metadata
    // Cases that leave this out still check it: the parsed URL must then be empty.
    std::string url{};
};

class IcyMetadataParseTest : public testing::TestWithParam<ParseCase> {};

TEST_P(IcyMetadataParseTest, ReadsTheTitleAsTheStationMeantIt) {
    const ParseCase& test = GetParam();
    const std::optional<IcyFields> fields = ParseIcyMetadata(test.block);
    // Tests whether a title is expected, not whether it is blank, so the cases expecting "" go on
    // to the field checks below.
    if (!test.title) {
        EXPECT_FALSE(fields.has_value());
        return;
    }
    // Must be an ASSERT, as the next lines dereference the optional.
    ASSERT_TRUE(fields.has_value());
    EXPECT_EQ(fields->title, *test.title);
    EXPECT_EQ(fields->url, test.url);
}

// Blocks holding NUL bytes are given with a length, since a plain literal would end at the first
// NUL. In "plain" the text takes 28 bytes, and three written NULs plus the literal's own
// terminator make 32. NULs at the end are padding, but one inside the title has the block refused.
// A lone \xF6 is not valid UTF-8, so that title is read as Latin-1. In "quote_semicolon_inside"
// the first quote and semicolon belong to the title; the pair before StreamUrl ends it.
INSTANTIATE_TEST_SUITE_P(
    Blocks, IcyMetadataParseTest,
    testing::Values(
        ParseCase{"plain", std::string("StreamTitle='Artist - Song';\0\0\0", 32), "Artist - Song"},
        ParseCase{"with_url", "StreamTitle='A - B';StreamUrl='http://x.example/a';", "A - B", "http://x.example/a"},
        ParseCase{"utf8_kept", "StreamTitle='Mot\xC3\xB6rhead - \xE2\x98\x83';", "Mot\xC3\xB6rhead - \xE2\x98\x83"},
        ParseCase{"latin1_converted", "StreamTitle='Bj\xF6rk - J\xF3ga';", "Bj\xC3\xB6rk - J\xC3\xB3ga"},
        ParseCase{"quote_semicolon_inside", "StreamTitle='AC';DC - Back';StreamUrl='';", "AC';DC - Back"},
        ParseCase{"apostrophes_inside", "StreamTitle='Rock 'n' Roll - It's';", "Rock 'n' Roll - It's"},
        ParseCase{"no_quotes", "StreamTitle=Artist - Song;StreamUrl=u;", "Artist - Song", "u"},
        ParseCase{"no_closing_semicolon", "StreamTitle='Artist - Song'", "Artist - Song"},
        ParseCase{"cut_short", "StreamTitle='Artist - So", "Artist - So"},
        ParseCase{"key_case", "streamtitle='x';", "x"},
        ParseCase{"control_characters", "StreamTitle='a\nb';",
                  "a\xEF\xBF\xBD"
                  "b"},
        ParseCase{"spaces_trimmed", "StreamTitle='  Song  ';  ", "Song"},
        ParseCase{"empty_title", "StreamTitle='';", ""}, ParseCase{"padding_only", std::string(16, '\0'), ""},
        ParseCase{"binary", std::string("\x01\x02\xFF\x00StreamTitle='x';", 19), std::nullopt},
        ParseCase{"nul_inside", std::string("StreamTitle='a\0b';", 18), std::nullopt},
        ParseCase{"no_key", "just some words", std::nullopt}),
    [](const auto& param) { return std::string(param.param.name); });

// The demultiplexer gives the same audio and blocks however the body is cut into chunks.
TEST(IcyDemuxTest, AudioAndBlocksComeOutWholeForEveryChunkSize) {
    const std::string audio = BodyPattern::Bytes(0, 50'000);
    for (const std::size_t metaint : {std::size_t{1}, std::size_t{7}, std::size_t{16000}}) {
        // Blocks 0, 3, 6 and so on are empty, so the demultiplexer must also step over blocks that
        // carry no text and hand out none for them.
        const std::string body = IcyBody(audio, metaint, [](std::size_t k) {
            return k % 3 == 0 ? std::string() : "StreamTitle='" + std::to_string(k) + "';";
        });
        for (const std::size_t chunk : {std::size_t{1}, std::size_t{2}, std::size_t{17}, std::size_t{8192}}) {
            IcyDemux demux(metaint);
            std::vector<IcyDemux::Block> blocks;
            std::string out;
            // Take moves the audio to the front of the bytes it is given, so every chunk size
            // needs a fresh copy of the body.
            std::string copy = body;
            for (std::size_t at = 0; at < copy.size(); at += chunk) {
                const std::size_t size = std::min(chunk, copy.size() - at);
                // Take runs before append copies anything, and append holds copy by reference; it
                // therefore reads the audio already packed together at this offset, as many bytes
                // as Take returned.
                out.append(copy, at, demux.Take(copy.data() + at, size, blocks));
            }
            ASSERT_EQ(out, audio) << "metaint " << metaint << " chunk " << chunk;
            // One block follows each full metaint bytes of audio, less the empty ones, a third
            // rounded up. For metaint 16000: 50000 / 16000 = 3 blocks, (3 + 2) / 3 = 1 of them
            // empty, which leaves 2.
            const std::size_t expectedBlocks = audio.size() / metaint - (audio.size() / metaint + 2) / 3;
            ASSERT_EQ(blocks.size(), expectedBlocks) << "metaint " << metaint << " chunk " << chunk;
            // Block 0 is empty, so the first one handed out is number 1, which stands after two
            // stretches of audio. The offset counts audio bytes alone, not the metadata between
            // them.
            EXPECT_EQ(blocks[0].audioOffset, 2 * metaint);
            EXPECT_EQ(ParseIcyMetadata(blocks[0].bytes)->title, "1");
            EXPECT_EQ(demux.AudioBytes(), audio.size());
        }
    }
}

TEST(IcyDemuxTest, ABlockCutByTheBodysEndIsNeverHandedOut) {
    std::string body = BodyPattern::Bytes(0, 100) + IcyBlock("StreamTitle='whole';") + BodyPattern::Bytes(100, 100);
    // Only the first 10 bytes of the second block arrive, so it stays open when the body ends.
    body += IcyBlock("StreamTitle='never finished';").substr(0, 10);
    IcyDemux demux(100);
    std::vector<IcyDemux::Block> blocks;
    const std::size_t audio = demux.Take(body.data(), body.size(), blocks);
    // Both stretches of 100 bytes now lie side by side at the front of body, with the whole block
    // between them gone.
    EXPECT_EQ(std::string(body.data(), audio), BodyPattern::Bytes(0, 200));
    ASSERT_EQ(blocks.size(), 1U);
    EXPECT_TRUE(demux.InsideBlock());
}

// An index is minutes, seconds and frames of 1/75 second: 61.52 s is 1 min 1 s and 0.52 * 75 = 39
// frames. Minutes run past 59, so 3725 s gives 62:05:00. The first track starts at 00:00:00
// although its title came at 3.2 s. " - " parts performer from title only when something follows
// it, and double quotes become single ones, as they would end the quoted field.
TEST(CueSheetTest, OneTrackPerTitleWithPerformerAndIndexInCueFrames) {
    const std::vector<TrackTitle> titles = {
        {.m_title = "Opening", .m_url = "", .m_seconds = 3.2},
        {.m_title = "Bj\xC3\xB6rk - J\xC3\xB3ga", .m_url = "", .m_seconds = 61.52},
        {.m_title = "Say \"hi\" - ", .m_url = "", .m_seconds = 3725.0},
    };
    EXPECT_EQ(CueSheetText("Show_2027-01-02_001.mp3", true, titles), "FILE \"Show_2027-01-02_001.mp3\" MP3\n"
                                                                     "  TRACK 01 AUDIO\n"
                                                                     "    TITLE \"Opening\"\n"
                                                                     "    INDEX 01 00:00:00\n"
                                                                     "  TRACK 02 AUDIO\n"
                                                                     "    TITLE \"J\xC3\xB3ga\"\n"
                                                                     "    PERFORMER \"Bj\xC3\xB6rk\"\n"
                                                                     "    INDEX 01 01:01:39\n"
                                                                     "  TRACK 03 AUDIO\n"
                                                                     "    TITLE \"Say 'hi' - \"\n"
                                                                     "    INDEX 01 62:05:00\n");
    EXPECT_EQ(CueSheetText("a.ogg", false, {}), "FILE \"a.ogg\" WAVE\n");
    EXPECT_EQ(CueSheetName("Show_001.mp3"), "Show_001.cue");
    // Only the last dot starts the extension; the one in 1.5 stays.
    EXPECT_EQ(CueSheetName("Show 1.5_001.aac"), "Show 1.5_001.cue");
    EXPECT_EQ(CueSheetName("noextension"), "noextension.cue");
}

TEST(FileNameSafeTitleTest, ATitleBecomesOnePathComponent) {
    EXPECT_EQ(FileNameSafeTitle("AC/DC - Back in Black"), "AC_DC - Back in Black");
    // The leading dots are dropped and each slash becomes an underscore, so the result can't climb
    // out of its folder.
    EXPECT_EQ(FileNameSafeTitle("../../etc/passwd"), "_.._etc_passwd");
    EXPECT_EQ(FileNameSafeTitle("a\tb"), "a\xEF\xBF\xBD"
                                         "b");
    // Cut at 120 bytes, never inside a character: 59 snowmen of 3 bytes are 177, 40 of them 120.
    std::string snowmen;
    for (int i = 0; i < 59; ++i) {
        snowmen += "\xE2\x98\x83";
    }
    EXPECT_EQ(FileNameSafeTitle(snowmen).size(), 120U);
    // The x shifts the characters by one byte: 1 + 39 * 3 = 118, and a 40th snowman would end at
    // 121, past the limit.
    EXPECT_EQ(FileNameSafeTitle("x" + snowmen).size(), 118U);
}

} // namespace
