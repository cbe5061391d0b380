#include "recorder/StreamProbe.h"

#include "net/RecorderFailure.h"
#include "net/StationUrl.h"
#include "recorder/HttpStream.h"
#include "recorder/OutputName.h"
#include "recorder/StationResolver.h"

#include <algorithm>
#include <exception>
#include <vector>

namespace {

// The probe reads in small pieces, so that a slow stream still shows its first bytes.
constexpr std::size_t kReadSize = 1024;

} // namespace

StreamProbeResult ProbeStream(const std::string& name, const std::string& url, const std::atomic<bool>& stop,
                              const StreamProbeOptions& options) {
    StreamProbeResult result;
    // Without a readable URL the name alone decides.
    result.m_extension = OutputBaseAndExtension(name, "stream").extension;
    const auto deadline = std::chrono::steady_clock::now() + options.m_deadline;
    const auto pastDeadline = [deadline] { return std::chrono::steady_clock::now() >= deadline; };
    RecorderOptions recorderOptions = options.m_recorder;
    recorderOptions.abandon = [&stop, &pastDeadline] { return stop.load() || pastDeadline(); };
    try {
        const StationUrl stationUrl = StationUrl::Parse(url);
        // What the URL alone gives; the answer's Content-Type may decide it once the station has answered.
        result.m_extension = OutputBaseAndExtension(name, StreamExtension(stationUrl, {})).extension;
        OpenedStation station = OpenStation(stationUrl, name, recorderOptions, kReadSize);
        result.m_finalUrl = station.info.finalUrl;
        result.m_contentType = station.info.contentType;
        result.m_stationName = station.info.icyName;
        result.m_bitrate = station.info.icyBitrate;
        result.m_extension = OutputBaseAndExtension(name, station.info.extension).extension;
        std::vector<char> buffer(kReadSize);
        while (result.m_bytesRead < options.m_wantedBytes) {
            const std::size_t wanted = std::min(kReadSize, options.m_wantedBytes - result.m_bytesRead);
            const std::size_t got = station.stream->Read(buffer.data(), wanted);
            if (got == 0) {
                break;
            }
            result.m_bytesRead += got;
        }
    } catch (const std::exception& failure) {
        if (stop.load()) {
            result.m_outcome = StreamProbeResult::Outcome::Stopped;
            return result;
        }
        // Bytes that came before the deadline are as good as a full read.
        if (result.m_bytesRead == 0) {
            result.m_failure = pastDeadline() ? "no data within the time allowed for the test" : failure.what();
            return result;
        }
    }
    if (result.m_bytesRead == 0) {
        result.m_failure = "the server sent no data";
        return result;
    }
    result.m_outcome = StreamProbeResult::Outcome::Found;
    return result;
}
