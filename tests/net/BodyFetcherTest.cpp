// The body fetcher over the transfer core: whole bodies within their bound, the failures' words, and a stop that
// wakes a waiting transfer at once.

#include "net/BodyFetcher.h"

#include "tests/support/BodyPattern.h"
#include "tests/support/Eventually.h"
#include "tests/support/HttpTestServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>
#include <string>

namespace {

using Step = HttpTestStep;
using namespace std::chrono_literals;

// Limits generous enough for a loopback server, yet short enough that a transfer that hangs ends
// with a failure after seconds.
TransferRules QuickRules() {
    TransferRules rules;
    rules.connectTimeout = 10s;
    rules.stallTimeout = 10s;
    return rules;
}

// Returns the failure's text, or an empty string when the fetch throws nothing. Exceptions of
// other types pass through and fail the test.
std::string FailureOf(BodyFetcher& fetcher, const std::string& url, std::size_t maxBytes = 1 << 20) {
    try {
        fetcher.Fetch(StationUrl::Parse(url), maxBytes, "the playlist");
    } catch (const CRecorderFailure& failure) {
        return failure.what();
    }
    return {};
}

TEST(BodyFetcherTest, FetchesTheWholeBodyWithinItsBound) {
    // The two bodies sit on either side of the bound of 5000 bytes: exactly 5000 is accepted, and
    // 5001 throws instead of returning a shortened body.
    HttpTestServer server({{Step::Raw(HttpStatusHead(200, "OK")), Step::Pattern(5000)},
                           {Step::Raw(HttpStatusHead(200, "OK")), Step::Pattern(5001)}});
    const TransferRules rules = QuickRules();
    BodyFetcher fetcher(rules, 5);
    const std::optional<FetchedBody> fetched = fetcher.Fetch(StationUrl::Parse(server.Url("/a")), 5000, "a");
    ASSERT_TRUE(fetched.has_value());
    EXPECT_TRUE(fetched->bytes == BodyPattern::Bytes(0, 5000));
    EXPECT_THROW(fetcher.Fetch(StationUrl::Parse(server.Url("/b")), 5000, "b"), CBodyTooLarge);
}

TEST(BodyFetcherTest, FailuresSayWhatWentWrong) {
    const std::string port = std::to_string(RefusingLoopbackPort());
    HttpTestServer missing({Step::Raw(HttpStatusHead(404, "Not Found"))});
    HttpTestServer garbage({Step::Raw("SPAM SPAM SPAM\r\n\r\nmore spam")});
    // The header line runs on for 1 MiB and never ends, and then the server stalls. The expected
    // message shows that the fetch gave up on the header's size and not on the stall time-out.
    HttpTestServer hugeHead({Step::Raw("HTTP/1.1 200 OK\r\nX-Endless: " + std::string(1 << 20, 'x')), Step::Stall()});
    const TransferRules rules = QuickRules();
    BodyFetcher fetcher(rules, 5);
    EXPECT_EQ(FailureOf(fetcher, "http://127.0.0.1:" + port + "/"), "connection refused by 127.0.0.1:" + port);
    EXPECT_EQ(FailureOf(fetcher, missing.Url("/x")),
              "127.0.0.1:" + std::to_string(missing.Port()) + " answered 404 Not Found for the playlist");
    EXPECT_EQ(FailureOf(fetcher, garbage.Url("/x")), "the station did not answer with HTTP");
    EXPECT_EQ(FailureOf(fetcher, hugeHead.Url("/x")), "the station's answer header is too large");
}

// The server never answers; only the stop can end the fetch before the stall time-out of a minute.
TEST(BodyFetcherTest, AStopWakesAWaitingFetch) {
    HttpTestServer silent({Step::Stall()});
    StopSignal stop;
    TransferRules rules = QuickRules();
    rules.stallTimeout = 60s;
    rules.stop = &stop;
    BodyFetcher fetcher(rules, 0);
    // std::launch::async makes the fetch run on a thread of its own; a deferred one would not
    // start until get(), and the wait for a connection below would fail.
    auto fetch = std::async(std::launch::async,
                            [&] { return fetcher.Fetch(StationUrl::Parse(silent.Url("/")), 1000, "the playlist"); });
    // Waits for the connection first, so the stop meets a transfer under way and not one that has
    // yet to begin.
    ASSERT_TRUE(Eventually([&] { return silent.ConnectionCount() == 1; }));
    stop = true;
    // Five seconds is well below the 60-second stall time-out, so a fetch that ends in this time
    // was ended by the stop.
    ASSERT_EQ(fetch.wait_for(5s), std::future_status::ready);
    // A stopped fetch returns no body and throws nothing; get() would rethrow a failure here.
    EXPECT_FALSE(fetch.get().has_value());
}

} // namespace
