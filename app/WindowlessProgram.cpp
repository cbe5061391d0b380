/*
 * Finds the companion executable from the running program's own location and replaces the process
 * with it. When the location cannot be read, no companion is found or the exec fails, a line goes
 * to stderr and control returns to the caller.
 */
#include "app/WindowlessProgram.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#ifndef QUILLMOOR_WINDOWLESS_FROM_BINDIR
#define QUILLMOOR_WINDOWLESS_FROM_BINDIR "../libexec/quillmoor/quillmoor-headless"
#endif

std::string FindWindowlessProgram(const std::string& ownPath, const std::string& installedRelative) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(ownPath).parent_path();
    // For /usr/bin/quillmoor and the default relative path this tries /usr/bin/quillmoor-headless,
    // then /usr/libexec/quillmoor/quillmoor-headless. A file that may not be executed is passed
    // over like a missing one.
    for (const fs::path& path : {folder / kWindowlessProgramName, folder / installedRelative}) {
        const fs::path candidate = path.lexically_normal();
        if (::access(candidate.c_str(), X_OK) == 0) {
            return candidate.string();
        }
    }
    return {};
}

void HandOverToWindowlessProgram(char* argv[]) {
    std::error_code error;
    // The executable itself, not argv[0]: a symbolic link under another name still finds its companion.
    const std::string ownPath = std::filesystem::read_symlink("/proc/self/exe", error).string();
    // A failed read_symlink leaves ownPath empty, so the search is skipped and the message says
    // "this program".
    const std::string program =
        error ? std::string() : FindWindowlessProgram(ownPath, QUILLMOOR_WINDOWLESS_FROM_BINDIR);
    if (program.empty()) {
        std::fprintf(stderr, "%s: cannot run without a window: %s is not installed beside %s.\n", argv[0],
                     kWindowlessProgramName, ownPath.empty() ? "this program" : ownPath.c_str());
        return;
    }
    ::execv(program.c_str(), argv);
    std::fprintf(stderr, "%s: cannot run without a window: %s: %s\n", argv[0], program.c_str(), std::strerror(errno));
}
