#include "recorder/StreamProbe.h"

#include "recorder/HttpStream.h"
#include "recorder/OutputName.h"
#include "recorder/RecorderFailure.h"

#include <algorithm>
#include <exception>
#include <vector>

namespace {

// The probe reads in small pieces, so that a slow stream still shows its first bytes.
constexpr std::size_t kReadSize = 1024;

std::string StatusFailure(const CHttpStream& stream, long status) {
    if (status == 0) {
        return "the server sent no HTTP status";
    }
    std::string text = "the server answered with status " + std::to_string(status);
    if (status >= 300 && status < 400) {
        const std::string location = stream.HeaderValue("Location");
        text += location.empty() ? " (a redirect without a target)" : " (a redirect to " + location + ")";
        text += "; redirects are not followed";
    } else {
        text += "; only 200 can be recorded";
    }
    return text;
}

} // namespace

StreamProbeResult ProbeStream(const std::string& name, const std::string& url, const std::atomic<bool>& stop,
                              const StreamProbeOptions& options) {
    StreamProbeResult result;
    std::string base;
    OutputBaseAndExtension(name, url, base, result.m_extension);

    const auto deadline = std::chrono::steady_clock::now() + options.m_deadline;
    const auto pastDeadline = [deadline] { return std::chrono::steady_clock::now() >= deadline; };
    try {
        CHttpStream stream(url, options.m_recorder, kReadSize);
        stream.SetAbandonCheck([&stop, &pastDeadline] { return stop.load() || pastDeadline(); });
        stream.Send();
        result.m_finalUrl = stream.EffectiveUrl();
        result.m_contentType = stream.HeaderValue("Content-Type");
        result.m_stationName = stream.HeaderValue("icy-name");
        result.m_bitrate = stream.HeaderValue("icy-br");
        const long status = stream.StatusCode();
        if (status != 200) {
            result.m_failure = StatusFailure(stream, status);
            return result;
        }
        std::vector<char> buffer(kReadSize);
        while (result.m_bytesRead < options.m_wantedBytes) {
            const std::size_t wanted = std::min(kReadSize, options.m_wantedBytes - result.m_bytesRead);
            const std::size_t got = stream.Read(buffer.data(), wanted);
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
