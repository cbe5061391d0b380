/*
 * Checks how a recording gets its file name and how the first free file of that name is created. A
 * station name is split into base and extension, with the URL and then the content type as
 * fallbacks, and the parts are joined with a date and a three-digit counter. The searches run on a
 * real temporary folder and compare the names they get with ones built by the same OutputFileName.
 * Since the date comes from the clock, those tests allow for midnight passing while they run.
 */
#include "recorder/OutputName.h"

#include "model/Calendar.h"
#include "net/RecorderFailure.h"

#include "tests/support/TempDir.h"
#include "tests/support/TzGuard.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <thread>
#include <vector>

namespace {

using testing::AnyOf;
using testing::Eq;
using testing::IsEmpty;

// base and extension count only when splits is true; otherwise the test expects both outputs to
// keep their old text.
struct SplitCase {
    std::string source;
    bool splits;
    std::string base;
    std::string extension;
};

TEST(SplitAtLastDotTest, SplitsAtTheLastDotUnlessItEndsTheText) {
    const SplitCase cases[] = {
        {"news.ogg", true, "news", "ogg"},
        {".ogg", true, "", "ogg"},
        {"show.", false, "", ""},
        {"Radio 1.5 Show", true, "Radio 1", "5 Show"},
        {"Morning Show", false, "", ""},
        {"", false, "", ""},
        {".", false, "", ""},
        {"a.b.c", true, "a.b", "c"},
        {"http://radio.example/", true, "http://radio", "example/"},
        {"http://host/live.mp3", true, "http://host/live", "mp3"},
    };
    for (const SplitCase& c : cases) {
        // A marker text shows whether an output was written. For ".ogg" the base must become
        // empty, while for "show." both must still hold the marker.
        std::string base = "untouched";
        std::string extension = "untouched";
        EXPECT_EQ(SplitAtLastDot(c.source, base, extension), c.splits) << c.source;
        EXPECT_EQ(base, c.splits ? c.base : "untouched") << c.source;
        EXPECT_EQ(extension, c.splits ? c.extension : "untouched") << c.source;
    }
}

// contentType is the header value as a station might send it, with parameters, spaces and mixed
// case, or empty when there is none.
struct NameCase {
    std::string name;
    std::string url;
    std::string contentType;
    std::string fileName;
};

TEST(OutputFileNameTest, NameTailElseUrlPathElseContentTypeElseStream) {
    // The rows mark the limits of an extension-like tail: "Night" with five letters splits,
    // "Nights" with six does not, and neither does "5 Show" with its space. The same limits hold
    // for URLs, where "abcdef" and "m-3" are refused. Queries and fragments do not count, so
    // "/live?format=.ogg#x.aac" has no extension and ends as "stream".
    const NameCase cases[] = {
        // As before: the name's own extension, else the URL's.
        {"Morning Show", "http://host/live.mp3", "audio/ogg", "Morning Show_2006-03-14_001.mp3"},
        {"news.ogg", "http://host/live.mp3", "", "news_2006-03-14_001.ogg"},
        {".ogg", "http://host/live.mp3", "", "_2006-03-14_001.ogg"},
        {"show.", "http://host/live.mp3", "", "show._2006-03-14_001.mp3"},
        {"a", "http://host/live", "", "a_2006-03-14_001.stream"},
        // A name's dot splits only before an extension-like tail.
        {"Radio 1.5 Show", "http://host/live.mp3", "", "Radio 1.5 Show_2006-03-14_001.mp3"},
        {"Jazz.Nights", "http://host/live.mp3", "", "Jazz.Nights_2006-03-14_001.mp3"},
        {"Jazz.Night", "http://host/live.mp3", "", "Jazz_2006-03-14_001.Night"},
        {"news.MP3", "http://host/live.ogg", "", "news_2006-03-14_001.MP3"},
        {"v1.0 beta", "http://host/live", "audio/aac", "v1.0 beta_2006-03-14_001.aac"},
        // The URL's extension comes from its path's last segment only.
        {"a", "http://radio.example/", "", "a_2006-03-14_001.stream"},
        {"a", "http://ice1.station.example/groove-128", "audio/aacp", "a_2006-03-14_001.aac"},
        {"a", "http://radio.example:8000/live", "audio/mpeg; charset=UTF-8", "a_2006-03-14_001.mp3"},
        {"a", "http://h/dir.v2/live", " Audio/OGG ", "a_2006-03-14_001.ogg"},
        {"a", "http://h/live?format=.ogg#x.aac", "", "a_2006-03-14_001.stream"},
        {"a", "http://h/live.opus?token=a.b", "audio/mpeg", "a_2006-03-14_001.opus"},
        {"a", "http://h/live.abcdef", "", "a_2006-03-14_001.stream"},
        {"a", "http://h/live.m-3", "text/html", "a_2006-03-14_001.stream"},
    };
    for (const NameCase& c : cases) {
        // The stream's extension is worked out for every row but is only a fallback: "news.ogg"
        // keeps ogg although its URL ends in .mp3.
        const OutputName parts =
            OutputBaseAndExtension(c.name, StreamExtension(StationUrl::Parse(c.url), c.contentType));
        EXPECT_EQ(OutputFileName(parts.base, 2006, 3, 14, 1, parts.extension), c.fileName)
            << c.name << " " << c.url << " " << c.contentType;
    }
    // The largest counter still fits the three digits, and a two-digit month stays as it is.
    EXPECT_EQ(OutputFileName("x", 2031, 12, 1, 999, "mp3"), "x_2031-12-01_999.mp3");
}

TEST(OutputFileNameTest, ContentTypesOfAudioFormats) {
    // An empty result means the type names no known audio format, which leaves the choice to the
    // caller. The whole type has to match: "audio/mpegx" gives nothing although it begins with
    // "audio/mpeg".
    const std::pair<std::string, std::string> cases[] = {
        {"audio/mpeg", "mp3"},      {"audio/aac", "aac"},
        {"audio/aacp", "aac"},      {"audio/ogg", "ogg"},
        {"application/ogg", "ogg"}, {"audio/opus", "opus"},
        {"audio/flac", "flac"},     {"audio/mp4", "m4a"},
        {"audio/webm", "webm"},     {"audio/wav", "wav"},
        {"audio/x-wav", "wav"},     {"text/html", ""},
        {"audio/x-scpls", ""},      {"", ""},
        {"audio/mpegx", ""},        {"audio", ""},
    };
    for (const auto& [type, extension] : cases) {
        EXPECT_EQ(ExtensionForContentType(type), extension) << type;
    }
}

TEST(OutputFileNameTest, FolderAndNameAreJoinedByOneSeparator) {
    const std::pair<std::string, std::string> cases[] = {
        {"/home/me/radio", "/home/me/radio/x.mp3"},
        {"/home/me/radio/", "/home/me/radio/x.mp3"},
        {"/", "/x.mp3"},
        {"rec", "rec/x.mp3"},
    };
    for (const auto& [folder, path] : cases) {
        EXPECT_EQ(JoinOutputPath(folder, "x.mp3"), path) << folder;
    }
    // An empty folder is refused, as joining it would give either a file in the root or one in the
    // working directory.
    EXPECT_THROW(JoinOutputPath("", "x.mp3"), CRecorderFailure);
}

class NameSearchTest : public testing::Test {
protected:
    // The file name of counter under today's local date; the date is read before and after the search, so a
    // search that passes midnight matches either.
    std::string Expected(const std::string& base, int counter, const std::string& extension, std::int64_t moment) {
        const auto today = BreakLocalTime(moment);
        // The broken-down time counts years from 1900 and months from 0, so March 2006 arrives as
        // 106 and 2.
        return OutputFileName(base, today->tm_year + 1900, today->tm_mon + 1, today->tm_mday, counter, extension);
    }

    std::string Search(const std::string& base, const std::string& extension) {
        // EXPECT_TRUE is used because a fatal assertion cannot return from a function with a
        // result. A search without a file yields an empty name, which then fails the caller's
        // comparison as well.
        const auto file = CreateFirstFreeOutputFile(m_dir.DirWithSeparator(), OutputName{base, extension});
        EXPECT_TRUE(file.has_value());
        return file ? file->fileName : std::string();
    }

    // The reason a search that must fail gives.
    static std::string FailureOf(const std::string& destination, const OutputName& name) {
        try {
            CreateFirstFreeOutputFile(destination, name);
        } catch (const CRecorderFailure& failure) {
            return failure.what();
        }
        // Reached only when nothing was thrown; the text then shows up in the failed comparison.
        return "no failure";
    }

    // Names of the direct entries only, without subfolders' contents. The set makes comparisons
    // independent of the order in which the directory lists them.
    std::set<std::string> Entries(const std::filesystem::path& path) const {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(path)) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }

    // Fixes the local zone for the whole fixture, so the dates do not depend on the machine's
    // setting.
    TzGuard m_zone{kZoneCentralEurope};
    TempDir m_dir;
};

TEST_F(NameSearchTest, TakesTheFirstNumberWithNothingAtItsPath) {
    const std::int64_t before = CurrentMoment();
    // Files, a directory and a dangling link all make a number taken.
    WriteFileBytes(m_dir / Expected("show", 1, "mp3", before), "x");
    std::filesystem::create_directory(m_dir / Expected("show", 2, "mp3", before));
    // The link's target does not exist, so a check that follows links would call number 3 free,
    // and creating through the link would make "nowhere".
    std::filesystem::create_symlink(m_dir / "nowhere", m_dir / Expected("show", 3, "mp3", before));
    const std::string fileName = Search("show", "mp3");
    const std::int64_t after = CurrentMoment();
    // If midnight passes after the three numbers were taken, they belong to yesterday's date and
    // the search starts again at 001 under the new one.
    EXPECT_THAT(fileName, AnyOf(Eq(Expected("show", 4, "mp3", before)), Eq(Expected("show", 1, "mp3", after))));
    EXPECT_TRUE(std::filesystem::is_regular_file(m_dir / fileName));
    EXPECT_FALSE(std::filesystem::exists(m_dir / "nowhere")); // the link was not followed
    struct stat status {};
    ASSERT_EQ(::stat((m_dir / fileName).c_str(), &status), 0);
    // The expected mode is 0644 less the process's umask, so 022 gives 0644 and 077 gives 0600.
    // umask can only be read by setting it, hence the second call that puts the old mask back.
    EXPECT_EQ(
        status.st_mode & 0777, 0644 & ~[] {
            const mode_t mask = ::umask(0);
            ::umask(mask);
            return mask;
        }());
}

TEST_F(NameSearchTest, AllNumbersTakenGivesNoFile) {
    const std::int64_t moment = CurrentMoment();
    for (int counter = 1; counter <= 999; ++counter) {
        WriteFileBytes(m_dir / Expected("full", counter, "ogg", moment), "");
    }
    const auto file = CreateFirstFreeOutputFile(m_dir.DirWithSeparator(), OutputName{"full", "ogg"});
    // After midnight all numbers of the new date are free and the search rightly creates a file,
    // so the checks apply only while the day is the same.
    if (BreakLocalTime(CurrentMoment())->tm_mday == BreakLocalTime(moment)->tm_mday) {
        EXPECT_FALSE(file.has_value());
        // The count also shows that the failed search left no extra file and removed none.
        EXPECT_EQ(Entries(m_dir.Path()).size(), 999U);
    }
}

TEST_F(NameSearchTest, FolderWithoutTrailingSeparatorHoldsTheFile) {
    std::filesystem::create_directory(m_dir / "rec");
    const auto file = CreateFirstFreeOutputFile((m_dir / "rec").string(), OutputName{"a", "mp3"});
    ASSERT_TRUE(file.has_value());
    EXPECT_TRUE(std::filesystem::is_regular_file(m_dir / "rec" / file->fileName));
    // If folder and name were put together without a separator, a file beginning with "reca_"
    // would lie next to the folder and show up here.
    EXPECT_EQ(Entries(m_dir.Path()), std::set<std::string>{"rec"});
}

TEST_F(NameSearchTest, NameThatIsNotOnePathComponentCreatesNothing) {
    std::filesystem::create_directory(m_dir / "rec");
    const std::string destination = (m_dir / "rec").string() + "/";
    // The explicit length of 4 keeps the zero byte in the string; without it the text would end
    // there. Such a name has to be refused because system calls read a path only up to its first
    // zero byte and would create a shorter name than the one asked for.
    const OutputName cases[] = {
        {"../escape", "mp3"},           {"sub/dir", "mp3"}, {"a", "x/y"}, {std::string("nul\0", 4), "mp3"},
        {"a", std::string("m\0p3", 4)},
    };
    for (const OutputName& name : cases) {
        EXPECT_THROW(CreateFirstFreeOutputFile(destination, name), CRecorderFailure) << name.base;
    }
    EXPECT_THAT(Entries(m_dir / "rec"), IsEmpty());
    // "../escape" would land one level above the destination, so the parent folder is checked too.
    EXPECT_EQ(Entries(m_dir.Path()), std::set<std::string>{"rec"});
}

TEST_F(NameSearchTest, CreationThatFailsSaysWhy) {
    std::filesystem::create_directory(m_dir / "locked");
    // Reading and entering stay allowed and only writing is taken away, so the folder is found but
    // no file can be created in it.
    std::filesystem::permissions(m_dir / "locked",
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    WriteFileBytes(m_dir / "plain", "x");
    const std::string missing = (m_dir / "missing").string();
    // The reason names the folder without its trailing separator, so both spellings of the
    // destination give the same text.
    EXPECT_EQ(FailureOf(missing + "/", {"a", "mp3"}), "folder " + missing + " does not exist");
    EXPECT_EQ(FailureOf(missing, {"a", "mp3"}), "folder " + missing + " does not exist");
    EXPECT_EQ(FailureOf((m_dir / "plain").string(), {"a", "mp3"}), (m_dir / "plain").string() + " is not a folder");
    EXPECT_EQ(FailureOf("", {"a", "mp3"}), "no destination folder is set");
    // 300 characters are more than the 255 bytes that common Linux file systems allow for one
    // name.
    EXPECT_THAT(FailureOf(m_dir.DirWithSeparator(), {std::string(300, 'n'), "mp3"}), testing::HasSubstr("too long"));
    if (::geteuid() != 0) { // root writes anywhere
        EXPECT_EQ(FailureOf((m_dir / "locked").string(), {"a", "mp3"}),
                  "no permission to write into folder " + (m_dir / "locked").string());
    }
    std::filesystem::permissions(m_dir / "locked", std::filesystem::perms::owner_all);
    // None of the failures left a file behind, and the missing folder was not created on the way.
    EXPECT_EQ(Entries(m_dir.Path()), (std::set<std::string>{"locked", "plain"}));
}

TEST_F(NameSearchTest, SearchesRacingForOneNameEachGetTheirOwn) {
    // Searches that start together all find 001 free; the ones that lose the creation go on to the next number.
    constexpr int kSearches = 8;
    // Sized before the threads start: each thread writes only its own element and the vector never
    // grows, so no lock is needed.
    std::vector<std::string> names(kSearches);
    std::vector<std::thread> threads;
    for (int i = 0; i < kSearches; ++i) {
        threads.emplace_back([&, i] {
            const auto file = CreateFirstFreeOutputFile(m_dir.DirWithSeparator(), OutputName{"same", "mp3"});
            names[static_cast<std::size_t>(i)] = file ? file->fileName : "none";
        });
    }
    for (std::thread& thread : threads) {
        // The names may be read only after every thread has been joined.
        thread.join();
    }
    const std::set<std::string> distinct(names.begin(), names.end());
    EXPECT_EQ(distinct.size(), names.size());
    // Comparing with the folder shows that each reported name exists and that losing searches left
    // no other files. A search that ended with "none" would fail here, as no such file exists.
    EXPECT_EQ(distinct, Entries(m_dir.Path()));
}

TEST_F(NameSearchTest, DateIsTheLocalOne) {
    // Fourteen hours east and twelve west of UTC: the two local dates differ at every moment.
    std::string eastName;
    std::string westName;
    std::int64_t eastMoment = 0;
    {
        // In POSIX zone strings the sign counts westward, so "XXA-14" is 14 hours ahead of UTC and
        // "XXB12" is 12 behind. They are 26 hours apart, more than a day: at 12:00 UTC on 14 March
        // it is 02:00 on the 15th in the east and 00:00 on the 14th in the west.
        const TzGuard east("XXA-14");
        eastMoment = CurrentMoment();
        eastName = Search("d", "mp3");
        EXPECT_THAT(eastName,
                    AnyOf(Eq(Expected("d", 1, "mp3", eastMoment)), Eq(Expected("d", 1, "mp3", CurrentMoment()))));
    }
    {
        const TzGuard west("XXB12");
        const std::int64_t westMoment = CurrentMoment();
        // Number 001 is expected again because the western date is a different one; with a date
        // shared by both zones, the file from the eastern search would push this one to 002.
        westName = Search("d", "mp3");
        EXPECT_THAT(westName,
                    AnyOf(Eq(Expected("d", 1, "mp3", westMoment)), Eq(Expected("d", 1, "mp3", CurrentMoment()))));
    }
    EXPECT_NE(eastName, westName);
}

} // namespace
