/*
 * Splits a stream body into audio and metadata with a three-state machine. The state, the counters
 * and a half-collected block carry over between calls, so chunks must be fed in stream order.
 */
#include "recorder/IcyDemux.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::size_t kBlockUnit = 16;

} // namespace

std::size_t IcyDemux::Take(char* data, std::size_t size, std::vector<Block>& blocks) {
    // The common case, a chunk that holds audio only, moves nothing.
    if (m_state == State::Audio && size <= m_audioLeft) {
        // A chunk that ends exactly at the metadata boundary leaves m_audioLeft at 0 with the
        // state still Audio; the next non-empty chunk then takes zero audio bytes in the loop and
        // moves on to Length.
        m_audioLeft -= size;
        m_audioBytes += size;
        return size;
    }
    std::size_t read = 0;
    std::size_t written = 0;
    while (read < size) {
        switch (m_state) {
        case State::Audio: {
            const std::size_t take = std::min(m_audioLeft, size - read);
            if (written != read) {
                std::memmove(data + written, data + read, take);
            }
            read += take;
            written += take;
            m_audioLeft -= take;
            m_audioBytes += take;
            if (m_audioLeft == 0) {
                m_state = State::Length;
            }
            break;
        }
        case State::Length: {
            // The cast keeps length bytes from 0x80 up from turning negative where char is signed:
            // 3 announces 48 bytes, 255 the largest block, 4080.
            m_metadataLeft = static_cast<unsigned char>(data[read]) * kBlockUnit;
            ++read;
            m_block.clear();
            if (m_metadataLeft == 0) {
                m_state = State::Audio;
                m_audioLeft = m_metaint;
            } else {
                m_state = State::Metadata;
            }
            break;
        }
        case State::Metadata: {
            const std::size_t take = std::min(m_metadataLeft, size - read);
            m_block.append(data + read, take);
            read += take;
            m_metadataLeft -= take;
            if (m_metadataLeft == 0) {
                blocks.push_back(Block{m_audioBytes, std::move(m_block)});
                m_block.clear();
                m_state = State::Audio;
                m_audioLeft = m_metaint;
            }
            break;
        }
        }
    }
    return written;
}
