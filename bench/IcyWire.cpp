/*
 * Builds the stream in pieces: Append alternates runs of pattern bytes with metadata blocks, and
 * its counters persist between calls, so a call can stop inside an interval and the next resumes
 * there.
 */
#include "bench/IcyWire.h"

#include "tests/support/BodyPattern.h"

#include <algorithm>

namespace {

constexpr std::uint64_t kBlocksPerTitle = 100;

// The k-th metadata block: a length byte and the text padded to 16 bytes.
std::string MetadataBlock(std::uint64_t k) {
    if (k % kBlocksPerTitle != 0) {
        return std::string(1, '\0');
    }
    const std::string text = "StreamTitle='Artist " + std::to_string(k / kBlocksPerTitle) + " - Song';";
    // Rounds up to whole 16-byte units, which the length byte counts: the 30 bytes of title 0 take
    // 2 units, with 2 zero bytes of padding.
    const std::size_t units = (text.size() + 15) / 16;
    return static_cast<char>(units) + text + std::string(units * 16 - text.size(), '\0');
}

} // namespace

void IcyWire::Append(std::string& wire, std::size_t maxBytes, std::uint64_t due) {
    const std::size_t limit = wire.size() + maxBytes;
    while (wire.size() < limit && m_staged < due) {
        const std::uint64_t toBlock = m_metaint == 0 ? BodyPattern::kMaxSpan : m_metaint - m_staged % m_metaint;
        const std::uint64_t span = std::min(
            {due - m_staged, toBlock, std::uint64_t{limit - wire.size()}, std::uint64_t{BodyPattern::kMaxSpan}});
        wire.append(BodyPattern::At(m_staged), static_cast<std::size_t>(span));
        m_staged += span;
        // No block follows the final body byte: metaint 8 and total 16 give one block, after byte
        // 8.
        if (m_metaint > 0 && m_staged % m_metaint == 0 && m_staged < m_total) {
            wire += MetadataBlock(m_blocks++);
        }
    }
}
