#pragma once

#include <cstddef>
#include <optional>
#include <string>

// The recording's output file: created new (never opened when something is at the path already), written to
// completely or not at all, closed on destruction. Failures are thrown as CRecorderFailure with the reason in
// words ("folder /x does not exist", "disk full").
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
    // was stored before it stays in the file.
    void WriteAll(const char* data, std::size_t size);

private:
    explicit COutputFile(int fd) : m_fd(fd) {}
    void Close() noexcept;

    int m_fd = -1;
};
