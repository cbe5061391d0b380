/*
 * Splits URLs into parts and resolves references through libcurl's URL parser, holding no state
 * between calls. Parse turns text into an owned handle, Part copies one component out of it, and
 * the public functions combine the two. The readers answer unparsable text with a fallback value,
 * while ResolveUrlReference throws CRecorderFailure.
 */
#include "recorder/UrlParts.h"

#include "recorder/CanonicalUrl.h"
#include "recorder/OutputName.h"
#include "recorder/RecorderFailure.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <optional>

namespace {

struct UrlHandleDeleter {
    void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlHandleDeleter>;

struct CurlStringDeleter {
    void operator()(char* text) const { curl_free(text); }
};

// Null for text libcurl rejects and for text with an embedded NUL, which c_str() would cut short,
// so that only its front part would be checked. CURLU_NON_SUPPORT_SCHEME admits schemes libcurl
// cannot fetch, so UrlScheme can still name them.
UrlHandle Parse(const std::string& url) {
    UrlHandle handle(curl_url());
    if (!handle || url.find('\0') != std::string::npos ||
        curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
        return nullptr;
    }
    return handle;
}

// libcurl allocates the text, so owned releases it with curl_free after the copy. A part the URL
// lacks comes back as an error code and gives nullopt.
std::optional<std::string> Part(CURLU* handle, CURLUPart part, unsigned flags = 0) {
    char* text = nullptr;
    const CURLUcode result = curl_url_get(handle, part, &text, flags);
    const std::unique_ptr<char, CurlStringDeleter> owned(text);
    if (result != CURLUE_OK || !owned) {
        return std::nullopt;
    }
    return std::string(owned.get());
}

} // namespace

std::string UrlScheme(const std::string& url) {
    const UrlHandle handle = Parse(url);
    if (!handle) {
        return {};
    }
    std::string scheme = Part(handle.get(), CURLUPART_SCHEME).value_or("");
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return scheme;
}

std::string UrlPathExtension(const std::string& url) {
    const UrlHandle handle = Parse(url);
    if (!handle) {
        return {};
    }
    const std::string path = Part(handle.get(), CURLUPART_PATH).value_or("");
    // "/live/news.mp3" gives the segment "news.mp3" and then "mp3". Cutting at the slash first
    // keeps a dot in a folder name, as in "/v1.2/live", from counting.
    const std::string segment = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
    const std::size_t dot = segment.rfind('.');
    if (dot == std::string::npos) {
        return {};
    }
    std::string extension = segment.substr(dot + 1);
    return LooksLikeExtension(extension) ? extension : std::string();
}

std::string UrlForDisplay(const std::string& url) {
    const UrlHandle handle = Parse(url);
    // Setting a part to null removes it. If one removal fails the whole URL is withheld, because
    // the rest could still carry the password.
    if (!handle || curl_url_set(handle.get(), CURLUPART_USER, nullptr, 0) != CURLUE_OK ||
        curl_url_set(handle.get(), CURLUPART_PASSWORD, nullptr, 0) != CURLUE_OK ||
        curl_url_set(handle.get(), CURLUPART_OPTIONS, nullptr, 0) != CURLUE_OK) {
        return "(unreadable URL)";
    }
    return Part(handle.get(), CURLUPART_URL).value_or("(unreadable URL)");
}

std::string UrlHostAndPort(const std::string& url) {
    const UrlHandle handle = Parse(url);
    if (!handle) {
        return "the server";
    }
    const auto host = Part(handle.get(), CURLUPART_HOST);
    const auto port = Part(handle.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
    if (!host) {
        return "the server";
    }
    return port ? *host + ":" + *port : *host;
}

std::string ResolveUrlReference(const std::string& base, const std::string& reference) {
    const std::string trimmed = TrimUrl(reference);
    const UrlHandle handle = Parse(CanonicalizeUrl(base));
    if (!handle) {
        throw CRecorderFailure("bad URL");
    }
    // A relative reference is read against the base; an absolute one replaces it. Playlists hold spaces too.
    std::string encoded;
    for (const char c : trimmed) {
        encoded += c == ' ' ? std::string("%20") : std::string(1, c);
    }
    // Setting CURLUPART_URL on a handle that already holds a URL resolves relative text: "b c.mp3"
    // against a base path "/a/list.m3u" gives "/a/b%20c.mp3" on the same host.
    if (encoded.empty() || encoded.find('\0') != std::string::npos ||
        curl_url_set(handle.get(), CURLUPART_URL, encoded.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
        throw CRecorderFailure("a link in the answer is not a URL");
    }
    const auto resolved = Part(handle.get(), CURLUPART_URL);
    if (!resolved) {
        throw CRecorderFailure("a link in the answer is not a URL");
    }
    return CanonicalizeUrl(*resolved);
}
