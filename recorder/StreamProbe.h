#pragma once

#include "recorder/RecorderOptions.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>

// What a trial fetch of a recording's stream found: whether a recorder run would get audio from the URL, and
// what the server says about it. The probe reads a few kilobytes and never writes a file.
struct StreamProbeResult {
    enum class Outcome {
        Found,   // status 200 and body bytes: a recording would get data
        Failed,  // a recording would fail; m_failure says why
        Stopped, // the caller stopped the probe
    };
    Outcome m_outcome = Outcome::Failed;
    std::string m_finalUrl;    // the URL the answer came from
    std::string m_contentType; // the Content-Type header, as sent
    std::string m_stationName; // the icy-name header
    std::string m_bitrate;     // the icy-br header (kbit/s), as sent
    std::string m_extension;   // the extension the recording's files get
    std::size_t m_bytesRead = 0;
    std::string m_failure;
};

inline RecorderOptions ProbeRecorderOptions() {
    RecorderOptions options;
    options.connectTimeout = std::chrono::seconds(10);
    options.stallTimeout = std::chrono::seconds(10);
    return options;
}

struct StreamProbeOptions {
    // Shorter than a recording's: the user is waiting for the answer.
    RecorderOptions m_recorder = ProbeRecorderOptions();
    // The whole probe gives up after this long, also on a server that trickles bytes.
    std::chrono::milliseconds m_deadline{20000};
    std::size_t m_wantedBytes = 4096;
};

// Opens url the way a recorder run does (redirects, playlists) and reads up to m_wantedBytes of the body. The file
// extension is the one a recording named name with this URL gets. Returns Stopped soon after stop is set; safe to call
// on any thread.
StreamProbeResult ProbeStream(const std::string& name, const std::string& url, const std::atomic<bool>& stop,
                              const StreamProbeOptions& options = {});
