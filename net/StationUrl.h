#pragma once

#include <string>
#include <string_view>

// A station's URL, read once: trimmed, parsed and canonicalised by libcurl's URL parser, with the parts that
// naming, redirects, playlists and failure reasons need kept beside it. Everything after the first reading takes
// this value instead of parsing the text again.
class StationUrl final {
public:
    // Drops the blanks and control characters around text (a browser drops them too), then reads it as a browser
    // would send it: characters that may not stand in a request (spaces, controls, bytes above 127, and in the
    // path a few punctuation marks) percent-encoded after the host, dot segments resolved; the query and fragment
    // are otherwise kept as written. Any scheme parses; the transfer refuses all but http and https.
    // Throws CRecorderFailure ("bad URL: ...") for text that cannot be parsed (no scheme, bad host, bad port, ...).
    static StationUrl Parse(std::string_view text);

    // reference (absolute, or relative as in a Location header or a playlist) read against this URL.
    // Throws CRecorderFailure when the result is not a URL.
    StationUrl Resolve(std::string_view reference) const;

    // The canonical text, user name and password kept: what is requested.
    const std::string& Text() const { return m_text; }
    // The text as it may be shown or logged: without user name and password.
    const std::string& Display() const { return m_display; }
    // The scheme in lower case ("http").
    const std::string& Scheme() const { return m_scheme; }
    bool IsHttp() const { return m_scheme == "http" || m_scheme == "https"; }
    // "host:port" with the scheme's default port filled in, for failure reasons; "the server" without a host.
    const std::string& HostAndPort() const { return m_hostAndPort; }
    // The host alone as written in the URL; empty when it has none.
    const std::string& Host() const { return m_host; }
    // The text after the last dot of the path's last segment when it looks like a file extension (see
    // LooksLikeExtension); empty otherwise. The host, port, query and fragment are never consulted.
    const std::string& PathExtension() const { return m_pathExtension; }

    bool operator==(const StationUrl& other) const { return m_text == other.m_text; }
    bool operator<(const StationUrl& other) const { return m_text < other.m_text; }

private:
    StationUrl() = default;

    std::string m_text;
    std::string m_display;
    std::string m_scheme;
    std::string m_host;
    std::string m_hostAndPort;
    std::string m_pathExtension;
};

// The text without the blanks and control characters around it; the inside is left alone.
std::string TrimUrl(std::string_view url);

// Any text shown as a URL: without user name and password. Text that cannot be parsed gives "(unreadable URL)",
// so a password in it can never be shown either.
std::string UrlForDisplay(const std::string& url);

// True for 1 to 5 ASCII letters or digits ("mp3", "ogg", "opus"): text that can stand as a file's extension.
bool LooksLikeExtension(std::string_view text);
