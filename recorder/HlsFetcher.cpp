#include "recorder/HlsFetcher.h"

#include "recorder/CanonicalUrl.h"
#include "recorder/TransferOptions.h"
#include "recorder/UrlParts.h"

#include <algorithm>
#include <cctype>
#include <chrono>

namespace {

// How long one wait for the socket may take before the stop flag is looked at again.
constexpr int kStopCheckMs = 100;
constexpr long kMaxRedirects = 5;
constexpr long kStatusOk = 200;

std::string Seconds(std::chrono::seconds span) {
    return std::to_string(span.count()) + (span.count() == 1 ? " second" : " seconds");
}

std::string Size(std::size_t bytes) {
    return bytes >= (1 << 20) && bytes % (1 << 20) == 0 ? std::to_string(bytes >> 20) + " MiB"
                                                        : std::to_string(bytes) + " bytes";
}

// The reason phrase of a status line ("HTTP/1.1 404 Not Found"), printable and bounded.
std::string StatusText(std::string_view line) {
    const std::size_t code = line.find(' ');
    const std::size_t text = code == std::string_view::npos ? code : line.find(' ', code + 1);
    std::string phrase;
    if (text == std::string_view::npos) {
        return phrase;
    }
    for (const char c : line.substr(text + 1)) {
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f && phrase.size() < 100) {
            phrase += c;
        }
    }
    phrase.erase(phrase.find_last_not_of(' ') + 1);
    return phrase;
}

} // namespace

CHlsFetcher::CHlsFetcher(const RecorderOptions& options, const std::atomic<bool>& stop) : m_stop(stop) {
    m_multi = curl_multi_init();
    m_easy = curl_easy_init();
    if (!m_multi || !m_easy) {
        curl_easy_cleanup(m_easy);
        curl_multi_cleanup(m_multi);
        throw CRecorderFailure("cannot create the HTTP client");
    }
    try {
        CURL* const easy = m_easy;
        ApplyTransferOptions(easy, options, kMaxRedirects);
        // Each file is small and fetched whole, so libcurl's own stall check serves: less than a byte a second for
        // the stall time ends the transfer.
        CheckCurl(curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L), "stall limit");
        CheckCurl(curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, static_cast<long>(options.stallTimeout.count())),
                  "stall time");
        CheckCurl(curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &CHlsFetcher::OnBody), "body callback");
        CheckCurl(curl_easy_setopt(easy, CURLOPT_WRITEDATA, this), "body callback data");
        CheckCurl(curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &CHlsFetcher::OnHeader), "header callback");
        CheckCurl(curl_easy_setopt(easy, CURLOPT_HEADERDATA, this), "header callback data");
    } catch (...) {
        curl_easy_cleanup(m_easy);
        curl_multi_cleanup(m_multi);
        throw;
    }
    m_stallTimeout = options.stallTimeout;
}

CHlsFetcher::~CHlsFetcher() {
    curl_easy_cleanup(m_easy);
    curl_multi_cleanup(m_multi);
}

std::optional<FetchedBody> CHlsFetcher::Fetch(const std::string& url, std::size_t maxBytes, const std::string& what) {
    const std::string canonical = CanonicalizeUrl(url);
    const std::string server = UrlHostAndPort(canonical);
    CheckCurl(curl_easy_setopt(m_easy, CURLOPT_URL, canonical.c_str()), "URL");
    m_body.clear();
    m_maxBytes = maxBytes;
    m_tooLarge = false;
    m_statusText.clear();
    if (curl_multi_add_handle(m_multi, m_easy) != CURLM_OK) {
        throw CRecorderFailure("cannot start the request");
    }
    // The handle leaves the multi handle on every way out; its connection stays cached there for the next request.
    struct Detach {
        CURLM* multi;
        CURL* easy;
        ~Detach() { curl_multi_remove_handle(multi, easy); }
    } detach{m_multi, m_easy};

    CURLcode result = CURLE_OK;
    for (bool done = false; !done;) {
        int running = 0;
        if (curl_multi_perform(m_multi, &running) != CURLM_OK) {
            throw CRecorderFailure("the transfer of " + what + " from " + server + " failed");
        }
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(m_multi, &queued)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == m_easy) {
                done = true;
                result = message->data.result;
            }
        }
        if (!done) {
            if (m_stop.load()) {
                return std::nullopt;
            }
            curl_multi_poll(m_multi, nullptr, 0, kStopCheckMs, nullptr);
        }
    }

    if (m_tooLarge) {
        throw CHlsLimitExceeded(what + " from " + server + " is larger than " + Size(maxBytes));
    }
    switch (result) {
    case CURLE_OK:
        break;
    case CURLE_COULDNT_RESOLVE_HOST:
        throw CRecorderFailure("no such host: " + server.substr(0, server.rfind(':')));
    case CURLE_COULDNT_CONNECT:
        throw CRecorderFailure("cannot connect to " + server);
    case CURLE_OPERATION_TIMEDOUT:
        throw CRecorderFailure("no data from " + server + " for " + Seconds(m_stallTimeout) + " while fetching " +
                               what);
    case CURLE_TOO_MANY_REDIRECTS:
        throw CRecorderFailure("more than " + std::to_string(kMaxRedirects) + " redirects while fetching " + what);
    case CURLE_UNSUPPORTED_PROTOCOL:
        throw CRecorderFailure("a link to " + what + " that is not http or https is refused");
    case CURLE_PEER_FAILED_VERIFICATION:
        throw CRecorderFailure("TLS certificate of " + server + " not trusted");
    default:
        throw CRecorderFailure("the transfer of " + what + " from " + server +
                               " failed: " + curl_easy_strerror(result));
    }
    long status = 0;
    curl_easy_getinfo(m_easy, CURLINFO_RESPONSE_CODE, &status);
    char* effective = nullptr;
    curl_easy_getinfo(m_easy, CURLINFO_EFFECTIVE_URL, &effective);
    FetchedBody fetched{std::move(m_body), effective ? std::string(effective) : canonical};
    m_body = std::string();
    const std::string answered = UrlHostAndPort(fetched.url);
    if (status != kStatusOk) {
        throw CRecorderFailure(answered + " answered " + std::to_string(status) +
                               (m_statusText.empty() ? std::string() : " " + m_statusText) + " for " + what);
    }
    return fetched;
}

std::size_t CHlsFetcher::OnBody(char* data, std::size_t size, std::size_t count, void* self) {
    auto* fetcher = static_cast<CHlsFetcher*>(self);
    const std::size_t length = size * count;
    if (fetcher->m_body.size() + length > fetcher->m_maxBytes) {
        fetcher->m_tooLarge = true;
        return 0; // ends the transfer
    }
    try {
        fetcher->m_body.append(data, length);
    } catch (...) {
        return 0;
    }
    return length;
}

std::size_t CHlsFetcher::OnHeader(char* data, std::size_t size, std::size_t count, void* self) {
    auto* fetcher = static_cast<CHlsFetcher*>(self);
    const std::size_t length = size * count;
    const std::string_view line(data, length);
    if (line.size() > 5 && std::equal(line.begin(), line.begin() + 5, "HTTP/", [](char a, char b) {
            return std::toupper(static_cast<unsigned char>(a)) == b;
        })) {
        try {
            fetcher->m_statusText = StatusText(line.substr(0, line.find_first_of("\r\n")));
        } catch (...) {
            // Only the reason phrase is lost.
        }
    }
    return length;
}
