#pragma once

#include "net/RecorderFailure.h"

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>

// The disk (or the user's quota on it) has no room for the output file: a failure that the next run meets too
// until someone frees space, so the runs wait longer between tries.
class CDiskFull : public CRecorderFailure {
public:
    using CRecorderFailure::CRecorderFailure;
};

// The recording's output file: created new (never opened when something is at the path already), written to
// completely or not at all, closed on destruction. Failures are thrown as CRecorderFailure with the reason in
// words ("folder /x does not exist", "disk full"; a full disk or quota as CDiskFull).
class COutputFile final {
public:
    // Creates the file; empty when something is at the path already (or appeared there just now). A link there,
    // even a dangling one, is never followed.
    static std::optional<COutputFile> CreateExclusiveIfFree(const std::string& path);
    ~COutputFile();
    COutputFile(COutputFile&& other) noexcept;
    COutputFile& operator=(COutputFile&& other) noexcept;
    COutputFile(const COutputFile&) = delete;
    COutputFile& operator=(const COutputFile&) = delete;

    // Stores all size bytes at the end of the file; a write that cannot store them all is a failure, and what
    // was stored before it stays in the file. About once a second it also looks whether the file is still in its
    // folder: writing on into a deleted file would lose everything, so that is a failure too.
    void WriteAll(const char* data, std::size_t size);

    // Closes the file and removes it when it holds no byte and its path still names this very file, so a failed
    // first write leaves nothing behind; true when it was removed. Anything else at the path is never touched.
    bool DiscardIfEmpty() noexcept;

private:
    COutputFile(int fd, std::string path) : m_fd(fd), m_path(std::move(path)) {}
    void Close() noexcept;
    void ThrowIfDeleted();

    int m_fd = -1;
    std::string m_path;
    std::chrono::steady_clock::time_point m_nextLinkCheck{};
};
