#pragma once

#include "recorder/RecorderOptions.h"

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

// What a response's head said besides its status code; values are cut to one line of printable text.
struct ResponseHead {
    std::string statusText;  // the reason phrase after the code ("Not Found")
    std::string contentType; // as sent, parameters included
    std::string icyName;     // the station's name (icy-name)
    std::string icyBitrate;  // the bit rate in kbit/s as sent (icy-br)
    std::string location;    // a redirect's target as sent, maybe relative
};

// One HTTP/1.0 GET over libcurl, read as a pull stream.
//
// libcurl pushes the body through its write callback; Read copies straight from there into the caller's buffer
// and pauses the transfer when that buffer is full, so nothing is kept in between. Every failure (URL, connect,
// TLS, time-out, transfer) is thrown as CRecorderFailure whose text says why in words, naming host and port but
// never a user name or password. Redirects are not followed here (see StationResolver). One object per request,
// used by one thread only.
class CHttpStream final {
public:
    using Clock = std::chrono::steady_clock;

    // Prepares the request; receiveHint is the size of the reads to come and sizes libcurl's receive buffer.
    CHttpStream(const std::string& url, const RecorderOptions& options, std::size_t receiveHint);
    ~CHttpStream();
    CHttpStream(const CHttpStream&) = delete;
    CHttpStream& operator=(const CHttpStream&) = delete;

    // Sends the request and returns once the response head is in; throws CStopRequested when the stop flag is
    // set while it waits.
    void Send();
    // The response's status code; 0 when none could be read.
    long StatusCode() const;
    // The head of the final response (after any interim 1xx heads).
    const ResponseHead& Head() const { return m_head; }
    // Fills buffer until size bytes are in, the body has ended, the options' flushSpan has passed since the first
    // byte of this read came in, or the stop flag is set while it waits; returns the count, 0 at the end of the
    // body. With the stop flag set and nothing in hand it throws CStopRequested. Data that arrived before a
    // transfer failure is returned first; the failure is thrown by the next call.
    std::size_t Read(char* buffer, std::size_t size);

    // The value of a header of the final response (name without regard to case, the last one when it came
    // several times); empty when the response has no such header.
    std::string HeaderValue(const char* name) const;
    // The URL the request went to, as libcurl sent it.
    std::string EffectiveUrl() const;

    // Lets a caller give up on a transfer that may take long (connecting, a silent server): once abandon
    // returns true, Send and Read throw CRecorderFailure at their next wait. With a check set, waits are cut
    // into short slices, so the check is asked several times a second.
    void SetAbandonCheck(std::function<bool()> abandon);

private:
    static std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* self);
    static std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* self);
    static int OnSocketCreated(void* self, curl_socket_t socket, curlsocktype purpose);
    static int OnSocketClose(void* self, curl_socket_t socket);
    std::size_t TakeBody(const char* data, std::size_t size);

    // One round of libcurl's work, then a wait for the socket or libcurl's next timer when nothing is due.
    void Perform();
    void Wait();
    // How long the next wait may last: bounded by the stop and abandon checks, the flush and the stall time.
    int WaitMilliseconds(Clock::time_point now) const;
    void ThrowIfAbandoned() const;
    bool StopRequested() const { return m_stop != nullptr && m_stop->load(std::memory_order_relaxed); }
    // Bytes the kernel holds for us count as progress, and bytes held for a while are let through to libcurl.
    void LookAtQueuedBytes(Clock::time_point now) noexcept;
    // Ends the transfer as timed out once nothing came in for the stall time since the connection was made.
    void CheckStall(Clock::time_point now);
    // Lets the socket wake us only when enough bytes for the rest of the buffer are in (or the peer closed).
    void SetLowWater(std::size_t wanted) noexcept;
    void TakeHeaderLine(std::string_view line);
    [[noreturn]] void ThrowTransferFailure() const;
    void ReleaseHandles() noexcept;

    CURLM* m_multi = nullptr;
    CURL* m_easy = nullptr;
    curl_slist* m_headers = nullptr;
    curl_slist* m_statusAliases = nullptr;
    bool m_attached = false;
    // For failure reasons: "host:port", and the two time-outs.
    std::string m_hostAndPort;
    std::chrono::seconds m_connectTimeout{0};
    std::chrono::seconds m_stallTimeout{0};
    std::chrono::milliseconds m_flushSpan{0};
    ResponseHead m_head;
    const std::atomic<bool>* m_stop = nullptr;
    // The stall check runs on our clock, not libcurl's, so that bytes still in the kernel count as well.
    bool m_connected = false;
    Clock::time_point m_lastProgress{};
    // When the current read got its first byte: it returns by m_flushAt at the latest.
    Clock::time_point m_flushAt{};
    // Set when bytes waited in the kernel below the low-water mark for a while: the mark drops to one byte until
    // libcurl has taken them.
    bool m_drainQueued = false;
    // Since when the kernel has held bytes that libcurl has not taken; zero while it holds none.
    Clock::time_point m_queuedSince{};

    // The caller's buffer during a Read; null in between, so body data that comes early pauses the transfer.
    char* m_target = nullptr;
    std::size_t m_capacity = 0;
    std::size_t m_filled = 0;
    // Bytes at the front of the data libcurl hands back after a pause that were already copied.
    std::size_t m_alreadyTaken = 0;
    bool m_paused = false;
    bool m_headComplete = false;
    bool m_done = false;
    CURLcode m_result = CURLE_OK;
    // Bounds for the socket's low-water mark: small enough that a slow stream still shows progress to the
    // stall check long before it fires.
    std::size_t m_maxLowWater = 1;
    int m_lowWater = 1;
    // The connection's socket once connecting is over; kNoSocket while several attempts are open.
    static constexpr curl_socket_t kNoSocket = CURL_SOCKET_BAD;
    curl_socket_t m_socket = kNoSocket;
    int m_openSockets = 0;
    std::function<bool()> m_abandon;
};
