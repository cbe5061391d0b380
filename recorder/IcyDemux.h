#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Takes a Shoutcast/Icecast body apart: metaint audio bytes, one length byte L, 16 x L bytes of metadata, and
// again. The audio stays byte for byte as it came; the metadata blocks come out whole, each with the count of audio
// bytes before it. A body may be cut anywhere, also inside a length byte or a block: the pieces wait for the next
// chunk, and a block the body never finishes is simply never handed out.
class IcyDemux final {
public:
    struct Block {
        std::uint64_t audioOffset = 0; // audio bytes of the whole body before the block
        std::string bytes;             // the block as sent, its NUL padding included; never empty
    };

    explicit IcyDemux(std::size_t metaint) : m_metaint(metaint), m_audioLeft(metaint) {}

    // Removes the metadata from data in place; returns how many audio bytes now stand at its front. The non-empty
    // blocks completed in this chunk are appended to blocks.
    std::size_t Take(char* data, std::size_t size, std::vector<Block>& blocks);

    std::uint64_t AudioBytes() const { return m_audioBytes; }
    // The body so far ends inside a length byte's block.
    bool InsideBlock() const { return m_state == State::Metadata; }

private:
    enum class State { Audio, Length, Metadata };

    std::size_t m_metaint;
    State m_state = State::Audio;
    std::size_t m_audioLeft; // in State::Audio: audio bytes before the next length byte
    std::size_t m_metadataLeft = 0;
    std::string m_block; // the block being collected
    std::uint64_t m_audioBytes = 0;
};
