#include "recorder/HttpStream.h"

#include "net/RecorderFailure.h"

#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// libcurl's own bounds for its receive buffer.
constexpr std::size_t kMinReceiveSize = 16 * 1024;
constexpr std::size_t kMaxReceiveSize = 512 * 1024;
// Bytes below the low-water mark that have waited this long in the kernel are handed to libcurl all the same, so a
// slow stream is read about once a second.
constexpr auto kMaxQueuedAge = std::chrono::seconds(1);
// The socket wakes the reader once this many bytes per second of the stall time-out are in, at most
// kMaxLowWater: a stream of 512 bytes a second or more never looks stalled, and a typical radio stream wakes its
// recorder about once a second instead of for every packet.
constexpr std::size_t kLowWaterPerStallSecond = 512;
constexpr std::size_t kMaxLowWater = 16 * 1024;

} // namespace

CHttpStream::CHttpStream(const StationUrl& url, const RecorderOptions& options, std::size_t receiveHint)
    : m_rules(TransferRulesOf(options)), m_headers(curl_slist_append(nullptr, "Accept: */*")),
      m_statusAliases(curl_slist_append(nullptr, "ICY 200 OK")), m_transfer(m_rules, 0), m_url(url) {
    m_stallTimeout = options.stallTimeout;
    m_flushSpan = options.flushSpan;
    if (options.askForTitles && m_headers) {
        curl_slist* const asked = curl_slist_append(m_headers.get(), "Icy-MetaData: 1");
        if (asked == nullptr) {
            m_headers.reset();
        }
    }
    if (!m_headers || !m_statusAliases) {
        throw CRecorderFailure("out of memory for the request headers");
    }
    CURL* const easy = m_transfer.Easy();
    CheckCurl(curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0)), "HTTP version");
    CheckCurl(curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L), "GET");
    CheckCurl(curl_easy_setopt(easy, CURLOPT_HTTPHEADER, m_headers.get()), "headers");
    // Shoutcast servers answer "ICY 200 OK" in place of an HTTP status line.
    CheckCurl(curl_easy_setopt(easy, CURLOPT_HTTP200ALIASES, m_statusAliases.get()), "status aliases");
    // A proxy tunnel's own head must not pass for the server's.
    CheckCurl(curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L), "tunnel headers");
    // A stream may run for hours, so there is no time-out for the whole transfer, only for a stall; that one
    // is ours (CheckStall), as libcurl's would not see the bytes waiting below the low-water mark.
    m_maxLowWater = std::clamp(static_cast<std::size_t>(std::max<long long>(options.stallTimeout.count(), 0)) *
                                   kLowWaterPerStallSecond,
                               std::size_t{1}, kMaxLowWater);
    const std::size_t receiveSize = std::clamp(receiveHint, kMinReceiveSize, kMaxReceiveSize);
    CheckCurl(curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, static_cast<long>(receiveSize)), "receive buffer");
    CheckCurl(curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &CHttpStream::OnBody), "body callback");
    CheckCurl(curl_easy_setopt(easy, CURLOPT_WRITEDATA, this), "body callback data");
    CheckCurl(curl_easy_setopt(easy, CURLOPT_SOCKOPTFUNCTION, &CHttpStream::OnSocketCreated), "socket callback");
    CheckCurl(curl_easy_setopt(easy, CURLOPT_SOCKOPTDATA, this), "socket callback data");
    CheckCurl(curl_easy_setopt(easy, CURLOPT_CLOSESOCKETFUNCTION, &CHttpStream::OnSocketClose), "close callback");
    CheckCurl(curl_easy_setopt(easy, CURLOPT_CLOSESOCKETDATA, this), "close callback data");
}

CHttpStream::~CHttpStream() {
    // The connection closes here, while this object's socket callbacks can still run.
    m_transfer.Finish();
}

void CHttpStream::Send() {
    m_transfer.Start(m_url);
    m_lastProgress = Clock::now();
    m_transfer.ThrowIfAbandoned();
    for (;;) {
        Perform();
        if (m_headComplete || m_transfer.Done()) {
            break;
        }
        if (StopRequested()) {
            throw CStopRequested();
        }
        Wait();
    }
    if (m_transfer.Done() && m_transfer.Result() != CURLE_OK) {
        ThrowTransferFailure();
    }
}

std::size_t CHttpStream::Read(char* buffer, std::size_t size) {
    if (m_transfer.Done() && m_transfer.Result() != CURLE_OK) {
        ThrowTransferFailure();
    }
    if (size == 0) {
        return 0;
    }
    m_target = buffer;
    m_capacity = size;
    m_filled = 0;
    // The time between two reads (the caller writing the last buffer) is no stall of the stream.
    m_lastProgress = Clock::now();
    if (m_paused) {
        // Hands back what was held at the pause, straight into the new buffer; it may pause again at once.
        m_paused = false;
        const CURLcode resumed = curl_easy_pause(m_transfer.Easy(), CURLPAUSE_CONT);
        if (resumed != CURLE_OK) {
            m_target = nullptr;
            m_capacity = 0;
            CheckCurl(resumed, "resume");
        }
    }
    try {
        while (m_filled < m_capacity && !m_paused && !m_transfer.Done()) {
            SetLowWater(m_capacity - m_filled);
            Perform();
            if (m_filled == m_capacity || m_paused || m_transfer.Done()) {
                break;
            }
            // A partly filled buffer goes out once it is old enough or a stop is asked for.
            if (m_filled > 0 && (Clock::now() >= m_flushAt || StopRequested())) {
                break;
            }
            if (m_filled == 0 && StopRequested()) {
                // Bytes that came before the stop are taken first, also those still below the low-water mark.
                if (!m_drainQueued && QueuedBytes() > 0) {
                    m_drainQueued = true;
                    SetLowWater(1);
                    continue;
                }
                throw CStopRequested();
            }
            SetLowWater(m_capacity - m_filled);
            Wait();
        }
    } catch (...) {
        m_target = nullptr;
        m_capacity = 0;
        throw;
    }
    m_target = nullptr;
    m_capacity = 0;
    if (m_filled == 0 && m_transfer.Done() && m_transfer.Result() != CURLE_OK) {
        ThrowTransferFailure();
    }
    return m_filled;
}

std::size_t CHttpStream::OnBody(char* data, std::size_t size, std::size_t count, void* self) {
    return static_cast<CHttpStream*>(self)->TakeBody(data, size * count);
}

std::size_t CHttpStream::TakeBody(const char* data, std::size_t size) {
    // Body data means libcurl is through with the head, also when the line that ended it was not a bare CR LF;
    // Send must not go on waiting for a blank line while the transfer is paused here.
    m_headComplete = true;
    m_lastProgress = Clock::now();
    m_drainQueued = false;
    m_queuedSince = {};
    // After a pause libcurl delivers the held data again from its start; skip what an earlier Read already took.
    if (m_alreadyTaken >= size) {
        m_alreadyTaken -= size;
        return size;
    }
    const std::size_t offset = m_alreadyTaken;
    const std::size_t take = std::min(m_capacity - m_filled, size - offset);
    if (take > 0 && m_filled == 0) {
        m_flushAt = m_lastProgress + m_flushSpan;
    }
    if (take > 0) {
        std::memcpy(m_target + m_filled, data + offset, take);
        m_filled += take;
    }
    if (offset + take == size) {
        m_alreadyTaken = 0;
        return size;
    }
    m_alreadyTaken = offset + take;
    m_paused = true;
    return CURL_WRITEFUNC_PAUSE;
}

int CHttpStream::OnSocketCreated(void* self, curl_socket_t socket, curlsocktype purpose) {
    auto* stream = static_cast<CHttpStream*>(self);
    if (purpose == CURLSOCKTYPE_IPCXN) {
        ++stream->m_openSockets;
        stream->m_socket = socket;
    }
    return CURL_SOCKOPT_OK;
}

int CHttpStream::OnSocketClose(void* self, curl_socket_t socket) {
    auto* stream = static_cast<CHttpStream*>(self);
    --stream->m_openSockets;
    if (socket == stream->m_socket) {
        stream->m_socket = kNoSocket;
    }
    return ::close(socket);
}

void CHttpStream::Perform() {
    m_transfer.Perform();
    // A line of the head is progress as much as a byte of the body.
    m_lastProgress = std::max(m_lastProgress, m_transfer.LastHeadLineAt());
    m_headComplete = m_headComplete || m_transfer.HeadReader().Complete();
}

void CHttpStream::Wait() {
    m_transfer.Wait(WaitMilliseconds(Clock::now()));
    const Clock::time_point now = Clock::now();
    LookAtQueuedBytes(now);
    CheckStall(now);
}

int CHttpStream::WaitMilliseconds(Clock::time_point now) const {
    const auto until = [now](Clock::time_point moment) {
        // Rounded up, so the wait does not end a moment before the deadline and spin.
        return static_cast<std::int64_t>(
            std::chrono::ceil<std::chrono::milliseconds>(std::max(moment - now, Clock::duration::zero())).count());
    };
    std::int64_t waitMs = m_transfer.LongestWaitMs();
    if (m_target != nullptr && m_filled > 0) {
        waitMs = std::min(waitMs, until(m_flushAt));
    }
    if (m_connected && m_stallTimeout.count() > 0) {
        waitMs = std::min(waitMs, until(m_lastProgress + m_stallTimeout));
    }
    return static_cast<int>(waitMs);
}

int CHttpStream::QueuedBytes() const noexcept {
    int queued = 0;
    if (m_socket == kNoSocket || m_openSockets != 1 || ::ioctl(m_socket, FIONREAD, &queued) != 0) {
        return 0;
    }
    return queued;
}

void CHttpStream::LookAtQueuedBytes(Clock::time_point now) noexcept {
    if (QueuedBytes() <= 0) {
        m_queuedSince = {};
        return;
    }
    // Bytes in the kernel are bytes received: the stream is not stalled, only slower than the low-water mark.
    m_lastProgress = now;
    if (m_queuedSince == Clock::time_point{}) {
        m_queuedSince = now;
    }
    // Held for a while, or wanted now by a flush or a stop, they go through to libcurl at the next round.
    const bool flushDue = m_target != nullptr && m_filled > 0 && now >= m_flushAt;
    if (m_lowWater > 1 && (now - m_queuedSince >= kMaxQueuedAge || flushDue || StopRequested())) {
        m_drainQueued = true;
        SetLowWater(1);
    }
}

void CHttpStream::CheckStall(Clock::time_point now) {
    if (!m_connected) {
        m_connected = m_transfer.Connected();
        // The connect time-out covers the time before; the stall time counts from the connection on.
        m_lastProgress = now;
        return;
    }
    if (m_transfer.Done() || m_stallTimeout.count() <= 0 || now - m_lastProgress < m_stallTimeout) {
        return;
    }
    m_transfer.EndAs(CURLE_OPERATION_TIMEDOUT);
}

void CHttpStream::SetLowWater(std::size_t wanted) noexcept {
    const std::size_t bound = m_drainQueued ? 1 : m_maxLowWater;
    const int lowWater = static_cast<int>(std::clamp(wanted, std::size_t{1}, bound));
    if (lowWater == m_lowWater) {
        return;
    }
    if (m_openSockets != 1 || m_socket == kNoSocket) {
        return;
    }
    // Only a cost saving: when it cannot be set, every packet wakes the reader as before.
    if (::setsockopt(m_socket, SOL_SOCKET, SO_RCVLOWAT, &lowWater, sizeof lowWater) == 0) {
        m_lowWater = lowWater;
    }
}
