#include "recorder/HttpStream.h"

#include "recorder/CanonicalUrl.h"
#include "recorder/RecorderFailure.h"
#include "recorder/TransferOptions.h"
#include "recorder/UrlParts.h"

#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>

namespace {

// libcurl's own bounds for its receive buffer.
constexpr std::size_t kMinReceiveSize = 16 * 1024;
constexpr std::size_t kMaxReceiveSize = 512 * 1024;
// An upper bound for one wait; libcurl's own timers cut it short when they are due.
constexpr int kMaxWaitMs = 1000;
// One wait when a caller may abandon the transfer: short enough that giving up feels immediate.
constexpr int kAbandonableWaitMs = 50;
// One wait when a stop flag is watched: a stop takes effect well within a second, and a thousand idle recorders
// still cost little.
constexpr int kStopCheckWaitMs = 500;
// Bytes below the low-water mark that have waited this long in the kernel are handed to libcurl all the same, so a
// slow stream is read about once a second.
constexpr auto kMaxQueuedAge = std::chrono::seconds(1);
// The socket wakes the reader once this many bytes per second of the stall time-out are in, at most
// kMaxLowWater: a stream of 512 bytes a second or more never looks stalled, and a typical radio stream wakes its
// recorder about once a second instead of for every packet.
constexpr std::size_t kLowWaterPerStallSecond = 512;
constexpr std::size_t kMaxLowWater = 16 * 1024;

// Header values reach logs and the window: one line of printable text, bounded. A signed redirect target may
// be long.
constexpr std::size_t kMaxHeaderValue = 200;
constexpr std::size_t kMaxLocation = 16 * 1024;

std::string PrintableValue(std::string_view value, std::size_t maxLength = kMaxHeaderValue) {
    std::string text;
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7f && text.size() < maxLength) {
            text += c;
        }
    }
    text.erase(0, text.find_first_not_of(' '));
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

std::string Seconds(std::chrono::seconds span) {
    return std::to_string(span.count()) + (span.count() == 1 ? " second" : " seconds");
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
}

} // namespace

CHttpStream::CHttpStream(const std::string& url, const RecorderOptions& options, std::size_t receiveHint) {
    const std::string canonical = CanonicalizeUrl(url);
    m_hostAndPort = UrlHostAndPort(canonical);
    m_connectTimeout = options.connectTimeout;
    m_stallTimeout = options.stallTimeout;
    m_flushSpan = options.flushSpan;
    m_stop = options.stopRequested;
    m_abandon = options.abandon;
    try {
        m_multi = curl_multi_init();
        m_easy = curl_easy_init();
        if (!m_multi || !m_easy) {
            throw CRecorderFailure("cannot create the HTTP client");
        }
        m_headers = curl_slist_append(nullptr, "Accept: */*");
        m_statusAliases = curl_slist_append(nullptr, "ICY 200 OK");
        if (!m_headers || !m_statusAliases) {
            throw CRecorderFailure("out of memory for the request headers");
        }
        CURL* const easy = m_easy;
        CheckCurl(curl_easy_setopt(easy, CURLOPT_URL, canonical.c_str()), "URL");
        // Redirects are not followed here: the station resolver reads each one and decides.
        ApplyTransferOptions(easy, options, 0);
        CheckCurl(curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0)),
                  "HTTP version");
        CheckCurl(curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L), "GET");
        CheckCurl(curl_easy_setopt(easy, CURLOPT_HTTPHEADER, m_headers), "headers");
        // Shoutcast servers answer "ICY 200 OK" in place of an HTTP status line.
        CheckCurl(curl_easy_setopt(easy, CURLOPT_HTTP200ALIASES, m_statusAliases), "status aliases");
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
        CheckCurl(curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &CHttpStream::OnHeader), "header callback");
        CheckCurl(curl_easy_setopt(easy, CURLOPT_HEADERDATA, this), "header callback data");
        CheckCurl(curl_easy_setopt(easy, CURLOPT_SOCKOPTFUNCTION, &CHttpStream::OnSocketCreated), "socket callback");
        CheckCurl(curl_easy_setopt(easy, CURLOPT_SOCKOPTDATA, this), "socket callback data");
        CheckCurl(curl_easy_setopt(easy, CURLOPT_CLOSESOCKETFUNCTION, &CHttpStream::OnSocketClose), "close callback");
        CheckCurl(curl_easy_setopt(easy, CURLOPT_CLOSESOCKETDATA, this), "close callback data");
    } catch (...) {
        // The destructor does not run for a half-built object.
        ReleaseHandles();
        throw;
    }
}

CHttpStream::~CHttpStream() {
    ReleaseHandles();
}

void CHttpStream::ReleaseHandles() noexcept {
    // The request, then the connection, then the client: libcurl ties all three to these handles.
    if (m_attached) {
        curl_multi_remove_handle(m_multi, m_easy);
    }
    if (m_easy) {
        curl_easy_cleanup(m_easy);
    }
    if (m_multi) {
        curl_multi_cleanup(m_multi);
    }
    curl_slist_free_all(m_statusAliases);
    curl_slist_free_all(m_headers);
}

void CHttpStream::Send() {
    if (curl_multi_add_handle(m_multi, m_easy) != CURLM_OK) {
        throw CRecorderFailure("cannot start the request");
    }
    m_attached = true;
    m_lastProgress = Clock::now();
    ThrowIfAbandoned();
    for (;;) {
        Perform();
        if (m_headComplete || m_done) {
            break;
        }
        if (StopRequested()) {
            throw CStopRequested();
        }
        Wait();
    }
    if (m_done && m_result != CURLE_OK) {
        ThrowTransferFailure();
    }
}

long CHttpStream::StatusCode() const {
    long code = 0;
    if (curl_easy_getinfo(m_easy, CURLINFO_RESPONSE_CODE, &code) != CURLE_OK) {
        return 0;
    }
    return code;
}

std::size_t CHttpStream::Read(char* buffer, std::size_t size) {
    if (m_done && m_result != CURLE_OK) {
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
        const CURLcode resumed = curl_easy_pause(m_easy, CURLPAUSE_CONT);
        if (resumed != CURLE_OK) {
            m_target = nullptr;
            m_capacity = 0;
            CheckCurl(resumed, "resume");
        }
    }
    try {
        while (m_filled < m_capacity && !m_paused && !m_done) {
            SetLowWater(m_capacity - m_filled);
            Perform();
            if (m_filled == m_capacity || m_paused || m_done) {
                break;
            }
            // A partly filled buffer goes out once it is old enough or a stop is asked for.
            if (m_filled > 0 && (Clock::now() >= m_flushAt || StopRequested())) {
                break;
            }
            if (m_filled == 0 && StopRequested()) {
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
    if (m_filled == 0 && m_done && m_result != CURLE_OK) {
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

std::size_t CHttpStream::OnHeader(char* data, std::size_t size, std::size_t count, void* self) {
    auto* stream = static_cast<CHttpStream*>(self);
    const std::size_t length = size * count;
    // The blank line ends a head; an interim (1xx) head is followed by the real one.
    const bool blankLine = (length == 2 && data[0] == '\r' && data[1] == '\n') || (length == 1 && data[0] == '\n');
    if (blankLine && stream->StatusCode() >= 200) {
        stream->m_headComplete = true;
    }
    stream->m_lastProgress = Clock::now();
    try {
        stream->TakeHeaderLine(std::string_view(data, length));
    } catch (...) {
        // Only the head's texts are lost; the transfer goes on.
    }
    return length;
}

void CHttpStream::TakeHeaderLine(std::string_view line) {
    // Each status line begins a new head; an interim head's fields must not stay behind.
    if (StartsWithNoCase(line, "HTTP/") || StartsWithNoCase(line, "ICY ")) {
        m_head = ResponseHead{};
        const std::size_t codeStart = line.find(' ');
        const std::size_t textStart = line.find(' ', line.find_first_not_of(' ', codeStart));
        if (codeStart != std::string_view::npos && textStart != std::string_view::npos) {
            m_head.statusText = PrintableValue(line.substr(textStart));
        }
        return;
    }
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) {
        return;
    }
    const std::string_view name = line.substr(0, colon);
    const bool isLocation = name.size() == 8 && StartsWithNoCase(name, "location");
    const std::string value = PrintableValue(line.substr(colon + 1), isLocation ? kMaxLocation : kMaxHeaderValue);
    const auto is = [&](std::string_view wanted) {
        return name.size() == wanted.size() && StartsWithNoCase(name, wanted);
    };
    if (is("content-type")) {
        m_head.contentType = value;
    } else if (is("icy-name")) {
        m_head.icyName = value;
    } else if (is("icy-br")) {
        m_head.icyBitrate = value;
    } else if (isLocation) {
        m_head.location = value;
    }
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
    int running = 0;
    const CURLMcode performed = curl_multi_perform(m_multi, &running);
    if (performed != CURLM_OK) {
        throw CRecorderFailure(std::string("transfer: ") + curl_multi_strerror(performed));
    }
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(m_multi, &queued)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == m_easy) {
            m_done = true;
            m_result = message->data.result;
        }
    }
}

void CHttpStream::Wait() {
    const CURLMcode waited = curl_multi_poll(m_multi, nullptr, 0, WaitMilliseconds(Clock::now()), nullptr);
    if (waited != CURLM_OK) {
        throw CRecorderFailure(std::string("wait: ") + curl_multi_strerror(waited));
    }
    ThrowIfAbandoned();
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
    std::int64_t waitMs = m_abandon ? kAbandonableWaitMs : (m_stop ? kStopCheckWaitMs : kMaxWaitMs);
    if (m_target != nullptr && m_filled > 0) {
        waitMs = std::min(waitMs, until(m_flushAt));
    }
    if (m_connected && m_stallTimeout.count() > 0) {
        waitMs = std::min(waitMs, until(m_lastProgress + m_stallTimeout));
    }
    return static_cast<int>(waitMs);
}

void CHttpStream::LookAtQueuedBytes(Clock::time_point now) noexcept {
    if (m_socket == kNoSocket || m_openSockets != 1) {
        return;
    }
    int queued = 0;
    if (::ioctl(m_socket, FIONREAD, &queued) != 0 || queued <= 0) {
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
        curl_off_t connectTime = 0;
        m_connected = curl_easy_getinfo(m_easy, CURLINFO_CONNECT_TIME_T, &connectTime) == CURLE_OK && connectTime > 0;
        // The connect time-out covers the time before; the stall time counts from the connection on.
        m_lastProgress = now;
        return;
    }
    if (m_done || m_stallTimeout.count() <= 0 || now - m_lastProgress < m_stallTimeout) {
        return;
    }
    m_done = true;
    m_result = CURLE_OPERATION_TIMEDOUT;
}

void CHttpStream::ThrowIfAbandoned() const {
    if (m_abandon && m_abandon()) {
        throw CRecorderFailure("abandoned");
    }
}

void CHttpStream::SetAbandonCheck(std::function<bool()> abandon) {
    m_abandon = std::move(abandon);
}

std::string CHttpStream::HeaderValue(const char* name) const {
    curl_header* header = nullptr;
    // Request -1: the last one of the transfer, whose response is being read.
    if (curl_easy_header(m_easy, name, 0, CURLH_HEADER, -1, &header) != CURLHE_OK) {
        return {};
    }
    // Several headers of one name: the last one counts, as for a single-valued field.
    if (header->amount > 1 &&
        curl_easy_header(m_easy, name, header->amount - 1, CURLH_HEADER, -1, &header) != CURLHE_OK) {
        return {};
    }
    return header->value != nullptr ? std::string(header->value) : std::string();
}

std::string CHttpStream::EffectiveUrl() const {
    char* url = nullptr;
    if (curl_easy_getinfo(m_easy, CURLINFO_EFFECTIVE_URL, &url) != CURLE_OK || url == nullptr) {
        return {};
    }
    return url;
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

void CHttpStream::ThrowTransferFailure() const {
    const std::string& server = m_hostAndPort;
    long osError = 0;
    curl_easy_getinfo(m_easy, CURLINFO_OS_ERRNO, &osError);
    curl_off_t connectTime = 0;
    curl_easy_getinfo(m_easy, CURLINFO_CONNECT_TIME_T, &connectTime);
    switch (m_result) {
    case CURLE_COULDNT_RESOLVE_HOST:
        throw CRecorderFailure("no such host: " + server.substr(0, server.rfind(':')));
    case CURLE_COULDNT_RESOLVE_PROXY:
        throw CRecorderFailure("no such proxy host");
    case CURLE_COULDNT_CONNECT:
        if (osError == ECONNREFUSED) {
            throw CRecorderFailure("connection refused by " + server);
        }
        if (osError == ENETUNREACH || osError == EHOSTUNREACH) {
            throw CRecorderFailure("no route to " + server + " (network unreachable)");
        }
        throw CRecorderFailure("cannot connect to " + server);
    case CURLE_OPERATION_TIMEDOUT:
        if (connectTime == 0) {
            throw CRecorderFailure("no connection to " + server + " within " + Seconds(m_connectTimeout));
        }
        throw CRecorderFailure(m_headComplete
                                   ? "the stream from " + server + " stalled: no data for " + Seconds(m_stallTimeout)
                                   : "no answer from " + server + " for " + Seconds(m_stallTimeout));
    case CURLE_PEER_FAILED_VERIFICATION:
        throw CRecorderFailure("TLS certificate of " + server + " not trusted");
    case CURLE_SSL_CONNECT_ERROR:
        throw CRecorderFailure("TLS handshake with " + server + " failed");
    case CURLE_SSL_CACERT_BADFILE:
        throw CRecorderFailure("the trusted certificates cannot be read");
    case CURLE_UNSUPPORTED_PROTOCOL:
        throw CRecorderFailure("only http and https links can be recorded");
    case CURLE_GOT_NOTHING:
        throw CRecorderFailure(server + " closed the connection without an answer");
    case CURLE_WEIRD_SERVER_REPLY:
        throw CRecorderFailure(server + " did not answer in HTTP");
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
        throw CRecorderFailure("the connection to " + server + " broke off");
    case CURLE_SEND_ERROR:
        throw CRecorderFailure("the request could not be sent to " + server);
    default:
        // libcurl's own text for the code; the error buffer is left out, as it may quote the URL.
        throw CRecorderFailure("transfer from " + server + " failed: " + curl_easy_strerror(m_result));
    }
}
