/*
 * Asks statvfs about a folder's file system and gives the free bytes only when they fall short.
 */
#include "after/FreeSpace.h"

#include <sys/statvfs.h>

std::optional<std::uint64_t> FreeSpaceBelow(const std::filesystem::path& folder, std::uint64_t thresholdBytes) {
    struct statvfs status {};
    if (statvfs(folder.c_str(), &status) != 0) {
        return std::nullopt;
    }
    // f_bavail counts blocks of f_frsize bytes; the cast makes the product 64 bits wide.
    const std::uint64_t available = static_cast<std::uint64_t>(status.f_bavail) * status.f_frsize;
    if (available >= thresholdBytes) {
        return std::nullopt;
    }
    return available;
}
