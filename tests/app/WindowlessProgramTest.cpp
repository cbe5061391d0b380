/*
 * Builds small install trees in a temporary directory and checks which companion program the
 * search returns for a given executable path, then checks which command lines run without a
 * window. Results are compared as text with a plain path below the root, so a ".." from the
 * relative argument must not be left in them.
 */
#include "app/WindowlessProgram.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Counted from the folder of the given executable, not from the file: usr/bin plus this path gives
// usr/libexec/quillmoor/quillmoor-headless.
constexpr char kInstalledRelative[] = "../libexec/quillmoor/quillmoor-headless";

// A fake program file; executable unless told otherwise.
void MakeProgram(const std::filesystem::path& path, bool executable = true) {
    // An output stream creates no folders, so without this the write below would fail silently. An
    // existing folder is no error, which lets several programs share one.
    std::filesystem::create_directories(path.parent_path());
    // The temporary stream closes at the end of this statement, so the file exists before its mode
    // is set. Mode 0644 has no execute bit at all, so the file does not count as executable even
    // for root.
    std::ofstream(path) << "#!/bin/sh\n";
    ::chmod(path.c_str(), executable ? 0755 : 0644);
}

struct Layout {
    const char* name;
    std::vector<std::string> programs;      // relative to the temporary root
    std::vector<std::string> notExecutable; // relative to the temporary root
    std::string expected;                   // relative to the temporary root; empty: not found
};

class WindowlessProgramTest : public ::testing::TestWithParam<Layout> {};

TEST_P(WindowlessProgramTest, FindsTheCompanionOfTheWindowsExecutable) {
    const Layout& layout = GetParam();
    TempDir root;
    for (const std::string& program : layout.programs) {
        MakeProgram(root / program);
    }
    for (const std::string& program : layout.notExecutable) {
        MakeProgram(root / program, false);
    }
    // The given executable is not created here. In the Installed row even usr/bin is missing, so
    // the system could not resolve usr/bin/../libexec; the ".." has to be folded away in the text
    // before the file is looked for.
    const std::string found = FindWindowlessProgram((root / "usr/bin/quillmoor").string(), kInstalledRelative);
    // An empty expectation is kept apart because root / "" would give the root with a trailing
    // separator, not an empty string.
    EXPECT_EQ(found, layout.expected.empty() ? std::string() : (root / layout.expected).string());
}

INSTANTIATE_TEST_SUITE_P(Layouts, WindowlessProgramTest,
                         ::testing::Values(
                             // The build tree keeps both executables in one folder.
                             Layout{"BesideIt", {"usr/bin/quillmoor-headless"}, {}, "usr/bin/quillmoor-headless"},
                             Layout{"Installed",
                                    {"usr/libexec/quillmoor/quillmoor-headless"},
                                    {},
                                    "usr/libexec/quillmoor/quillmoor-headless"},
                             Layout{"BesideItFirst",
                                    {"usr/bin/quillmoor-headless", "usr/libexec/quillmoor/quillmoor-headless"},
                                    {},
                                    "usr/bin/quillmoor-headless"},
                             // A file that cannot be run is passed over rather than exec'd into a failure.
                             Layout{"NotExecutable",
                                    {"usr/libexec/quillmoor/quillmoor-headless"},
                                    {"usr/bin/quillmoor-headless"},
                                    "usr/libexec/quillmoor/quillmoor-headless"},
                             Layout{"Missing", {}, {}, ""}),
                         [](const ::testing::TestParamInfo<Layout>& param) { return std::string(param.param.name); });

// The installed window program beside the windowless one, and the launcher the login entry names, seen from libexec.
TEST(CompanionTest, InstalledLayoutFindsTheWindowAndTheLauncher) {
    TempDir root;
    MakeProgram(root / "usr/bin/quillmoor");
    MakeProgram(root / "usr/libexec/quillmoor/quillmoor-window");
    EXPECT_EQ(FindCompanion((root / "usr/bin/quillmoor").string(), kWindowProgramName,
                            "../libexec/quillmoor/quillmoor-window"),
              (root / "usr/libexec/quillmoor/quillmoor-window").string());
    // The way back: from usr/libexec/quillmoor two steps up reach usr, and bin/quillmoor follows
    // from there.
    EXPECT_EQ(
        FindCompanion((root / "usr/libexec/quillmoor/quillmoor-window").string(), kLauncherName, "../../bin/quillmoor"),
        (root / "usr/bin/quillmoor").string());
}

TEST(CompanionTest, OnlyTheWindowsOwnStartsOpenTheWindow) {
    struct Case {
        std::vector<const char*> arguments;
        bool windowless;
    };
    const Case cases[] = {
        {{"quillmoor"}, false},
        {{"quillmoor", "--hidden"}, false},
        {{"quillmoor", "-platform", "offscreen"}, false},
        {{"quillmoor", "--headless"}, true},
        {{"quillmoor", "list"}, true},
        {{"quillmoor", "reload"}, true},
        {{"quillmoor", "no-such-command"}, true}, // refused by the windowless program, with its usage
        {{"quillmoor", "--help"}, true},
        {{"quillmoor", "-h"}, true},
        {{"quillmoor", "--version"}, true},
        {{"quillmoor", "-v"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.size() > 1 ? c.arguments[1] : "(none)");
        // The list has no closing null pointer, unlike the argv of main, so the count is the limit
        // for reading it.
        EXPECT_EQ(RunsWithoutWindow(static_cast<int>(c.arguments.size()), c.arguments.data()), c.windowless);
    }
}

} // namespace
