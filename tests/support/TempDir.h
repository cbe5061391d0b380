#pragma once

#include <filesystem>
#include <string>

// A fresh directory, removed with everything in it on destruction.
class TempDir {
public:
    // Under the system's temporary folder ($TMPDIR or /tmp).
    TempDir();
    // Named "quillmoor-<tag>-XXXXXX" under parent, e.g. MemoryBackedTempParent() for figures the disk must not limit.
    TempDir(const std::filesystem::path& parent, const std::string& tag);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return m_path; }
    // The directory with a trailing "/", the form the recorder expects for a destination.
    std::string DirWithSeparator() const { return m_path.string() + "/"; }
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }
    // A new empty subdirectory, with a trailing "/" as the recorder takes its destination.
    std::string MakeSubdir(const std::string& name) const;

private:
    std::filesystem::path m_path;
};

// /dev/shm when it is a writable folder (tmpfs), the system's temporary folder otherwise.
std::filesystem::path MemoryBackedTempParent();

// The whole content of a file as bytes; empty when it cannot be read.
std::string ReadFileBytes(const std::filesystem::path& path);
// Replaces the file with bytes; false when it could not be written.
bool WriteFileBytes(const std::filesystem::path& path, const std::string& bytes);

// The one regular file in folder whose name starts with prefix; empty when there is none or more than one.
std::filesystem::path FindFile(const std::filesystem::path& folder, const std::string& prefix);
