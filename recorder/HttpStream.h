#pragma once

#include "net/ResponseHead.h"
#include "net/StationUrl.h"
#include "net/Transfer.h"
#include "recorder/RecorderOptions.h"

#include <curl/curl.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <string_view>

// One HTTP/1.0 GET over the transfer core, read as a pull stream.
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
    CHttpStream(const StationUrl& url, const RecorderOptions& options, std::size_t receiveHint);
    ~CHttpStream();
    CHttpStream(const CHttpStream&) = delete;
    CHttpStream& operator=(const CHttpStream&) = delete;

    // Sends the request and returns once the response head is in; throws CStopRequested when the stop flag is
    // set while it waits.
    void Send();
    // The response's status code; 0 when none could be read.
    long StatusCode() const { return m_transfer.StatusCode(); }
    // The head of the final response (after any interim 1xx heads).
    const ResponseHead& Head() const { return m_transfer.HeadReader().Head(); }
    // Fills buffer until size bytes are in, the body has ended, the options' flushSpan has passed since the first
    // byte of this read came in, or the stop flag is set while it waits; returns the count, 0 at the end of the
    // body. With the stop flag set and nothing in hand it throws CStopRequested. Data that arrived before a
    // transfer failure is returned first; the failure is thrown by the next call.
    std::size_t Read(char* buffer, std::size_t size);
    // When the first byte of what the last Read returned arrived (a partly filled read waits up to the flush span).
    Clock::time_point FirstByteOfLastRead() const { return m_flushAt - m_flushSpan; }

private:
    static std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* self);
    static int OnSocketCreated(void* self, curl_socket_t socket, curlsocktype purpose);
    static int OnSocketClose(void* self, curl_socket_t socket);
    std::size_t TakeBody(const char* data, std::size_t size);

    // One round of libcurl's work, then a wait for the socket, libcurl's next timer or a stop when nothing is due.
    void Perform();
    void Wait();
    // How long the next wait may last: bounded by the flush and the stall time.
    int WaitMilliseconds(Clock::time_point now) const;
    bool StopRequested() const { return m_transfer.StopRequested(); }
    // Bytes the kernel holds for us count as progress, and bytes held for a while are let through to libcurl.
    void LookAtQueuedBytes(Clock::time_point now) noexcept;
    // Bytes the kernel holds on the connection that libcurl has not taken; 0 when unknown.
    int QueuedBytes() const noexcept;
    // Ends the transfer as timed out once nothing came in for the stall time since the connection was made.
    void CheckStall(Clock::time_point now);
    // Lets the socket wake us only when enough bytes for the rest of the buffer are in (or the peer closed).
    void SetLowWater(std::size_t wanted) noexcept;
    [[noreturn]] void ThrowTransferFailure() const { m_transfer.ThrowFailure(m_headComplete); }

    struct ListDeleter {
        void operator()(curl_slist* list) const { curl_slist_free_all(list); }
    };
    using HeaderList = std::unique_ptr<curl_slist, ListDeleter>;

    const TransferRules m_rules;
    HeaderList m_headers;
    HeaderList m_statusAliases;
    // The connection's socket once connecting is over; kNoSocket while several attempts are open. Declared before
    // the transfer, whose end closes the socket through OnSocketClose.
    static constexpr curl_socket_t kNoSocket = CURL_SOCKET_BAD;
    curl_socket_t m_socket = kNoSocket;
    int m_openSockets = 0;
    // Declared after the lists it points to and the rules it reads, so it is destroyed before them.
    Transfer m_transfer;
    StationUrl m_url;
    std::chrono::seconds m_stallTimeout{0};
    std::chrono::milliseconds m_flushSpan{0};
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
    // Bounds for the socket's low-water mark: small enough that a slow stream still shows progress to the
    // stall check long before it fires.
    std::size_t m_maxLowWater = 1;
    int m_lowWater = 1;
};
