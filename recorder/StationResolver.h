#pragma once

#include "net/StationUrl.h"
#include "recorder/HttpStream.h"
#include "recorder/RecorderOptions.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

// What opening a station link found out on the way to its stream.
struct StationInfo {
    std::string finalUrl;    // the stream's own address, without user name or password
    bool followed = false;   // true when redirects or playlists led away from the link as given
    std::string contentType; // the stream response's Content-Type, as sent
    std::string icyName;     // the station's name from icy-name; empty when not sent
    std::string icyBitrate;  // icy-br as sent (kbit/s); empty when not sent
    std::string icyMetaint;  // icy-metaint as sent; empty when the body carries no metadata blocks
    std::string extension;   // the extension the recording's files get
};

// An HLS playlist the link led to: the stream is recorded segment by segment from there.
struct HlsStart {
    std::string url;  // the playlist's address after redirects, canonical, credentials kept for further requests
    std::string text; // its body
};

// A station link opened up to its stream: the response head is in (status 200, not a playlist), no byte of the
// body has been read yet. For an HLS stream, stream is null and hls holds the first playlist.
struct OpenedStation {
    std::unique_ptr<CHttpStream> stream;
    StationInfo info;
    std::optional<HlsStart> hls;
};

// Opens a station link the way a recording does: only http and https are
// fetched, up to 5 redirects are followed, a PLS, M3U or XSPF playlist (nested up to 3 deep, at most 64 KiB)
// is replaced by its first entry that answers with a stream, and an HLS playlist (#EXT-X- tags, at most 1 MiB)
// is returned read as the stream's start. A playlist that leads back to one already read, nesting deeper than 3 or
// more than 25 requests in all end the attempt at once (PlaylistTrail). recordingName decides the extension together
// with the stream (a name such as "news.mp3" keeps its own); readSize is the size of the reads to come.
//
// Throws CStatusRefused when the link itself answers with a status other than 200 that is no redirect, and
// CRecorderFailure for everything else (a redirect loop or a sixth hop, another scheme, a playlist without a
// working entry, any connection failure); what() is the reason in words without passwords.
OpenedStation OpenStation(const StationUrl& url, const std::string& recordingName, const RecorderOptions& options,
                          std::size_t readSize);
// The same for a link as typed or stored: read once (StationUrl::Parse, which throws CRecorderFailure for a link
// that is no URL), then opened.
OpenedStation OpenStation(const std::string& url, const std::string& recordingName, const RecorderOptions& options,
                          std::size_t readSize);
