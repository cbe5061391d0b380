#pragma once

#include <filesystem>
#include <string>

// A fresh folder for recorded files, on tmpfs (/dev/shm) when there is one so that the disk never limits a
// figure; removed with its content on destruction.
class ScratchDir {
public:
    explicit ScratchDir(const std::string& tag);
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& Path() const { return m_path; }
    // A new empty subfolder, with a trailing "/" as the recorder takes its destination.
    std::string MakeSubdir(const std::string& name) const;

private:
    std::filesystem::path m_path;
};

// The one regular file in folder whose name starts with prefix; empty when there is none or more than one.
std::filesystem::path FindFile(const std::filesystem::path& folder, const std::string& prefix);
