/*
 * Runs one HTTP request at a time in steps the owner controls. Start resets the state of the
 * previous request and puts the easy handle into the multi handle; the owner then alternates
 * Perform, which does libcurl's work and records the result, with Wait, which sleeps until there
 * may be more to do. Finish takes the handle out again and must come before the next Start. Header
 * lines reach the head reader through a callback, and ThrowFailure gathers what was learned into
 * one failure.
 */
#include "net/Transfer.h"

#include "net/RecorderFailure.h"
#include "net/TransferFailure.h"

#include <algorithm>

namespace {

// One wait when a caller may abandon the transfer: short enough that giving up feels immediate.
constexpr int kAbandonableWaitMs = 50;
// An upper bound for one wait; libcurl's own timers and a stop cut it short.
constexpr int kMaxWaitMs = 1000;

} // namespace

// rules is kept by reference and read again by later calls, so it must outlive this object.
Transfer::Transfer(const TransferRules& rules, long maxRedirects) : m_rules(rules), m_maxRedirects(maxRedirects) {
    m_multi = curl_multi_init();
    m_easy = curl_easy_init();
    try {
        if (!m_multi || !m_easy) {
            throw CRecorderFailure("cannot create the HTTP client");
        }
        ApplyTransferRules(m_easy, rules, maxRedirects);
        CheckCurl(curl_easy_setopt(m_easy, CURLOPT_HEADERFUNCTION, &Transfer::OnHeader), "header callback");
        CheckCurl(curl_easy_setopt(m_easy, CURLOPT_HEADERDATA, this), "header callback data");
        if (rules.stop != nullptr) {
            // The lambda holds the multi handle itself, not this object. curl_multi_wakeup may be
            // called from another thread, which libcurl allows for few of its functions.
            m_wake = rules.stop->OnRequest([multi = m_multi] { curl_multi_wakeup(multi); });
        }
    } catch (...) {
        // The destructor does not run for a half-built object.
        curl_easy_cleanup(m_easy);
        // Either handle may still be null here; both clean-up functions accept that.
        curl_multi_cleanup(m_multi);
        throw;
    }
}

Transfer::~Transfer() {
    m_wake = StopSignal::Registration();
    // The request, then the connection, then the client: libcurl ties all three to these handles.
    Finish();
    curl_easy_cleanup(m_easy);
    curl_multi_cleanup(m_multi);
}

void Transfer::Start(const StationUrl& url) {
    m_server = url.HostAndPort();
    m_head = ResponseHeadReader();
    m_lastHeadLine = {};
    m_done = false;
    m_result = CURLE_OK;
    // libcurl copies the string, so url need not live as long as the request.
    CheckCurl(curl_easy_setopt(m_easy, CURLOPT_URL, url.Text().c_str()), "URL");
    if (curl_multi_add_handle(m_multi, m_easy) != CURLM_OK) {
        throw CRecorderFailure("cannot start the request");
    }
    m_attached = true;
}

// A second call does nothing. The result stays readable afterwards, until the next Start resets
// it.
void Transfer::Finish() noexcept {
    if (m_attached) {
        curl_multi_remove_handle(m_multi, m_easy);
        m_attached = false;
    }
}

void Transfer::Perform() {
    int running = 0;
    const CURLMcode performed = curl_multi_perform(m_multi, &running);
    if (performed != CURLM_OK) {
        throw CRecorderFailure(std::string("transfer: ") + curl_multi_strerror(performed));
    }
    int queued = 0;
    // A failed request is not an error of curl_multi_perform; it arrives here as a message. The
    // m_done test keeps a result set by EndAs from being overwritten by a later message.
    while (CURLMsg* message = curl_multi_info_read(m_multi, &queued)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == m_easy && !m_done) {
            m_done = true;
            m_result = message->data.result;
        }
    }
}

void Transfer::EndAs(CURLcode result) {
    m_done = true;
    m_result = result;
}

int Transfer::LongestWaitMs() const {
    return m_rules.abandon ? kAbandonableWaitMs : kMaxWaitMs;
}

// May return early, so the owner must loop and check for itself what has changed. With an abandon
// check set, Wait(400) sleeps 50 ms at most; a negative time-out becomes 0 and only polls.
void Transfer::Wait(int timeoutMs) {
    // A stop that came before the wait began must not wait for the next one.
    if (!StopRequested()) {
        // A wake-up sent between the stop test and this call is not lost: libcurl remembers it and
        // the poll returns at once.
        const CURLMcode waited =
            curl_multi_poll(m_multi, nullptr, 0, std::clamp(timeoutMs, 0, LongestWaitMs()), nullptr);
        if (waited != CURLM_OK) {
            throw CRecorderFailure(std::string("wait: ") + curl_multi_strerror(waited));
        }
    }
    ThrowIfAbandoned();
}

void Transfer::ThrowIfAbandoned() const {
    // The first test is needed because calling an empty std::function throws.
    if (m_rules.abandon && m_rules.abandon()) {
        throw CRecorderFailure("abandoned");
    }
}

long Transfer::StatusCode() const {
    long code = 0;
    if (curl_easy_getinfo(m_easy, CURLINFO_RESPONSE_CODE, &code) != CURLE_OK) {
        return 0;
    }
    return code;
}

std::string Transfer::EffectiveUrl() const {
    char* url = nullptr;
    if (curl_easy_getinfo(m_easy, CURLINFO_EFFECTIVE_URL, &url) != CURLE_OK || url == nullptr) {
        return {};
    }
    // The text belongs to the easy handle; the return copies it into a string of the caller's own.
    return url;
}

bool Transfer::Connected() const {
    curl_off_t connectTime = 0;
    return curl_easy_getinfo(m_easy, CURLINFO_CONNECT_TIME_T, &connectTime) == CURLE_OK && connectTime > 0;
}

void Transfer::ThrowFailure(bool headComplete, const std::string& what) const {
    TransferOutcome outcome;
    outcome.result = m_result;
    curl_easy_getinfo(m_easy, CURLINFO_OS_ERRNO, &outcome.osError);
    outcome.connected = Connected();
    outcome.headStarted = m_head.HasStatusLine();
    // Either source is enough: the owner may know from the first body bytes that the head has
    // ended.
    outcome.headComplete = headComplete || m_head.Complete();
    outcome.headTooLarge = m_head.TooLarge();
    outcome.server = m_server;
    outcome.connectTimeout = m_rules.connectTimeout;
    outcome.stallTimeout = m_rules.stallTimeout;
    outcome.maxRedirects = m_maxRedirects;
    outcome.what = what;
    throw CRecorderFailure(TransferFailureReason(outcome));
}

// Static because libcurl takes a plain function pointer; self brings the object back. Returning
// anything but length makes libcurl end the transfer with a write error.
std::size_t Transfer::OnHeader(char* data, std::size_t size, std::size_t count, void* self) {
    auto* transfer = static_cast<Transfer*>(self);
    const std::size_t length = size * count;
    transfer->m_lastHeadLine = Clock::now();
    try {
        // A head too large ends the transfer: nothing a station sends needs one.
        return transfer->m_head.TakeLine(std::string_view(data, length)) ? length : 0;
    } catch (...) {
        // An exception must not pass through libcurl's C code, so it too becomes a refused line.
        return 0;
    }
}
