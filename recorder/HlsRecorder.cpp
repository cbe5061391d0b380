#include "recorder/HlsRecorder.h"

#include "net/RecorderFailure.h"
#include "net/StationUrl.h"
#include "recorder/HlsDecrypt.h"
#include "recorder/HlsSegmentType.h"

#include <algorithm>

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kMaxPlaylistBytes = 1 << 20;
constexpr std::size_t kMaxSegmentBytes = 64 << 20;
constexpr std::size_t kMaxKeyBytes = 64;
constexpr int kMaxFailedRefetches = 5;
constexpr int kAttemptsPerSegment = 3;
// Players start this many segments before the live edge: enough to ride out a slow refetch.
constexpr std::size_t kLiveEdgeSegments = 3;
constexpr std::chrono::milliseconds kMinRefetchInterval{1000};

std::string Plural(std::uint64_t count, const std::string& word) {
    return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

// Playlists and segments obey the station link's scheme rules: the fetcher refuses anything but http and https.
std::string Resolve(const std::string& base, const std::string& reference) {
    return StationUrl::Parse(base).Resolve(reference).Text();
}

HlsPlaylist ParseOrThrow(const std::string& text, const std::string& url) {
    std::optional<HlsPlaylist> playlist = ParseHlsPlaylist(text);
    if (!playlist) {
        throw CRecorderFailure(UrlForDisplay(url) + " is not an HLS playlist");
    }
    return std::move(*playlist);
}

} // namespace

CHlsRecorder::CHlsRecorder(const RecorderOptions& options, const StopSignal& stop, HlsRunHooks hooks)
    : m_options(options), m_stop(stop), m_hooks(std::move(hooks)), m_fetcher(options, stop) {}

HlsRunEnd CHlsRecorder::Record(const std::string& url, const std::string& text) {
    if (text.size() > kMaxPlaylistBytes) {
        throw CRecorderFailure("the HLS playlist " + UrlForDisplay(url) + " is larger than 1 MiB");
    }
    std::string mediaUrl = url;
    HlsPlaylist playlist = MediaPlaylist(mediaUrl, text);
    if (m_stop.load()) {
        return HlsRunEnd::Stopped;
    }
    return FollowLivePlaylist(mediaUrl, std::move(playlist));
}

// The media playlist behind the first one: itself, or the chosen variant of a master playlist. url becomes the
// media playlist's address.
HlsPlaylist CHlsRecorder::MediaPlaylist(std::string& url, const std::string& text) {
    HlsPlaylist playlist = ParseOrThrow(text, url);
    if (!playlist.isMaster) {
        return playlist;
    }
    const std::optional<std::size_t> chosen = ChooseHlsVariant(playlist.variants);
    if (!chosen) {
        throw CRecorderFailure("the HLS master playlist " + UrlForDisplay(url) + " names no variant");
    }
    const HlsVariant& variant = playlist.variants[*chosen];
    const std::string variantUrl = Resolve(url, variant.uri);
    Log(": HLS variant " + std::to_string(*chosen + 1) + " of " + std::to_string(playlist.variants.size()) + " (" +
        std::to_string(variant.bandwidth) + " bit/s): " + UrlForDisplay(variantUrl));
    std::optional<FetchedBody> fetched = m_fetcher.Fetch(variantUrl, kMaxPlaylistBytes, "the HLS playlist");
    if (!fetched) {
        return HlsPlaylist{};
    }
    url = fetched->url;
    HlsPlaylist media = ParseOrThrow(fetched->bytes, url);
    if (media.isMaster) {
        throw CRecorderFailure("the HLS variant " + UrlForDisplay(url) + " is a master playlist itself");
    }
    return media;
}

HlsRunEnd CHlsRecorder::FollowLivePlaylist(const std::string& url, HlsPlaylist playlist) {
    std::uint64_t next = playlist.mediaSequence;
    if (!playlist.endList && playlist.segments.size() > kLiveEdgeSegments) {
        next = playlist.segments[playlist.segments.size() - kLiveEdgeSegments].sequence;
    }
    std::uint64_t seenEnd = playlist.mediaSequence + playlist.segments.size();
    Clock::time_point grown = Clock::now();
    int failedRefetches = 0;
    for (;;) {
        if (playlist.hasByteRanges) {
            throw CRecorderFailure("the HLS playlist " + UrlForDisplay(url) +
                                   " has segments that are byte ranges, which cannot be recorded");
        }
        for (const HlsSegment& segment : playlist.segments) {
            if (segment.sequence < next) {
                continue;
            }
            if (m_stop.load()) {
                return HlsRunEnd::Stopped;
            }
            const SegmentResult result = Download(segment, url);
            if (result == SegmentResult::Stopped) {
                return HlsRunEnd::Stopped;
            }
            if (result == SegmentResult::NoOutputFile) {
                return HlsRunEnd::NoOutputFile;
            }
            if (result == SegmentResult::Failed) {
                if (++m_failedAttempts[segment.sequence] < kAttemptsPerSegment) {
                    break; // tried again after the next refetch, so that the order is kept
                }
                Log(": missed segment " + std::to_string(segment.sequence) + " after " +
                    Plural(kAttemptsPerSegment, "attempt") + ": " + m_lastFailure);
            }
            m_failedAttempts.erase(segment.sequence);
            next = segment.sequence + 1;
        }
        if (playlist.endList && next >= playlist.mediaSequence + playlist.segments.size()) {
            return HlsRunEnd::EndList;
        }

        const auto interval = std::max<std::chrono::milliseconds>(
            kMinRefetchInterval, std::chrono::milliseconds(static_cast<long long>(playlist.targetDuration * 500)));
        if (WaitOrStop(interval)) {
            return HlsRunEnd::Stopped;
        }
        std::optional<HlsPlaylist> refetched;
        try {
            std::optional<FetchedBody> fetched = m_fetcher.Fetch(url, kMaxPlaylistBytes, "the HLS playlist");
            if (!fetched) {
                return HlsRunEnd::Stopped;
            }
            refetched = ParseOrThrow(fetched->bytes, url);
            if (refetched->isMaster) {
                throw CRecorderFailure("the HLS playlist " + UrlForDisplay(url) + " became a master playlist");
            }
        } catch (const CHlsLimitExceeded&) {
            throw;
        } catch (const CRecorderFailure& failure) {
            if (++failedRefetches > kMaxFailedRefetches) {
                throw CRecorderFailure("the HLS playlist failed " + std::to_string(failedRefetches) +
                                       " times in a row, the last time: " + failure.what());
            }
            continue;
        }
        failedRefetches = 0;
        if (refetched->mediaSequence < playlist.mediaSequence) {
            throw CRecorderFailure("the media sequence of the HLS playlist " + UrlForDisplay(url) + " went back from " +
                                   std::to_string(playlist.mediaSequence) + " to " +
                                   std::to_string(refetched->mediaSequence));
        }
        if (refetched->mediaSequence > next) {
            Log(": missed " + Plural(refetched->mediaSequence - next, "segment") +
                ": they left the playlist before they could be fetched");
            for (std::uint64_t gone = next; gone < refetched->mediaSequence; ++gone) {
                m_failedAttempts.erase(gone);
            }
            next = refetched->mediaSequence;
        }
        const std::uint64_t end = refetched->mediaSequence + refetched->segments.size();
        if (end > seenEnd) {
            seenEnd = end;
            grown = Clock::now();
        } else if (!refetched->endList && Clock::now() - grown >= m_options.stallTimeout) {
            throw CRecorderFailure("the HLS playlist " + UrlForDisplay(url) + " stalled: no new segment for " +
                                   std::to_string(m_options.stallTimeout.count()) + " seconds");
        }
        playlist = std::move(*refetched);
    }
}

CHlsRecorder::SegmentResult CHlsRecorder::Download(const HlsSegment& segment, const std::string& playlistUrl) {
    const bool encrypted = segment.key.method != "NONE";
    if (encrypted && segment.key.method != "AES-128") {
        throw CRecorderFailure("the HLS stream is encrypted with " + segment.key.method +
                               ", which cannot be recorded (only AES-128 can)");
    }
    if (encrypted && segment.key.uri.empty()) {
        throw CRecorderFailure("the HLS stream is encrypted with AES-128 without naming its key");
    }
    const std::string name = "segment " + std::to_string(segment.sequence);
    std::string segmentUrl;
    std::string mapUrl;
    std::string bytes;
    try {
        segmentUrl = Resolve(playlistUrl, segment.uri);
        mapUrl = segment.mapUri.empty() ? std::string() : Resolve(playlistUrl, segment.mapUri);
        std::optional<FetchedBody> fetched = m_fetcher.Fetch(segmentUrl, kMaxSegmentBytes, name);
        if (!fetched) {
            return SegmentResult::Stopped;
        }
        bytes = std::move(fetched->bytes);
        if (encrypted) {
            const std::optional<std::string> key = Key(Resolve(playlistUrl, segment.key.uri));
            if (!key) {
                return SegmentResult::Stopped;
            }
            bytes = DecryptHlsAes128(bytes, *key, segment.key.iv.value_or(HlsSequenceIv(segment.sequence)));
        }
        if (!mapUrl.empty() && !FetchInitSection(mapUrl)) {
            return SegmentResult::Stopped;
        }
    } catch (const CHlsLimitExceeded&) {
        throw;
    } catch (const CRecorderFailure& failure) {
        m_lastFailure = failure.what();
        return SegmentResult::Failed;
    }

    if (!m_file || segment.discontinuity || mapUrl != m_fileInitUrl) {
        if (m_file) {
            Log(segment.discontinuity ? ": HLS discontinuity -> next file"
                                      : ": new HLS initialisation section -> next file");
        }
        const std::string extension = HlsSegmentExtension(bytes, !mapUrl.empty(), segmentUrl);
        m_file = m_hooks.nextFile(extension);
        if (!m_file) {
            return SegmentResult::NoOutputFile;
        }
        m_filePackedAudio = IsPackedAudio(extension);
        m_fileStarted = false;
        m_fileInitUrl = mapUrl;
        if (!mapUrl.empty()) {
            m_file->WriteAll(m_init.data(), m_init.size());
            if (m_hooks.wrote) {
                m_hooks.wrote(m_init.size());
            }
        }
    }
    const std::string_view payload = m_filePackedAudio && m_fileStarted ? WithoutId3Tags(bytes) : bytes;
    m_file->WriteAll(payload.data(), payload.size());
    if (m_hooks.wrote) {
        m_hooks.wrote(payload.size());
    }
    m_fileStarted = true;
    return SegmentResult::Written;
}

std::optional<std::string> CHlsRecorder::Key(const std::string& url) {
    if (url != m_keyUrl || m_key.empty()) {
        std::optional<FetchedBody> fetched = m_fetcher.Fetch(url, kMaxKeyBytes, "the AES-128 key");
        if (!fetched) {
            return std::nullopt;
        }
        m_key = std::move(fetched->bytes);
        m_keyUrl = url;
    }
    return m_key;
}

bool CHlsRecorder::FetchInitSection(const std::string& url) {
    if (url != m_initUrl) {
        std::optional<FetchedBody> fetched = m_fetcher.Fetch(url, kMaxSegmentBytes, "the initialisation section");
        if (!fetched) {
            return false;
        }
        m_init = std::move(fetched->bytes);
        m_initUrl = url;
    }
    return true;
}

bool CHlsRecorder::WaitOrStop(std::chrono::milliseconds span) const {
    // Woken by the stop itself: no slices, and a stop during the wait ends it at once.
    StopWait wait;
    wait.Watch(&m_stop);
    return m_stop.load() || wait.Until(Clock::now() + span) || m_stop.load();
}

void CHlsRecorder::Log(const std::string& text) const {
    m_hooks.log(text);
}
