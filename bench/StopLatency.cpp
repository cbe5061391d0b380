// quillmoor_bench_stop_latency: how long a running recording takes to end once it is asked to.
//
// A recorder reads a paced stream; after a varying lead time the stop flag is set, the way the scheduler sets it,
// and the time until m_isRecording is clear is taken. A waiting read returns what it has once it sees the flag,
// whatever the buffer's size, so the goal is under one second for every buffer and rate.

#include "bench/Figures.h"
#include "bench/RecorderHarness.h"
#include "bench/ServerProcess.h"
#include "tests/support/TempDir.h"

#include "recorder/RecordThread.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kLeadTime = std::chrono::milliseconds(1000);
// Shifts the stop request against the stream's chunks from one trial to the next.
constexpr auto kLeadStep = std::chrono::milliseconds(61);
constexpr auto kPollPeriod = std::chrono::microseconds(100);

struct Options {
    int trials = 8;
    std::int32_t bufferKB = 8;
    std::uint64_t rate = 16000;
    int intervalMs = 100;
};

Options ParseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const int value = std::atoi(argv[i + 1]);
        if (name == "--trials") {
            options.trials = std::max(1, value);
        } else if (name == "--buffer-kb") {
            options.bufferKB = static_cast<std::int32_t>(value);
        } else if (name == "--rate") {
            options.rate = static_cast<std::uint64_t>(value);
        } else if (name == "--interval-ms") {
            options.intervalMs = value;
        } else {
            std::fprintf(stderr, "usage: quillmoor_bench_stop_latency [--trials N] [--buffer-kb KB] [--rate B/s] "
                                 "[--interval-ms MS]\n");
            std::exit(2);
        }
    }
    return options;
}

} // namespace

int main(int argc, char** argv) {
    const Options options = ParseOptions(argc, argv);
    curl_global_init(CURL_GLOBAL_DEFAULT);
    TempDir scratch(MemoryBackedTempParent(), "bench-stop");
    RecorderHarness harness(scratch.Path());
    // Long enough that no stream ends by itself during a trial.
    ServerProcess server(options.rate * 3600, options.rate, options.intervalMs);

    std::vector<double> latencies;
    for (int trial = 0; trial < options.trials; ++trial) {
        const std::string dest = scratch.MakeSubdir("trial" + std::to_string(trial));
        CRecording& entry = harness.AddRunning(server.Url("/live.mp3"), "stop", dest, options.bufferKB);
        if (!harness.Start(entry)) {
            std::fprintf(stderr, "cannot start a recorder thread\n");
            return 1;
        }
        std::this_thread::sleep_for(kLeadTime + trial * kLeadStep);
        entry.m_stopRequested.store(true);
        const auto requested = Clock::now();
        while (entry.m_isRecording.load()) {
            std::this_thread::sleep_for(kPollPeriod);
        }
        latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - requested).count());
    }
    server.Finish();

    std::sort(latencies.begin(), latencies.end());
    const double bufferFillMs = 1000.0 * static_cast<double>(static_cast<std::uint64_t>(options.bufferKB) << 10) /
                                static_cast<double>(options.rate);
    PrintFigure("stop_latency.buffer", static_cast<double>(options.bufferKB), "KiB", 0);
    PrintFigure("stop_latency.stream_rate", static_cast<double>(options.rate), "B/s", 0);
    PrintFigure("stop_latency.trials", static_cast<double>(latencies.size()), "", 0);
    PrintFigure("stop_latency.min", latencies.front(), "ms");
    PrintFigure("stop_latency.median", latencies[latencies.size() / 2], "ms");
    PrintFigure("stop_latency.max", latencies.back(), "ms");
    PrintFigure("stop_latency.buffer_fill_time", bufferFillMs, "ms");
    std::printf("stop_latency.goal_max_lt_1s: %s\n", latencies.back() < 1000.0 ? "yes" : "no");
    curl_global_cleanup();
    return 0;
}
