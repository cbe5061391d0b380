/*
 * Turns the facts about a failed transfer into one readable reason. The libcurl code picks the
 * sentence; where one code covers several situations, the flags and the system error narrow it
 * down, and a code without its own sentence gets libcurl's general text. The result depends on
 * nothing but the outcome passed in.
 */
#include "net/TransferFailure.h"

#include <cerrno>

namespace {

std::string Seconds(std::chrono::seconds span) {
    return std::to_string(span.count()) + (span.count() == 1 ? " second" : " seconds");
}

// Cuts at the last colon, so "[::1]:8000" gives "[::1]". Without a colon rfind returns npos and
// the whole text stays, as for "the server".
std::string HostOf(const std::string& server) {
    return server.substr(0, server.rfind(':'));
}

} // namespace

std::string TransferFailureReason(const TransferOutcome& outcome) {
    const std::string& server = outcome.server;
    // libcurl reports a header line longer than its own bound as an allocation failure.
    if (outcome.headTooLarge || (outcome.result == CURLE_OUT_OF_MEMORY && !outcome.headComplete)) {
        // Decided before the switch: a head refused in the header callback ends as a write error,
        // whose general text would hide the cause.
        return "the station's answer header is too large";
    }
    switch (outcome.result) {
    case CURLE_COULDNT_RESOLVE_HOST:
        return "no such host: " + HostOf(server);
    case CURLE_COULDNT_RESOLVE_PROXY:
        return "no such proxy host";
    case CURLE_COULDNT_CONNECT:
        // The system error only refines the reason; 0 or another value falls through to the
        // general sentence below.
        if (outcome.osError == ECONNREFUSED) {
            return "connection refused by " + server;
        }
        if (outcome.osError == ENETUNREACH || outcome.osError == EHOSTUNREACH) {
            return "no route to " + server + " (network unreachable)";
        }
        return "cannot connect to " + server;
    case CURLE_OPERATION_TIMEDOUT:
        // One code stands for both time-outs, so the connection flag decides which limit is named.
        // Without a connection and with a limit of 30 seconds, the text ends in "within 30
        // seconds".
        if (!outcome.connected) {
            return "no connection to " + server + " within " + Seconds(outcome.connectTimeout);
        }
        return outcome.headComplete
                   ? "the stream from " + server + " stalled: no data for " + Seconds(outcome.stallTimeout)
                   : "no answer from " + server + " for " + Seconds(outcome.stallTimeout);
    case CURLE_PEER_FAILED_VERIFICATION:
        return "TLS certificate of " + server + " not trusted";
    case CURLE_SSL_CONNECT_ERROR:
        return "TLS handshake with " + server + " failed";
    case CURLE_SSL_CACERT_BADFILE:
        return "the trusted certificates cannot be read";
    case CURLE_TOO_MANY_REDIRECTS:
        return "more than " + std::to_string(outcome.maxRedirects) + " redirects while fetching " +
               (outcome.what.empty() ? std::string("the stream") : outcome.what);
    case CURLE_UNSUPPORTED_PROTOCOL:
        // A head came: libcurl refused to follow its redirect. A connection but no head: the first line was no
        // status line of HTTP (libcurl calls that HTTP/0.9). Neither: the link itself has another scheme.
        if (outcome.headStarted) {
            return "a link to " + (outcome.what.empty() ? std::string("the stream") : outcome.what) +
                   " that is not http or https is refused";
        }
        if (outcome.connected) {
            return "the station did not answer with HTTP";
        }
        return "only http and https links can be recorded";
    case CURLE_GOT_NOTHING:
        return server + " closed the connection without an answer";
    case CURLE_WEIRD_SERVER_REPLY:
        return server + " did not answer in HTTP";
    // Either reading failed or fewer bytes came than the server had announced; both read as a
    // broken connection.
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
        return "the connection to " + server + " broke off";
    case CURLE_SEND_ERROR:
        return "the request could not be sent to " + server;
    default:
        // libcurl's own text for the code.
        return "transfer from " + server + " failed: " + curl_easy_strerror(outcome.result);
    }
}
