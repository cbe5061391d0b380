#include "recorder/AudioFrames.h"

#include <algorithm>
#include <cstring>

namespace {

// What the bytes at a position are.
struct Header {
    enum class Kind { NeedMore, None, Frame, Tag } kind = Kind::None;
    AudioFrameFormat format = AudioFrameFormat::Unknown;
    std::uint32_t length = 0; // the whole frame or tag, header included
    std::uint32_t samples = 0;
    std::uint32_t rate = 0;
};

constexpr Header kNeedMore{Header::Kind::NeedMore};
constexpr Header kNone{Header::Kind::None};

// kbit/s by [MPEG 1 or not][layer 1..3][index].
constexpr std::uint16_t kMpegBitrates[2][3][16] = {
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}},
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}},
};
constexpr std::uint32_t kMpeg1Rates[3] = {44100, 48000, 32000};
constexpr std::uint32_t kAdtsRates[13] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                          22050, 16000, 12000, 11025, 8000,  7350};

Header MpegHeader(const unsigned char* p, std::size_t size) {
    if (size < 4) {
        return kNeedMore;
    }
    const unsigned version = (p[1] >> 3) & 3;   // 0: 2.5, 1: reserved, 2: 2, 3: 1
    const unsigned layerBits = (p[1] >> 1) & 3; // 1: III, 2: II, 3: I
    const unsigned bitrateIndex = p[2] >> 4;
    const unsigned rateIndex = (p[2] >> 2) & 3;
    const unsigned padding = (p[2] >> 1) & 1;
    if (version == 1 || layerBits == 0 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3) {
        return kNone;
    }
    const int layer = 4 - static_cast<int>(layerBits);
    const bool mpeg1 = version == 3;
    const std::uint32_t rate = kMpeg1Rates[rateIndex] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
    const std::uint32_t bitrate = kMpegBitrates[mpeg1 ? 0 : 1][layer - 1][bitrateIndex] * 1000U;
    Header header{Header::Kind::Frame, AudioFrameFormat::Mpeg};
    header.rate = rate;
    if (layer == 1) {
        header.samples = 384;
        header.length = (12 * bitrate / rate + padding) * 4;
    } else if (layer == 2 || mpeg1) {
        header.samples = 1152;
        header.length = 144 * bitrate / rate + padding;
    } else {
        header.samples = 576;
        header.length = 72 * bitrate / rate + padding;
    }
    return header;
}

Header AdtsHeader(const unsigned char* p, std::size_t size) {
    if (size < 7) {
        return kNeedMore;
    }
    const unsigned rateIndex = (p[2] >> 2) & 15;
    const std::uint32_t length = ((p[3] & 3U) << 11) | (static_cast<std::uint32_t>(p[4]) << 3) | (p[5] >> 5);
    const bool protectionAbsent = (p[1] & 1) != 0;
    if (rateIndex >= 13 || length < (protectionAbsent ? 7U : 9U)) {
        return kNone;
    }
    Header header{Header::Kind::Frame, AudioFrameFormat::Adts, length};
    header.rate = kAdtsRates[rateIndex];
    header.samples = 1024 * ((p[6] & 3U) + 1);
    return header;
}

Header Id3Tag(const unsigned char* p, std::size_t size) {
    if (size < 10) {
        return kNeedMore;
    }
    // The size is four 7-bit bytes; a tag with a footer is 10 bytes longer.
    if (p[3] == 0xFF || p[4] == 0xFF || ((p[6] | p[7] | p[8] | p[9]) & 0x80) != 0) {
        return kNone;
    }
    const std::uint32_t body = (static_cast<std::uint32_t>(p[6]) << 21) | (static_cast<std::uint32_t>(p[7]) << 14) |
                               (static_cast<std::uint32_t>(p[8]) << 7) | p[9];
    Header tag{Header::Kind::Tag};
    tag.length = 10 + body + ((p[5] & 0x10) != 0 ? 10 : 0);
    return tag;
}

// What starts at p, seeing size bytes of it; tags only when tags is set.
Header Examine(const unsigned char* p, std::size_t size, bool tags) {
    if (p[0] == 0xFF) {
        if (size < 2) {
            return kNeedMore;
        }
        if ((p[1] & 0xF6) == 0xF0) {
            return AdtsHeader(p, size);
        }
        if ((p[1] & 0xE0) == 0xE0) {
            return MpegHeader(p, size);
        }
        return kNone;
    }
    if (p[0] == 'I' && tags) {
        const std::size_t known = std::min<std::size_t>(size, 3);
        if (std::memcmp(p, "ID3", known) != 0) {
            return kNone;
        }
        return Id3Tag(p, size);
    }
    return kNone;
}

} // namespace

void AudioFrameClock::Account(std::uint32_t samples, std::uint32_t rate) {
    if (rate != m_rate) {
        m_secondsBefore += static_cast<double>(m_samples) / m_rate;
        m_samples = 0;
        m_rate = rate;
    }
    m_samples += samples;
    ++m_frames;
}

std::optional<std::uint64_t> AudioFrameClock::NextBoundary() const {
    if (m_carried > 0) {
        return std::nullopt;
    }
    return m_offset + (m_inTag ? 0 : m_skip);
}

void AudioFrameClock::TakeHeader(bool frame, AudioFrameFormat format, std::uint32_t samples, std::uint32_t rate,
                                 std::uint32_t length) {
    m_inTag = !frame;
    if (!frame) {
        m_tagBytes += length;
        m_pending.reset();
        m_lastWasFrame = false;
        m_searching = false;
        return;
    }
    // A frame counts once a frame follows it where its length says (or it follows one so): a header that the
    // search found in noise rarely has a frame behind it.
    if (m_lastWasFrame && !m_searching) {
        if (m_pending) {
            m_format = m_pending->format;
            Account(m_pending->samples, m_pending->rate);
            m_pending.reset();
        }
        m_format = format;
        Account(samples, rate);
    } else {
        m_pending = PendingFrame{format, samples, rate};
    }
    m_lastWasFrame = true;
    m_searching = false;
}

void AudioFrameClock::Searched() {
    m_searching = true;
    m_lastWasFrame = false;
    m_pending.reset();
    // A stream that showed no frames in this much (its tags aside) is no MPEG audio or AAC: looking on would only
    // cost.
    if (m_frames == 0 && m_offset - m_tagBytes > kGiveUpBytes) {
        m_gaveUp = true;
    }
}

void AudioFrameClock::Feed(const char* data, std::size_t size) {
    if (m_gaveUp) {
        m_offset += size;
        return;
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    std::size_t at = 0;
    while (at < size) {
        if (m_skip > 0) {
            const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(m_skip, size - at));
            at += take;
            m_offset += take;
            m_skip -= take;
            continue;
        }
        m_inTag = false;
        if (m_carried == 0) {
            // A header whole in this chunk is read where it is.
            const Header header = Examine(bytes + at, size - at, !m_searching);
            if (header.kind == Header::Kind::NeedMore) {
                m_carried = size - at;
                std::memcpy(m_carry.data(), bytes + at, m_carried);
                m_offset += m_carried;
                return;
            }
            if (header.kind == Header::Kind::None) {
                // On to the next byte that may begin a frame. A tag is looked for only where a frame ended (or the
                // stream began), so the search is one memchr.
                const void* const sync = std::memchr(bytes + at + 1, 0xFF, size - at - 1);
                const std::size_t next =
                    sync == nullptr ? size : static_cast<std::size_t>(static_cast<const unsigned char*>(sync) - bytes);
                m_offset += next - at;
                Searched();
                at = next;
                if (m_gaveUp) {
                    m_offset += size - at;
                    return;
                }
                continue;
            }
            TakeHeader(header.kind == Header::Kind::Frame, header.format, header.samples, header.rate, header.length);
            m_skip = header.length;
            continue;
        }
        // A header cut by the chunk's end: bytes are added one by one until it is known what they begin.
        m_carry[m_carried++] = bytes[at];
        ++at;
        ++m_offset;
        for (;;) {
            const Header header = Examine(m_carry.data(), m_carried, !m_searching);
            if (header.kind == Header::Kind::NeedMore) {
                break;
            }
            if (header.kind == Header::Kind::None) {
                // Not a header after all: the carried bytes are passed over, and the search resumes behind the
                // first of them.
                do {
                    std::memmove(m_carry.data(), m_carry.data() + 1, m_carried - 1);
                    --m_carried;
                } while (m_carried > 0 && m_carry[0] != 0xFF);
                Searched();
                if (m_gaveUp) {
                    m_carried = 0;
                    m_offset += size - at;
                    return;
                }
                if (m_carried == 0) {
                    break;
                }
                continue;
            }
            TakeHeader(header.kind == Header::Kind::Frame, header.format, header.samples, header.rate, header.length);
            // A tiny frame behind a failed tag's bytes may be shorter than what is carried; the rest is passed.
            m_skip = header.length > m_carried ? header.length - m_carried : 0;
            m_carried = 0;
            break;
        }
    }
}
