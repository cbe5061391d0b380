/*
 * Checks moving a file to the trash, deleting it outright, and the path encoding used in the
 * trash's info files. Each trash test gets its own data folder through XDG_DATA_HOME, so the trash
 * is absent until a call or the test creates it. MoveToTrash has to leave two matching entries,
 * the file under "files" and its description under "info", and both RemovalResult and the folders
 * are compared. The encoding is tested separately with plain strings.
 */
#include "after/Trash.h"

#include "tests/support/EnvironmentGuard.h"
#include "tests/support/TempDir.h"
#include "tests/support/TzGuard.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kNow = 1'800'000'000; // 2027-01-15 08:00:00 UTC

// Permission bits only, without the file type. If lstat fails, the expectation is recorded and the
// zeroed status gives 0.
mode_t ModeOf(const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(lstat(path.c_str(), &status), 0) << path;
    return status.st_mode & 0777;
}

class TrashTest : public testing::Test {
protected:
    TempDir m_data;
    TempDir m_recordings;
    EnvironmentGuard m_dataHome{"XDG_DATA_HOME", m_data.Path().string()};
    TzGuard m_zone{kZoneNoDst};
    // Only a path, nothing is created. It is built from m_data, so it must be declared after it.
    fs::path m_trash = m_data / "Trash";

    // The name may include a subfolder, as in "monday/show.mp3"; missing folders are created
    // first.
    fs::path Recorded(const std::string& name, const std::string& bytes = "audio") {
        const fs::path path = m_recordings / name;
        fs::create_directories(path.parent_path());
        EXPECT_TRUE(WriteFileBytes(path, bytes));
        return path;
    }
};

TEST_F(TrashTest, MovesTheFileIntoTheHomeTrashWithItsInfo) {
    // The space, "&" and "%" show that the trashed file keeps its plain name and only the Path
    // line is encoded.
    const fs::path file = Recorded("Late show & 50% jazz.mp3", "the audio");
    const RemovalResult result = MoveToTrash(file, kNow);

    ASSERT_TRUE(result.m_removed) << result.m_error;
    EXPECT_EQ(result.m_trashedAs, m_trash / "files" / "Late show & 50% jazz.mp3");
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(ReadFileBytes(result.m_trashedAs), "the audio");
    EXPECT_EQ(ReadFileBytes(m_trash / "info" / "Late show & 50% jazz.mp3.trashinfo"),
              "[Trash Info]\nPath=" + PercentEncodePath(file.string()) +
                  "\nDeletionDate=2027-01-15T17:00:00\n"); // local time in UTC+9
    // The expected info text above is built with PercentEncodePath itself, so the encoded name is
    // also checked against a literal.
    EXPECT_NE(PercentEncodePath(file.string()).find("Late%20show%20%26%2050%25%20jazz.mp3"), std::string::npos);
    for (const fs::path& folder : {m_trash, m_trash / "files", m_trash / "info"}) {
        EXPECT_EQ(ModeOf(folder), 0700u) << folder;
    }
}

TEST_F(TrashTest, GivesEachFileOfTheSameNameItsOwnPlace) {
    const std::vector<std::string> days{"monday", "tuesday", "wednesday"};
    std::vector<fs::path> originals;
    for (const std::string& day : days) {
        originals.push_back(Recorded(day + "/show.mp3", day));
    }
    // The number goes after the whole name, extension included, and starts at 2 for the second
    // file.
    const std::vector<std::string> names{"show.mp3", "show.mp3.2", "show.mp3.3"};
    for (std::size_t i = 0; i < originals.size(); ++i) {
        const RemovalResult result = MoveToTrash(originals[i], kNow);
        ASSERT_TRUE(result.m_removed) << result.m_error;
        EXPECT_EQ(result.m_trashedAs, m_trash / "files" / names[i]);
        EXPECT_EQ(ReadFileBytes(m_trash / "files" / names[i]), days[i]);
        // Each info file must name its own original, or restoring would put a file into the wrong
        // folder.
        EXPECT_NE(ReadFileBytes(m_trash / "info" / (names[i] + ".trashinfo"))
                      .find("Path=" + PercentEncodePath(originals[i].string()) + "\n"),
                  std::string::npos);
    }
}

TEST_F(TrashTest, AnInfoFileLeftByAnotherProgramKeepsItsName) {
    // There is no "files/show.mp3" here: an info file alone is enough to make the name taken.
    fs::create_directories(m_trash / "info");
    ASSERT_TRUE(WriteFileBytes(m_trash / "info" / "show.mp3.trashinfo", "someone else's"));
    const RemovalResult result = MoveToTrash(Recorded("show.mp3"), kNow);
    ASSERT_TRUE(result.m_removed) << result.m_error;
    EXPECT_EQ(result.m_trashedAs, m_trash / "files" / "show.mp3.2");
    EXPECT_EQ(ReadFileBytes(m_trash / "info" / "show.mp3.trashinfo"), "someone else's");
}

TEST_F(TrashTest, AMissingFileIsReportedAndNoInfoIsLeft) {
    const RemovalResult result = MoveToTrash(m_recordings / "gone.mp3", kNow);
    EXPECT_FALSE(result.m_removed);
    EXPECT_FALSE(result.m_error.empty());
    // An info file without its trashed file would describe something that is not there.
    EXPECT_FALSE(fs::exists(m_trash / "info" / "gone.mp3.trashinfo"));
}

TEST_F(TrashTest, RemoveFileDeletesWithoutATrash) {
    const fs::path file = Recorded("show.mp3");
    EXPECT_TRUE(RemoveFile(file).m_removed);
    EXPECT_FALSE(fs::exists(file));
    EXPECT_FALSE(fs::exists(m_trash));
    // Removing the same path twice is an error with the system's text, not a silent success.
    const RemovalResult again = RemoveFile(file);
    EXPECT_FALSE(again.m_removed);
    EXPECT_EQ(again.m_error, "No such file or directory");
}

struct EncodingCase {
    const char* path;
    const char* encoded;
};

class PercentEncodePathTest : public testing::TestWithParam<EncodingCase> {};

TEST_P(PercentEncodePathTest, KeepsOnlyUnreservedBytesAndSlashes) {
    EXPECT_EQ(PercentEncodePath(GetParam().path), GetParam().encoded);
}

// Letters, digits, "-", "_", ".", "~" and "/" pass unchanged. Other bytes become "%" and two
// uppercase hex digits, byte by byte: "é" is two bytes in UTF-8 and gives %C3%A9. A newline
// becomes %0A, so a path cannot break the Path line in two.
INSTANTIATE_TEST_SUITE_P(Paths, PercentEncodePathTest,
                         testing::Values(EncodingCase{"/home/ann/Radio/show-1_a.b~c.mp3",
                                                      "/home/ann/Radio/show-1_a.b~c.mp3"},
                                         EncodingCase{"/a b/c%d&e#f?g", "/a%20b/c%25d%26e%23f%3Fg"},
                                         EncodingCase{"/Café/\n.mp3", "/Caf%C3%A9/%0A.mp3"}));

} // namespace
