#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

// ffmpeg running in the background (a live HLS stream written into a folder, say), with its output in a log file.
// Ended with SIGTERM and reaped on destruction, so that it finishes its files as it does when stopped by hand.
class FfmpegProcess {
public:
    FfmpegProcess(const std::vector<std::string>& arguments, const std::filesystem::path& logFile);
    ~FfmpegProcess();
    FfmpegProcess(const FfmpegProcess&) = delete;
    FfmpegProcess& operator=(const FfmpegProcess&) = delete;

    bool Started() const { return m_pid > 0; }

private:
    pid_t m_pid = -1;
};

// Runs a shell command and returns what it printed on stdout; status gets its exit status.
std::string CommandOutput(const std::string& command, int& status);

// The duration ffprobe reads from a media file, in seconds; negative when it cannot read the file.
double ProbeDuration(const std::filesystem::path& file);

// True when ffmpeg decodes every stream of file to the end without an error.
bool DecodesCleanly(const std::filesystem::path& file);
