// Whether standard error is the journal's stream: JOURNAL_STREAM against the device and inode of a real file.

#include "app/JournalStream.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <utility>

namespace {

TEST(JournalStreamTest, OnlyTheDescriptorsOwnDeviceAndInodeMatch) {
    const TempDir dir;
    const int fd = ::open((dir / "stderr").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    struct stat status {};
    ASSERT_EQ(::fstat(fd, &status), 0);
    const std::string device = std::to_string(status.st_dev);
    const std::string inode = std::to_string(status.st_ino);
    const std::string other = std::to_string(status.st_ino + 1);
    const std::pair<std::optional<std::string>, bool> cases[] = {
        {std::nullopt, false},
        {"", false},
        {device + ":" + inode, true},
        {device + ":" + other, false},
        {device + ":" + inode + "x", false},
        {":" + inode, false},
        {"garbage", false},
    };
    for (const auto& [value, matches] : cases) {
        EXPECT_EQ(IsJournalStream(fd, value ? value->c_str() : nullptr), matches) << value.value_or("(unset)");
    }
    ::close(fd);
}

} // namespace
