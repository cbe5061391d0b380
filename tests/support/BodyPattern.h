#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

// The body bytes every test and benchmark stream carries (HttpTestServer, the benchmarks' stream server): a fixed
// pseudo-random sequence with a prime period, so a file can be checked byte for byte without keeping a copy, and a
// lost or repeated buffer (always a multiple of 1 KiB) shows.
namespace BodyPattern {

constexpr std::size_t kPeriod = 1'000'003;
// The longest span that At() hands out in one piece.
constexpr std::size_t kMaxSpan = std::size_t{1} << 20;

// The body bytes from offset on, readable for kMaxSpan bytes.
const char* At(std::uint64_t offset);

// The body bytes from offset on, count bytes long, as a string to compare with.
std::string Bytes(std::uint64_t offset, std::size_t count);

// True when the file holds exactly expectedSize bytes and they are the body from offset 0.
bool FileMatches(const std::filesystem::path& path, std::uint64_t expectedSize);

} // namespace BodyPattern
