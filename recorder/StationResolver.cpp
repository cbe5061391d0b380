/*
 * Turns a station link into an open stream by alternating two steps: Follow sends requests until
 * one answers 200, and Resolve decides whether that answer is a stream, an HLS playlist or a list
 * of links. For a list, Resolve calls itself on the entries in order, and the first that succeeds
 * is passed back unchanged through the outer levels. Failures travel as exceptions, which the
 * entry loop catches to move on to the next link. One PlaylistTrail is shared by the whole
 * recursion, so its bounds cover nested lists and redirects together.
 */
#include "recorder/StationResolver.h"

#include "net/RecorderFailure.h"
#include "net/StationUrl.h"
#include "recorder/OutputName.h"
#include "recorder/Playlist.h"
#include "recorder/PlaylistTrail.h"

#include <algorithm>
#include <optional>
#include <set>
#include <vector>

namespace {

constexpr int kMaxRedirects = 5;
constexpr std::size_t kMaxPlaylistBytes = 64 * 1024;
// A live HLS playlist lists every segment of a long time-shift window.
constexpr std::size_t kMaxHlsBytes = 1024 * 1024;
// A playlist of dead links must not hold a run for hours: later entries are not tried.
constexpr std::size_t kMaxEntriesTried = 20;
constexpr long kStatusOk = 200;

// Other 3xx codes, such as 304, count as a refusal, just like a 404.
bool IsFollowedRedirect(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

void RequireHttpScheme(const StationUrl& url, bool isRedirect) {
    if (url.IsHttp()) {
        return;
    }
    const std::string& scheme = url.Scheme();
    const std::string named = scheme.empty() ? std::string("a URL without a scheme") : "a " + scheme + ": URL";
    throw CRecorderFailure(isRedirect ? "a redirect to " + named + " is refused: only http and https are followed"
                                      : named + " is refused: only http and https links can be recorded");
}

// One station response with status 200, reached over any redirects.
struct Answer {
    std::unique_ptr<CHttpStream> stream;
    // The address that finally answered; relative playlist entries are resolved against it, not
    // against the link first asked for.
    StationUrl url; // credentials kept for further requests
    bool redirected = false;
};

class StationResolver {
public:
    StationResolver(const RecorderOptions& options, std::size_t readSize) : m_options(options), m_readSize(readSize) {}

    // The stream behind url, playlists resolved; depth counts the playlists passed through to get here.
    OpenedStation Resolve(const StationUrl& url, int depth) {
        Answer answer = Follow(url);
        // A copy: the stream (which holds the head) is closed once a playlist has been read.
        const ResponseHead head = answer.stream->Head();
        // Judged by the address after redirects, so a link without a playlist suffix can still
        // turn out to be one.
        const std::optional<PlaylistFormat> format = PlaylistFormatOf(head.contentType, answer.url);
        if (!format) {
            OpenedStation station;
            station.info.finalUrl = answer.url.Display();
            // Follow knows only its own redirects. A link to a PLS whose entry answers directly
            // has redirected false but depth 1, and so still counts as followed.
            station.info.followed = answer.redirected || depth > 0;
            station.info.contentType = head.contentType;
            station.info.icyName = head.icyName;
            station.info.icyBitrate = head.icyBitrate;
            station.info.icyMetaint = head.icyMetaint;
            station.info.extension = StreamExtension(answer.url, head.contentType);
            station.stream = std::move(answer.stream);
            return station;
        }
        // An HLS playlist is the stream itself, recorded segment by segment; an .m3u8 without HLS tags is a plain
        // M3U list of links.
        const std::string text =
            ReadPlaylist(*answer.stream, answer.url, *format == PlaylistFormat::Hls ? kMaxHlsBytes : kMaxPlaylistBytes);
        // Closes the playlist's connection before any entry is tried, so nested lists don't keep
        // one open per level.
        answer.stream.reset();
        // A list announced as plain M3U may carry HLS tags too; it was then read under the 64 KiB
        // limit, not the 1 MiB one.
        if ((*format == PlaylistFormat::Hls || *format == PlaylistFormat::M3u) && IsHlsPlaylist(text)) {
            OpenedStation station;
            station.info.finalUrl = answer.url.Display();
            station.info.followed = answer.redirected || depth > 0;
            station.info.contentType = head.contentType;
            station.hls = HlsStart{answer.url.Text(), text};
            return station;
        }
        m_trail.EnterPlaylist(url.Text(), answer.url.Text(), depth);
        const PlaylistFormat listFormat = *format == PlaylistFormat::Hls ? PlaylistFormat::M3u : *format;
        const std::vector<std::string> entries = PlaylistEntries(listFormat, text);
        if (entries.empty()) {
            throw CRecorderFailure("the playlist " + answer.url.Display() + " holds no entries");
        }
        std::string firstReason;
        const std::size_t tried = std::min(entries.size(), kMaxEntriesTried);
        for (std::size_t index = 0; index < tried; ++index) {
            try {
                // Resolving the entry sits inside the try as well, so an entry that fails there
                // with a CRecorderFailure costs only itself.
                return Resolve(answer.url.Resolve(entries[index]), depth + 1);
            } catch (const PlaylistTrail::Exceeded&) {
                // Passed on at every level; otherwise the outer list would go on with its next
                // entry although the bounds of the attempt are used up.
                throw;
            } catch (const CRecorderFailure& failure) {
                // The loop ends without returning only if entry 0 failed too, so the message below
                // has its reason.
                if (index == 0) {
                    firstReason = failure.what();
                }
            }
        }
        throw CRecorderFailure("no entry of the playlist " + answer.url.Display() +
                               " answered with a stream (first entry: " + firstReason + ")");
    }

private:
    // Requests url and follows redirects to a status 200.
    Answer Follow(const StationUrl& url) {
        Answer answer{nullptr, url, false};
        RequireHttpScheme(answer.url, false);
        // Holds the starting address from the outset, so a redirect straight back to it is caught
        // on the first hop.
        std::set<StationUrl> visited{answer.url};
        for (int hops = 0;; ++hops) {
            m_trail.Request(answer.url.Text());
            answer.stream = std::make_unique<CHttpStream>(answer.url, m_options, m_readSize);
            answer.stream->Send();
            const long status = answer.stream->StatusCode();
            if (status == kStatusOk) {
                return answer;
            }
            const std::string& server = answer.url.HostAndPort();
            const std::string statusText =
                std::to_string(status) +
                (answer.stream->Head().statusText.empty() ? std::string() : " " + answer.stream->Head().statusText);
            if (!IsFollowedRedirect(status)) {
                throw CStatusRefused(status, server + " answered " + statusText);
            }
            const std::string& location = answer.stream->Head().location;
            if (location.empty()) {
                throw CStatusRefused(status, server + " answered " + statusText + " without saying where to");
            }
            // hops counts the redirects already followed: at 0 to 4 another is taken, and at 5 the
            // sixth request has been answered with yet another redirect, which fails.
            if (hops == kMaxRedirects) {
                throw CRecorderFailure("more than " + std::to_string(kMaxRedirects) + " redirects, the last from " +
                                       answer.url.Display());
            }
            // location refers into the stream's head, so it must be used before the stream is
            // reset below.
            const StationUrl next = answer.url.Resolve(location);
            RequireHttpScheme(next, true);
            if (!visited.insert(next).second) {
                throw CRecorderFailure("redirect loop: " + answer.url.Display() + " leads back to " + next.Display());
            }
            answer.stream.reset();
            answer.url = next;
            answer.redirected = true;
        }
    }

    // The whole body as text; a body larger than a playlist can be, or one that is not text, is refused.
    static std::string ReadPlaylist(CHttpStream& stream, const StationUrl& url, std::size_t maxBytes) {
        // One byte more than allowed tells a full-size playlist from one too large: with a limit
        // of 65536, filled may reach 65537, and only that value is refused.
        std::string text(maxBytes + 1, '\0');
        std::size_t filled = 0;
        while (filled < text.size()) {
            const std::size_t count = stream.Read(text.data() + filled, text.size() - filled);
            if (count == 0) {
                break;
            }
            filled += count;
        }
        if (filled > maxBytes) {
            throw CRecorderFailure("the playlist " + url.Display() + " is larger than " +
                                   (maxBytes == kMaxHlsBytes ? "1 MiB" : "64 KiB"));
        }
        text.resize(filled);
        // The buffer began as all zero bytes, so this search is meaningful only after the resize
        // has cut off the unfilled rest.
        if (text.find('\0') != std::string::npos) {
            throw CRecorderFailure("the playlist " + url.Display() + " is not text");
        }
        return text;
    }

    // Held by reference: the caller's options must outlive the resolver.
    const RecorderOptions& m_options;
    std::size_t m_readSize;
    PlaylistTrail m_trail; // the bounds of this one attempt
};

} // namespace

OpenedStation OpenStation(const StationUrl& url, const std::string& recordingName, const RecorderOptions& options,
                          std::size_t readSize) {
    // A new resolver for each call starts with a new trail, so a later attempt may visit the same
    // playlists again.
    StationResolver resolver(options, readSize);
    OpenedStation station = resolver.Resolve(url, 0);
    station.info.extension = OutputBaseAndExtension(recordingName, station.info.extension).extension;
    return station;
}

OpenedStation OpenStation(const std::string& url, const std::string& recordingName, const RecorderOptions& options,
                          std::size_t readSize) {
    return OpenStation(StationUrl::Parse(url), recordingName, options, readSize);
}
