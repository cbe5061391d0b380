#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The benchmark pattern as an Icecast station sends it with titles: a metadata block after every metaint body
// bytes, mostly empty, a new title in every hundredth. The stream server sends it; the throughput bench also feeds
// it to the recorder's title reader in process.
class IcyWire {
public:
    IcyWire(std::uint64_t metaint, std::uint64_t total) : m_metaint(metaint), m_total(total) {}

    // Appends the wire bytes that follow, up to maxBytes of them and up to body byte due (metaint 0: no blocks).
    void Append(std::string& wire, std::size_t maxBytes, std::uint64_t due);
    // Body bytes appended so far.
    std::uint64_t Staged() const { return m_staged; }

private:
    std::uint64_t m_metaint;
    std::uint64_t m_total;
    std::uint64_t m_staged = 0;
    std::uint64_t m_blocks = 0;
};
