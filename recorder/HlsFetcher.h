#pragma once

#include "model/StopSignal.h"
#include "net/BodyFetcher.h"
#include "net/RecorderFailure.h"
#include "net/StationUrl.h"
#include "net/TransferRules.h"
#include "recorder/RecorderOptions.h"

#include <cstddef>
#include <optional>
#include <string>

// A body longer than the limit for its kind of file: a failure of the whole run, not of one file.
using CHlsLimitExceeded = CBodyTooLarge;

// Fetches the small files an HLS stream is made of (playlists, keys, segments), each whole into memory.
//
// One connection is kept for all requests (see BodyFetcher). The rules are those of the station link: http and
// https only (also for redirects, at most 5), verified TLS, the connect and stall time-outs of the options. A stop
// wakes a waiting transfer at once, so a stop never waits for a slow segment. Used by one thread only.
class CHlsFetcher final {
public:
    CHlsFetcher(const RecorderOptions& options, const StopSignal& stop);

    // The body of url; nothing when the stop flag was set before it was complete. Throws CRecorderFailure with
    // the reason in words for a status other than 200 or a failed transfer, and CHlsLimitExceeded when the body
    // is longer than maxBytes (what names the file in that reason: "the playlist", "segment 12").
    std::optional<FetchedBody> Fetch(const std::string& url, std::size_t maxBytes, const std::string& what);
    std::optional<FetchedBody> Fetch(const StationUrl& url, std::size_t maxBytes, const std::string& what);

private:
    const TransferRules m_rules;
    BodyFetcher m_fetcher;
};
