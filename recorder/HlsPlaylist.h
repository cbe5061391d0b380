#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// An HLS playlist (M3U8) as far as recording audio needs it. Links are kept as written (relative or absolute);
// nothing is fetched or resolved here.

// One entry of a master playlist (#EXT-X-STREAM-INF and the link after it).
struct HlsVariant {
    std::string uri;
    std::uint64_t bandwidth = 0; // bit/s; 0 when not given
    bool hasVideo = false;       // a RESOLUTION or a video codec in CODECS
};

// The #EXT-X-KEY in force for a segment.
struct HlsKey {
    std::string method = "NONE"; // upper case ("NONE", "AES-128", "SAMPLE-AES", ...); "UNNAMED" when not given
    std::string uri;
    std::optional<std::array<std::uint8_t, 16>> iv; // from the IV attribute; else the media sequence number
};

struct HlsSegment {
    std::uint64_t sequence = 0; // media sequence number
    std::string uri;
    HlsKey key;
    std::string mapUri;         // the #EXT-X-MAP initialisation section in force; empty when none
    bool discontinuity = false; // an #EXT-X-DISCONTINUITY stands before it
};

struct HlsPlaylist {
    bool isMaster = false;
    std::vector<HlsVariant> variants; // master playlist only
    // Media playlist only:
    double targetDuration = 0;       // seconds
    std::uint64_t mediaSequence = 0; // the first segment's number, also when the list is empty
    bool endList = false;
    bool hasByteRanges = false; // segments or maps that are parts of a file (#EXT-X-BYTERANGE, BYTERANGE=)
    std::vector<HlsSegment> segments;
};

// Parses a playlist text. Returns nothing when the text is no HLS playlist (its first line is not #EXTM3U).
// Unknown tags and malformed attributes are skipped as players skip them.
std::optional<HlsPlaylist> ParseHlsPlaylist(std::string_view text);

// The variant to record: the highest bandwidth among those without video; when every variant has video, the one
// with the lowest bandwidth (its audio is the same, its bytes the fewest). Empty for no variants.
std::optional<std::size_t> ChooseHlsVariant(const std::vector<HlsVariant>& variants);
