/*
 * Runs ffmpeg and ffprobe as child processes and judges media files by what they report.
 * FfmpegProcess holds one background ffmpeg from spawn to reaping, while CommandOutput blocks
 * until a shell command ends; ProbeDuration and DecodesCleanly build on the latter and read both
 * its output and its status.
 */
#include "tests/recorder/FfmpegTools.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>

extern char** environ;

FfmpegProcess::FfmpegProcess(const std::vector<std::string>& arguments, const std::filesystem::path& logFile) {
    std::vector<std::string> all{"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // The loop takes references because argv points into the strings of all, which must stay
    // unchanged until the spawn.
    for (std::string& argument : all) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    // File actions run in the order they were added, so stdout is already the log file when stderr
    // is made a copy of it.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (::posix_spawnp(&m_pid, "ffmpeg", &actions, nullptr, argv.data(), environ) != 0) {
        m_pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
}

FfmpegProcess::~FfmpegProcess() {
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        ::waitpid(m_pid, nullptr, 0);
    }
}

std::string CommandOutput(const std::string& command, int& status) {
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) {
        status = -1;
        return output;
    }
    char chunk[4096];
    for (std::size_t count; (count = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) {
        output.append(chunk, count);
    }
    status = ::pclose(pipe);
    return output;
}

double ProbeDuration(const std::filesystem::path& file) {
    int status = 0;
    const std::string output = CommandOutput(
        "ffprobe -v error -show_entries format=duration -of csv=p=0 '" + file.string() + "' 2>/dev/null", status);
    if (status != 0 || output.empty()) {
        return -1;
    }
    return std::strtod(output.c_str(), nullptr);
}

bool DecodesCleanly(const std::filesystem::path& file) {
    int status = 0;
    const std::string errors =
        CommandOutput("ffmpeg -nostdin -v error -i '" + file.string() + "' -f null - 2>&1", status);
    // With stderr joined to the output and only errors printed, text means a decoding error even
    // when ffmpeg carried on and exited with 0.
    return status == 0 && errors.empty();
}
