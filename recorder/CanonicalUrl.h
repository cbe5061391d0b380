#pragma once

#include <string>
#include <string_view>

// The URL without the blanks and control characters around it (a browser drops them too): what a user pastes
// with a stray space or line break is still the same address. The inside is left alone.
std::string TrimUrl(std::string_view url);

// The URL as a browser would send it: characters that may not stand in a request (spaces, controls, bytes
// above 127, and in the path a few punctuation marks) percent-encoded after the host, dot segments resolved;
// the query and fragment are otherwise kept as written.
// Throws CRecorderFailure for a URL that cannot be parsed (no scheme, bad host, bad port, ...).
std::string CanonicalizeUrl(const std::string& url);
