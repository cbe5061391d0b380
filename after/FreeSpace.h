#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

// The bytes an unprivileged program may still write on folder's file system, when they are fewer than
// thresholdBytes; nothing when there is enough, or when the folder cannot be asked (the recording finds out itself).
std::optional<std::uint64_t> FreeSpaceBelow(const std::filesystem::path& folder, std::uint64_t thresholdBytes);
