/*
 * Turns a live HLS stream into output files through the nextFile and write hooks. Record settles
 * on one media playlist; FollowLivePlaylist then loops: download what HlsSequence points at, wait,
 * refetch, ask HlsSequence again. Download gathers a segment, its key and its initialisation
 * section first and touches the output only when all are there. Sequence breaks reach Download
 * through m_sequenceBreak, and m_failedAttempts carries retry counts from one refetch to the next.
 * A stop comes back as a return value, a failure of the whole run as an exception.
 */
#include "recorder/HlsRecorder.h"

#include "net/RecorderFailure.h"
#include "net/StationUrl.h"
#include "recorder/HlsDecrypt.h"
#include "recorder/HlsSegmentType.h"
#include "recorder/HlsSequence.h"

#include <algorithm>

namespace {

using Clock = std::chrono::steady_clock;

// The message in Record spells this limit out as 1 MiB, so the two change together.
constexpr std::size_t kMaxPlaylistBytes = 1 << 20;
// Bounds initialisation sections as well as segments.
constexpr std::size_t kMaxSegmentBytes = 64 << 20;
constexpr std::size_t kMaxKeyBytes = 64;
// Five failures in a row are tolerated; the sixth ends the run.
constexpr int kMaxFailedRefetches = 5;
constexpr int kAttemptsPerSegment = 3;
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
    // Moved explicitly: returning *playlist by itself would copy the segment list.
    return std::move(*playlist);
}

} // namespace

CHlsRecorder::CHlsRecorder(const RecorderOptions& options, const StopSignal& stop, HlsRunHooks hooks)
    : m_options(options), m_stop(stop), m_hooks(std::move(hooks)), m_fetcher(options, stop) {}

HlsRunEnd CHlsRecorder::Record(const std::string& url, const std::string& text) {
    // This text was read before the recorder's own fetcher came into play, so the limit is applied
    // here by hand.
    if (text.size() > kMaxPlaylistBytes) {
        throw CRecorderFailure("the HLS playlist " + UrlForDisplay(url) + " is larger than 1 MiB");
    }
    std::string mediaUrl = url;
    HlsPlaylist playlist = MediaPlaylist(mediaUrl, text);
    // A stop while the variant is fetched leaves an empty playlist, which must not be followed as
    // if it were the stream's.
    if (m_stop.load()) {
        return HlsRunEnd::Stopped;
    }
    return FollowLivePlaylist(mediaUrl, std::move(playlist));
}

// The media playlist behind the first one: itself, or the chosen variant of a master playlist. url becomes the
// media playlist's address.
HlsPlaylist CHlsRecorder::MediaPlaylist(std::string& url, const std::string& text) {
    // Parsed against the address as passed in; url changes only once a variant has been fetched.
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
    // Segment, key and map links are relative to the address the fetcher reports, not to the
    // master playlist's.
    url = fetched->url;
    HlsPlaylist media = ParseOrThrow(fetched->bytes, url);
    if (media.isMaster) {
        throw CRecorderFailure("the HLS variant " + UrlForDisplay(url) + " is a master playlist itself");
    }
    return media;
}

HlsRunEnd CHlsRecorder::FollowLivePlaylist(const std::string& url, HlsPlaylist playlist) {
    HlsSequence sequence;
    // read is when the last good playlist arrived, grown when one last listed a new segment. The
    // first step has no predecessor, hence the zero span.
    Clock::time_point read = Clock::now();
    HlsSequenceStep step = sequence.Next(playlist, std::chrono::milliseconds(0));
    Clock::time_point grown = read;
    int failedRefetches = 0;
    for (;;) {
        // Checked for each playlist, since a refetched one can start using ranges. HlsSegment
        // holds no range, so Download would fetch the whole resource for every part of it.
        if (playlist.hasByteRanges) {
            throw CRecorderFailure("the HLS playlist " + UrlForDisplay(url) +
                                   " has segments that are byte ranges, which cannot be recorded");
        }
        std::size_t index = step.first;
        for (; index < playlist.segments.size(); ++index) {
            const HlsSegment& segment = playlist.segments[index];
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
                // Failures one and two leave the loop with the segment not marked as handled, so
                // HlsSequence points at it again after the refetch. The third logs it as missed
                // and falls through to the next segment.
                if (++m_failedAttempts[segment.sequence] < kAttemptsPerSegment) {
                    break; // tried again after the next refetch, so that the order is kept
                }
                Log(": missed segment " + std::to_string(segment.sequence) + " after " +
                    Plural(kAttemptsPerSegment, "attempt") + ": " + m_lastFailure);
            }
            m_failedAttempts.erase(segment.sequence);
            // Reached for written and given-up segments alike; without it the next decision would
            // go back to this one.
            sequence.Handled(index);
        }
        // After a break index is short of the end, so even a closed playlist is refetched until
        // its last segments are written or given up.
        if (playlist.endList && index == playlist.segments.size()) {
            return HlsRunEnd::EndList;
        }

        // Seconds times 500 is half the target duration in milliseconds: 10 s gives 5000 ms, while
        // 1 s gives 500 and is raised to 1000, as is a missing duration.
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
            // Parsing stays inside the try, so an error page sent in place of the playlist counts
            // as one failed refetch instead of ending the run.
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
        const Clock::time_point now = Clock::now();
        // The span runs from the last good read, not the last attempt, because failed refetches
        // leave read alone. HlsSequence can then accept the larger gap after an outage as missed
        // segments rather than a jump.
        step = sequence.Next(*refetched, std::chrono::duration_cast<std::chrono::milliseconds>(now - read));
        read = now;
        TellSequenceChange(step);
        if (step.grew) {
            grown = now;
        } else if (!refetched->endList && now - grown >= m_options.stallTimeout) {
            throw CRecorderFailure("the HLS playlist " + UrlForDisplay(url) + " stalled: no new segment for " +
                                   std::to_string(m_options.stallTimeout.count()) + " seconds");
        }
        playlist = std::move(*refetched);
    }
}

// Logs what a refetched playlist's media sequence did, once; after a jump or a restart the numbers before mean
// nothing, and the next segment starts the next file.
void CHlsRecorder::TellSequenceChange(const HlsSequenceStep& step) {
    switch (step.change) {
    // Returns without clearing m_failedAttempts: the counts have to outlive ordinary refetches, or
    // a broken segment would never reach its last attempt.
    case HlsSequenceChange::First:
    case HlsSequenceChange::Follows:
        return;
    case HlsSequenceChange::Missed:
        Log(": missed " + Plural(step.missed, "segment") + ": they left the playlist before they could be fetched");
        break;
    case HlsSequenceChange::Jumped:
        Log(": HLS media sequence jumped from " + std::to_string(step.from) + " to " + std::to_string(step.to) +
            " -> next file");
        // Stays set until Download has a complete segment and begins the next file, so failed
        // downloads in between do not lose it.
        m_sequenceBreak = true;
        break;
    case HlsSequenceChange::Restarted:
        Log(": HLS media sequence went back from " + std::to_string(step.from) + " to " + std::to_string(step.to) +
            ": the stream restarted -> next file");
        m_sequenceBreak = true;
        break;
    }
    // The counts belong to segments that are gone, or to numbers that may now mean other segments.
    m_failedAttempts.clear();
}

CHlsRecorder::SegmentResult CHlsRecorder::Download(const HlsSegment& segment, const std::string& playlistUrl) {
    // A key tag without a method reads "UNNAMED", so it counts as encrypted and is refused below.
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
    // Everything that can fail for one segment happens in this block, before any output, so a
    // retry never follows a half-written segment.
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
            // Without an IV attribute the IV comes from the media sequence number, so
            // segment.sequence must be the playlist's own number, not an index.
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

    // Comparing the addresses also catches a stream that drops its initialisation section: mapUrl
    // is then empty and m_fileInitUrl is not.
    if (!m_fileBegun || segment.discontinuity || m_sequenceBreak || mapUrl != m_fileInitUrl) {
        // The first file follows none, and TellSequenceChange has already logged a sequence break.
        if (m_fileBegun && !m_sequenceBreak) {
            Log(segment.discontinuity ? ": HLS discontinuity -> next file"
                                      : ": new HLS initialisation section -> next file");
        }
        // Judged from the decrypted bytes; encrypted ones would show no format.
        const std::string extension = HlsSegmentExtension(bytes, !mapUrl.empty(), segmentUrl);
        m_sequenceBreak = false;
        m_hooks.nextFile(extension);
        m_fileBegun = true;
        m_filePackedAudio = IsPackedAudio(extension);
        m_fileStarted = false;
        m_fileInitUrl = mapUrl;
        // FetchInitSection has just made m_init match mapUrl. It must precede the segment, which
        // cannot be decoded without it.
        if (!mapUrl.empty() && !m_hooks.write(m_init)) {
            return SegmentResult::NoOutputFile;
        }
    }
    const std::string_view payload = m_filePackedAudio && m_fileStarted ? WithoutId3Tags(bytes) : bytes;
    if (!m_hooks.write(payload)) {
        return SegmentResult::NoOutputFile;
    }
    // An empty segment leaves the file as it was: the next one's tags are still the file's first.
    m_fileStarted = m_fileStarted || !payload.empty();
    return SegmentResult::Written;
}

std::optional<std::string> CHlsRecorder::Key(const std::string& url) {
    // The address is stored only after a successful fetch, so a failure leaves the old pair
    // intact. An empty key is not taken as cached.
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
    // The flag is read first so that a stop already set skips the wait, and last so that one set
    // just as the time runs out still counts.
    return m_stop.load() || wait.Until(Clock::now() + span) || m_stop.load();
}

void CHlsRecorder::Log(const std::string& text) const {
    m_hooks.log(text);
}
