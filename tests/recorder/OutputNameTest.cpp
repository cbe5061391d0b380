#include "recorder/OutputName.h"

#include "model/Calendar.h"
#include "recorder/RecorderFailure.h"

#include "tests/support/TempDir.h"
#include "tests/support/TzGuard.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

namespace {

using testing::AnyOf;
using testing::Eq;
using testing::IsEmpty;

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
        std::string base = "untouched";
        std::string extension = "untouched";
        EXPECT_EQ(SplitAtLastDot(c.source, base, extension), c.splits) << c.source;
        EXPECT_EQ(base, c.splits ? c.base : "untouched") << c.source;
        EXPECT_EQ(extension, c.splits ? c.extension : "untouched") << c.source;
    }
}

struct NameCase {
    std::string name;
    std::string url;
    std::string fileName;
};

TEST(OutputFileNameTest, TakesBaseAndExtensionFromTheNameElseTheUrlElseStream) {
    const NameCase cases[] = {
        {"Morning Show", "http://host/live.mp3", "Morning Show_2006-03-14_001.mp3"},
        {"news.ogg", "http://host/live.mp3", "news_2006-03-14_001.ogg"},
        {".ogg", "http://host/live.mp3", "_2006-03-14_001.ogg"},
        {"show.", "http://host/live.mp3", "show._2006-03-14_001.mp3"},
        {"Radio 1.5 Show", "http://host/live.mp3", "Radio 1_2006-03-14_001.5 Show"},
        {"a", "http://host/live", "a_2006-03-14_001.stream"},
        {"a", "http://radio.example/", "a_2006-03-14_001.example/"},
    };
    for (const NameCase& c : cases) {
        std::string base;
        std::string extension;
        OutputBaseAndExtension(c.name, c.url, base, extension);
        EXPECT_EQ(OutputFileName(base, 2006, 3, 14, 1, extension), c.fileName) << c.name << " " << c.url;
    }
    EXPECT_EQ(OutputFileName("x", 2031, 12, 1, 999, "mp3"), "x_2031-12-01_999.mp3");
}

class NameSearchTest : public testing::Test {
protected:
    // The file name of counter under today's local date; the date is read before and after the search, so a
    // search that passes midnight matches either.
    std::string Expected(const std::string& base, int counter, const std::string& extension, std::int64_t moment) {
        const auto today = BreakLocalTime(moment);
        return OutputFileName(base, today->tm_year + 1900, today->tm_mon + 1, today->tm_mday, counter, extension);
    }

    std::string Search(const std::string& name, const std::string& url) {
        std::string fileName;
        const auto file = CreateFirstFreeOutputFile(m_dir.DirWithSeparator(), name, url, fileName);
        EXPECT_TRUE(file.has_value());
        return fileName;
    }

    std::set<std::string> Entries(const std::filesystem::path& path) const {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(path)) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }

    TzGuard m_zone{kZoneCentralEurope};
    TempDir m_dir;
};

TEST_F(NameSearchTest, TakesTheFirstNumberWithNothingAtItsPath) {
    const std::int64_t before = CurrentMoment();
    // Files, a directory and a dangling link all make a number taken.
    WriteFileBytes(m_dir / Expected("show", 1, "mp3", before), "x");
    std::filesystem::create_directory(m_dir / Expected("show", 2, "mp3", before));
    std::filesystem::create_symlink(m_dir / "nowhere", m_dir / Expected("show", 3, "mp3", before));
    const std::string fileName = Search("show", "http://host/live.mp3");
    const std::int64_t after = CurrentMoment();
    EXPECT_THAT(fileName, AnyOf(Eq(Expected("show", 4, "mp3", before)), Eq(Expected("show", 1, "mp3", after))));
    EXPECT_TRUE(std::filesystem::is_regular_file(m_dir / fileName));
    EXPECT_FALSE(std::filesystem::exists(m_dir / "nowhere")); // the link was not followed
    struct stat status {};
    ASSERT_EQ(::stat((m_dir / fileName).c_str(), &status), 0);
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
    std::string fileName = "unset";
    const auto file = CreateFirstFreeOutputFile(m_dir.DirWithSeparator(), "full.ogg", "http://h/x.mp3", fileName);
    if (BreakLocalTime(CurrentMoment())->tm_mday == BreakLocalTime(moment)->tm_mday) {
        EXPECT_FALSE(file.has_value());
        EXPECT_EQ(fileName, "unset");
        EXPECT_EQ(Entries(m_dir.Path()).size(), 999U);
    }
}

TEST_F(NameSearchTest, DestinationIsUsedAsTyped) {
    std::filesystem::create_directory(m_dir / "rec");
    std::string fileName;
    const std::string destination = (m_dir / "rec").string(); // no trailing separator
    ASSERT_TRUE(CreateFirstFreeOutputFile(destination, "a", "http://h/x.mp3", fileName).has_value());
    EXPECT_TRUE(std::filesystem::is_regular_file(m_dir / ("rec" + fileName)));
    EXPECT_THAT(Entries(m_dir / "rec"), IsEmpty());
}

TEST_F(NameSearchTest, NameThatIsNotOnePathComponentCreatesNothing) {
    std::filesystem::create_directory(m_dir / "rec");
    const std::string destination = (m_dir / "rec").string() + "/";
    const NameCase cases[] = {
        {"../escape.mp3", "http://h/x.mp3", ""},
        {"sub/dir", "http://h/x.mp3", ""},
        {"a", "http://radio.example/", ""},
        {"a", "http://h/x.mp3/../../y", ""},
        {std::string("nul\0.mp3", 8), "http://h/x.mp3", ""},
        {"a", std::string("http://h/x.m\0p3", 15), ""},
    };
    for (const NameCase& c : cases) {
        std::string fileName = "unset";
        EXPECT_THROW(CreateFirstFreeOutputFile(destination, c.name, c.url, fileName), CRecorderFailure) << c.name;
        EXPECT_EQ(fileName, "unset");
    }
    EXPECT_THAT(Entries(m_dir / "rec"), IsEmpty());
    EXPECT_EQ(Entries(m_dir.Path()), std::set<std::string>{"rec"});
}

TEST_F(NameSearchTest, CreationThatFailsThrows) {
    // A destination that does not exist: nothing is there, but nothing can be created either.
    std::string fileName;
    EXPECT_THROW(CreateFirstFreeOutputFile((m_dir / "missing/").string(), "a", "http://h/x.mp3", fileName),
                 CRecorderFailure);
    // A name too long for the file system.
    EXPECT_THROW(CreateFirstFreeOutputFile(m_dir.DirWithSeparator(), std::string(300, 'n'), "h.mp3", fileName),
                 CRecorderFailure);
}

TEST_F(NameSearchTest, DateIsTheLocalOne) {
    // Fourteen hours east and twelve west of UTC: the two local dates differ at every moment.
    std::string eastName;
    std::string westName;
    std::int64_t eastMoment = 0;
    {
        const TzGuard east("XXA-14");
        eastMoment = CurrentMoment();
        eastName = Search("d", "http://h/x.mp3");
        EXPECT_THAT(eastName,
                    AnyOf(Eq(Expected("d", 1, "mp3", eastMoment)), Eq(Expected("d", 1, "mp3", CurrentMoment()))));
    }
    {
        const TzGuard west("XXB12");
        const std::int64_t westMoment = CurrentMoment();
        westName = Search("d", "http://h/x.mp3");
        EXPECT_THAT(westName,
                    AnyOf(Eq(Expected("d", 1, "mp3", westMoment)), Eq(Expected("d", 1, "mp3", CurrentMoment()))));
    }
    EXPECT_NE(eastName, westName);
}

} // namespace
