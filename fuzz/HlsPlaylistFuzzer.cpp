// HLS playlists as an origin may send them: the parser, the variant choice and the segment numbering.

#include "fuzz/FuzzRequire.h"
#include "recorder/HlsPlaylist.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

// Input the parser rejects ends the run early; an accepted playlist must hold either variants or
// segments, never both, and each kind is then checked by its own rules.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::optional<HlsPlaylist> playlist = ParseHlsPlaylist(text);
    if (!playlist) {
        return 0;
    }
    Require(text.find("#EXTM3U") != std::string_view::npos, "a playlist starts with #EXTM3U");
    if (playlist->isMaster) {
        Require(playlist->segments.empty(), "a master playlist has no segments");
        // The choice is an index into variants, absent only for an empty list.
        const std::optional<std::size_t> chosen = ChooseHlsVariant(playlist->variants);
        Require(chosen.has_value() == !playlist->variants.empty(), "a variant is chosen whenever there is one");
        if (chosen) {
            Require(*chosen < playlist->variants.size(), "the chosen variant is one of them");
            for (const HlsVariant& variant : playlist->variants) {
                const HlsVariant& best = playlist->variants[*chosen];
                if (!best.hasVideo) {
                    // Bandwidth is compared only when the choice is audio: with audio at 64000 and
                    // 128000 the second must win, while a video variant beside them may have any
                    // bandwidth.
                    Require(variant.hasVideo || variant.bandwidth <= best.bandwidth,
                            "no audio variant has more bandwidth than the chosen one");
                }
            }
        }
        return 0;
    }
    Require(playlist->variants.empty(), "a media playlist has no variants");
    for (std::size_t i = 0; i < playlist->segments.size(); ++i) {
        const HlsSegment& segment = playlist->segments[i];
        // With a media sequence of 7, three segments must be numbered 7, 8 and 9 in list order.
        Require(segment.sequence == playlist->mediaSequence + i, "segments are numbered in order from the first");
        Require(!segment.uri.empty() && segment.uri.front() != '#', "a segment link is no tag");
        Require(segment.uri.find_first_of("\r\n") == std::string::npos, "a segment link is one line");
        // The link is kept as the playlist writes it, not yet resolved against the playlist's URL.
        Require(text.find(segment.uri) != std::string_view::npos, "a segment link is text of the playlist");
        Require(!segment.key.method.empty(), "every segment has a key method");
    }
    return 0;
}
