#include "recorder/OggComments.h"

#include "recorder/IcyMetadataText.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace {

constexpr std::size_t kPageHeader = 27;
// A comment header with a picture can be large; the words come before it.
constexpr std::size_t kMaxHeaderPacket = 64 * 1024;

std::uint32_t Little32(const char* p) {
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return b[0] | (std::uint32_t{b[1]} << 8) | (std::uint32_t{b[2]} << 16) | (std::uint32_t{b[3]} << 24);
}

std::int64_t Little64(const char* p) {
    return static_cast<std::int64_t>(Little32(p) | (std::uint64_t{Little32(p + 4)} << 32));
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return (x >= 'a' && x <= 'z' ? x - 32 : x) == (y >= 'a' && y <= 'z' ? y - 32 : y);
           });
}

// ARTIST and TITLE of a Vorbis comment block (after its magic), joined as a station joins them.
std::string CommentTitle(std::string_view block) {
    std::string artist;
    std::string title;
    if (block.size() < 4) {
        return {};
    }
    const std::uint32_t vendor = Little32(block.data());
    if (block.size() - 4 < vendor + 4ULL) {
        return {};
    }
    std::size_t at = 4 + vendor;
    const std::uint32_t count = Little32(block.data() + at);
    at += 4;
    for (std::uint32_t i = 0; i < count && block.size() - at >= 4; ++i) {
        const std::uint32_t length = Little32(block.data() + at);
        at += 4;
        if (block.size() - at < length) {
            break;
        }
        const std::string_view comment = block.substr(at, length);
        at += length;
        const std::size_t equals = comment.find('=');
        if (equals == std::string_view::npos) {
            continue;
        }
        const std::string_view key = comment.substr(0, equals);
        if (EqualsNoCase(key, "ARTIST") && artist.empty()) {
            artist = comment.substr(equals + 1);
        } else if (EqualsNoCase(key, "TITLE") && title.empty()) {
            title = comment.substr(equals + 1);
        }
    }
    // The same reading as an ICY title: UTF-8 (as the format says), control characters replaced, trimmed.
    artist = CleanStationText(artist);
    title = CleanStationText(title);
    if (!artist.empty() && !title.empty()) {
        return artist + " - " + title;
    }
    return artist.empty() ? title : artist;
}

} // namespace

void OggTitleReader::Feed(const char* data, std::size_t size) {
    std::size_t at = 0;
    while (at < size) {
        if (m_page.empty()) {
            // Looking for the capture pattern: the next "O" may begin it.
            const void* const found = std::memchr(data + at, 'O', size - at);
            const std::size_t next =
                found == nullptr ? size : static_cast<std::size_t>(static_cast<const char*>(found) - data);
            m_offset += next - at;
            at = next;
            if (at == size) {
                return;
            }
            m_pageStart = m_offset;
            m_pageWanted = kPageHeader;
        }
        const std::size_t take = std::min(m_pageWanted - m_page.size(), size - at);
        m_page.append(data + at, take);
        at += take;
        m_offset += take;
        if (m_page.size() < m_pageWanted) {
            continue;
        }
        const std::size_t seen = std::min<std::size_t>(m_page.size(), 4);
        if (std::memcmp(m_page.data(), "OggS", seen) != 0 || (m_page.size() >= 5 && m_page[4] != 0)) {
            // No page here: go on searching right after the "O"; the rest is fed again from the page's bytes.
            const std::string rest = m_page.substr(1);
            m_page.clear();
            m_offset -= rest.size();
            Feed(rest.data(), rest.size());
            continue;
        }
        if (m_page.size() == kPageHeader) {
            m_pageWanted = kPageHeader + static_cast<unsigned char>(m_page[26]);
            if (m_pageWanted > kPageHeader) {
                continue;
            }
        }
        if (m_pageWanted == kPageHeader + static_cast<unsigned char>(m_page[26])) {
            std::size_t body = 0;
            for (std::size_t i = kPageHeader; i < m_page.size(); ++i) {
                body += static_cast<unsigned char>(m_page[i]);
            }
            if (body > 0) {
                m_pageWanted += body;
                continue;
            }
        }
        TakePage();
        m_page.clear();
    }
}

void OggTitleReader::TakePage() {
    const auto flags = static_cast<unsigned char>(m_page[5]);
    const std::int64_t granule = Little64(m_page.data() + 6);
    const std::uint32_t serial = Little32(m_page.data() + 14);
    const std::size_t segments = static_cast<unsigned char>(m_page[26]);
    if ((flags & 0x02) != 0) {
        // A new stream: the one before ends here.
        if (m_packetsSeen >= 2 && m_lastGranule >= 0) {
            m_secondsBefore += StreamSeconds(m_lastGranule);
        }
        m_serial = serial;
        m_packetsSeen = 0;
        m_packet.clear();
        m_opus = false;
        m_rate = 0;
        m_preSkip = 0;
        m_firstGranule = -1;
        m_lastGranule = -1;
        // A station sends the current stream's headers to every new listener, then its audio from the middle; a
        // stream that begins later in the recording begins at its start.
        m_startsAtZero = m_pageStart > 0;
        m_streamStart = m_pageStart;
    } else if (serial != m_serial) {
        // A stream whose start the recording missed (it began before the connection), or a page of another one.
        if (m_packetsSeen == 0 && m_firstGranule < 0) {
            m_serial = serial;
        } else {
            return;
        }
    }
    if (m_packetsSeen >= 2) {
        if (granule >= 0) {
            if (m_firstGranule < 0) {
                m_firstGranule = granule;
            }
            m_lastGranule = granule;
        }
        return;
    }
    // The header packets: the lacing values cut the body into packets; 255 means the packet goes on.
    std::size_t at = kPageHeader + segments;
    if ((flags & 0x01) == 0) {
        m_packet.clear();
    }
    for (std::size_t i = 0; i < segments && m_packetsSeen < 2; ++i) {
        const std::size_t lace = static_cast<unsigned char>(m_page[kPageHeader + i]);
        if (m_packet.size() < kMaxHeaderPacket) {
            m_packet.append(m_page, at, std::min(lace, kMaxHeaderPacket - m_packet.size()));
        }
        at += lace;
        if (lace < 255) {
            TakePacket(m_packet);
            m_packet.clear();
        }
    }
}

void OggTitleReader::TakePacket(const std::string& packet) {
    const std::string_view view(packet);
    if (m_packetsSeen == 0) {
        if (view.starts_with("\x01vorbis") && view.size() >= 16) {
            m_rate = Little32(packet.data() + 12);
        } else if (view.starts_with("OpusHead") && view.size() >= 12) {
            m_opus = true;
            m_rate = 48000;
            m_preSkip = static_cast<std::uint16_t>(static_cast<unsigned char>(packet[10]) |
                                                   (static_cast<unsigned char>(packet[11]) << 8));
        }
        m_packetsSeen = 1;
        return;
    }
    m_packetsSeen = 2;
    std::string title;
    if (view.starts_with("\x03vorbis")) {
        title = CommentTitle(view.substr(7));
    } else if (view.starts_with("OpusTags")) {
        title = CommentTitle(view.substr(8));
    }
    if (!title.empty()) {
        m_titles.push_back(Title{m_streamStart, m_secondsBefore, std::move(title)});
    }
}

double OggTitleReader::StreamSeconds(std::int64_t granule) const {
    if (m_rate == 0) {
        return 0.0;
    }
    // From the stream's start when the recording has it, else from its first audio page here. A first page that
    // ends within two seconds of the stream's start is taken as its beginning, which the bytes cannot tell apart.
    const bool fromStart = m_startsAtZero || m_firstGranule <= 2 * static_cast<std::int64_t>(m_rate);
    const std::int64_t from = fromStart ? (m_opus ? m_preSkip : 0) : std::max<std::int64_t>(m_firstGranule, 0);
    return static_cast<double>(std::max<std::int64_t>(granule - from, 0)) / m_rate;
}

std::vector<OggTitleReader::Title> OggTitleReader::TakeTitles() {
    std::vector<Title> titles;
    titles.swap(m_titles);
    return titles;
}
