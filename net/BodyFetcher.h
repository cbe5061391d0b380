#pragma once

#include "net/RecorderFailure.h"
#include "net/StationUrl.h"
#include "net/Transfer.h"
#include "net/TransferRules.h"

#include <cstddef>
#include <optional>
#include <string>

// A whole HTTP response body, and the address it came from after redirects.
struct FetchedBody {
    std::string bytes;
    std::string url; // canonical, for reading relative links against
};

// A body longer than the limit the caller set for its kind of file.
class CBodyTooLarge : public CRecorderFailure {
public:
    using CRecorderFailure::CRecorderFailure;
};

// Fetches small files (playlists, keys, segments) whole into memory, each bounded in size.
//
// One transfer is kept for all requests, so the connection to the server is reused. libcurl follows up to
// maxRedirects redirects itself (http and https targets only). Each file is small and fetched whole, so libcurl's
// own stall check serves: less than a byte a second for the stall time ends the transfer. Used by one thread only.
class BodyFetcher final {
public:
    BodyFetcher(const TransferRules& rules, long maxRedirects);

    // The body of url; nothing when the rules' stop was requested before it was complete. Throws CRecorderFailure
    // with the reason in words for a status other than 200 or a failed transfer, and CBodyTooLarge when the body is
    // longer than maxBytes (what names the file in reasons: "the playlist", "segment 12").
    std::optional<FetchedBody> Fetch(const StationUrl& url, std::size_t maxBytes, const std::string& what);

private:
    static std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* self);

    Transfer m_transfer;
    std::string m_body;
    std::size_t m_maxBytes = 0;
    bool m_tooLarge = false;
};
