/*
 * Checks that the free space of a folder is reported only when it lies below a threshold.
 */
#include "after/FreeSpace.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(FreeSpaceTest, AnswersOnlyWhenTheFreeSpaceIsBelowTheThreshold) {
    const TempDir folder;
    // The largest threshold lets a real amount through, while no amount can be below 0.
    const auto below = FreeSpaceBelow(folder.Path(), std::numeric_limits<std::uint64_t>::max());
    ASSERT_TRUE(below.has_value());
    EXPECT_GT(*below, 0u);
    EXPECT_FALSE(FreeSpaceBelow(folder.Path(), 0).has_value());
}

TEST(FreeSpaceTest, AMissingFolderGivesNoWarning) {
    const TempDir folder;
    EXPECT_FALSE(FreeSpaceBelow(folder / "missing", std::numeric_limits<std::uint64_t>::max()).has_value());
}

} // namespace
