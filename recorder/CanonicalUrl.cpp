#include "recorder/CanonicalUrl.h"

#include "recorder/RecorderFailure.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <string_view>

namespace {

// In the path a few punctuation marks are encoded as a browser does; the query and fragment keep them, so signed
// and token URLs reach the server as written. Only what a request line cannot carry is encoded everywhere.
bool MustBeEncoded(unsigned char byte, bool inQuery) {
    if (byte <= 0x20 || byte >= 0x7f) {
        return true;
    }
    return !inQuery && std::string_view("\"<>\\^`{|}").find(static_cast<char>(byte)) != std::string_view::npos;
}

bool IsSchemeCharacter(char character) {
    return (character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z') ||
           (character >= '0' && character <= '9') || character == '+' || character == '-' || character == '.';
}

// Where the parser takes the authority to begin: after "scheme:" and the slashes behind it, however many there are
// ("http:/host" parses too), so that a later "://" in the path cannot pass for the end of the scheme.
std::size_t AuthorityStart(const std::string& url) {
    std::size_t colon = 0;
    while (colon < url.size() && IsSchemeCharacter(url[colon])) {
        ++colon;
    }
    if (colon == 0 || colon == url.size() || url[colon] != ':') {
        return 0;
    }
    std::size_t start = colon + 1;
    while (start < url.size() && url[start] == '/') {
        ++start;
    }
    return start;
}

// Encodes only after the authority, so the scheme, credentials and host are left for the parser to judge.
std::string EncodeUnsafeCharacters(const std::string& url) {
    const std::size_t authorityStart = AuthorityStart(url);
    const std::size_t pathStart = std::min(url.find_first_of("/?#", authorityStart), url.size());
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded = url.substr(0, pathStart);
    bool inQuery = false;
    for (std::size_t i = pathStart; i < url.size(); ++i) {
        const auto byte = static_cast<unsigned char>(url[i]);
        inQuery = inQuery || url[i] == '?' || url[i] == '#';
        if (MustBeEncoded(byte, inQuery)) {
            encoded += '%';
            encoded += kHex[byte >> 4];
            encoded += kHex[byte & 0x0f];
        } else {
            encoded += url[i];
        }
    }
    return encoded;
}

struct UrlHandleDeleter {
    void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};
struct CurlStringDeleter {
    void operator()(char* text) const { curl_free(text); }
};

} // namespace

std::string TrimUrl(std::string_view url) {
    const auto isBlankOrControl = [](char character) {
        const auto byte = static_cast<unsigned char>(character);
        return byte <= 0x20 || byte == 0x7f;
    };
    while (!url.empty() && isBlankOrControl(url.front())) {
        url.remove_prefix(1);
    }
    while (!url.empty() && isBlankOrControl(url.back())) {
        url.remove_suffix(1);
    }
    return std::string(url);
}

std::string CanonicalizeUrl(const std::string& url) {
    const std::unique_ptr<CURLU, UrlHandleDeleter> handle(curl_url());
    if (!handle) {
        throw CRecorderFailure("out of memory for the URL");
    }
    // Unknown schemes parse too; the transfer refuses them later, the same way for every scheme but http(s).
    const std::string encoded = EncodeUnsafeCharacters(url);
    // libcurl reads a C string: a NUL left in the scheme or host would cut the URL there and fetch another one.
    if (encoded.find('\0') != std::string::npos) {
        throw CRecorderFailure("bad URL: NUL character before the path");
    }
    const CURLUcode setResult = curl_url_set(handle.get(), CURLUPART_URL, encoded.c_str(), CURLU_NON_SUPPORT_SCHEME);
    if (setResult != CURLUE_OK) {
        throw CRecorderFailure(std::string("bad URL: ") + curl_url_strerror(setResult));
    }
    char* text = nullptr;
    const CURLUcode getResult = curl_url_get(handle.get(), CURLUPART_URL, &text, 0);
    const std::unique_ptr<char, CurlStringDeleter> owned(text);
    if (getResult != CURLUE_OK || !owned) {
        throw CRecorderFailure(std::string("bad URL: ") + curl_url_strerror(getResult));
    }
    return std::string(owned.get());
}
