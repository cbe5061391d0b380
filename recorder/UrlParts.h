#pragma once

#include <string>

// The pieces of a station URL that naming, redirects, playlists and failure reasons need. Each takes a URL that
// CanonicalizeUrl accepted (or any text: what cannot be parsed gives the empty answer noted).

// The scheme in lower case ("http"); empty when the URL has none.
std::string UrlScheme(const std::string& url);

// The text after the last dot of the path's last segment when it looks like a file extension (1 to 5 letters or
// digits); empty otherwise. The host, port, query and fragment are never consulted.
std::string UrlPathExtension(const std::string& url);

// The URL as it may be shown or logged: without user name and password. A URL that cannot be parsed gives
// "(unreadable URL)", so a password in it can never be shown either.
std::string UrlForDisplay(const std::string& url);

// "host:port" with the scheme's default port filled in, for failure reasons; "the server" when unreadable.
std::string UrlHostAndPort(const std::string& url);

// reference (absolute, or relative as in a Location header or a playlist) read against base, canonical.
// Throws CRecorderFailure when the result is not a URL.
std::string ResolveUrlReference(const std::string& base, const std::string& reference);
