// The HLS file fetcher's request rules: redirects within bounds and to http or https only, verified TLS.

#include "recorder/HlsFetcher.h"

#include "tests/support/BodyPattern.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/TempDir.h"
#include "tests/support/TlsTestServer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

namespace {

using Step = HttpTestStep;
using testing::HasSubstr;

// 1 MiB, far above the bodies served here, so the size limit plays no part in these tests.
constexpr std::size_t kMaxBytes = 1 << 20;

RecorderOptions QuickOptions() {
    RecorderOptions options;
    options.connectTimeout = std::chrono::seconds(10);
    options.stallTimeout = std::chrono::seconds(10);
    return options;
}

// The location goes into the header as given, so a test can send an absolute path, a relative one
// or another scheme.
HttpTestScript Redirect(const std::string& location) {
    return {Step::Raw(HttpStatusHead(302, "Found", "Location: " + location + "\r\n"))};
}

HttpTestScript Body(std::size_t bytes) {
    return {Step::Raw(HttpStatusHead(200, "OK")), Step::Pattern(bytes)};
}

// The reason a fetch failed with; empty when it did not fail.
std::string FailureOf(CHlsFetcher& fetcher, const std::string& url) {
    try {
        fetcher.Fetch(url, kMaxBytes, "the playlist");
    } catch (const CRecorderFailure& failure) {
        return failure.what();
    }
    return {};
}

TEST(HlsFetcherTest, FiveRedirectsAreFollowedAndTheFinalAddressIsReturned) {
    // Each connection plays the next script. "3" has no slash and must be resolved against /2,
    // which gives /3; the chain then ends at /6 with the 500-byte body.
    HttpTestServer server({Redirect("/2"), Redirect("3"), Redirect("/4"), Redirect("/5"), Redirect("/6"), Body(500)});
    const StopSignal stop;
    CHlsFetcher fetcher(QuickOptions(), stop);
    const std::optional<FetchedBody> fetched = fetcher.Fetch(server.Url("/1"), kMaxBytes, "the playlist");
    ASSERT_TRUE(fetched.has_value());
    EXPECT_TRUE(fetched->bytes == BodyPattern::Bytes(0, 500));
    // Links in the playlist are read against where it was found, not where it was asked for.
    EXPECT_EQ(fetched->url, server.Url("/6"));
    // Five redirects and the final answer make six requests, each on a connection of its own.
    EXPECT_EQ(server.ConnectionCount(), 6U);
    EXPECT_THAT(server.Request(0), HasSubstr("User-Agent: Quillmoor\r\n"));
}

TEST(HlsFetcherTest, RedirectsThatCannotBeFollowedFailWithTheirReason) {
    struct Case {
        std::vector<HttpTestScript> scripts;
        std::string reason;
    };
    // The first case has six redirects, one more than the limit, so its body is there only to show
    // up if the limit were not kept. The other two name a scheme that must be refused before
    // anything is opened.
    const Case cases[] = {
        {{Redirect("/2"), Redirect("/3"), Redirect("/4"), Redirect("/5"), Redirect("/6"), Redirect("/7"), Body(500)},
         "more than 5 redirects while fetching the playlist"},
        {{Redirect("file:///etc/passwd")}, "a link to the playlist that is not http or https is refused"},
        {{Redirect("ftp://127.0.0.1/live.m3u8")}, "a link to the playlist that is not http or https is refused"},
    };
    for (const Case& c : cases) {
        HttpTestServer server(c.scripts);
        const StopSignal stop;
        CHlsFetcher fetcher(QuickOptions(), stop);
        // FailureOf gives an empty string when the fetch succeeds, so a redirect followed by
        // mistake fails this comparison too.
        EXPECT_EQ(FailureOf(fetcher, server.Url("/1")), c.reason) << c.reason;
    }
}

TEST(HlsFetcherTest, HttpsIsVerified) {
    TempDir dir;
    TlsTestServer server(dir.Path() / "tls");
    ASSERT_TRUE(server.Listening());
    WriteFileBytes(server.Root() / "live.m3u8", "#EXTM3U\n");
    const StopSignal stop;

    // A certificate that no trusted authority signed.
    CHlsFetcher untrusting(QuickOptions(), stop);
    // The same server and file are used for both fetches, so the only difference between refusal
    // here and success below is the CA file.
    EXPECT_EQ(FailureOf(untrusting, server.Url("/live.m3u8")),
              "TLS certificate of 127.0.0.1:" + server.Port() + " not trusted");

    RecorderOptions options = QuickOptions();
    // The server's own certificate serves as the CA file, which makes it its own trust anchor.
    // Verification stays on; only what it is checked against changes.
    options.caFile = server.Certificate().string();
    CHlsFetcher trusting(options, stop);
    const std::optional<FetchedBody> fetched = trusting.Fetch(server.Url("/live.m3u8"), kMaxBytes, "the playlist");
    ASSERT_TRUE(fetched.has_value());
    EXPECT_EQ(fetched->bytes, "#EXTM3U\n");
}

} // namespace
