#pragma once

#include <curl/curl.h>

#include <chrono>
#include <string>

// What is known about a transfer that ended with a libcurl code other than CURLE_OK.
struct TransferOutcome {
    CURLcode result = CURLE_OK;
    long osError = 0;          // errno of the failed system call, 0 when none
    bool connected = false;    // a connection was made
    bool headStarted = false;  // a status line came
    bool headComplete = false; // the whole head came
    bool headTooLarge = false; // the head reader refused the head
    std::string server;        // "host:port"
    std::chrono::seconds connectTimeout{0};
    std::chrono::seconds stallTimeout{0};
    long maxRedirects = 0; // how many redirects libcurl followed by itself
    std::string what;      // the file asked for ("the playlist"); empty for the stream
};

// The one table of transfer failures and their words, fit for the log and the window: it names host and port, never
// a user name or password, and never quotes libcurl's error buffer (which may hold the URL).
std::string TransferFailureReason(const TransferOutcome& outcome);
