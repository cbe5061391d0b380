// Playlists as a station's server may send them (PLS, M3U, XSPF, HLS), and the links in them read against the
// playlist's own address.

#include "fuzz/FuzzRequire.h"
#include "net/RecorderFailure.h"
#include "net/StationUrl.h"
#include "recorder/Playlist.h"

#include <curl/curl.h>
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// PickValueInArray needs an array whose size it can see, so a format added to PlaylistFormat gets
// no fuzzing until it is listed here.
constexpr PlaylistFormat kFormats[] = {PlaylistFormat::Pls, PlaylistFormat::M3u, PlaylistFormat::Xspf,
                                       PlaylistFormat::Hls};

} // namespace

// libFuzzer calls this once, before the first input. The global setup of curl belongs here because
// it must precede other use of the library and need not be repeated for each input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    return 0;
}

// FuzzedDataProvider takes the format choice from the end of the input and the strings from its
// front. The content type ends after 60 characters or at a backslash followed by another
// character; what is left becomes the playlist text. Changing the order or kind of these calls
// gives saved corpus inputs another meaning.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const PlaylistFormat format = input.PickValueInArray(kFormats);
    const std::string contentType = input.ConsumeRandomLengthString(60);
    const std::string text = input.ConsumeRemainingBytesAsString();

    // The results are dropped on purpose: these two calls are only checked for crashes and
    // escaping exceptions.
    static_cast<void>(PlaylistFormatOf(contentType, StationUrl::Parse("http://radio.example/listen.pls")));
    static_cast<void>(IsHlsPlaylist(text));
    const std::vector<std::string> entries = PlaylistEntries(format, text);
    if (format == PlaylistFormat::Hls) {
        Require(entries.empty(), "an HLS playlist gives no entries to record");
    }
    for (const std::string& entry : entries) {
        Require(!entry.empty(), "an entry is never empty");
        // XSPF is XML, where a link may be written with escapes such as &amp;, so its decoded
        // entry need not occur literally in the text.
        if (format != PlaylistFormat::Xspf) {
            Require(entry.find_first_of("\r\n") == std::string::npos, "an entry is one line");
            Require(text.find(entry) != std::string::npos, "a PLS or M3U entry is text of the playlist");
            // This relies on the check for an empty entry above, since front and back are
            // undefined on an empty string.
            Require(entry.front() != ' ' && entry.back() != ' ', "blanks around an entry are not part of it");
        }
        if (format == PlaylistFormat::M3u) {
            Require(entry.front() != '#', "a comment or tag is no entry");
        }
        // Only CRecorderFailure counts as a refused link. Another exception type leaves the
        // function and ends the run as a finding.
        try {
            const std::string resolved = StationUrl::Parse("http://radio.example/dir/list.m3u").Resolve(entry).Text();
            Require(!resolved.empty(), "a link read against the playlist is a URL");
        } catch (const CRecorderFailure&) {
            // A link that is no URL is a dead entry.
        }
    }
    return 0;
}
