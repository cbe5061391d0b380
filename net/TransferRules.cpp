#include "net/TransferRules.h"

#include "net/RecorderFailure.h"

#include <chrono>
#include <string>

void CheckCurl(CURLcode code, const char* what) {
    if (code != CURLE_OK) {
        throw CRecorderFailure(std::string(what) + ": " + curl_easy_strerror(code));
    }
}

void ApplyTransferRules(CURL* easy, const TransferRules& rules, long maxRedirects) {
    // Many recorder threads share the process: libcurl must not time out name look-ups with signals.
    CheckCurl(curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L), "no signals");
    // Only http and https are ever fetched, also when a response points elsewhere: a redirect or a playlist line
    // must not make us read a local file or speak to another kind of service.
    CheckCurl(curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https"), "protocols");
    CheckCurl(curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https"), "redirect protocols");
    CheckCurl(curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, maxRedirects > 0 ? 1L : 0L), "redirects");
    if (maxRedirects > 0) {
        // A redirect loop ends with a failure instead of running on.
        CheckCurl(curl_easy_setopt(easy, CURLOPT_MAXREDIRS, maxRedirects), "redirect count");
    }
    // Servers see which program asks; some refuse requests that name none.
    CheckCurl(curl_easy_setopt(easy, CURLOPT_USERAGENT, "Quillmoor"), "user agent");
    // The file gets the body exactly as sent, also when the server compressed it.
    CheckCurl(curl_easy_setopt(easy, CURLOPT_HTTP_CONTENT_DECODING, 0L), "content decoding");
    // libcurl's defaults, stated so that no change of defaults can let an unverified server through.
    CheckCurl(curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L), "peer verification");
    CheckCurl(curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L), "host verification");
    if (!rules.caFile.empty()) {
        CheckCurl(curl_easy_setopt(easy, CURLOPT_CAINFO, rules.caFile.c_str()), "CA file");
    }
    // A host that never answers fails after the options' time-out, not libcurl's five minutes.
    CheckCurl(curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                               static_cast<long>(std::chrono::milliseconds(rules.connectTimeout).count())),
              "connect time-out");
}
