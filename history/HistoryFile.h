#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

// The history's file on disk, apart from what SQLite writes into it.

// Creates path's missing folders (mode 0700) and, when path is missing, the empty file itself (mode 0600), so
// SQLite opens a file only its owner reads (SQLite gives its -wal and -shm files the same mode). Existing folders
// and files are left as they are. Throws std::filesystem::filesystem_error on failure.
void CreatePrivateFile(const std::filesystem::path& path);

// Renames the damaged file at path (with its -wal and -shm files, which belong to it) to
// "<path>.damaged-<YYYYMMDD>T<HHMMSS>Z" of now (seconds since 1970-01-01 UTC), with "-2", "-3", ... after it when
// that name is taken: an earlier copy is never overwritten. Returns the new name; throws
// std::filesystem::filesystem_error when the file cannot be moved.
std::filesystem::path MoveDamagedAside(const std::filesystem::path& path, std::int64_t now);
