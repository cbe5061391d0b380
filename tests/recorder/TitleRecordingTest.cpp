// Whole recorder runs against a loopback station that interleaves ICY metadata: the file must be the audio alone,
// byte for byte, and the cue sheet beside it must name the titles where the station sent them.

#include "recorder/RecordThread.h"

#include "tests/recorder/FfmpegTools.h"
#include "tests/recorder/RecordFixture.h"
#include "tests/recorder/SyntheticAudio.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/TempDir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using testing::Contains;
using testing::HasSubstr;
using Step = HttpTestStep;

// A track as a cue sheet lists it.
struct CueTrack {
    std::string title;
    std::string performer;
    // A track whose INDEX 01 line is missing keeps -1, which fails the time checks instead of
    // passing as a start at zero.
    double seconds = -1.0;
};

// fileLine holds the whole FILE line, keyword and type included, so one comparison checks the file
// name, its quotes and the type together.
struct CueFile {
    std::string fileLine;
    std::vector<CueTrack> tracks;
};

// Takes the text between the first quote at or after from and the last quote of the line, so
// quotes inside a title survive: TITLE "a "b" c" gives a "b" c. A line without a quote comes back
// whole, because npos + 1 wraps to 0.
std::string Unquoted(const std::string& line, std::size_t from) {
    const std::size_t open = line.find('"', from);
    return line.substr(open + 1, line.rfind('"') - open - 1);
}

// Matches lines by their exact indentation, two spaces for TRACK and four for the fields of a
// track, so sheet-level TITLE or PERFORMER lines without indentation are ignored. A field line
// needs a TRACK line before it, since it fills tracks.back().
CueFile ReadCue(const std::string& text) {
    CueFile cue;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.starts_with("FILE ")) {
            cue.fileLine = line;
        } else if (line.starts_with("  TRACK ")) {
            cue.tracks.emplace_back();
        } else if (line.starts_with("    TITLE ")) {
            cue.tracks.back().title = Unquoted(line, 0);
        } else if (line.starts_with("    PERFORMER ")) {
            cue.tracks.back().performer = Unquoted(line, 0);
        } else if (line.starts_with("    INDEX 01 ")) {
            int minutes = 0;
            int seconds = 0;
            int frames = 0;
            // The prefix "    INDEX 01 " is 13 characters long, so parsing begins at the minutes.
            // The last number counts cue frames, 75 to the second: 02:05:30 becomes 120 + 5 + 0.4
            // = 125.4 seconds.
            std::sscanf(line.c_str() + 13, "%d:%d:%d", &minutes, &seconds, &frames);
            cue.tracks.back().seconds = minutes * 60 + seconds + frames / 75.0;
        }
    }
    return cue;
}

// A title the station announces once the audio has reached a byte, in the bytes it sends.
struct Announced {
    // Counted in audio bytes alone; the metadata blocks in between do not move it.
    std::size_t fromByte;
    std::string sent;
    std::string performer; // what the cue sheet should show
    std::string title;
};

// The name becomes part of the test's name, so it must be unique in its suite and hold only
// letters, digits and underscores.
struct TitleCase {
    const char* name;
    std::size_t metaint;
    bool aac = false;
    // The body ends inside a metadata block, as when the connection drops.
    bool cutInBlock = false;
};

// A run of the recorder and the files it leaves.
class TitleRun : public RecordFixture {
protected:
    // 8 KB is 8192 bytes: about half a metaint of 16000, and exactly one metaint of 8191 plus the
    // length byte behind it.
    TitleRun() { m_entry.m_bufferKB = 8; }

    // Runs the recorder on the test's own thread, so the files can be read as soon as this
    // returns. The entry's URL and options must be set before the call. A non-zero result is
    // reported, but the test goes on to its other checks.
    void Run() { EXPECT_EQ(RecordThreadProc(m_entry, m_listLock, m_log, m_options), 0); }

    // Gives the first match in the order of Files(), or an empty string when no file has the
    // ending.
    std::string FileEnding(const std::string& extension) const {
        for (const std::string& name : Files()) {
            if (name.ends_with(extension)) {
                return name;
            }
        }
        return {};
    }
};

// Serves both TEST_P and TEST_F tests. Only the TEST_P ones have a parameter, so GetParam() must
// not be called from the others.
class TitleRecordingTest : public TitleRun, public testing::WithParamInterface<TitleCase> {};

// The entries must be in ascending order of fromByte, because the block makers below look only at
// the next one. They cover a title without a performer, UTF-8, Latin-1 that has to come out as
// UTF-8, a quote and semicolon inside the value, and a value without quotes. A letter right after
// a hex escape must not be a hex digit, or it would join the escape.
const std::vector<Announced> kScript = {
    {0, "StreamTitle='Opening Theme';StreamUrl='http://station.example/';", "", "Opening Theme"},
    {40'000, "StreamTitle='Mot\xC3\xB6rhead - Ace of Spades';", "Mot\xC3\xB6rhead", "Ace of Spades"},
    {90'000, "StreamTitle='Bj\xF6rk - J\xF3ga';", "Bj\xC3\xB6rk", "J\xC3\xB3ga"},
    {150'000, "StreamTitle='AC';DC - Back in Black';StreamUrl='';", "AC';DC", "Back in Black"},
    {200'000, "StreamTitle=News at Nine;", "", "News at Nine"},
};

TEST_P(TitleRecordingTest, FileIsTheAudioAloneAndTheCueSheetPlacesEveryTitleWithinAFrame) {
    const TitleCase& test = GetParam();
    // Both streams must run past byte 200'000, where the last title is due: 600 MPEG frames are at
    // least 600 * 417 = 250'200 bytes, and 1000 AAC frames of 200 bytes or more reach at least
    // 200'000.
    const SyntheticAudio audio = test.aac ? AdtsFrames(1000) : MpegFrames(600);
    // Each title goes out with the first block at or after its byte; between titles the station repeats the
    // current one or sends empty blocks, as real ones do. blockOffsets keeps where each announcement went.
    std::vector<std::size_t> sentAt(kScript.size(), 0);
    // Index of the next announcement. The lambda below advances it and fills sentAt, so it must be
    // called once per block with k ascending, as IcyBody does.
    std::size_t next = 0;
    const auto blockAt = [&](std::size_t k) -> std::string {
        // Block k follows k + 1 stretches of audio. With a metaint of 16000 the title due at
        // 40'000 misses block 1 at 32'000 and goes out with block 2 at 48'000.
        const std::size_t offset = (k + 1) * test.metaint;
        if (next < kScript.size() && offset >= kScript[next].fromByte) {
            sentAt[next] = offset;
            return kScript[next++].sent;
        }
        // Even blocks are empty and odd ones repeat the current title. A repeat must not open a
        // new track, which the track count below checks. The test for next == 0 keeps kScript[next
        // - 1] in range for a script whose first title comes later.
        return k % 2 == 0 || next == 0 ? std::string() : kScript[next - 1].sent;
    };
    std::string expectedAudio = audio.bytes;
    std::string body;
    if (test.cutInBlock) {
        // The connection drops after the length byte and part of a block that announces one more title.
        const std::size_t whole = audio.bytes.size() / test.metaint * test.metaint;
        // Only audio in front of the broken block can reach the file. With a metaint of 16000 and
        // a little over 250'000 bytes, that is 15 stretches or 240'000 bytes.
        expectedAudio.resize(whole);
        // The last whole stretch is appended by hand, because IcyBody would put a complete block
        // after it. What follows it instead is 9 bytes: the length byte and "StreamTi". The title
        // in that block must not appear in the cue sheet.
        body = IcyBody(audio.bytes.substr(0, whole - test.metaint), test.metaint, blockAt) +
               audio.bytes.substr(whole - test.metaint, test.metaint) +
               IcyBlock("StreamTitle='Never Heard - Of';").substr(0, 9);
    } else {
        body = IcyBody(audio.bytes, test.metaint, blockAt);
    }
    // Stops here if the audio was too short to carry the whole script, since sentAt would then
    // still hold zeros that the time checks would take for offsets.
    ASSERT_EQ(next, kScript.size());
    // There is no Content-Length, so the body ends where the connection closes. A drop inside a
    // block can then be told only from the block's own length byte.
    const std::string head = "HTTP/1.0 200 OK\r\nContent-Type: " + std::string(test.aac ? "audio/aac" : "audio/mpeg") +
                             "\r\nicy-br: 128\r\nicy-metaint: " + std::to_string(test.metaint) + "\r\n\r\n";
    HttpTestServer server({Step::Raw(head), Step::Raw(body)});
    m_entry.m_url = server.Url("/live");
    Run();

    EXPECT_THAT(server.Request(0), HasSubstr("\r\nIcy-MetaData: 1\r\n"));
    const std::string audioFile = FileEnding(test.aac ? ".aac" : ".mp3");
    ASSERT_FALSE(audioFile.empty());
    // Compared with == inside EXPECT_TRUE so that a mismatch does not print hundreds of kilobytes
    // of binary data.
    EXPECT_TRUE(FileContent(audioFile) == expectedAudio) << "the file is not the station's audio";
    const std::string cueName = audioFile.substr(0, audioFile.rfind('.')) + ".cue";
    // Exactly the audio file and its cue sheet.
    ASSERT_EQ(Files().size(), 2U);
    const CueFile cue = ReadCue(FileContent(cueName));
    // The cue format has no file type for AAC, so such a file is listed as WAVE.
    EXPECT_EQ(cue.fileLine, "FILE \"" + audioFile + "\" " + (test.aac ? "WAVE" : "MP3"));
    ASSERT_EQ(cue.tracks.size(), kScript.size());
    for (std::size_t i = 0; i < kScript.size(); ++i) {
        SCOPED_TRACE(kScript[i].sent);
        EXPECT_EQ(cue.tracks[i].title, kScript[i].title);
        EXPECT_EQ(cue.tracks[i].performer, kScript[i].performer);
        // The first track starts at 0 although its title arrives only after the first metaint,
        // about one second in at 16000 bytes. Later tracks are measured at the byte where their
        // block was sent, not at fromByte.
        const double expected = i == 0 ? 0.0 : audio.SecondsBefore(sentAt[i]);
        // Allows one audio frame, 1152 / 44100 = 0.026 s for MPEG, because a title can arrive in
        // the middle of one, plus one cue frame of 1/75 s for rounding the index.
        EXPECT_LE(std::abs(cue.tracks[i].seconds - expected), audio.frameSeconds + 1.0 / 75);
    }
    EXPECT_EQ(m_entry.m_runStatus.Titles().size(), kScript.size());
    const std::vector<std::string> messages = Messages();
    EXPECT_EQ(std::count(messages.begin(), messages.end(),
                         "Morning Show: the stream ended inside a title block; the audio before it is kept"),
              test.cutInBlock ? 1 : 0);
}

// A metaint of 1 puts a block after every audio byte, so each title goes out exactly at its
// fromByte.
INSTANTIATE_TEST_SUITE_P(Stations, TitleRecordingTest,
                         testing::Values(TitleCase{"metaint_1", 1}, TitleCase{"metaint_16000", 16000},
                                         TitleCase{"metaint_8191_aac", 8191, true},
                                         TitleCase{"dropped_in_a_block", 16000, false, true},
                                         TitleCase{"dropped_in_a_block_metaint_1", 1, false, true}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(TitleRecordingTest, DamagedBlockIsLoggedOnceAndTheAudioGoesOnWithoutTitles) {
    const SyntheticAudio audio = MpegFrames(200);
    // Blocks 0 and 1 carry the same title and make one track. The damaged text is built with an
    // explicit length of 5, because its fourth byte is a NUL that would otherwise end the string.
    // The valid titles from block 4 on must be ignored.
    const auto blockAt = [](std::size_t k) -> std::string {
        if (k <= 1) {
            return "StreamTitle='Before - Damage';";
        }
        // Binary bytes where text belongs, twice: logged once.
        return k == 2 || k == 3 ? std::string("\x01\x02\x03\x00\xFF", 5) : "StreamTitle='After - Damage';";
    };
    const std::string body = IcyBody(audio.bytes, 4000, blockAt);
    HttpTestServer server(
        {Step::Raw("HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\nicy-metaint: 4000\r\n\r\n"), Step::Raw(body)});
    m_entry.m_url = server.Url("/live");
    Run();

    const std::string audioFile = FileEnding(".mp3");
    EXPECT_TRUE(FileContent(audioFile) == audio.bytes);
    const CueFile cue = ReadCue(FileContent(audioFile.substr(0, audioFile.size() - 4) + ".cue"));
    ASSERT_EQ(cue.tracks.size(), 1U);
    EXPECT_EQ(cue.tracks[0].title, "Damage");
    const std::vector<std::string> messages = Messages();
    EXPECT_EQ(std::count(messages.begin(), messages.end(),
                         "Morning Show: the stream's title data is damaged; the recording goes on without titles"),
              1);
}

TEST_F(TitleRecordingTest, SwitchedOffItAsksForNothingAndAnAnswerWithoutMetaintIsRecordedAsItCame) {
    const SyntheticAudio audio = MpegFrames(100);
    // Both passes use the same entry, so the recording and stop flags are set again before each
    // run.
    for (const bool readTitles : {false, true}) {
        SCOPED_TRACE(readTitles ? "asked, but no icy-metaint in the answer" : "not asked");
        m_entry.m_readTitles = readTitles ? 1 : 0;
        m_entry.m_isRecording = true;
        m_entry.m_stopRequested = false;
        // Bytes that look like a metadata length and block stay audio when the answer named no metaint.
        const std::string body = audio.bytes + IcyBlock("StreamTitle='x';");
        HttpTestServer server({Step::Raw("HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\n\r\n"), Step::Raw(body)});
        m_entry.m_url = server.Url("/live");
        Run();
        EXPECT_EQ(server.Request(0).find("Icy-MetaData") != std::string::npos, readTitles);
        const std::vector<std::string> files = Files();
        // The first pass's file is still there in the second pass, hence two files. Both passes
        // send the same body, so the comparison below holds whichever file is listed last.
        ASSERT_EQ(files.size(), readTitles ? 2U : 1U);
        EXPECT_TRUE(FileContent(files.back()) == body);
        EXPECT_TRUE(m_entry.m_runStatus.Titles().empty());
    }
    for (const std::string& name : Files()) {
        EXPECT_FALSE(name.ends_with(".cue")) << name;
    }
}

// An Ogg station chains one logical stream per track; the titles come from their comment headers and their times
// from the granule positions, and the file stays the stream as sent.
TEST_F(TitleRecordingTest, OggStreamsTitlesComeFromTheCommentsOfEachChainedStream) {
    // Has ffmpeg write a sine tone to a file and returns its bytes, so the test needs an ffmpeg
    // with libvorbis and libopus. codec and tags go into the shell command as they are: a tag
    // value with a space needs its own quotes. Each stream gets a different serial number, as Ogg
    // requires of streams chained together.
    const auto make = [this](const std::string& name, const std::string& codec, const std::string& seconds,
                             const std::string& tags, int serial) {
        const std::string path = (m_dir / name).string();
        int status = 0;
        CommandOutput("ffmpeg -v error -y -f lavfi -i sine=f=440:d=" + seconds + " -c:a " + codec + " " + tags +
                          " -serial_offset " + std::to_string(serial) + " '" + path + "'",
                      status);
        EXPECT_EQ(status, 0) << "ffmpeg could not make " << name;
        return ReadFileBytes(path);
    };
    // Joining the files makes the chain. With 3, 2 and 2 seconds the tracks have to start at 0, 3
    // and 5 seconds.
    const std::string body =
        make("a.ogg", "libvorbis -ar 44100", "3", "-metadata ARTIST=Bj\xC3\xB6rk -metadata TITLE=J\xC3\xB3ga", 10) +
        make("b.ogg", "libvorbis -ar 44100", "2", "-metadata TITLE=Second", 20) +
        make("c.opus", "libopus", "2", "-metadata ARTIST=Op -metadata 'TITLE=The End'", 30);
    HttpTestServer server({Step::Raw("HTTP/1.0 200 OK\r\nContent-Type: audio/ogg\r\n\r\n"), Step::Raw(body)});
    m_entry.m_url = server.Url("/live.ogg");
    Run();

    const std::string audioFile = FileEnding(".ogg");
    EXPECT_TRUE(FileContent(audioFile) == body);
    const CueFile cue = ReadCue(FileContent(audioFile.substr(0, audioFile.size() - 4) + ".cue"));
    EXPECT_EQ(cue.fileLine, "FILE \"" + audioFile + "\" WAVE");
    ASSERT_EQ(cue.tracks.size(), 3U);
    EXPECT_EQ(cue.tracks[0].performer, "Bj\xC3\xB6rk");
    EXPECT_EQ(cue.tracks[0].title, "J\xC3\xB3ga");
    EXPECT_EQ(cue.tracks[0].seconds, 0.0);
    EXPECT_EQ(cue.tracks[1].title, "Second");
    EXPECT_NEAR(cue.tracks[1].seconds, 3.0, 1.0 / 75);
    EXPECT_EQ(cue.tracks[2].performer, "Op");
    EXPECT_EQ(cue.tracks[2].title, "The End");
    EXPECT_NEAR(cue.tracks[2].seconds, 5.0, 1.0 / 75);
    // After the run no title is current any more, but the list still holds the last one, with
    // artist and title joined by " - ".
    EXPECT_EQ(m_entry.m_runStatus.Snapshot().m_currentTitle, "");
    EXPECT_EQ(m_entry.m_runStatus.Titles().back().m_title, "Op - The End");
}

struct SplitCase {
    const char* name;
    std::size_t metaint;
    bool aac;
};

class SplitByTitleTest : public TitleRun, public testing::WithParamInterface<SplitCase> {};

// One file per title, each cut at the first frame boundary after its announcement; the parts, concatenated, are
// the stream's audio.
TEST_P(SplitByTitleTest, PartsAreCutAtFramesAndConcatenateToTheAudio) {
    const SplitCase& test = GetParam();
    const SyntheticAudio audio = test.aac ? AdtsFrames(1000) : MpegFrames(600);
    std::vector<std::size_t> sentAt;
    // The size of sentAt doubles as the index of the next announcement. The blocks in between are
    // all empty here, so each title is sent exactly once.
    const auto blockAt = [&](std::size_t k) -> std::string {
        const std::size_t offset = (k + 1) * test.metaint;
        if (sentAt.size() < kScript.size() && offset >= kScript[sentAt.size()].fromByte) {
            sentAt.push_back(offset);
            return kScript[sentAt.size() - 1].sent;
        }
        return {};
    };
    const std::string body = IcyBody(audio.bytes, test.metaint, blockAt);
    const std::string extension = test.aac ? "aac" : "mp3";
    HttpTestServer server(
        {Step::Raw("HTTP/1.0 200 OK\r\nContent-Type: audio/" + std::string(test.aac ? "aac" : "mpeg") +
                   "\r\nicy-metaint: " + std::to_string(test.metaint) + "\r\n\r\n"),
         Step::Raw(body)});
    m_entry.m_url = server.Url("/live");
    m_entry.m_splitTitles = 1;
    m_entry.m_bufferKB = 64; // the first title comes in the first read, so the first part is named after it
    Run();

    const std::vector<std::string> files = Files();
    // One file per title and nothing else, so no cue sheet is written beside the parts.
    ASSERT_EQ(files.size(), kScript.size()) << testing::PrintToString(files);
    std::string joined;
    for (std::size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i]);
        char counter[32];
        std::snprintf(counter, sizeof counter, "_%03zu - ", i + 1);
        // The first part begins inside its track and the last is cut by the end of the show: both say so.
        const bool partial = i == 0 || i + 1 == files.size();
        // Examples: "_001 - Opening Theme (partial).mp3", where no performer means no separator,
        // and "_002 - " followed by performer, title and ".mp3" for a whole part.
        EXPECT_THAT(files[i],
                    HasSubstr(std::string(counter) +
                              (kScript[i].performer.empty() ? kScript[i].title
                                                            : kScript[i].performer + " - " + kScript[i].title) +
                              (partial ? " (partial)." : ".") + extension));
        if (i > 0) {
            // A frame that starts exactly at the announcement counts as the first one after it,
            // which is what lower_bound finds. The first part is exempt, because it also holds the
            // audio from before its title's block.
            const auto boundary = std::lower_bound(audio.frameStarts.begin(), audio.frameStarts.end(), sentAt[i]);
            ASSERT_NE(boundary, audio.frameStarts.end());
            // joined holds the parts before this one, so its size is the byte where this part
            // begins. The append has to come after this check.
            EXPECT_EQ(joined.size(), *boundary) << "not cut at the first frame after the announcement";
        }
        joined += FileContent(files[i]);
    }
    EXPECT_TRUE(joined == audio.bytes) << "the parts do not add up to the stream's audio";
}

INSTANTIATE_TEST_SUITE_P(Formats, SplitByTitleTest,
                         testing::Values(SplitCase{"mp3_metaint_16000", 16000, false},
                                         SplitCase{"mp3_metaint_1", 1, false},
                                         SplitCase{"aac_metaint_5000", 5000, true}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(TitleRecordingTest, SplitIsRefusedWithAReasonForAnOggStream) {
    // Everything behind the four-byte marker is NUL, so any byte taken for a metadata length means
    // an empty block.
    const std::string body = "OggS" + std::string(100, '\0');
    HttpTestServer server(
        {Step::Raw("HTTP/1.0 200 OK\r\nContent-Type: audio/ogg\r\nicy-metaint: 50\r\n\r\n"), Step::Raw(body)});
    m_entry.m_url = server.Url("/live.ogg");
    m_entry.m_splitTitles = 1;
    Run();
    EXPECT_THAT(Messages(), Contains("Morning Show: split by title takes MP3 and AAC streams only; this one is "
                                     "recorded in one file"));
    // A single file also means that no cue sheet was written.
    ASSERT_EQ(Files().size(), 1U);
}

} // namespace
