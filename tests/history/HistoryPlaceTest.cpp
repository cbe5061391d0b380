/*
 * Checks how the path of the history file follows from two environment values: an absolute data
 * folder wins, otherwise the path is built below the home folder, and without a usable value there
 * is none.
 */
#include "history/HistoryPlace.h"

#include <gtest/gtest.h>

namespace {

struct PlaceCase {
    const char* xdgDataHome;
    const char* home;
    const char* expected; // null: no place
};

class HistoryPlaceTest : public testing::TestWithParam<PlaceCase> {};

TEST_P(HistoryPlaceTest, FollowsTheDataFolderOfTheUser) {
    const PlaceCase& given = GetParam();
    const auto path = HistoryPathFrom(given.xdgDataHome, given.home);
    if (given.expected == nullptr) {
        EXPECT_FALSE(path.has_value());
    } else {
        // ASSERT ends the test here, since the next line dereferences the optional.
        ASSERT_TRUE(path.has_value());
        EXPECT_EQ(path->string(), given.expected);
    }
}

// In the last case the empty home counts as missing, so no place is left.
INSTANTIATE_TEST_SUITE_P(
    Variables, HistoryPlaceTest,
    testing::Values(PlaceCase{"/data", "/home/ann", "/data/quillmoor/history.sqlite"},
                    PlaceCase{nullptr, "/home/ann", "/home/ann/.local/share/quillmoor/history.sqlite"},
                    PlaceCase{"", "/home/ann", "/home/ann/.local/share/quillmoor/history.sqlite"},
                    // A relative XDG_DATA_HOME is to be ignored, not taken from the working folder.
                    PlaceCase{"data", "/home/ann", "/home/ann/.local/share/quillmoor/history.sqlite"},
                    PlaceCase{nullptr, nullptr, nullptr}, PlaceCase{"relative", "", nullptr}));

} // namespace
