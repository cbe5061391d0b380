#pragma once

#include "model/StopSignal.h"
#include "recorder/HlsFetcher.h"
#include "recorder/HlsPlaylist.h"
#include "recorder/HlsSequence.h"
#include "recorder/RecorderOptions.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

// How an HLS recording ended when it did not fail.
enum class HlsRunEnd {
    Stopped,      // the stop flag was set
    EndList,      // the playlist was closed (#EXT-X-ENDLIST) and every segment in it handled
    NoOutputFile, // a file was needed and none could be created; nothing more was fetched
};

// What the recorder run lends the HLS recorder: its log and its output files.
struct HlsRunHooks {
    // Logs one line of the run; text follows the recording's name (": missed 3 segments ...").
    std::function<void(std::string_view text)> log;
    // Closes the current output file, if any; the next bytes go into the next numbered file with this extension,
    // created when they come, so a file that would get none is never made.
    std::function<void(const std::string& extension)> nextFile;
    // Appends bytes to the current output file, creating it at its first byte; false when it had to be created
    // and no name was free. Failures are thrown (CRecorderFailure).
    std::function<bool(std::string_view bytes)> write;
};

// Records an HLS stream: from the first playlist, chooses a variant of a master playlist, then refetches the media
// playlist about every half target duration (at least a second apart) and appends each new segment exactly once,
// in media-sequence order, to the output file, starting three segments before the live edge.
//
// A segment is written whole (decrypted for AES-128, after the initialisation section at the start of each file,
// packed audio without the ID3 tags of all but a file's first segment) or not at all. A discontinuity or a new
// initialisation section starts the next file. A segment that fails is tried again at the next refetch, up to 3 times,
// then missed; segments that left the playlist before they could be fetched are missed too, and both are logged.
// A media sequence that leaps ahead further than the stream can have moved (a discontinuity) or goes back (a
// restart) is logged once and recording goes on from the new playlist's live edge in the next file (HlsSequence).
// Failures of the whole run are thrown as CRecorderFailure with the reason: a playlist over 1 MiB, a segment over 64
// MiB, more than 5 failed refetches in a row, no new segment for the stall time-out, an encryption other than
// AES-128. Every wait of the run (refetch interval, transfers) ends soon after the stop flag is set.
class CHlsRecorder final {
public:
    CHlsRecorder(const RecorderOptions& options, const StopSignal& stop, HlsRunHooks hooks);

    // url is the first playlist's address (after redirects), text its body as read by the station resolver.
    HlsRunEnd Record(const std::string& url, const std::string& text);

private:
    enum class SegmentResult { Written, Failed, Stopped, NoOutputFile };

    HlsPlaylist MediaPlaylist(std::string& url, const std::string& text);
    HlsRunEnd FollowLivePlaylist(const std::string& url, HlsPlaylist playlist);
    void TellSequenceChange(const HlsSequenceStep& step);
    SegmentResult Download(const HlsSegment& segment, const std::string& playlistUrl);
    // The key at url, fetched unless it is the last one; nothing when stopped.
    std::optional<std::string> Key(const std::string& url);
    // Fetches the initialisation section at url unless it is the last one; false when stopped.
    bool FetchInitSection(const std::string& url);
    // Sleeps for span; true when the stop flag ended the wait.
    bool WaitOrStop(std::chrono::milliseconds span) const;
    void Log(const std::string& text) const;

    const RecorderOptions& m_options;
    const StopSignal& m_stop;
    HlsRunHooks m_hooks;
    CHlsFetcher m_fetcher;
    // The last key and initialisation section by address: they change rarely, segments come every few seconds.
    std::string m_keyUrl;
    std::string m_key;
    std::string m_initUrl;
    std::string m_init;
    bool m_fileBegun = false;  // nextFile has been called: the segments have a current file
    std::string m_fileInitUrl; // the initialisation section at the start of the current file
    bool m_filePackedAudio = false;
    bool m_fileStarted = false;   // a segment's bytes are in the current file
    bool m_sequenceBreak = false; // the media sequence jumped or restarted: the next segment starts the next file
    std::map<std::uint64_t, int> m_failedAttempts;
    std::string m_lastFailure;
};
