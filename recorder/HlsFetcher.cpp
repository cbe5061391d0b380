/*
 * Runs each request through one BodyFetcher whose rules, stop signal included, are fixed at
 * construction.
 */
#include "recorder/HlsFetcher.h"

namespace {

constexpr long kMaxRedirects = 5;

TransferRules WatchingStop(const RecorderOptions& options, const StopSignal& stop) {
    TransferRules rules = TransferRulesOf(options);
    // Only the address is kept, so the signal must outlive the fetcher that uses these rules.
    rules.stop = &stop;
    return rules;
}

} // namespace

CHlsFetcher::CHlsFetcher(const RecorderOptions& options, const StopSignal& stop)
    : m_rules(WatchingStop(options, stop)), m_fetcher(m_rules, kMaxRedirects) {}

std::optional<FetchedBody> CHlsFetcher::Fetch(const std::string& url, std::size_t maxBytes, const std::string& what) {
    return Fetch(StationUrl::Parse(url), maxBytes, what);
}

// The overload taking text ends here too, once its link is parsed.
std::optional<FetchedBody> CHlsFetcher::Fetch(const StationUrl& url, std::size_t maxBytes, const std::string& what) {
    return m_fetcher.Fetch(url, maxBytes, what);
}
