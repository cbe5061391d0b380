// Whole recorder runs against HLS streams made by ffmpeg and served from a folder on loopback.

#include "recorder/RecordThread.h"

#include "recorder/ActivityLog.h"
#include "tests/recorder/FfmpegTools.h"
#include "tests/recorder/RecordFixture.h"
#include "tests/support/Eventually.h"
#include "tests/support/LogMessages.h"
#include "tests/support/StaticFileServer.h"
#include "tests/support/TempDir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>

namespace {

using testing::Contains;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;
using testing::StartsWith;
using namespace std::chrono_literals;

// Long enough for the playlist's window of five one-second segments to move on several times
// during a recording.
constexpr auto kLiveRecording = 15s;
// Both the length of the generated tone in seconds and the number of segments cut from it, so
// tests can list numbers 0 to 15.
constexpr int kVodSegments = 16;

// Fixture for whole runs against a folder of files. A test writes playlists into origin, serves
// that folder, points m_entry.m_url at it and calls Run or RecordFor; then it compares the log
// messages and the recorded bytes with the segments it listed. Encoding happens once per suite,
// and the results are copied into each test's own origin, so no test can disturb another's files.
class HlsRecordTest : public RecordFixture {
protected:
    // The folder has to exist before a test body runs, because WritePlaylist copies into it
    // without creating it.
    HlsRecordTest() { std::filesystem::create_directory(m_dir / "origin"); }

    // Sixteen one-second AAC segments in MPEG-TS, seg0.ts to seg15.ts, made once for every test that writes its
    // own playlists.
    static void SetUpTestSuite() {
        // The pointer must be set before the command is built, which runs inside this folder. A
        // list size of 0 keeps all segments in ffmpeg's own playlist, but the tests use only the
        // segment files.
        s_segments = std::make_unique<TempDir>();
        int status = 0;
        CommandOutput("cd '" + s_segments->Path().string() +
                          "' && ffmpeg -nostdin -v error -f lavfi -i sine=frequency=440:duration=" +
                          std::to_string(kVodSegments) +
                          " -c:a aac -b:a 64k -f hls -hls_time 1 -hls_list_size 0 -hls_segment_filename "
                          "'seg%d.ts' vod.m3u8 2>&1",
                      status);
        ASSERT_EQ(status, 0) << "ffmpeg could not make the segments";
    }
    static void TearDownTestSuite() { s_segments.reset(); }

    // Reads the shared original, not the copy in origin, so the expected bytes do not depend on
    // what a test did to the served folder.
    static std::string Segment(int index) {
        return ReadFileBytes(s_segments->Path() / ("seg" + std::to_string(index) + ".ts"));
    }

    // A playlist naming segN.ts for each number, in the origin folder.
    void WritePlaylist(const std::string& name, const std::string& head, const std::vector<int>& segments,
                       const std::string& tail = "#EXT-X-ENDLIST\n") {
        // The head goes in front of the first segment and suits tags such as the media sequence or
        // a key. The tail closes the playlist by default; passing an empty one leaves it open,
        // which makes the recorder treat it as live and ask for it again.
        std::string text = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:1\n" + head;
        for (const int index : segments) {
            text += "#EXTINF:1.0,\nseg" + std::to_string(index) + ".ts\n";
            // Several playlists of one test may list the same segment, and copying it a second
            // time would fail without skip_existing.
            std::filesystem::copy_file(s_segments->Path() / ("seg" + std::to_string(index) + ".ts"),
                                       m_dir / "origin" / ("seg" + std::to_string(index) + ".ts"),
                                       std::filesystem::copy_options::skip_existing);
        }
        WriteFileBytes(m_dir / "origin" / name, text + tail);
    }

    // The bytes expected in a recording: the listed segments joined in order with nothing between
    // them. Comparing against this catches a lost, repeated or reordered segment.
    static std::string Segments(const std::vector<int>& indices) {
        std::string bytes;
        for (const int index : indices) {
            bytes += Segment(index);
        }
        return bytes;
    }

    // Runs the recorder to its end on the calling thread. It returns by itself for a closed
    // playlist or a failure; a live one needs m_stopRequested set from another thread. The result
    // is 0 for failed runs too, so tests must tell success from failure by the messages.
    void Run() {
        EXPECT_EQ(RecordThreadProc(m_entry, m_listLock, m_log, m_options), 0);
        EXPECT_FALSE(m_entry.m_isRecording.load());
    }

    // Records the entry's link for span, then sets the stop flag as the end of the window does.
    void RecordFor(std::chrono::milliseconds span) {
        std::thread recorder([this] { Run(); });
        std::this_thread::sleep_for(span);
        m_entry.m_stopRequested = true;
        recorder.join();
    }

    // Static because the suite's set-up and tear-down have no fixture object to work on.
    static inline std::unique_ptr<TempDir> s_segments;
};

// The live stream's segment files in the origin folder, by number, read through transform (decryption).
struct LiveCase {
    // Also becomes the last part of the test's name, so it may hold only letters and digits.
    std::string name;
    // The last entry must be the output name, since the key option is inserted just in front of
    // it.
    std::vector<std::string> ffmpegOutput; // options after the source and codec, with %s for the origin folder
    std::string codec;
    // Must match the file name given to ffmpeg in the options above, as the test finds the
    // segments on disk through it.
    std::string segmentPattern; // file name of segment n with %d
    std::string extension;
    std::string init; // the initialisation section's file name, fMP4 only
    // When set, the test hands ffmpeg a key and decrypts the segment files before comparing them
    // with the recording.
    bool encrypted = false;
};

// Test names and messages show the case's name, not its bytes.
void PrintTo(const LiveCase& live, std::ostream* out) {
    *out << live.name;
}

// Replaces each %s and leaves %d for ffmpeg to fill in: "%s/seg%d.ts" with folder /tmp/x becomes
// "/tmp/x/seg%d.ts". The search starts from the front after each replacement, so the folder's own
// path must not contain %s.
std::vector<std::string> Expand(const std::vector<std::string>& arguments, const std::string& folder) {
    std::vector<std::string> expanded;
    for (std::string argument : arguments) {
        for (std::size_t at = argument.find("%s"); at != std::string::npos; at = argument.find("%s")) {
            argument.replace(at, 2, folder);
        }
        expanded.push_back(argument);
    }
    return expanded;
}

// Turns "seg%d.ts" and 3 into "seg3.ts". The pattern must contain %d, or replace throws for the
// position that was not found.
std::string SegmentName(const std::string& pattern, int index) {
    std::string name = pattern;
    name.replace(name.find("%d"), 2, std::to_string(index));
    return name;
}

// Thirty-two hex digits for the 16 bytes of an AES-128 key. The openssl command takes them in this
// form, while the key file served to the recorder needs the raw bytes.
const std::string kKeyHex = "00112233445566778899aabbccddeeff";
// ffmpeg names the IV in the playlist only when it is given; its own choice it announces wrongly.
const std::string kIvHex = "000102030405060708090a0b0c0d0e0f";

// Packed audio after a file's first segment: the ID3 tags in front are not kept (ID3v2, as the muxer writes them).
std::string WithoutTags(std::string bytes) {
    // Loops because tags may follow one another. The ten-byte check keeps the size bytes within
    // the string, and erase stops at the end if a tag claims more than is there.
    while (bytes.starts_with("ID3") && bytes.size() >= 10) {
        // Goes through unsigned char, so a byte of 0x80 or more does not turn into a huge number
        // by sign extension.
        const auto byte = [&](std::size_t i) { return static_cast<std::size_t>(static_cast<unsigned char>(bytes[i])); };
        // The size has seven bits in each of four bytes and leaves out the ten-byte header. Size
        // bytes 0, 0, 1, 2 mean 128 + 2 = 130, so 140 bytes are removed.
        bytes.erase(0, 10 + ((byte(6) << 21) | (byte(7) << 14) | (byte(8) << 7) | byte(9)));
    }
    return bytes;
}

// Adds the format as a parameter to the fixture, so one test body covers all container types with
// the same set-up.
class LiveHlsTest : public HlsRecordTest, public testing::WithParamInterface<LiveCase> {};

// Records a stream while ffmpeg is still writing it, then rebuilds the expected file from the
// segments on disk. Where recording starts and how many segments it gets depend on timing, so the
// test works out both from the content instead of fixing them.
TEST_P(LiveHlsTest, LiveStreamRecordsDecodableSegmentsInOrder) {
    const LiveCase& live = GetParam();
    const std::filesystem::path origin = m_dir / "origin";
    if (live.encrypted) {
        // The key is written as raw bytes into origin, where the recorder can fetch it as it
        // fetches the segments.
        WriteFileBytes(origin / "stream.key", [] {
            std::string key;
            for (std::size_t i = 0; i < kKeyHex.size(); i += 2) {
                // Two hex digits make one byte, so "11" becomes 0x11 and the whole string 16
                // bytes.
                key += static_cast<char>(std::stoi(kKeyHex.substr(i, 2), nullptr, 16));
            }
            return key;
        }());
        // ffmpeg reads three lines here: the key's URI as it will stand in the playlist, the path
        // it loads the key from itself, and the IV. The URI is relative, so the recorder has to
        // resolve it against the playlist's address.
        WriteFileBytes(m_dir / "keyinfo", "stream.key\n" + (origin / "stream.key").string() + "\n" + kIvHex + "\n");
    }
    // The option -re makes ffmpeg produce the endless tone at playing speed. Without it, segments
    // would appear far faster than they last, and the stream would not behave like a live one.
    std::vector<std::string> arguments{"-re",  "-f",       "lavfi", "-i", "sine=frequency=440:sample_rate=44100",
                                       "-c:a", live.codec, "-b:a",  "64k"};
    for (const std::string& argument : Expand(live.ffmpegOutput, origin.string())) {
        arguments.push_back(argument);
    }
    if (live.encrypted) {
        // ffmpeg applies an option to the output named after it, so this pair must go before the
        // last argument, the playlist path.
        arguments.insert(arguments.end() - 1, {"-hls_key_info_file", (m_dir / "keyinfo").string()});
    }
    // Lives until the end of the test, so the stream goes on growing during the recording and
    // while the results are checked.
    FfmpegProcess ffmpeg(arguments, m_dir / "ffmpeg.log");
    ASSERT_TRUE(ffmpeg.Started());
    // The live edge is three segments back: wait until there are that many.
    ASSERT_TRUE(Eventually([&] { return std::filesystem::exists(origin / SegmentName(live.segmentPattern, 3)); }, 60s))
        << ReadFileBytes(m_dir / "ffmpeg.log");

    StaticFileServer server(origin);
    m_entry.m_url = server.Url("/live.m3u8");
    RecordFor(kLiveRecording);

    // A continuous stream must stay in one file. The messages are printed on failure because they
    // tell why a second file was started or none was made.
    ASSERT_EQ(Files().size(), 1U) << testing::PrintToString(Messages());
    const std::string file = Files()[0];
    EXPECT_THAT(file, testing::EndsWith("." + live.extension));
    // No end-of-body message is expected: the stream was still running, and the stop flag ended
    // the recording.
    EXPECT_THAT(Messages(), ElementsAre(kStarting, "Morning Show: created output file " + file, kFinished));

    // The file is the init section (fMP4) and then whole segments, consecutive ones, each once.
    std::string content = FileContent(file);
    // The init section may appear only once, at the very front. It is cut off here so that the
    // rest can be matched segment by segment.
    if (!live.init.empty()) {
        const std::string init = ReadFileBytes(origin / live.init);
        ASSERT_THAT(content, StartsWith(init));
        content.erase(0, init.size());
    }
    // Gives segment n as the recorder should have stored it. The playlist shows only the last
    // five, but ffmpeg is not told to delete older files, so earlier segments can still be read
    // here.
    const auto segment = [&](int index) {
        std::string bytes = ReadFileBytes(origin / SegmentName(live.segmentPattern, index));
        // Decrypts with openssl and not with the recorder's own code, so an error in that code
        // cannot cancel itself out in the comparison.
        if (live.encrypted && !bytes.empty()) {
            WriteFileBytes(m_dir / "encrypted", bytes);
            int status = 0;
            bytes = CommandOutput("openssl enc -d -aes-128-cbc -K " + kKeyHex + " -iv " + kIvHex + " -in '" +
                                      (m_dir / "encrypted").string() + "'",
                                  status);
            EXPECT_EQ(status, 0);
        }
        return bytes;
    };
    // Looks for the segment the recording starts with, as the live edge depends on when the
    // recorder first read the playlist. The existence check comes first, so numbers without a file
    // are passed over, and the limit of 1000 ends the search if nothing matches.
    int first = 0;
    while (first < 1000 && !(std::filesystem::exists(origin / SegmentName(live.segmentPattern, first)) &&
                             content.starts_with(segment(first)))) {
        ++first;
    }
    ASSERT_LT(first, 1000) << "the file does not start with a segment";
    int count = 0;
    // The counter doubles as the offset from the first segment. With first at 2, the second round
    // expects segment 3 exactly where segment 2 ended, so a gap, a repeat or a cut-off last
    // segment fails the comparison.
    for (std::size_t at = 0; at < content.size(); ++count) {
        std::string bytes = segment(first + count);
        // An empty segment would not move the position forward, and the loop would never end.
        ASSERT_FALSE(bytes.empty());
        // The first segment opens the file and keeps its tag; in later ones a tag would sit in the
        // middle of the audio, so it is expected to be gone.
        if (count > 0 && (live.extension == "aac" || live.extension == "mp3")) {
            bytes = WithoutTags(bytes);
        }
        ASSERT_EQ(content.compare(at, bytes.size(), bytes), 0) << "segment " << first + count;
        at += bytes.size();
    }
    // Segments of about a second each (AAC frames make them up to 2.5 % longer): the decoded length is within a
    // segment of their count.
    EXPECT_GE(count, 3);
    EXPECT_TRUE(DecodesCleanly(m_dir / "rec" / file));
    // For ten segments, 10.25 seconds are expected and anything from 9.25 to 11.25 is accepted.
    EXPECT_NEAR(ProbeDuration(m_dir / "rec" / file), count * 1.025, 1.0);
}

// Covers MPEG-TS, fMP4, encrypted MPEG-TS and packed AAC and MP3. The two packed formats come from
// ffmpeg's segment muxer, which writes bare audio files and an m3u8 list beside them; the others
// come from its hls muxer. All keep a list of five one-second segments, so the test's waiting time
// and expected length hold for each of them.
INSTANTIATE_TEST_SUITE_P(
    Formats, LiveHlsTest,
    testing::Values(LiveCase{"MpegTs",
                             {"-f", "hls", "-hls_time", "1", "-hls_list_size", "5", "-hls_segment_filename",
                              "%s/seg%d.ts", "%s/live.m3u8"},
                             "aac",
                             "seg%d.ts",
                             "ts",
                             "",
                             false},
                    LiveCase{"Fmp4",
                             {"-f", "hls", "-hls_time", "1", "-hls_list_size", "5", "-hls_segment_type", "fmp4",
                              "-hls_fmp4_init_filename", "init.mp4", "-hls_segment_filename", "%s/seg%d.m4s",
                              "%s/live.m3u8"},
                             "aac",
                             "seg%d.m4s",
                             "m4a",
                             "init.mp4",
                             false},
                    LiveCase{"Aes128",
                             {"-f", "hls", "-hls_time", "1", "-hls_list_size", "5", "-hls_segment_filename",
                              "%s/seg%d.ts", "%s/live.m3u8"},
                             "aac",
                             "seg%d.ts",
                             "ts",
                             "",
                             true},
                    LiveCase{"PackedAac",
                             {"-f", "segment", "-segment_format", "adts", "-segment_time", "1", "-segment_list",
                              "%s/live.m3u8", "-segment_list_type", "m3u8", "-segment_list_size", "5",
                              "-segment_list_flags", "+live", "%s/seg%d.aac"},
                             "aac",
                             "seg%d.aac",
                             "aac",
                             "",
                             false},
                    LiveCase{"PackedMp3",
                             {"-f", "segment", "-segment_format", "mp3", "-segment_time", "1", "-segment_list",
                              "%s/live.m3u8", "-segment_list_type", "m3u8", "-segment_list_size", "5",
                              "-segment_list_flags", "+live", "%s/seg%d.mp3"},
                             "libmp3lame",
                             "seg%d.mp3",
                             "mp3",
                             "",
                             false}),
    [](const testing::TestParamInfo<LiveCase>& param) { return param.param.name; });

// Only high.m3u8 exists in origin. A recorder that took the low or the video variant would get a
// 404 answer and write no file.
TEST_F(HlsRecordTest, MasterPlaylistRecordsTheRichestAudioVariant) {
    WriteFileBytes(m_dir / "origin" / "master.m3u8",
                   "#EXTM3U\n"
                   "#EXT-X-STREAM-INF:BANDWIDTH=64000,CODECS=\"mp4a.40.2\"\nlow/index.m3u8\n"
                   "#EXT-X-STREAM-INF:BANDWIDTH=128000,CODECS=\"mp4a.40.2\"\nhigh.m3u8\n"
                   "#EXT-X-STREAM-INF:BANDWIDTH=900000,RESOLUTION=640x360,CODECS=\"avc1.4d401e,mp4a.40.2\"\n"
                   "video.m3u8\n");
    WritePlaylist("high.m3u8", "", {0, 1, 2, 3, 4});
    StaticFileServer server(m_dir / "origin");
    m_entry.m_url = server.Url("/master.m3u8");
    // Needs no second thread or stop flag, because the end tag lets the run finish by itself.
    Run();

    ASSERT_EQ(Files().size(), 1U);
    // Variants are counted from 1 in the log, so index 1 of the list is "variant 2 of 3". The
    // logged address shows the relative link resolved against the master playlist's.
    EXPECT_THAT(Messages(),
                ElementsAre(kStarting, "Morning Show: HLS variant 2 of 3 (128000 bit/s): " + server.Url("/high.m3u8"),
                            "Morning Show: created output file " + Files()[0], kEndOfBody, kFinished));
    // A closed playlist is recorded from its first segment, not from the live edge.
    EXPECT_TRUE(FileContent(Files()[0]) == Segments({0, 1, 2, 3, 4}));
}

TEST_F(HlsRecordTest, DiscontinuityStartsTheNextNumberedFile) {
    // WritePlaylist cannot put a tag between two segments, so its result is read back, cut before
    // the end tag and continued by hand.
    WritePlaylist("live.m3u8", "", {0, 1});
    std::string text = ReadFileBytes(m_dir / "origin" / "live.m3u8");
    text.erase(text.find("#EXT-X-ENDLIST"));
    text += "#EXT-X-DISCONTINUITY\n#EXTINF:1.0,\nseg2.ts\n#EXTINF:1.0,\nseg3.ts\n#EXT-X-ENDLIST\n";
    // Written only for its side effect of copying seg2.ts and seg3.ts into origin; nothing
    // requests this playlist.
    WritePlaylist("unused.m3u8", "", {2, 3});
    WriteFileBytes(m_dir / "origin" / "live.m3u8", text);
    StaticFileServer server(m_dir / "origin");
    m_entry.m_url = server.Url("/live.m3u8");
    Run();

    const std::vector<std::string> files = Files();
    ASSERT_EQ(files.size(), 2U);
    // The number in the name goes up with each file of the run, which keeps the parts in order.
    EXPECT_THAT(files[0], testing::EndsWith("_001.ts"));
    EXPECT_THAT(files[1], testing::EndsWith("_002.ts"));
    EXPECT_THAT(Messages(), ElementsAre(kStarting, "Morning Show: created output file " + files[0],
                                        "Morning Show: HLS discontinuity -> next file",
                                        "Morning Show: created output file " + files[1], kEndOfBody, kFinished));
    // The cut falls exactly at the tag: nothing of segment 2 reaches the first file, and nothing
    // is written twice.
    EXPECT_TRUE(FileContent(files[0]) == Segments({0, 1}));
    EXPECT_TRUE(FileContent(files[1]) == Segments({2, 3}));
    for (const std::string& file : files) {
        EXPECT_TRUE(DecodesCleanly(m_dir / "rec" / file)) << file;
    }
}

TEST_F(HlsRecordTest, SegmentsThatFailAreTriedAgainThenMissedAndCounted) {
    WritePlaylist("live.m3u8", "", {0, 1, 2, 3});
    // seg1 fails once, seg2 for good.
    StaticFileServer server(m_dir / "origin", [](const std::string& path, std::size_t before) {
        std::optional<StaticFileOverride> failure;
        // The counter before tells how often this path was already asked for. So seg1 is refused
        // at its first request and served at the second, and seg2 is refused every time. An empty
        // result lets the server send the file from the folder.
        if ((path == "/seg1.ts" && before == 0) || path == "/seg2.ts") {
            failure = StaticFileOverride{"HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\n\r\n"};
        }
        return failure;
    });
    m_entry.m_url = server.Url("/live.m3u8");
    Run();

    ASSERT_EQ(Files().size(), 1U);
    EXPECT_THAT(Messages(),
                ElementsAre(kStarting, "Morning Show: created output file " + Files()[0],
                            "Morning Show: missed segment 2 after 3 attempts: 127.0.0.1:" + server.Url("").substr(17) +
                                " answered 503 Service Unavailable for segment 2",
                            kEndOfBody, kFinished));
    // Segment 3 follows segment 1 directly in the same file: a missed segment does not end the
    // recording or start a new file.
    EXPECT_TRUE(FileContent(Files()[0]) == Segments({0, 1, 3}));
    // Successful segments are fetched once, seg1 needs one retry, and seg2 uses up all three
    // attempts.
    EXPECT_EQ(server.Requests("/seg0.ts"), 1U);
    EXPECT_EQ(server.Requests("/seg1.ts"), 2U);
    EXPECT_EQ(server.Requests("/seg2.ts"), 3U);
    EXPECT_EQ(server.Requests("/seg3.ts"), 1U);
}

TEST_F(HlsRecordTest, SegmentsThatLeftThePlaylistAreCountedAsMissed) {
    // Live: the first answer lists 0 to 4 (recording starts at 2), the next has jumped to 10 to 14, then it ends.
    WritePlaylist("first.m3u8", "", {0, 1, 2, 3, 4}, "");
    // Recording has reached segment 4 when this arrives, so 5 to 9 can no longer be had: five
    // missed segments.
    WritePlaylist("jumped.m3u8", "#EXT-X-MEDIA-SEQUENCE:10\n", {10, 11, 12, 13, 14}, "");
    // Lists the same segments as the jumped one and adds the end tag, so it brings the run to its
    // end without adding anything to the file.
    WritePlaylist("ended.m3u8", "#EXT-X-MEDIA-SEQUENCE:10\n", {10, 11, 12, 13, 14});
    const std::filesystem::path origin = m_dir / "origin";
    StaticFileServer server(origin, [&](const std::string& path, std::size_t before) {
        std::optional<StaticFileOverride> answer;
        if (path == "/live.m3u8") {
            // The first request gets the first playlist, the second the jumped one, and later ones
            // the ended one. This ties the stream's progress to the recorder's own requests and
            // not to the clock.
            const std::string body = ReadFileBytes(origin / (before == 0   ? "first.m3u8"
                                                             : before == 1 ? "jumped.m3u8"
                                                                           : "ended.m3u8"));
            // An override is the whole response, so the length has to be worked out from the body
            // here.
            answer = StaticFileOverride{"HTTP/1.1 200 OK\r\nContent-Type: application/vnd.apple.mpegurl\r\n"
                                        "Content-Length: " +
                                        std::to_string(body.size()) + "\r\n\r\n" + body};
        }
        return answer;
    });
    m_entry.m_url = server.Url("/live.m3u8");
    Run();

    ASSERT_EQ(Files().size(), 1U);
    // A small gap is counted and recording stays in the same file, unlike the leaps in the next
    // test, which start a new one.
    EXPECT_THAT(Messages(), ElementsAre(kStarting, "Morning Show: created output file " + Files()[0],
                                        "Morning Show: missed 5 segments: they left the playlist before they could "
                                        "be fetched",
                                        kEndOfBody, kFinished));
    EXPECT_TRUE(FileContent(Files()[0]) == Segments({2, 3, 4, 10, 11, 12, 13, 14}));
}

TEST_F(HlsRecordTest, MediaSequenceThatLeapsOrGoesBackIsFollowedInTheNextFile) {
    // Live answers in turn: a leap to an epoch in milliseconds, then to the largest media sequence, which the
    // stream stands at and grows past, then back to 0. Each change is logged once and recording goes on.
    const std::string largest = "18446744073709551614";
    // With just three segments, the live edge is the first of them, so segment 0 is recorded too.
    WritePlaylist("0.m3u8", "", {0, 1, 2}, "");
    WritePlaylist("1.m3u8", "#EXT-X-MEDIA-SEQUENCE:1700000000000\n", {3, 4, 5}, "");
    // The window moves on by one: 4 and 5 are known already under their numbers, and only 6 is
    // new. This shows that normal counting resumes after a leap.
    WritePlaylist("2.m3u8", "#EXT-X-MEDIA-SEQUENCE:1700000000001\n", {4, 5, 6}, "");
    // This number is 2 below 2 to the power of 64. Segment 8 therefore has the largest value that
    // 64 bits hold, and segment 9 already lies beyond it.
    WritePlaylist("3.m3u8", "#EXT-X-MEDIA-SEQUENCE:" + largest + "\n", {7, 8, 9}, "");
    // The media sequence stays the same while the list grows, so only segment 10 is new, although
    // its number cannot be told in 64 bits.
    WritePlaylist("4.m3u8", "#EXT-X-MEDIA-SEQUENCE:" + largest + "\n", {7, 8, 9, 10}, "");
    // The head moves to the largest value and drops segment 7. Segments 8 to 10 must be recognised
    // as already recorded, leaving 11 as the new one.
    WritePlaylist("5.m3u8", "#EXT-X-MEDIA-SEQUENCE:18446744073709551615\n", {8, 9, 10, 11}, "");
    WritePlaylist("6.m3u8", "#EXT-X-MEDIA-SEQUENCE:0\n", {12, 13}, "");
    const std::filesystem::path origin = m_dir / "origin";
    StaticFileServer server(origin, [&](const std::string& path, std::size_t before) {
        std::optional<StaticFileOverride> answer;
        if (path == "/live.m3u8") {
            // Requests walk through the playlists 0 to 6, and further ones get the last again,
            // which then brings nothing new.
            const std::string body =
                ReadFileBytes(origin / (std::to_string(std::min<std::size_t>(before, 6)) + ".m3u8"));
            answer = StaticFileOverride{"HTTP/1.1 200 OK\r\nContent-Type: application/vnd.apple.mpegurl\r\n"
                                        "Content-Length: " +
                                        std::to_string(body.size()) + "\r\n\r\n" + body};
        }
        return answer;
    });
    m_entry.m_url = server.Url("/live.m3u8");
    std::thread recorder([this] { Run(); });
    // The playlist is read again only after every segment of the one before was handled.
    const bool lastHandled = server.WaitForRequests("/live.m3u8", 8);
    // None of these playlists has an end tag, so the run has to be stopped from here.
    m_entry.m_stopRequested = true;
    recorder.join();
    // Checked only after the join: a failed assertion leaves the test at once, and destroying a
    // thread that was not joined would end the whole program.
    ASSERT_TRUE(lastHandled);

    const std::vector<std::string> files = Files();
    ASSERT_EQ(files.size(), 4U) << testing::PrintToString(Messages());
    EXPECT_THAT(
        Messages(),
        ElementsAre(kStarting, "Morning Show: created output file " + files[0],
                    "Morning Show: HLS media sequence jumped from 0 to 1700000000000 -> next file",
                    "Morning Show: created output file " + files[1],
                    "Morning Show: HLS media sequence jumped from 1700000000001 to " + largest + " -> next file",
                    "Morning Show: created output file " + files[2],
                    "Morning Show: HLS media sequence went back from 18446744073709551615 to 0: the stream "
                    "restarted -> next file",
                    "Morning Show: created output file " + files[3], kFinished));
    EXPECT_TRUE(FileContent(files[0]) == Segments({0, 1, 2}));
    EXPECT_TRUE(FileContent(files[1]) == Segments({3, 4, 5, 6}));
    EXPECT_TRUE(FileContent(files[2]) == Segments({7, 8, 9, 10, 11}));
    EXPECT_TRUE(FileContent(files[3]) == Segments({12, 13}));
    // Segments 4, 5 and 8 to 10 stand in more than one playlist; a count of one shows that a
    // repeated entry is not fetched again.
    for (int segment = 0; segment <= 13; ++segment) {
        EXPECT_EQ(server.Requests("/seg" + std::to_string(segment) + ".ts"), 1U) << segment;
    }
}

TEST_F(HlsRecordTest, StopInTheMiddleOfASegmentDropsItWhole) {
    WritePlaylist("live.m3u8", "", {0, 1, 2, 3}, "");
    // The head below promises the full length, but only this half is sent, so the recorder is
    // still waiting for the rest when the stop comes.
    const std::string half = Segment(2).substr(0, Segment(2).size() / 2);
    StaticFileServer server(m_dir / "origin", [&](const std::string& path, std::size_t) {
        std::optional<StaticFileOverride> answer;
        if (path == "/seg2.ts") {
            answer = StaticFileOverride{
                "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(Segment(2).size()) + "\r\n\r\n" + half, true};
        }
        return answer;
    });
    m_entry.m_url = server.Url("/live.m3u8");
    // The live edge is segment 1; segment 2 hangs half-way until the stop.
    std::thread recorder([this] { Run(); });
    ASSERT_TRUE(server.WaitForRequests("/seg2.ts", 1));
    // Gives the half segment time to arrive, so that the stop finds bytes already received and not
    // just an open request.
    std::this_thread::sleep_for(200ms);
    m_entry.m_stopRequested = true;
    recorder.join();

    ASSERT_EQ(Files().size(), 1U);
    EXPECT_THAT(Messages(), ElementsAre(kStarting, "Morning Show: created output file " + Files()[0], kFinished));
    // The received half of segment 2 must not reach the file, which would otherwise end in a
    // broken segment.
    EXPECT_TRUE(FileContent(Files()[0]) == Segments({1}));
}

TEST_F(HlsRecordTest, FailuresOfTheWholeRunGiveTheirReason) {
    // Open and never changing: its three segments are recorded, and then no new one comes until
    // the stall timeout runs out.
    WritePlaylist("stalled.m3u8", "", {0, 1, 2}, "");
    WritePlaylist("sample-aes.m3u8", "#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"k.key\"\n", {0});
    WritePlaylist("ranges.m3u8", "#EXT-X-BYTERANGE:1000@0\n", {0});
    // The master playlist is fine, but the variant it names does not exist, so the failure comes
    // at the second playlist and its reason says so.
    WriteFileBytes(m_dir / "origin" / "master.m3u8", "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=64000\nmissing.m3u8\n");
    // The filler alone is 1 MiB, so the lines in front of it push the total over the limit.
    WriteFileBytes(m_dir / "origin" / "huge.m3u8", "#EXTM3U\n#EXT-X-TARGETDURATION:1\n" + std::string(1 << 20, '#'));
    WritePlaylist("flaky.m3u8", "", {0}, "");
    const std::filesystem::path origin = m_dir / "origin";
    StaticFileServer server(origin, [&](const std::string& path, std::size_t before) {
        std::optional<StaticFileOverride> answer;
        // The first answer is the real playlist, which gets the recording going; after that each
        // reload fails until the recorder gives up.
        if (path == "/flaky.m3u8" && before > 0) {
            answer = StaticFileOverride{"HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n"};
        }
        return answer;
    });
    const std::string host = "127.0.0.1:" + server.Url("").substr(17);
    // Shortens the wait in the stalled case and must match the "3 seconds" in its expected reason.
    m_options.stallTimeout = 3s;
    struct Case {
        std::string path;
        std::string reason;
        // True where the playlist could be read at first, so that a segment was stored before the
        // run failed.
        bool fileWritten;
    };
    const Case cases[] = {
        {"/stalled.m3u8", "the HLS playlist " + server.Url("/stalled.m3u8") + " stalled: no new segment for 3 seconds",
         true},
        {"/sample-aes.m3u8", "the HLS stream is encrypted with SAMPLE-AES, which cannot be recorded (only AES-128 can)",
         false},
        {"/ranges.m3u8",
         "the HLS playlist " + server.Url("/ranges.m3u8") +
             " has segments that are byte ranges, which cannot be recorded",
         false},
        {"/master.m3u8", host + " answered 404 Not Found for the HLS playlist", false},
        {"/huge.m3u8", "the playlist " + server.Url("/huge.m3u8") + " is larger than 1 MiB", false},
        {"/flaky.m3u8",
         "the HLS playlist failed 6 times in a row, the last time: " + host +
             " answered 500 Internal Server Error for the HLS playlist",
         true},
    };
    for (const Case& c : cases) {
        ClearLog();
        // Files of the case before are removed so that the count below covers this run alone.
        for (const std::string& file : Files()) {
            std::filesystem::remove(m_dir / "rec" / file);
        }
        // All cases share one entry. Run leaves the recording flag off, so it is set again here as
        // for a fresh start, and the stop flag is cleared.
        m_entry.m_isRecording = true;
        m_entry.m_stopRequested = false;
        m_entry.m_url = server.Url(c.path);
        Run();
        const std::vector<std::string> messages = Messages();
        // Must hold before the last three messages are taken, as the range would otherwise begin
        // in front of the vector.
        ASSERT_GE(messages.size(), 3U) << c.path;
        // Only the end of the log is compared, because cases that got as far as a file logged its
        // creation first.
        EXPECT_THAT(std::vector<std::string>(messages.end() - 3, messages.end()),
                    ElementsAre("Morning Show: " + c.reason, kFailure, kFinished))
            << c.path;
        EXPECT_EQ(Files().size(), c.fileWritten ? 1U : 0U) << c.path;
        // The entry's status keeps the same reason without the name in front of it.
        EXPECT_EQ(m_entry.m_runStatus.Snapshot().m_lastReason, c.reason);
    }

    // A playlist that is not there at all is refused like any station link.
    ClearLog();
    m_entry.m_isRecording = true;
    m_entry.m_stopRequested = false;
    m_entry.m_url = server.Url("/gone.m3u8");
    Run();
    // Here the first request itself fails, before anything is known to be HLS. The reason
    // therefore does not mention a playlist, and the run ends as refused and not as failed, unlike
    // the missing variant above.
    EXPECT_THAT(Messages(),
                ElementsAre(kStarting, "Morning Show: " + host + " answered 404 Not Found", kRefused, kFinished));
}

} // namespace
