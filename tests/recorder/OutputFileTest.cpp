/*
 * Creates a file exclusively, changes what lies at its path in between, and then checks both the
 * answer of DiscardIfEmpty and what is left in the folder.
 */
#include "recorder/OutputFile.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>

namespace {

// Directory iteration has no fixed order; a set makes the names comparable with the expected ones.
std::set<std::string> Entries(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& item : std::filesystem::directory_iterator(folder)) {
        names.insert(item.path().filename().string());
    }
    return names;
}

// A file is removed only when it is the one created and still holds no byte; whatever else is at its path stays.
TEST(OutputFileTest, DiscardIfEmptyRemovesOnlyItsOwnEmptyFile) {
    struct Case {
        const char* label;
        // Runs between the creation of the file and the first DiscardIfEmpty.
        std::function<void(COutputFile&, const std::filesystem::path& folder)> meanwhile;
        bool removed;
        std::set<std::string> left;
    };
    const Case cases[] = {
        {"empty", [](COutputFile&, const std::filesystem::path&) {}, true, {}},
        {"with bytes",
         [](COutputFile& file, const std::filesystem::path&) { file.WriteAll("abc", 3); },
         false,
         {"a.mp3"}},
        {"replaced by another empty file",
         [](COutputFile&, const std::filesystem::path& folder) {
             // Renaming keeps the created file in existence, so the new a.mp3 is certain to be a
             // different file, although both are empty and the path is the same.
             std::filesystem::rename(folder / "a.mp3", folder / "moved.mp3");
             WriteFileBytes(folder / "a.mp3", "");
         },
         false,
         {"a.mp3", "moved.mp3"}},
        {"deleted and the name taken by a folder",
         [](COutputFile&, const std::filesystem::path& folder) {
             std::filesystem::remove(folder / "a.mp3");
             std::filesystem::create_directory(folder / "a.mp3");
         },
         false,
         {"a.mp3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A new folder for each case, so that a.mp3 is free again and the listing holds nothing
        // from the case before.
        TempDir dir;
        std::optional<COutputFile> file = COutputFile::CreateExclusiveIfFree((dir / "a.mp3").string());
        ASSERT_TRUE(file);
        c.meanwhile(*file, dir.Path());
        EXPECT_EQ(file->DiscardIfEmpty(), c.removed);
        EXPECT_EQ(Entries(dir.Path()), c.left);
        // Holds for every case: a second call reports false, also where the first one removed the
        // file.
        EXPECT_FALSE(file->DiscardIfEmpty()); // closed by the first call
    }
}

} // namespace
