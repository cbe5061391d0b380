/*
 * Parses the text of an HLS playlist into either a list of variants (a master playlist) or a list
 * of numbered segments, and picks the variant to record. The parser goes through the lines once:
 * tags change running state, and a URI line turns that state into a segment or completes the
 * variant announced before it. The order of lines therefore decides which key, map and
 * discontinuity a segment gets. Unknown tags and comments are passed over, and malformed numbers
 * fall back to zero instead of failing the parse.
 */
#include "recorder/HlsPlaylist.h"

#include "recorder/PlaylistText.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <map>

namespace {

// The value after "tag:" when line is that tag; nothing otherwise.
std::optional<std::string_view> TagValue(std::string_view line, std::string_view tag) {
    if (!line.starts_with(tag)) {
        return std::nullopt;
    }
    line.remove_prefix(tag.size());
    // A bare tag gives an empty view, which still counts as found; callers that only test for
    // presence rely on that.
    if (line.empty()) {
        return line;
    }
    // For example "#EXT-X-DISCONTINUITY-SEQUENCE:5" tested against "#EXT-X-DISCONTINUITY" leaves
    // "-SEQUENCE:5" and is refused here, so it does not mark a discontinuity.
    if (line.front() != ':') {
        return std::nullopt; // a longer tag that only begins the same way
    }
    return line.substr(1);
}

// An attribute list: NAME=value,NAME="quoted, value"; quotes are removed, names are upper case as written.
std::map<std::string, std::string, std::less<>> Attributes(std::string_view list) {
    std::map<std::string, std::string, std::less<>> attributes;
    while (!list.empty()) {
        const std::size_t equals = list.find('=');
        // A piece without an equals sign ends the list; the attributes read before it are kept.
        if (equals == std::string_view::npos) {
            break;
        }
        const std::string name(TrimBlanks(list.substr(0, equals)));
        list.remove_prefix(equals + 1);
        std::string value;
        if (!list.empty() && list.front() == '"') {
            // A quoted value runs to its closing quote, so commas inside, as in
            // CODECS="mp4a.40.2,avc1", do not split it. Without a closing quote it takes the rest
            // of the list.
            const std::size_t close = list.find('"', 1);
            value = std::string(list.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
            list.remove_prefix(close == std::string_view::npos ? list.size() : close + 1);
            const std::size_t comma = list.find(',');
            list.remove_prefix(comma == std::string_view::npos ? list.size() : comma + 1);
        } else {
            const std::size_t comma = list.find(',');
            value = std::string(TrimBlanks(list.substr(0, comma)));
            list.remove_prefix(comma == std::string_view::npos ? list.size() : comma + 1);
        }
        // When a name is repeated, the last value wins.
        attributes.insert_or_assign(name, std::move(value));
    }
    return attributes;
}

std::optional<std::uint64_t> Decimal(std::string_view text) {
    text = TrimBlanks(text);
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text has to be digits: from_chars stops quietly at the first other character, so
    // "6.5" would otherwise read as 6. Empty text and values beyond 64 bits give nothing too.
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::array<std::uint8_t, 16>> Iv(std::string_view text) {
    // The length is exact: two characters of prefix and 32 hex digits for 16 bytes. Shorter values
    // are not padded.
    if (!(text.starts_with("0x") || text.starts_with("0X")) || text.size() != 34) {
        return std::nullopt;
    }
    std::array<std::uint8_t, 16> iv{};
    for (std::size_t i = 0; i < iv.size(); ++i) {
        const auto [end, error] = std::from_chars(text.data() + 2 + 2 * i, text.data() + 4 + 2 * i, iv[i], 16);
        // Both digits of the pair must be used up; for "1g" from_chars succeeds after one digit,
        // and only the end position shows it.
        if (error != std::errc() || end != text.data() + 4 + 2 * i) {
            return std::nullopt;
        }
    }
    return iv;
}

std::string Upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

bool NamesVideo(const std::string& codecs) {
    static constexpr std::string_view kVideo[] = {"avc1", "avc3", "hvc1", "hev1", "vp09", "vp08", "av01", "mp4v"};
    // Searches anywhere in the list, as a video codec may stand behind an audio one and carries a
    // profile suffix, as in "mp4a.40.2,avc1.4d401f".
    return std::any_of(std::begin(kVideo), std::end(kVideo),
                       [&](std::string_view video) { return codecs.find(video) != std::string::npos; });
}

} // namespace

std::optional<HlsPlaylist> ParseHlsPlaylist(std::string_view text) {
    const std::vector<std::string_view> lines = TrimmedLines(text);
    if (lines.empty() || !lines.front().starts_with("#EXTM3U")) {
        return std::nullopt;
    }
    HlsPlaylist playlist;
    std::uint64_t mediaSequence = 0;
    std::uint64_t index = 0;
    // The key and the map apply to every segment that follows until another such tag replaces
    // them, while a discontinuity marks just the next segment.
    HlsKey key;
    std::string mapUri;
    bool discontinuity = false;
    std::optional<HlsVariant> pendingVariant;
    for (std::size_t at = 1; at < lines.size(); ++at) {
        const std::string_view line = lines[at];
        if (line.empty()) {
            continue;
        }
        if (line.front() != '#') {
            // A URI line belongs to the variant tag before it, even with blank lines or other tags
            // between. In a master playlist, a URI without such a tag is ignored.
            if (pendingVariant) {
                pendingVariant->uri = std::string(line);
                playlist.variants.push_back(std::move(*pendingVariant));
                pendingVariant.reset();
            } else if (!playlist.isMaster) {
                // Numbers count up from the media sequence: with 100 in the tag, the third segment
                // is 102. Key and map are copied, so later tags do not alter segments already
                // listed.
                playlist.segments.push_back(
                    HlsSegment{mediaSequence + index, std::string(line), key, mapUri, discontinuity});
                ++index;
                discontinuity = false;
            }
            continue;
        }
        if (const auto value = TagValue(line, "#EXT-X-STREAM-INF")) {
            const auto attributes = Attributes(*value);
            HlsVariant variant;
            if (const auto bandwidth = attributes.find("BANDWIDTH"); bandwidth != attributes.end()) {
                variant.bandwidth = Decimal(bandwidth->second).value_or(0);
            }
            const auto codecs = attributes.find("CODECS");
            variant.hasVideo =
                attributes.contains("RESOLUTION") || (codecs != attributes.end() && NamesVideo(codecs->second));
            // The variant is held back until its URI arrives; one that never gets a URI is not
            // listed.
            pendingVariant = std::move(variant);
            playlist.isMaster = true;
            // One variant tag makes the whole playlist a master, so segments collected before it
            // are dropped and no more are added.
            playlist.segments.clear();
        } else if (const auto sequence = TagValue(line, "#EXT-X-MEDIA-SEQUENCE")) {
            // Only before the first segment: it numbers the first one.
            if (index == 0) {
                mediaSequence = Decimal(*sequence).value_or(0);
            }
        } else if (const auto target = TagValue(line, "#EXT-X-TARGETDURATION")) {
            playlist.targetDuration = static_cast<double>(Decimal(*target).value_or(0));
        } else if (TagValue(line, "#EXT-X-ENDLIST")) {
            playlist.endList = true;
        } else if (TagValue(line, "#EXT-X-DISCONTINUITY")) {
            discontinuity = true;
        } else if (TagValue(line, "#EXT-X-BYTERANGE")) {
            playlist.hasByteRanges = true;
        } else if (const auto keyValue = TagValue(line, "#EXT-X-KEY")) {
            const auto attributes = Attributes(*keyValue);
            // Starting from an empty key keeps the previous key's URI and IV from carrying over to
            // this one.
            key = HlsKey{};
            // A key tag without a method still says the segments are encrypted: they are refused, not copied.
            const auto method = attributes.find("METHOD");
            // Upper case lets later comparisons ignore how the playlist spelled the method:
            // "aes-128" is stored as "AES-128".
            key.method = method == attributes.end() || method->second.empty() ? "UNNAMED" : Upper(method->second);
            if (const auto uri = attributes.find("URI"); uri != attributes.end()) {
                key.uri = uri->second;
            }
            if (const auto iv = attributes.find("IV"); iv != attributes.end()) {
                key.iv = Iv(iv->second);
            }
        } else if (const auto map = TagValue(line, "#EXT-X-MAP")) {
            const auto attributes = Attributes(*map);
            const auto uri = attributes.find("URI");
            // A map tag without a URI clears the earlier map for the segments after it.
            mapUri = uri == attributes.end() ? std::string() : uri->second;
            playlist.hasByteRanges = playlist.hasByteRanges || attributes.contains("BYTERANGE");
        }
    }
    playlist.mediaSequence = mediaSequence;
    return playlist;
}

// Prefers the variant with the highest bandwidth among those without video, and otherwise takes
// the lowest bandwidth of all, to download the least video. With audio at 64000 and 128000 beside
// video at 800000 it picks 128000; with video at 800000 and 2000000 it picks 800000. Both
// comparisons are strict, so the earlier of two equals stays. An empty list gives nothing.
std::optional<std::size_t> ChooseHlsVariant(const std::vector<HlsVariant>& variants) {
    std::optional<std::size_t> audio;
    std::optional<std::size_t> smallest;
    for (std::size_t i = 0; i < variants.size(); ++i) {
        if (!variants[i].hasVideo && (!audio || variants[i].bandwidth > variants[*audio].bandwidth)) {
            audio = i;
        }
        if (!smallest || variants[i].bandwidth < variants[*smallest].bandwidth) {
            smallest = i;
        }
    }
    return audio ? audio : smallest;
}
