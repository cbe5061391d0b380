// quillmoor_bench_hls: the cost of recording a live HLS stream, ours against `ffmpeg -i URL -c copy`.
//
// ffmpeg writes a live HLS stream (AAC in MPEG-TS, 1-second segments, the last 5 listed) into a scratch folder
// that a loopback HTTP server in this process serves. Two processes record it side by side for the same time:
// this program in its --record mode (the real recorder thread with its log, as the program runs it) and ffmpeg
// copying the stream into a file. Each one's CPU seconds and peak RSS come from wait4. Our file is checked to be
// whole consecutive segments, byte for byte.

#include "bench/Figures.h"
#include "bench/ProcessStats.h"
#include "bench/RecorderHarness.h"
#include "bench/ServerProcess.h"
#include "tests/support/TempDir.h"

#include "recorder/RecordThread.h"
#include "tests/support/StaticFileServer.h"

#include <curl/curl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The child side: records url into folder until seconds have passed, as the scheduler would stop it.
int RecordMode(const std::string& url, int seconds, const std::string& folder) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    {
        RecorderHarness harness(folder);
        CRecording& entry = harness.AddRunning(url, "hls", folder + "/rec/", 256);
        std::filesystem::create_directories(folder + "/rec");
        if (!harness.Start(entry)) {
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        entry.m_stopRequested.store(true);
        while (entry.m_isRecording.load()) {
            std::this_thread::sleep_for(10ms);
        }
    }
    curl_global_cleanup();
    return 0;
}

struct ChildCost {
    double cpuSeconds = 0;
    long peakRssKiB = 0;
    bool exitedCleanly = false;
};

ChildCost Reap(pid_t pid) {
    int status = 0;
    rusage usage{};
    ChildCost cost;
    if (::wait4(pid, &status, 0, &usage) == pid) {
        cost.cpuSeconds = CpuSeconds(usage);
        cost.peakRssKiB = usage.ru_maxrss;
        cost.exitedCleanly = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    return cost;
}

// Our file as consecutive whole segments of the origin folder; the count, or -1 when it is anything else.
int ConsecutiveSegments(const std::string& content, const std::filesystem::path& origin) {
    const auto segment = [&](int index) { return ReadAll(origin / ("seg" + std::to_string(index) + ".ts")); };
    int first = 0;
    while (first < 10000 && (segment(first).empty() || !content.starts_with(segment(first)))) {
        ++first;
    }
    int count = 0;
    for (std::size_t at = 0; at < content.size(); ++count) {
        const std::string bytes = segment(first + count);
        if (bytes.empty() || content.compare(at, bytes.size(), bytes) != 0) {
            return -1;
        }
        at += bytes.size();
    }
    return first < 10000 ? count : -1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::string(argv[1]) == "--record") {
        return RecordMode(argv[2], std::atoi(argv[3]), argv[4]);
    }
    int seconds = 60;
    if (argc == 3 && std::string(argv[1]) == "--seconds") {
        seconds = std::max(5, std::atoi(argv[2]));
    } else if (argc != 1) {
        std::fprintf(stderr, "usage: quillmoor_bench_hls [--seconds N]\n");
        return 2;
    }

    TempDir scratch(MemoryBackedTempParent(), "bench-hls");
    const std::filesystem::path origin = scratch.Path() / "origin";
    std::filesystem::create_directories(origin);
    const std::string originText = origin.string();
    const std::string segmentPattern = originText + "/seg%d.ts";
    const std::string playlist = originText + "/live.m3u8";
    const char* const source[] = {"ffmpeg",
                                  "-nostdin",
                                  "-v",
                                  "error",
                                  "-re",
                                  "-f",
                                  "lavfi",
                                  "-i",
                                  "sine=frequency=440:sample_rate=48000",
                                  "-c:a",
                                  "aac",
                                  "-b:a",
                                  "128k",
                                  "-f",
                                  "hls",
                                  "-hls_time",
                                  "1",
                                  "-hls_list_size",
                                  "5",
                                  "-hls_segment_filename",
                                  segmentPattern.c_str(),
                                  playlist.c_str(),
                                  nullptr};
    const pid_t sourcePid = SpawnProgram(source);
    const auto started = std::chrono::steady_clock::now();
    while (!std::filesystem::exists(origin / "seg3.ts") && std::chrono::steady_clock::now() - started < 60s) {
        std::this_thread::sleep_for(100ms);
    }
    StaticFileServer server(origin);
    const std::string url = server.Url("/live.m3u8");

    const std::string ours = scratch.MakeSubdir("ours");
    const std::string secondsText = std::to_string(seconds);
    const std::string self = ExecutableDir() + "/quillmoor_bench_hls";
    const char* const record[] = {self.c_str(), "--record", url.c_str(), secondsText.c_str(), ours.c_str(), nullptr};
    const std::string copy = (scratch.Path() / "ffmpeg.ts").string();
    const char* const ffmpegCopy[] = {"ffmpeg",    "-nostdin", "-v",   "error",      "-i",
                                      url.c_str(), "-c",       "copy", copy.c_str(), nullptr};
    const pid_t oursPid = SpawnProgram(record);
    const pid_t ffmpegPid = SpawnProgram(ffmpegCopy);
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    // ffmpeg ends its file properly on SIGINT, as on a key press.
    ::kill(ffmpegPid, SIGINT);
    const ChildCost oursCost = Reap(oursPid);
    const ChildCost ffmpegCost = Reap(ffmpegPid);
    ::kill(sourcePid, SIGTERM);
    ::waitpid(sourcePid, nullptr, 0);

    const std::filesystem::path ourFile = FindFile(ours + "rec", "hls_");
    const std::string content = ourFile.empty() ? std::string() : ReadAll(ourFile);
    const int segments = ConsecutiveSegments(content, origin);
    std::error_code error;
    const auto ffmpegBytes = std::filesystem::file_size(copy, error);

    PrintFigure("hls.seconds", static_cast<double>(seconds), "s", 0);
    PrintFigure("hls.stream", "AAC 128 kbit/s in MPEG-TS, 1 s segments, 5 listed");
    PrintFigure("hls.ours.cpu", oursCost.cpuSeconds, "s", 3);
    PrintFigure("hls.ours.peak_rss", static_cast<double>(oursCost.peakRssKiB) / 1024.0, "MiB");
    PrintFigure("hls.ours.bytes", static_cast<double>(content.size()), "B", 0);
    PrintFigure("hls.ours.segments_whole_and_in_order", YesNo(segments > 0));
    PrintFigure("hls.ours.segments", static_cast<double>(segments), "", 0);
    PrintFigure("hls.ffmpeg.cpu", ffmpegCost.cpuSeconds, "s", 3);
    PrintFigure("hls.ffmpeg.peak_rss", static_cast<double>(ffmpegCost.peakRssKiB) / 1024.0, "MiB");
    PrintFigure("hls.ffmpeg.bytes", error ? 0.0 : static_cast<double>(ffmpegBytes), "B", 0);
    if (ffmpegCost.cpuSeconds > 0) {
        const double ratio = oursCost.cpuSeconds / ffmpegCost.cpuSeconds;
        PrintFigure("hls.cpu_ratio_vs_ffmpeg", ratio, "x", 2);
        PrintFigure("hls.goal_cpu_ratio_le_0.5", YesNo(ratio <= 0.5));
    }
    return oursCost.exitedCleanly && segments > 0 ? 0 : 1;
}
