#pragma once

#include "net/StationUrl.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The playlist formats stations publish in place of a stream link. Hls is a stream of its own (see CHlsRecorder).
enum class PlaylistFormat { Pls, M3u, Xspf, Hls };

// The format a response announces: by its Content-Type, or by the URL path's extension when the type says
// nothing (none, text/plain, application/octet-stream). Empty for anything else, which is taken as the stream.
std::optional<PlaylistFormat> PlaylistFormatOf(const std::string& contentType, const StationUrl& url);

// True when an M3U text is an HLS media or master playlist (it has #EXT-X- tags).
bool IsHlsPlaylist(std::string_view text);

// The entries of a playlist text in their order (PLS: by their FileN number), as written: absolute or relative
// links, entities decoded for XSPF. Nothing is fetched or checked here.
std::vector<std::string> PlaylistEntries(PlaylistFormat format, std::string_view text);
