// URLs as a user types them into the editor or a hand-edited settings file holds them.

#include "fuzz/FuzzRequire.h"
#include "net/RecorderFailure.h"
#include "net/StationUrl.h"
#include "recorder/OutputName.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace {

bool IsBlankOrControl(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte <= 0x20 || byte == 0x7f;
}

// Where the path, query or fragment begins: after "scheme:", its slashes and the authority.
std::size_t PathStart(const std::string& url) {
    const std::size_t colon =
        url.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+-.");
    std::size_t authorityStart = 0;
    if (colon != 0 && colon != std::string::npos && url[colon] == ':') {
        authorityStart = std::min(url.find_first_not_of('/', colon + 1), url.size());
    }
    return std::min(url.find_first_of("/?#", authorityStart), url.size());
}

// Bytes above 127 only in the authority, where libcurl keeps an international host name as typed and converts it
// when it connects; everything after the authority is percent-encoded.
bool IsEncodedAfterHost(const std::string& url) {
    return std::all_of(url.begin() + static_cast<std::ptrdiff_t>(PathStart(url)), url.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The extension a recording without one of its own takes from its URL: from the path's last segment only.
void CheckUrlExtension(const StationUrl& stationUrl) {
    const std::string& url = stationUrl.Text();
    const OutputName parts = OutputBaseAndExtension("name without dot", StreamExtension(stationUrl, ""));
    Require(parts.base == "name without dot", "a name without a dot is the whole base");
    Require(parts.extension == "stream" || LooksLikeExtension(parts.extension),
            "the URL's extension is 1 to 5 letters or digits, or \"stream\"");
    if (parts.extension != "stream") {
        const std::size_t end = std::min(url.find_first_of("?#", PathStart(url)), url.size());
        Require(url.substr(0, end).ends_with("." + parts.extension),
                "the URL's extension ends its path, never the host, query or fragment");
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string url(reinterpret_cast<const char*>(data), size);
    std::string canonical;
    std::optional<StationUrl> parsed;
    try {
        parsed = StationUrl::Parse(url);
        canonical = parsed->Text();
    } catch (const CRecorderFailure&) {
        return 0;
    }
    // libcurl reads a C string: a NUL in front of the path would quietly stand for a shorter URL.
    // Blanks and controls around the URL are dropped first, a NUL among them too.
    const std::string trimmed = TrimUrl(url);
    const std::size_t nul = trimmed.find('\0');
    Require(nul == std::string::npos || nul >= PathStart(trimmed), "a NUL in the scheme or host is refused");
    Require(std::none_of(canonical.begin(), canonical.end(), IsBlankOrControl),
            "the canonical URL holds no space or control byte");
    // The stream hands the result to libcurl again, so an http(s) URL must parse and come out the same. Other
    // schemes are refused by the transfer whatever they look like (libcurl's file: forms do not all parse twice,
    // and a file: path may begin right after "file:/").
    if (canonical.starts_with("http://") || canonical.starts_with("https://")) {
        Require(IsEncodedAfterHost(canonical), "no raw byte above 127 after the host of an http(s) URL");
        std::string again;
        try {
            again = StationUrl::Parse(canonical).Text();
        } catch (const CRecorderFailure&) {
            Require(false, "the canonical URL parses again");
        }
        // libcurl may normalise a host in two steps ("%39" to "9", then "999" to "0.0.3.231"); what the encoding
        // decides, the path, query and fragment, must stay as it is.
        Require(again.substr(PathStart(again)) == canonical.substr(PathStart(canonical)),
                "canonicalising twice changes nothing after the host");
    }
    CheckUrlExtension(*parsed);
    return 0;
}
