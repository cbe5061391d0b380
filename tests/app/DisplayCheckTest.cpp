// Whether the window can open, from the three variables that decide it.

#include "app/DisplayCheck.h"

#include <gtest/gtest.h>

namespace {

// One row of the table: three inputs handed on unchanged, so a null pointer stays distinct from an
// empty string, and the answer expected for them.
struct DisplayCase {
    // Ends up as the suffix of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* name;
    const char* display;
    const char* waylandDisplay;
    const char* platform;
    bool canOpen;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// DisplayCase; without it a failure would show the struct's raw bytes.
void PrintTo(const DisplayCase& displayCase, std::ostream* out) {
    *out << displayCase.name;
}

class DisplayCheckTest : public ::testing::TestWithParam<DisplayCase> {};

TEST_P(DisplayCheckTest, NeedsADisplayOnlyWhereThePlatformDoes) {
    const DisplayCase& given = GetParam();
    EXPECT_EQ(WindowCanOpen(given.display, given.waylandDisplay, given.platform), given.canOpen);
}

// A named platform decides which display counts: xcb with only "wayland-0" fails. In a semicolon
// list one usable entry is enough, so "wayland;xcb" with ":0" passes through xcb.
INSTANTIATE_TEST_SUITE_P(
    Environments, DisplayCheckTest,
    ::testing::Values(DisplayCase{"Nothing", nullptr, nullptr, nullptr, false},
                      DisplayCase{"EmptyValues", "", "", "", false}, DisplayCase{"X11", ":0", nullptr, nullptr, true},
                      DisplayCase{"Wayland", nullptr, "wayland-0", nullptr, true},
                      DisplayCase{"Offscreen", nullptr, nullptr, "offscreen", true},
                      DisplayCase{"MinimalWithOptions", nullptr, nullptr, "minimal:enable_fonts", true},
                      DisplayCase{"Vnc", nullptr, nullptr, "vnc", true},
                      DisplayCase{"XcbWithoutDisplay", nullptr, "wayland-0", "xcb", false},
                      DisplayCase{"XcbWithDisplay", ":0", nullptr, "xcb", true},
                      DisplayCase{"WaylandEglWithoutDisplay", ":0", nullptr, "wayland-egl", false},
                      DisplayCase{"ListFirstFails", ":0", nullptr, "wayland;xcb", true},
                      DisplayCase{"ListNoneCan", nullptr, nullptr, "wayland;xcb", false},
                      DisplayCase{"ListWithOffscreen", nullptr, nullptr, "xcb;offscreen", true}),
    [](const ::testing::TestParamInfo<DisplayCase>& caseInfo) { return std::string(caseInfo.param.name); });

} // namespace
