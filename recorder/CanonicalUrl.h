#pragma once

#include <string>

// The URL as a browser would send it: characters that may not stand in a request (spaces, controls, bytes
// above 127 and a few punctuation marks) percent-encoded after the host, dot segments resolved, query kept.
// Throws CRecorderFailure for a URL that cannot be parsed (no scheme, bad host, bad port, ...).
std::string CanonicalizeUrl(const std::string& url);
