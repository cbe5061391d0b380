#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <set>
#include <string>

// A small disk of its own that a test fills to the last byte, so that writes into it fail with ENOSPC as on a real
// full disk: a tmpfs mounted on an empty folder inside the mount namespace of a child process, in a user namespace
// of its own so that no privileges are needed. This process reaches it through /proc/<child>/root; the mount goes
// away with the child. Where the system allows no such namespaces (some containers), Available() is false and Why()
// says why, for the test's skip.
class FullDisk final {
public:
    // mountPoint: an empty or new folder, such as one in a TempDir. bytes: the size of the disk.
    explicit FullDisk(const std::filesystem::path& mountPoint, std::size_t bytes = 64 * 1024);
    // Ends the child; the disk and everything on it go with it.
    ~FullDisk();
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    bool Available() const { return m_why.empty(); }
    const std::string& Why() const { return m_why; }
    // The disk's folder as this process reaches it ("/proc/<child>/root/<mountPoint>").
    const std::filesystem::path& Path() const { return m_path; }

    // The names of the files on the disk, the filler's ("filler") among them while it is full.
    std::set<std::string> Files() const;

    // Writes a filler file until the disk is full: from then on every write of a byte into it fails.
    void Fill();
    // Removes the filler: there is room again.
    void Free();

private:
    std::filesystem::path m_path;
    std::string m_why;
    pid_t m_child = -1;
    int m_hold = -1; // our end of the pipe the child waits on; closing it ends the child
};
