#pragma once

#include "recorder/RecorderFailure.h"
#include "recorder/RecorderOptions.h"

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

// A whole HTTP response body, and the address it came from after redirects.
struct FetchedBody {
    std::string bytes;
    std::string url; // canonical, for reading relative links against
};

// A body longer than the limit for its kind of file: a failure of the whole run, not of one file.
class CHlsLimitExceeded : public CRecorderFailure {
public:
    using CRecorderFailure::CRecorderFailure;
};

// Fetches the small files an HLS stream is made of (playlists, keys, segments), each whole into memory.
//
// One libcurl handle is kept for all requests, so the connection to the origin is reused. The rules are those of
// the station link: http and https only (also for redirects, at most 5), verified TLS, the connect and stall
// time-outs of the options. The stop flag is looked at about every 100 ms during a transfer, so a stop never
// waits for a slow segment. Used by one thread only.
class CHlsFetcher final {
public:
    CHlsFetcher(const RecorderOptions& options, const std::atomic<bool>& stop);
    ~CHlsFetcher();
    CHlsFetcher(const CHlsFetcher&) = delete;
    CHlsFetcher& operator=(const CHlsFetcher&) = delete;

    // The body of url; nothing when the stop flag was set before it was complete. Throws CRecorderFailure with
    // the reason in words for a status other than 200 or a failed transfer, and CHlsLimitExceeded when the body
    // is longer than maxBytes (what names the file in that reason: "the playlist", "segment 12").
    std::optional<FetchedBody> Fetch(const std::string& url, std::size_t maxBytes, const std::string& what);

private:
    static std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* self);
    static std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* self);

    CURLM* m_multi = nullptr;
    CURL* m_easy = nullptr;
    const std::atomic<bool>& m_stop;
    std::chrono::seconds m_stallTimeout{0};
    std::string m_body;
    std::size_t m_maxBytes = 0;
    bool m_tooLarge = false;
    std::string m_statusText;
};
