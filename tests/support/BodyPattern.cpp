/*
 * Serves stretches of an endlessly repeating byte sequence from one table built on first use, and
 * checks files against it. The table runs kMaxSpan bytes past one period, so an offset reduced
 * modulo the period can be read on for a full span without wrapping. Longer stretches are
 * therefore handled in pieces of at most that span.
 */
#include "tests/support/BodyPattern.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace BodyPattern {
namespace {

std::vector<char> MakeTable() {
    std::vector<char> table(kPeriod + kMaxSpan);
    std::uint64_t state = 0x9E3779B97F4A7C15ULL;
    for (std::size_t i = 0; i < kPeriod; ++i) {
        // xorshift64: cheap, and no short repeats inside one period.
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        table[i] = static_cast<char>(state >> 56);
    }
    // The tail repeats the start; it is longer than the period, so it is copied forwards from itself.
    for (std::size_t i = kPeriod; i < table.size(); ++i) {
        // Index 2'000'006 reads index 1'000'003, which this loop has already filled.
        table[i] = table[i - kPeriod];
    }
    return table;
}

const std::vector<char>& Table() {
    static const std::vector<char> table = MakeTable();
    return table;
}

struct FdGuard {
    int fd;
    ~FdGuard() { ::close(fd); }
};

} // namespace

const char* At(std::uint64_t offset) {
    // Offset 1'000'005 gives index 2.
    return Table().data() + offset % kPeriod;
}

std::string Bytes(std::uint64_t offset, std::size_t count) {
    std::string bytes;
    bytes.reserve(count);
    while (bytes.size() < count) {
        const std::size_t span = std::min(count - bytes.size(), kMaxSpan);
        bytes.append(At(offset + bytes.size()), span);
    }
    return bytes;
}

bool FileMatches(const std::filesystem::path& path, std::uint64_t expectedSize) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const FdGuard guard{fd};
    std::vector<char> chunk(kMaxSpan);
    std::uint64_t offset = 0;
    for (;;) {
        const ssize_t got = ::read(fd, chunk.data(), chunk.size());
        if (got < 0) {
            return false;
        }
        if (got == 0) {
            return offset == expectedSize;
        }
        const auto count = static_cast<std::size_t>(got);
        // A short read is fine, as the offset moves on by what came. The size test stops an
        // overlong file early.
        if (offset + count > expectedSize || std::memcmp(chunk.data(), At(offset), count) != 0) {
            return false;
        }
        offset += count;
    }
}

} // namespace BodyPattern
