#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Reads the titles out of an Ogg Vorbis or Ogg Opus stream as its bytes go by, without changing them. Stations
// that send Ogg announce each track as a new logical stream chained behind the last; its comment header holds the
// track's ARTIST and TITLE. The time where a stream starts comes from the granule positions (samples) of the
// streams before it; the first stream of a recording usually starts in its middle, so it counts from its first
// audio page on (near to one page), unless that page lies within two seconds of the stream's start.
class OggTitleReader final {
public:
    struct Title {
        std::uint64_t offset = 0; // the byte where the stream's first page begins
        double seconds = 0.0;
        std::string title; // "ARTIST - TITLE", or whichever of the two the comments hold
    };

    void Feed(const char* data, std::size_t size);
    // The titles found since the last call, in order.
    std::vector<Title> TakeTitles();

private:
    void TakePage();
    void TakePacket(const std::string& packet);
    // The playing time of the stream so far at granule position granule.
    double StreamSeconds(std::int64_t granule) const;

    // The page being read: its header (27 bytes), lacing table and body, then handled whole.
    std::string m_page;
    std::size_t m_pageWanted = 27;
    std::uint64_t m_offset = 0;    // bytes fed
    std::uint64_t m_pageStart = 0; // where m_page began
    // The current logical stream.
    std::uint32_t m_serial = 0;
    int m_packetsSeen = 0; // of its first two (identification and comments); 2 once both are through
    std::string m_packet;  // a header packet across pages
    bool m_opus = false;
    std::uint32_t m_rate = 0;
    std::uint16_t m_preSkip = 0;
    std::int64_t m_firstGranule = -1; // of its first audio page in this recording
    std::int64_t m_lastGranule = -1;
    bool m_startsAtZero = false;     // the recording has this stream from its first page on
    std::uint64_t m_streamStart = 0; // its first page's byte
    double m_secondsBefore = 0.0;    // the streams before it
    std::vector<Title> m_titles;
};
