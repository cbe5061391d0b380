/*
 * Downloads one body at a time into memory by driving a reused transfer. Fetch sets the limit,
 * starts the transfer and alternates Perform with Wait; meanwhile libcurl hands chunks to OnBody,
 * which appends them to m_body or refuses them. OnBody reports an oversized body through
 * m_tooLarge, which Fetch turns into an exception once the transfer is done.
 */
#include "net/BodyFetcher.h"

namespace {

constexpr long kStatusOk = 200;

// Whole multiples of 1048576 read as MiB: 2097152 gives "2 MiB", 1500000 gives "1500000 bytes".
std::string Size(std::size_t bytes) {
    return bytes >= (1 << 20) && bytes % (1 << 20) == 0 ? std::to_string(bytes >> 20) + " MiB"
                                                        : std::to_string(bytes) + " bytes";
}

} // namespace

BodyFetcher::BodyFetcher(const TransferRules& rules, long maxRedirects) : m_transfer(rules, maxRedirects) {
    CURL* const easy = m_transfer.Easy();
    CheckCurl(curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L), "stall limit");
    CheckCurl(curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, static_cast<long>(rules.stallTimeout.count())),
              "stall time");
    CheckCurl(curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &BodyFetcher::OnBody), "body callback");
    CheckCurl(curl_easy_setopt(easy, CURLOPT_WRITEDATA, this), "body callback data");
}

std::optional<FetchedBody> BodyFetcher::Fetch(const StationUrl& url, std::size_t maxBytes, const std::string& what) {
    m_body.clear();
    m_maxBytes = maxBytes;
    m_tooLarge = false;
    m_transfer.Start(url);
    // The request leaves the multi handle on every way out; its connection stays cached there for the next one.
    struct Detach {
        Transfer& transfer;
        ~Detach() { transfer.Finish(); }
    } detach{m_transfer};

    m_transfer.ThrowIfAbandoned();
    for (m_transfer.Perform(); !m_transfer.Done(); m_transfer.Perform()) {
        if (m_transfer.StopRequested()) {
            return std::nullopt;
        }
        m_transfer.Wait(m_transfer.LongestWaitMs());
    }
    // Checked before the result, because a refused chunk also makes libcurl report a write error,
    // which would hide the real reason.
    if (m_tooLarge) {
        throw CBodyTooLarge(what + " from " + url.HostAndPort() + " is larger than " + Size(maxBytes));
    }
    if (m_transfer.Result() != CURLE_OK) {
        m_transfer.ThrowFailure(false, what);
    }
    const std::string effective = m_transfer.EffectiveUrl();
    FetchedBody fetched{std::move(m_body), effective.empty() ? url.Text() : effective};
    m_body = std::string();
    const long status = m_transfer.StatusCode();
    if (status != kStatusOk) {
        const std::string& statusText = m_transfer.HeadReader().Head().statusText;
        throw CRecorderFailure(StationUrl::Parse(fetched.url).HostAndPort() + " answered " + std::to_string(status) +
                               (statusText.empty() ? std::string() : " " + statusText) + " for " + what);
    }
    return fetched;
}

std::size_t BodyFetcher::OnBody(char* data, std::size_t size, std::size_t count, void* self) {
    auto* fetcher = static_cast<BodyFetcher*>(self);
    const std::size_t length = size * count;
    // A body of exactly maxBytes passes: with a limit of 10 and 8 held, 2 more are taken and 3
    // refused.
    if (fetcher->m_body.size() + length > fetcher->m_maxBytes) {
        fetcher->m_tooLarge = true;
        return 0; // ends the transfer
    }
    try {
        fetcher->m_body.append(data, length);
    } catch (...) {
        // An exception must not cross libcurl's C code; the short count makes the transfer fail
        // instead.
        return 0;
    }
    return length;
}
