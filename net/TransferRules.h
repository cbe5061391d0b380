#pragma once

#include "model/StopSignal.h"

#include <curl/curl.h>

#include <chrono>
#include <functional>
#include <string>

// The rules every request keeps, the stream's and each small file's alike.
struct TransferRules {
    std::chrono::seconds connectTimeout{30};
    std::chrono::seconds stallTimeout{60}; // no byte of head or body for this long fails the transfer
    std::string caFile;                    // extra CA bundle (tests); empty = the system's
    // Once requested, a waiting transfer wakes at once and gives up (see Transfer). Null: no stop is looked for.
    const StopSignal* stop = nullptr;
    // When set, a waiting transfer asks it several times a second and fails once it says so: a trial fetch that
    // the user cancels or that ran out of time.
    std::function<bool()> abandon;
};

// Throws CRecorderFailure with what failed and libcurl's text for code, unless code is CURLE_OK.
void CheckCurl(CURLcode code, const char* what);

// Sets on easy: http and https only, verified TLS, the rules' connect time-out, the body as sent. With
// maxRedirects above 0 libcurl follows that many redirects itself (http and https targets only); with 0 a redirect
// is the answer, for the caller to read. Throws CRecorderFailure when libcurl refuses an option.
void ApplyTransferRules(CURL* easy, const TransferRules& rules, long maxRedirects);
