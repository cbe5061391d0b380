// quillmoor_bench_throughput: the recorder copying one fast loopback stream to tmpfs, against curl on the same
// server.
//
// For each buffer size the real RecordThreadProc records --bytes from the stream server (its own process) on a
// thread of its own; the CPU is that thread's (RUSAGE_THREAD), so neither the server nor this driver counts.
// `curl -s -o FILE URL` is timed on the same server as a child process (RUSAGE of that child). Each figure is the
// best of --repeat runs; every file is checked byte for byte.
//
// The recorder also records the same body with ICY metadata interleaved every --metaint bytes (a title every hundred
// blocks), where it takes the blocks out, counts frames and writes the cue sheet; the file must still be the plain
// body. That server writes in 256 KiB pieces as a station does, so it is compared with a plain body sent the same
// way ("staged"); the goal is within 10 %. The plain run itself asks for titles and gets none: the cost of a stream
// without metadata. The title reader's own cost is also measured in process, without the network
// (throughput.title_reader.*), where the figures are steadier than those through a shared machine's loopback.

#include "bench/Figures.h"
#include "bench/IcyWire.h"
#include "bench/ProcessStats.h"
#include "bench/RecorderHarness.h"
#include "bench/ServerProcess.h"
#include "tests/support/BodyPattern.h"
#include "tests/support/TempDir.h"

#include "recorder/OutputFile.h"
#include "recorder/RecordThread.h"
#include "recorder/TitleReader.h"

#include <curl/curl.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kGiB = 1024.0 * 1024.0 * 1024.0;
constexpr double kCpuRatioGoal = 0.8;
constexpr std::int32_t kGoalBufferKB = 256;
constexpr double kTitlesCostGoal = 1.10;

struct Options {
    std::uint64_t bytes = std::uint64_t{1} << 30;
    std::vector<std::int32_t> buffersKB{8, 256, 1024};
    int repeat = 3;
    std::uint64_t metaint = 16000;
};

// The best of several runs: least wall time and least CPU, each on its own.
struct Best {
    // Starting from infinity lets the first run replace both values through std::min.
    double wall = std::numeric_limits<double>::infinity();
    double cpu = std::numeric_limits<double>::infinity();
    // One inexact run turns this false for good, even if another run supplied the best times.
    bool allExact = true;

    void Add(double runWall, double runCpu, bool exact) {
        // The two minima may come from different runs: 2.0 s wall with 0.5 s CPU, then 1.8 s with
        // 0.6 s, leave 1.8 and 0.5.
        wall = std::min(wall, runWall);
        cpu = std::min(cpu, runCpu);
        allExact = allExact && exact;
    }
};

double Seconds(Clock::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

Options ParseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const std::string value = argv[i + 1];
        if (name == "--bytes") {
            options.bytes = std::strtoull(value.c_str(), nullptr, 10);
        } else if (name == "--metaint") {
            options.metaint = std::max<std::uint64_t>(1, std::strtoull(value.c_str(), nullptr, 10));
        } else if (name == "--repeat") {
            options.repeat = std::max(1, std::atoi(value.c_str()));
        } else if (name == "--buffers") {
            options.buffersKB.clear();
            std::istringstream list(value);
            std::string item;
            while (std::getline(list, item, ',')) {
                options.buffersKB.push_back(static_cast<std::int32_t>(std::atoi(item.c_str())));
            }
        } else {
            std::fprintf(
                stderr,
                "usage: quillmoor_bench_throughput [--bytes B] [--buffers 8,256,1024] [--repeat N] [--metaint N]\n");
            std::exit(2);
        }
    }
    return options;
}

// The recorded audio file in folder (the cue sheet beside it has the same prefix).
std::filesystem::path AudioFile(const std::string& folder) {
    for (const auto& file : std::filesystem::directory_iterator(folder)) {
        if (file.path().extension() != ".cue") {
            return file.path();
        }
    }
    return {};
}

void RunOurs(RecorderHarness& harness, const ServerProcess& server, const TempDir& scratch, std::int32_t bufferKB,
             const std::string& run, std::uint64_t bytes, Best& best) {
    const std::string dest = scratch.MakeSubdir("ours-" + std::to_string(bufferKB) + "-" + run);
    CRecording& entry = harness.AddRunning(server.Url("/live.bin"), "throughput", dest, bufferKB);
    RecorderOptions options;
    options.failureWait = std::chrono::milliseconds(0);
    double wall = 0;
    double cpu = 0;
    std::thread recorder([&] {
        const auto start = Clock::now();
        harness.Run(entry, options);
        wall = Seconds(Clock::now() - start);
        cpu = CpuSeconds(Usage(RUSAGE_THREAD));
    });
    recorder.join();
    const bool exact = BodyPattern::FileMatches(AudioFile(dest), bytes);
    best.Add(wall, cpu, exact);
    std::filesystem::remove_all(dest);
}

// Downloads the same URL with the curl program and adds the run to best.
void RunCurl(const ServerProcess& server, const TempDir& scratch, int run, std::uint64_t bytes, Best& best) {
    const std::string file = (scratch.Path() / ("curl-" + std::to_string(run) + ".bin")).string();
    const std::string url = server.Url("/live.bin");
    const char* const argv[] = {"curl", "-s", "-o", file.c_str(), url.c_str(), nullptr};
    const auto start = Clock::now();
    const pid_t pid = SpawnProgram(argv);
    int status = 0;
    // wait4 reaps this child and reports its usage alone, whereas RUSAGE_CHILDREN would add up the
    // earlier curl runs as well.
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    // This includes starting and reaping the process, while RunOurs starts its clock inside the
    // running thread.
    const double wall = Seconds(Clock::now() - start);
    // The exit code means something only after a normal exit, so a curl ended by a signal counts
    // as inexact.
    const bool exact = WIFEXITED(status) && WEXITSTATUS(status) == 0 && BodyPattern::FileMatches(file, bytes);
    best.Add(wall, CpuSeconds(usage), exact);
    std::filesystem::remove(file);
}

// The title reader's own cost without the network: the ICY wire of the body taken apart and written to a file in
// memory (titled), against the plain body written the same way; this thread's CPU, the wire's making included in
// both.
void RunPipeline(const TempDir& scratch, std::uint64_t bytes, std::uint64_t metaint, bool titled, int run, Best& best) {
    constexpr std::size_t kChunk = 256 * 1024;
    const std::string name = std::string(titled ? "pipeline-titled-" : "pipeline-plain-") + std::to_string(run);
    const std::filesystem::path path = scratch.Path() / (name + ".mp3");
    std::optional<COutputFile> file = COutputFile::CreateExclusiveIfFree(path.string());
    std::optional<TitleReader> reader;
    if (titled) {
        reader.emplace(TitleSource{metaint, "128", "mp3"}, TitleReaderHooks{});
        reader->FileCreated(scratch.Path().string(), name + ".mp3");
    }
    IcyWire wire(titled ? metaint : 0, bytes);
    std::string chunk;
    chunk.reserve(kChunk + 4096);
    const auto start = Clock::now();
    const double cpuBefore = CpuSeconds(Usage(RUSAGE_THREAD));
    while (wire.Staged() < bytes) {
        chunk.clear();
        wire.Append(chunk, kChunk, bytes);
        if (reader) {
            const std::size_t audio = reader->Demultiplex(chunk.data(), chunk.size());
            reader->Write(*file, chunk.data(), audio);
        } else {
            file->WriteAll(chunk.data(), chunk.size());
        }
    }
    file.reset();
    best.Add(Seconds(Clock::now() - start), CpuSeconds(Usage(RUSAGE_THREAD)) - cpuBefore,
             BodyPattern::FileMatches(path, bytes));
    std::filesystem::remove(path);
    std::filesystem::remove(scratch.Path() / (name + ".cue"));
}

void PrintRun(const std::string& prefix, const Best& best, std::uint64_t bytes) {
    // Decimal megabytes: 1073741824 bytes in 0.5 s give about 2147.5 MB/s.
    PrintFigure(prefix + ".rate", static_cast<double>(bytes) / best.wall / 1e6, "MB/s");
    PrintFigure(prefix + ".wall", best.wall, "s", 3);
    // Scaled to one GiB so that runs with different --bytes compare: 0.2 s for 512 MiB becomes 0.4
    // s.
    PrintFigure(prefix + ".cpu_per_GiB", best.cpu * kGiB / static_cast<double>(bytes), "s", 3);
    PrintFigure(prefix + ".bytes_exact", YesNo(best.allExact));
}

} // namespace

int main(int argc, char** argv) {
    const Options options = ParseOptions(argc, argv);
    curl_global_init(CURL_GLOBAL_DEFAULT);
    TempDir scratch(MemoryBackedTempParent(), "bench-throughput");
    RecorderHarness harness(scratch.Path());
    ServerProcess server(options.bytes, 0, 0);
    ServerProcess titledServer(options.bytes, 0, 0, options.metaint);
    ServerProcess stagedServer(options.bytes, 0, 0, 0, true);

    PrintFigure("throughput.stream_size", static_cast<double>(options.bytes) / (1024.0 * 1024.0), "MiB", 0);
    PrintFigure("throughput.folder", scratch.Path().parent_path().string());
    PrintFigure("throughput.repeat", static_cast<double>(options.repeat), "runs (best of)", 0);

    Best plainPipeline;
    Best titledPipeline;
    for (int run = 0; run < options.repeat; ++run) {
        RunPipeline(scratch, options.bytes, 0, false, run, plainPipeline);
        RunPipeline(scratch, options.bytes, options.metaint, true, run, titledPipeline);
    }
    PrintFigure("throughput.title_reader.plain_cpu_per_GiB",
                plainPipeline.cpu * kGiB / static_cast<double>(options.bytes), "s", 3);
    PrintFigure("throughput.title_reader.icy_cpu_per_GiB",
                titledPipeline.cpu * kGiB / static_cast<double>(options.bytes), "s", 3);
    PrintFigure("throughput.title_reader.cpu_ratio", titledPipeline.cpu / plainPipeline.cpu, "x", 3);
    PrintFigure("throughput.title_reader.bytes_exact", YesNo(plainPipeline.allExact && titledPipeline.allExact));

    Best curl;
    std::vector<Best> ours(options.buffersKB.size());
    std::vector<Best> titled(options.buffersKB.size());
    std::vector<Best> staged(options.buffersKB.size());
    for (int run = 0; run < options.repeat; ++run) {
        RunCurl(server, scratch, run, options.bytes, curl);
        for (std::size_t i = 0; i < options.buffersKB.size(); ++i) {
            RunOurs(harness, server, scratch, options.buffersKB[i], std::to_string(run), options.bytes, ours[i]);
            RunOurs(harness, stagedServer, scratch, options.buffersKB[i], "staged-" + std::to_string(run),
                    options.bytes, staged[i]);
            RunOurs(harness, titledServer, scratch, options.buffersKB[i], "titles-" + std::to_string(run),
                    options.bytes, titled[i]);
        }
    }
    const ServerTotals totals = server.Finish();
    const ServerTotals titledTotals = titledServer.Finish();
    const ServerTotals stagedTotals = stagedServer.Finish();

    PrintRun("throughput.curl", curl, options.bytes);
    for (std::size_t i = 0; i < options.buffersKB.size(); ++i) {
        const std::string prefix = "throughput.ours_" + std::to_string(options.buffersKB[i]) + "KiB";
        PrintRun(prefix, ours[i], options.bytes);
        const double cpuRatio = ours[i].cpu / curl.cpu;
        PrintFigure(prefix + ".cpu_ratio_vs_curl", cpuRatio, "x", 2);
        PrintFigure(prefix + ".wall_ratio_vs_curl", ours[i].wall / curl.wall, "x", 2);
        if (options.buffersKB[i] == kGoalBufferKB) {
            PrintFigure("throughput.goal_cpu_ratio_256KiB_le_0.8", YesNo(cpuRatio <= kCpuRatioGoal));
        }
        PrintRun(prefix + "_staged", staged[i], options.bytes);
        const std::string titledPrefix = prefix + "_icy" + std::to_string(options.metaint);
        PrintRun(titledPrefix, titled[i], options.bytes);
        const double titledWallRatio = titled[i].wall / staged[i].wall;
        PrintFigure(titledPrefix + ".wall_ratio_vs_staged", titledWallRatio, "x", 3);
        PrintFigure(titledPrefix + ".cpu_ratio_vs_staged", titled[i].cpu / staged[i].cpu, "x", 3);
        PrintFigure(titledPrefix + ".wall_ratio_vs_plain", titled[i].wall / ours[i].wall, "x", 3);
        if (options.buffersKB[i] == kGoalBufferKB) {
            PrintFigure("throughput.goal_titles_wall_within_10pct_256KiB", YesNo(titledWallRatio <= kTitlesCostGoal));
        }
    }
    PrintFigure("throughput.server_broken_streams",
                static_cast<double>(totals.broken + titledTotals.broken + stagedTotals.broken), "", 0);
    curl_global_cleanup();
    return 0;
}
