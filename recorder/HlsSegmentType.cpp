/*
 * Works out a file's extension from its first segment's leading bytes and strips ID3 tags from
 * packed audio. The checks run from the surest sign to the weakest, with the link as last resort.
 */
#include "recorder/HlsSegmentType.h"

#include "net/RecorderFailure.h"
#include "net/StationUrl.h"

#include <cstddef>
#include <cstdint>

namespace {

constexpr std::size_t kTsPacket = 188;
constexpr std::size_t kId3HeaderBytes = 10;

// Zero past the end lets short input simply fail the signature checks. The cast matters where char
// is signed: 0xFF would compare as -1.
std::uint8_t At(std::string_view bytes, std::size_t index) {
    return index < bytes.size() ? static_cast<std::uint8_t>(bytes[index]) : 0;
}

} // namespace

// An ID3v2 tag's size is four 7-bit bytes after the header's first six; a footer adds another header's length.
std::string_view WithoutId3Tags(std::string_view bytes) {
    while (bytes.size() >= kId3HeaderBytes && bytes.starts_with("ID3")) {
        // Size bytes 0, 0, 2, 1 give 2 * 128 + 1 = 257, so 267 bytes go, or 277 with a footer.
        const std::size_t size = (std::size_t{At(bytes, 6)} << 21) | (std::size_t{At(bytes, 7)} << 14) |
                                 (std::size_t{At(bytes, 8)} << 7) | std::size_t{At(bytes, 9)};
        const bool footer = (At(bytes, 5) & 0x10) != 0;
        const std::size_t total = kId3HeaderBytes + size + (footer ? kId3HeaderBytes : 0);
        // A tag claiming more than is there empties the view.
        bytes.remove_prefix(total < bytes.size() ? total : bytes.size());
    }
    return bytes;
}

bool IsPackedAudio(const std::string& extension) {
    return extension == "aac" || extension == "mp3";
}

std::string HlsSegmentExtension(std::string_view firstBytes, bool hasInitSection, const std::string& segmentUrl) {
    if (hasInitSection) {
        return "m4a";
    }
    // One 0x47 is also the letter G, so the next packet's start must match too, if present.
    if (At(firstBytes, 0) == 0x47 && (firstBytes.size() <= kTsPacket || At(firstBytes, kTsPacket) == 0x47)) {
        return "ts";
    }
    if (firstBytes.size() >= 8) {
        const std::string_view box = firstBytes.substr(4, 4);
        if (box == "ftyp" || box == "styp" || box == "moof" || box == "sidx") {
            return "m4a";
        }
    }
    const std::string_view audio = WithoutId3Tags(firstBytes);
    // Second byte 0xF1 gives "aac", 0xFB gives "mp3".
    if (At(audio, 0) == 0xFF && (At(audio, 1) & 0xE0) == 0xE0) {
        // The layer bits are 00 in an ADTS header and never in an MPEG audio frame.
        return (At(audio, 1) & 0x06) == 0 ? "aac" : "mp3";
    }
    try {
        std::string extension = StationUrl::Parse(segmentUrl).PathExtension();
        return extension.empty() ? "ts" : extension;
    } catch (const CRecorderFailure&) {
        return "ts";
    }
}
