#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

// What became of a file the program meant to remove.
struct RemovalResult {
    bool m_removed = false;
    std::filesystem::path m_trashedAs{}; // where it lies in the trash; empty when deleted or kept
    std::string m_error{};               // why it was kept
};

// Moves a file to the desktop's trash as the freedesktop.org Trash specification lays out: into the home trash
// ($XDG_DATA_HOME/Trash, or ~/.local/share/Trash) when the file is on the same device, otherwise into
// "$topdir/.Trash-$uid" at the top of the file's own volume. The file is only ever renamed, never copied, so when
// neither trash is on its device it stays where it is. The deletion date is now (seconds since 1970 UTC) in local
// time.
RemovalResult MoveToTrash(const std::filesystem::path& path, std::int64_t now);

// Deletes the file for good.
RemovalResult RemoveFile(const std::filesystem::path& path);

// A path in the form a .trashinfo file keeps it: every byte other than letters, digits, "-._~" and "/" as %XX.
std::string PercentEncodePath(const std::string& path);
