#pragma once

#include "net/ResponseHead.h"
#include "net/StationUrl.h"
#include "net/TransferRules.h"

#include <curl/curl.h>

#include <chrono>
#include <string>

// The transfer core every request goes through: the plain stream, playlists, the station probe and HLS files.
//
// One libcurl easy handle inside its own multi handle, so a request runs step by step on the owner's thread: the
// owner calls Perform for libcurl's work and Wait for the socket, libcurl's next timer or a wake-up. A request of
// the rules' stop signal wakes a waiting transfer at once (curl_multi_wakeup), so no wait needs a short tick to
// notice a stop. The head is read by one ResponseHeadReader, failures get their words from one table
// (TransferFailureReason). The owner adds its body callback and any option of its own through Easy(). Used by one
// thread only, apart from the stop signal's wake-up.
class Transfer final {
public:
    using Clock = std::chrono::steady_clock;

    // maxRedirects as for ApplyTransferRules. Throws CRecorderFailure when libcurl cannot be set up.
    Transfer(const TransferRules& rules, long maxRedirects);
    ~Transfer();
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    CURL* Easy() const { return m_easy; }

    // Starts a request of url: a fresh head, the handle in the multi handle. The multi handle keeps the connection
    // after Finish, for the next request to the same server.
    void Start(const StationUrl& url);
    void Finish() noexcept;

    // One round of libcurl's work; then Done and Result tell whether the request ended and how.
    void Perform();
    bool Done() const { return m_done; }
    CURLcode Result() const { return m_result; }
    // Ends the request with result as if libcurl had (the stream's own stall check).
    void EndAs(CURLcode result);

    // Waits at most timeoutMs for the socket, libcurl's timer, or a stop; cut into short slices while the rules have
    // an abandon check. Throws CRecorderFailure ("abandoned") once the abandon check says so.
    void Wait(int timeoutMs);
    // The longest wait that still lets the abandon check be asked several times a second.
    int LongestWaitMs() const;
    bool StopRequested() const { return m_rules.stop != nullptr && m_rules.stop->load(std::memory_order_relaxed); }
    void ThrowIfAbandoned() const;

    const ResponseHeadReader& HeadReader() const { return m_head; }
    // When the last line of the head came in; the epoch before the first.
    Clock::time_point LastHeadLineAt() const { return m_lastHeadLine; }
    // The response's status code as libcurl read it; 0 when none could be read.
    long StatusCode() const;
    // The URL the last request went to (after the redirects libcurl followed).
    std::string EffectiveUrl() const;
    // A connection to the server was made.
    bool Connected() const;

    // Throws CRecorderFailure with the reason for the failed result (see TransferFailureReason). headComplete: the
    // owner saw the head end (also by the first body bytes); what names a file being fetched, empty for the stream.
    [[noreturn]] void ThrowFailure(bool headComplete, const std::string& what = {}) const;

private:
    static std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* self);

    const TransferRules& m_rules;
    const long m_maxRedirects;
    CURLM* m_multi = nullptr;
    CURL* m_easy = nullptr;
    bool m_attached = false;
    bool m_done = false;
    CURLcode m_result = CURLE_OK;
    std::string m_server; // "host:port" of the request, for failure reasons
    ResponseHeadReader m_head;
    Clock::time_point m_lastHeadLine{};
    // Released first in the destructor: no wake-up may reach a multi handle being cleaned up.
    StopSignal::Registration m_wake;
};
