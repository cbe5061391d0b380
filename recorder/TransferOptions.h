#pragma once

#include "recorder/RecorderOptions.h"

#include <curl/curl.h>

// Throws CRecorderFailure with what failed and libcurl's text for code, unless code is CURLE_OK.
void CheckCurl(CURLcode code, const char* what);

// Sets on easy the rules every request of a recorder run keeps, the stream's and each HLS file's alike: http and
// https only, verified TLS, the options' connect time-out, the body as sent. With maxRedirects above 0 libcurl
// follows that many redirects itself (http and https targets only); with 0 a redirect is the answer, for the caller
// to read. Throws CRecorderFailure when libcurl refuses an option.
void ApplyTransferOptions(CURL* easy, const RecorderOptions& options, long maxRedirects);
