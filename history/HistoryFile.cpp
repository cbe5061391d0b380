/*
 * Creates the history's database file with access for its owner only, and renames a damaged one to
 * a free, dated name together with its SQLite companions. System call failures become
 * filesystem_error with the reason taken from errno, so errno must reach ThrowErrno unchanged.
 */
#include "history/HistoryFile.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

[[noreturn]] void ThrowErrno(const char* what, const std::filesystem::path& path) {
    throw std::filesystem::filesystem_error(what, path, std::error_code(errno, std::generic_category()));
}

// Works from the top down: the recursion makes the parent first and stops at a folder that exists
// or at the empty parent of a relative path. For "a/b" with neither present it makes "a", then
// "a/b".
void CreateFolders(const std::filesystem::path& folder) {
    if (folder.empty() || std::filesystem::exists(folder)) {
        return;
    }
    CreateFolders(folder.parent_path());
    // EEXIST is no failure: another process may have made the folder since the check above.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        ThrowErrno("cannot create the folder", folder);
    }
}

// Formats in UTC, so the name does not depend on the local time zone: 1700000000 gives
// "20231114T221320Z", 16 characters that fit the buffer.
std::string UtcStamp(std::int64_t now) {
    const auto seconds = static_cast<std::time_t>(now);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
    return stamp;
}

// Renames from to to unless to exists; false when it does.
bool RenameUnlessTaken(const std::filesystem::path& from, const std::filesystem::path& to) {
    // The kernel checks the target and renames in one step. A separate existence check would leave
    // a gap in which a new file could be overwritten.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    if (errno == EEXIST) {
        return false;
    }
    ThrowErrno("cannot move the damaged file aside", from);
}

} // namespace

void CreatePrivateFile(const std::filesystem::path& path) {
    CreateFolders(path.parent_path());
    // With O_EXCL the call either creates the file or fails with EEXIST, also for a symbolic link
    // at that path. An existing file is therefore never opened or changed here.
    const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (file < 0) {
        if (errno == EEXIST) {
            return;
        }
        ThrowErrno("cannot create the file", path);
    }
    // The mode given to open passes through the umask; set it in full.
    const int modeResult = ::fchmod(file, 0600);
    // close may set errno itself, so the result of fchmod is kept across it.
    const int savedErrno = errno;
    ::close(file);
    if (modeResult != 0) {
        errno = savedErrno;
        ThrowErrno("cannot make the file private", path);
    }
}

std::filesystem::path MoveDamagedAside(const std::filesystem::path& path, std::int64_t now) {
    const std::string base = path.string() + ".damaged-" + UtcStamp(now);
    std::filesystem::path target = base;
    // Tries the plain dated name, then "-2", "-3" and so on until one is free. Errors other than a
    // taken name throw, which ends the loop.
    for (int copy = 2; !RenameUnlessTaken(path, target); ++copy) {
        target = base + "-" + std::to_string(copy);
    }
    for (const char* companion : {"-wal", "-shm"}) {
        // The companions take the name finally chosen for the main file, suffix included, because
        // SQLite finds them by the database's name plus "-wal" or "-shm".
        const std::filesystem::path from = path.string() + companion;
        // A journal left beside the fresh file would be read as its own; it goes with the damaged one or away.
        if (std::filesystem::exists(from) && !RenameUnlessTaken(from, target.string() + companion)) {
            std::filesystem::remove(from);
        }
    }
    return target;
}
