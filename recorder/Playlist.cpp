/*
 * Works out from a server's answer which playlist format it is, and turns a playlist's text into
 * its links. PlaylistFormatOf needs only the Content-Type and the URL, so it can run before the
 * body is read; IsHlsPlaylist then settles from the text what those leave open, because M3U and
 * HLS share types and extensions. PlaylistEntries passes the text to the reader for its format.
 * The readers skip what they cannot use instead of failing, so a text without usable links gives
 * an empty list.
 */
#include "recorder/Playlist.h"

#include "net/StationUrl.h"
#include "recorder/PlaylistText.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <utility>

namespace {

std::string Lowered(std::string_view text) {
    std::string lowered(text);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lowered;
}

std::vector<std::string> PlsEntries(std::string_view text) {
    // "File<n>=<link>", numbered from 1; the numbers give the order, whatever the order of the lines.
    std::vector<std::pair<std::uint64_t, std::string>> numbered;
    for (const std::string_view line : TrimmedLines(text)) {
        const std::size_t equals = line.find('=');
        // The number needs at least one character between "File" and "=", so "=" stands at index 5
        // or later: in "File12=x" it is at 6 and substr(4, 2) gives "12". Lines such as "Title1="
        // or "NumberOfEntries=" drop out here.
        if (equals == std::string_view::npos || equals < 5 || Lowered(line.substr(0, 4)) != "file") {
            continue;
        }
        const std::string_view digits = TrimBlanks(line.substr(4, equals - 4));
        // At most nine digits keep std::stoull below from throwing out_of_range; a longer number
        // drops the line.
        if (digits.empty() || digits.size() > 9 ||
            !std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isdigit(c) != 0; })) {
            continue;
        }
        const std::string_view link = TrimBlanks(line.substr(equals + 1));
        if (!link.empty()) {
            numbered.emplace_back(std::stoull(std::string(digits)), std::string(link));
        }
    }
    // Stable, so links that carry the same number stay in the order of their lines.
    std::stable_sort(numbered.begin(), numbered.end(),
                     [](const auto& left, const auto& right) { return left.first < right.first; });
    std::vector<std::string> entries;
    for (auto& [number, link] : numbered) {
        entries.push_back(std::move(link));
    }
    return entries;
}

std::vector<std::string> M3uEntries(std::string_view text) {
    std::vector<std::string> entries;
    for (const std::string_view line : TrimmedLines(text)) {
        if (!line.empty() && line.front() != '#') {
            entries.emplace_back(line);
        }
    }
    return entries;
}

// The five predefined entities and numeric character references; anything else is left as written.
std::string DecodeXmlText(std::string_view text) {
    static constexpr std::array<std::pair<std::string_view, char>, 5> kNamed{
        {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}}};
    std::string decoded;
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] != '&') {
            decoded += text[i++];
            continue;
        }
        // Each entity is decoded once and its result is not scanned again: "&amp;lt;" becomes
        // "&lt;", not "<".
        const auto named = std::find_if(kNamed.begin(), kNamed.end(),
                                        [&](const auto& entity) { return text.substr(i).starts_with(entity.first); });
        if (named != kNamed.end()) {
            decoded += named->second;
            i += named->first.size();
            continue;
        }
        const std::size_t semicolon = text.find(';', i);
        // The limit on the distance leaves at most 8 decimal or 7 hex digits, which fit an
        // unsigned long even where it has 32 bits, so std::stoul cannot throw.
        if (text.substr(i).starts_with("&#") && semicolon != std::string_view::npos && semicolon - i <= 10) {
            const bool hex = text.size() > i + 2 && (text[i + 2] == 'x' || text[i + 2] == 'X');
            // For "&#x2F;" at i = 0 the semicolon is at 5, so the digits are the 5 - 0 - 3 = 2
            // characters "2F", code 47, a "/".
            const std::string digits(text.substr(i + (hex ? 3 : 2), semicolon - i - (hex ? 3 : 2)));
            const bool valid = !digits.empty() && std::all_of(digits.begin(), digits.end(), [&](unsigned char c) {
                return hex ? std::isxdigit(c) != 0 : std::isdigit(c) != 0;
            });
            const unsigned long code = valid ? std::stoul(digits, nullptr, hex ? 16 : 10) : 0;
            // Links are ASCII; a reference beyond it is dropped rather than encoded.
            if (valid && code > 0 && code < 0x80) {
                decoded += static_cast<char>(code);
                i = semicolon + 1;
                continue;
            }
        }
        // An "&" that begins nothing decodable is copied alone and the scan goes on behind it, so
        // "&#233;" comes out unchanged.
        decoded += text[i++];
    }
    return decoded;
}

std::vector<std::string> XspfEntries(std::string_view text) {
    // The tracks' <location> elements; a <location> of the playlist itself stands before <trackList>.
    const std::size_t trackList = text.find("<trackList");
    if (trackList != std::string_view::npos) {
        text.remove_prefix(trackList);
    }
    static constexpr std::string_view kOpen = "<location>";
    static constexpr std::string_view kClose = "</location>";
    std::vector<std::string> entries;
    for (std::size_t open = text.find(kOpen); open != std::string_view::npos; open = text.find(kOpen)) {
        const std::size_t start = open + kOpen.size();
        const std::size_t close = text.find(kClose, start);
        if (close == std::string_view::npos) {
            break;
        }
        // Trimmed before decoding, so line breaks and indentation around the link go, while a
        // blank written as a reference stays.
        const std::string link = DecodeXmlText(TrimBlanks(text.substr(start, close - start)));
        if (!link.empty()) {
            entries.push_back(link);
        }
        text.remove_prefix(close + kClose.size());
    }
    return entries;
}

} // namespace

std::optional<PlaylistFormat> PlaylistFormatOf(const std::string& contentType, const StationUrl& url) {
    std::string type = Lowered(TrimBlanks(std::string_view(contentType).substr(0, contentType.find(';'))));
    if (type == "audio/x-scpls" || type == "application/pls+xml") {
        return PlaylistFormat::Pls;
    }
    const std::string extension = Lowered(url.PathExtension());
    if (type == "application/vnd.apple.mpegurl" || type == "application/x-mpegurl") {
        return PlaylistFormat::Hls;
    }
    if (type == "audio/x-mpegurl" || type == "audio/mpegurl") {
        return extension == "m3u8" ? PlaylistFormat::Hls : PlaylistFormat::M3u;
    }
    if (type == "application/xspf+xml") {
        return PlaylistFormat::Xspf;
    }
    // A type that names something else wins over the extension: audio/mpeg at a path ending in
    // .m3u is taken as the stream. Only an empty or generic type lets the extension decide.
    if (!type.empty() && type != "text/plain" && type != "application/octet-stream" && type != "binary/octet-stream") {
        return std::nullopt;
    }
    if (extension == "pls") {
        return PlaylistFormat::Pls;
    }
    if (extension == "m3u") {
        return PlaylistFormat::M3u;
    }
    if (extension == "m3u8") {
        return PlaylistFormat::Hls;
    }
    if (extension == "xspf") {
        return PlaylistFormat::Xspf;
    }
    return std::nullopt;
}

bool IsHlsPlaylist(std::string_view text) {
    for (const std::string_view line : TrimmedLines(text)) {
        // "#EXTM3U" and "#EXTINF" also occur in plain M3U lists, so only the "#EXT-X-" prefix
        // tells HLS apart.
        if (line.starts_with("#EXT-X-")) {
            return true;
        }
    }
    return false;
}

std::vector<std::string> PlaylistEntries(PlaylistFormat format, std::string_view text) {
    switch (format) {
    case PlaylistFormat::Pls:
        return PlsEntries(text);
    case PlaylistFormat::M3u:
        return M3uEntries(text);
    case PlaylistFormat::Xspf:
        return XspfEntries(text);
    // HLS has no list of links to give. A caller that finds no HLS tags in such a text passes M3u
    // instead.
    case PlaylistFormat::Hls:
        break;
    }
    return {};
}
