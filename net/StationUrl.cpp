#include "net/StationUrl.h"

#include "net/RecorderFailure.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <optional>

namespace {

constexpr std::size_t kMaxExtensionLength = 5;
constexpr const char* kUnreadable = "(unreadable URL)";

struct UrlHandleDeleter {
    void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlHandleDeleter>;

struct CurlStringDeleter {
    void operator()(char* text) const { curl_free(text); }
};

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
std::size_t AuthorityStart(std::string_view url) {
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
std::string EncodeUnsafeCharacters(std::string_view url) {
    const std::size_t authorityStart = AuthorityStart(url);
    const std::size_t pathStart = std::min(url.find_first_of("/?#", authorityStart), url.size());
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded(url.substr(0, pathStart));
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

std::optional<std::string> Part(CURLU* handle, CURLUPart part, unsigned flags = 0) {
    char* text = nullptr;
    const CURLUcode result = curl_url_get(handle, part, &text, flags);
    const std::unique_ptr<char, CurlStringDeleter> owned(text);
    if (result != CURLUE_OK || !owned) {
        return std::nullopt;
    }
    return std::string(owned.get());
}

UrlHandle ParseAsWritten(const std::string& url) {
    UrlHandle handle(curl_url());
    if (!handle || url.find('\0') != std::string::npos ||
        curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
        return nullptr;
    }
    return handle;
}

// The URL in handle without user name, password and login options; nothing when that cannot be had.
std::optional<std::string> WithoutCredentials(CURLU* handle) {
    if (curl_url_set(handle, CURLUPART_USER, nullptr, 0) != CURLUE_OK ||
        curl_url_set(handle, CURLUPART_PASSWORD, nullptr, 0) != CURLUE_OK ||
        curl_url_set(handle, CURLUPART_OPTIONS, nullptr, 0) != CURLUE_OK) {
        return std::nullopt;
    }
    return Part(handle, CURLUPART_URL);
}

std::string Lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string ExtensionOfPath(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string segment = path.substr(slash == std::string::npos ? 0 : slash + 1);
    const std::size_t dot = segment.rfind('.');
    if (dot == std::string::npos) {
        return {};
    }
    std::string extension = segment.substr(dot + 1);
    return LooksLikeExtension(extension) ? extension : std::string();
}

} // namespace

StationUrl StationUrl::Parse(std::string_view text) {
    const UrlHandle handle(curl_url());
    if (!handle) {
        throw CRecorderFailure("out of memory for the URL");
    }
    const std::string encoded = EncodeUnsafeCharacters(TrimUrl(text));
    // libcurl reads a C string: a NUL left in the scheme or host would cut the URL there and fetch another one.
    if (encoded.find('\0') != std::string::npos) {
        throw CRecorderFailure("bad URL: NUL character before the path");
    }
    const CURLUcode setResult = curl_url_set(handle.get(), CURLUPART_URL, encoded.c_str(), CURLU_NON_SUPPORT_SCHEME);
    if (setResult != CURLUE_OK) {
        throw CRecorderFailure(std::string("bad URL: ") + curl_url_strerror(setResult));
    }
    StationUrl url;
    char* canonical = nullptr;
    const CURLUcode getResult = curl_url_get(handle.get(), CURLUPART_URL, &canonical, 0);
    const std::unique_ptr<char, CurlStringDeleter> owned(canonical);
    if (getResult != CURLUE_OK || !owned) {
        throw CRecorderFailure(std::string("bad URL: ") + curl_url_strerror(getResult));
    }
    url.m_text = owned.get();
    url.m_scheme = Lowered(Part(handle.get(), CURLUPART_SCHEME).value_or(""));
    url.m_host = Part(handle.get(), CURLUPART_HOST).value_or("");
    const auto port = Part(handle.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
    url.m_hostAndPort = url.m_host.empty() ? "the server" : port ? url.m_host + ":" + *port : url.m_host;
    url.m_pathExtension = ExtensionOfPath(Part(handle.get(), CURLUPART_PATH).value_or(""));
    url.m_display = WithoutCredentials(handle.get()).value_or(kUnreadable);
    return url;
}

StationUrl StationUrl::Resolve(std::string_view reference) const {
    const UrlHandle handle = ParseAsWritten(m_text);
    if (!handle) {
        throw CRecorderFailure("bad URL");
    }
    // A relative reference is read against this URL; an absolute one replaces it. Playlists hold spaces too.
    std::string encoded;
    for (const char c : TrimUrl(reference)) {
        encoded += c == ' ' ? std::string("%20") : std::string(1, c);
    }
    if (encoded.empty() || encoded.find('\0') != std::string::npos ||
        curl_url_set(handle.get(), CURLUPART_URL, encoded.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
        throw CRecorderFailure("a link in the answer is not a URL");
    }
    const auto resolved = Part(handle.get(), CURLUPART_URL);
    if (!resolved) {
        throw CRecorderFailure("a link in the answer is not a URL");
    }
    return Parse(*resolved);
}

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

std::string UrlForDisplay(const std::string& url) {
    const UrlHandle handle = ParseAsWritten(url);
    if (!handle) {
        return kUnreadable;
    }
    return WithoutCredentials(handle.get()).value_or(kUnreadable);
}

bool LooksLikeExtension(std::string_view text) {
    return !text.empty() && text.size() <= kMaxExtensionLength && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
}
