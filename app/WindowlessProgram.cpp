/*
 * Picks a companion executable from the arguments and runs it in place of the current process.
 * RunsWithoutWindow makes the choice; Exec then reads this binary's real path from /proc, has
 * FindCompanion turn it into a companion's path and calls execv. LauncherPath uses the same search
 * the other way round, from a companion back to the launcher. No result is cached, so each call
 * looks at the file system afresh.
 */
#include "app/WindowlessProgram.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

// Set by app/CMakeLists.txt from the install layout; the defaults are GNU's.
#ifndef QUILLMOOR_WINDOWLESS_FROM_BINDIR
#define QUILLMOOR_WINDOWLESS_FROM_BINDIR "../libexec/quillmoor/quillmoor-headless"
#endif
#ifndef QUILLMOOR_WINDOW_FROM_BINDIR
#define QUILLMOOR_WINDOW_FROM_BINDIR "../libexec/quillmoor/quillmoor-window"
#endif
#ifndef QUILLMOOR_LAUNCHER_FROM_LIBEXEC
// Climbs two levels because the companions sit one folder deeper than the launcher: from
// /usr/libexec/quillmoor this gives /usr/bin/quillmoor.
#define QUILLMOOR_LAUNCHER_FROM_LIBEXEC "../../bin/quillmoor"
#endif

namespace {

// The executable itself, not argv[0]: a symbolic link under another name still finds its companions.
std::string OwnPath() {
    std::error_code error;
    const std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : path.string();
}

bool Is(const char* argument, const char* option) {
    return std::strcmp(argument, option) == 0;
}

void Exec(char* argv[], const char* name, const char* installedRelative, const char* purpose) {
    const std::string ownPath = OwnPath();
    const std::string program = ownPath.empty() ? std::string() : FindCompanion(ownPath, name, installedRelative);
    if (program.empty()) {
        // An empty path means that the /proc link could not be read or that neither place holds
        // the companion; ownPath tells the two apart.
        std::fprintf(stderr, "%s: cannot %s: %s is not installed beside %s.\n", argv[0], purpose, name,
                     ownPath.empty() ? "this program" : ownPath.c_str());
        return;
    }
    ::execv(program.c_str(), argv);
    std::fprintf(stderr, "%s: cannot %s: %s: %s\n", argv[0], purpose, program.c_str(), std::strerror(errno));
}

} // namespace

std::string FindCompanion(const std::string& ownPath, const std::string& name, const std::string& installedRelative) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(ownPath).parent_path();
    for (const fs::path& path : {folder / name, folder / installedRelative}) {
        // Resolves ".." in the text alone, so /usr/bin/../libexec becomes /usr/libexec in the
        // result and in messages.
        const fs::path candidate = path.lexically_normal();
        if (::access(candidate.c_str(), X_OK) == 0) {
            return candidate.string();
        }
    }
    return {};
}

std::string FindWindowlessProgram(const std::string& ownPath, const std::string& installedRelative) {
    return FindCompanion(ownPath, kWindowlessProgramName, installedRelative);
}

bool RunsWithoutWindow(int argc, const char* const argv[]) {
    if (argc < 2) {
        return false;
    }
    const char* first = argv[1];
    // Only the first argument counts: "--hidden --headless" opens the window. Anything without a
    // leading dash is taken for a command, even an empty string.
    return first[0] != '-' || Is(first, "--headless") || Is(first, "--help") || Is(first, "-h") ||
           Is(first, "--version") || Is(first, "-v");
}

void HandOverToCompanion(int argc, char* argv[]) {
    if (RunsWithoutWindow(argc, argv)) {
        HandOverToWindowlessProgram(argv);
        return;
    }
    Exec(argv, kWindowProgramName, QUILLMOOR_WINDOW_FROM_BINDIR, "open its window");
}

void HandOverToWindowlessProgram(char* argv[]) {
    Exec(argv, kWindowlessProgramName, QUILLMOOR_WINDOWLESS_FROM_BINDIR, "run without a window");
}

std::string LauncherPath() {
    const std::string ownPath = OwnPath();
    if (ownPath.empty()) {
        return {};
    }
    const std::string launcher = FindCompanion(ownPath, kLauncherName, QUILLMOOR_LAUNCHER_FROM_LIBEXEC);
    return launcher.empty() ? ownPath : launcher;
}
