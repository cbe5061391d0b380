// quillmoor_bench_concurrent: many recordings at once, each a paced 128 kbit/s stream, through the real recorder
// threads (StartRecordThread), the way the scheduler starts them.
//
// The stream server (its own process, one epoll loop) sends every connection exactly --rate bytes per second
// for --seconds and then ends the body; each recorder ends by itself at the end of its body, and any still
// running afterwards is stopped through its stop flag. Figures: this process's CPU over the run as a share of
// one core, its peak RSS, its peak thread count, and whether every file holds exactly the bytes sent.
// With --curl the same streams go to N `curl -s -o FILE URL` processes instead: their summed peak RSS and CPU.

#include "bench/Figures.h"
#include "bench/ProcessStats.h"
#include "bench/RecorderHarness.h"
#include "bench/ServerProcess.h"
#include "tests/support/BodyPattern.h"
#include "tests/support/TempDir.h"

#include "recorder/RecordThread.h"

#include <curl/curl.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kMiB = 1024.0 * 1024.0;
// The peak RSS goal is this base plus, for each stream, its buffer and the per-stream allowance.
// With the default 200 streams and 256 KiB buffers that is 64 MiB + 200 * 384 KiB = 139 MiB.
constexpr std::uint64_t kRssAllowanceBase = 64ULL << 20;
constexpr std::uint64_t kRssAllowancePerStream = 128ULL << 10;
// A share of one core, not of the whole machine. The goal's figure name spells out 25, so the two
// change together.
constexpr double kCpuGoalPercent = 25.0;
// Descriptors per recorder: the socket, libcurl's wake-up pair of its multi handle and the output file.
constexpr std::uint64_t kFilesPerRecorder = 4;
// Added once for whatever else the process holds open, not per stream.
constexpr std::uint64_t kSpareFiles = 256;
// Also the resolution of the run's end: a recorder that finishes just after a check is noticed up
// to 200 ms later.
constexpr auto kSamplePeriod = std::chrono::milliseconds(200);
// Time after the last stream's end before the stop flags are set on whatever still runs.
constexpr auto kEndGrace = std::chrono::seconds(5);
// With 30 seconds the steady window runs from about 2 s to 29 s after the starts. The tail is
// longer than one sample period, so a sample can still fall between the window's end and the end
// of the streams.
constexpr auto kSteadyLead = std::chrono::seconds(2);
constexpr auto kSteadyTail = std::chrono::seconds(1);

// The default 16000 bytes per second is 128 kbit/s, so 30 seconds make 480000 bytes per file.
struct Options {
    std::size_t streams = 200;
    int seconds = 30;
    std::uint64_t rate = 16000;
    int intervalMs = 100;
    std::int32_t bufferKB = 256;
    bool curl = false;
};

double Seconds(Clock::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

// Options other than --curl take the next argument as their value. An unknown name followed by
// another argument prints the usage and exits with 2; a last name without a value ends the
// parsing, and what was read so far stands. Numbers are not checked: text that is no number reads
// as 0.
Options ParseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (name == "--curl") {
            options.curl = true;
            continue;
        }
        if (i + 1 >= argc) {
            break;
        }
        const char* value = argv[++i];
        if (name == "--streams") {
            options.streams = std::strtoull(value, nullptr, 10);
        } else if (name == "--seconds") {
            options.seconds = std::atoi(value);
        } else if (name == "--rate") {
            options.rate = std::strtoull(value, nullptr, 10);
        } else if (name == "--interval-ms") {
            options.intervalMs = std::atoi(value);
        } else if (name == "--buffer-kb") {
            options.bufferKB = static_cast<std::int32_t>(std::atoi(value));
        } else {
            std::fprintf(stderr, "usage: quillmoor_bench_concurrent [--streams N] [--seconds S] [--rate B/s] "
                                 "[--interval-ms MS] [--buffer-kb KB] [--curl]\n");
            std::exit(2);
        }
    }
    return options;
}

// Index 7 gives "stream00007". The name must hold neither '_' nor '.', because FilesByStream cuts
// file names at the first of these to get it back.
std::string StreamName(std::size_t index) {
    char name[32];
    std::snprintf(name, sizeof name, "stream%05zu", index);
    return name;
}

// Every file of folder by the stream name it starts with.
std::map<std::string, std::filesystem::path> FilesByStream(const std::filesystem::path& folder) {
    std::map<std::string, std::filesystem::path> files;
    for (const auto& item : std::filesystem::directory_iterator(folder)) {
        const std::string fileName = item.path().filename().string();
        // "stream00007.mp3" is filed under "stream00007"; a name with neither character is kept
        // whole. Should two files share a stream name, the one visited last replaces the other.
        files[fileName.substr(0, fileName.find_first_of("_."))] = item.path();
    }
    return files;
}

// Looks up each expected stream rather than counting files, so a missing file counts as not exact
// and a stray one is ignored.
std::size_t CountExact(const std::filesystem::path& folder, std::size_t streams, std::uint64_t expected) {
    const auto files = FilesByStream(folder);
    std::size_t exact = 0;
    for (std::size_t i = 0; i < streams; ++i) {
        const auto found = files.find(StreamName(i));
        if (found != files.end() && BodyPattern::FileMatches(found->second, expected)) {
            ++exact;
        }
    }
    return exact;
}

// Shared by both modes, so that their verdict lines differ only in the prefix and can be set side
// by side.
void PrintVerdicts(const std::string& prefix, std::size_t streams, std::size_t exact, std::uint64_t expected,
                   const ServerTotals& totals) {
    PrintFigure(prefix + ".files_exact", static_cast<double>(exact), "of " + std::to_string(streams), 0);
    PrintFigure(prefix + ".all_bytes_exact", YesNo(exact == streams));
    PrintFigure(prefix + ".bytes_per_stream", static_cast<double>(expected), "B", 0);
    PrintFigure(prefix + ".server_completed_streams", static_cast<double>(totals.completed), "", 0);
    PrintFigure(prefix + ".server_broken_streams", static_cast<double>(totals.broken), "", 0);
}

// Prepares all entries first, then starts them in one go, samples this process until no recorder
// is running, and checks the files last. The locals are destroyed in reverse order: the harness
// goes before the server it records from, and the scratch folder goes last.
void RunOurs(const Options& options, const std::string& prefix) {
    const std::uint64_t expected = options.rate * static_cast<std::uint64_t>(options.seconds);
    TempDir scratch(MemoryBackedTempParent(), "bench-concurrent");
    const std::string dest = scratch.MakeSubdir("files");
    ServerProcess server(expected, options.rate, options.intervalMs);
    RecorderHarness harness(scratch.Path());
    // These pointers are used for the whole run, so entries already added must stay where they are
    // while further ones are added.
    std::vector<CRecording*> entries;
    for (std::size_t i = 0; i < options.streams; ++i) {
        entries.push_back(&harness.AddRunning(server.Url("/live.mp3"), StreamName(i), dest, options.bufferKB));
    }
    // Read with every entry in place but no recorder started, so the difference to the peak is
    // what the running recorders add.
    const ProcStatus baseline = ReadProcStatus();

    const auto start = Clock::now();
    const rusage usageBefore = Usage(RUSAGE_SELF);
    std::size_t started = 0;
    for (CRecording* entry : entries) {
        if (harness.Start(*entry)) {
            ++started;
        } else {
            // No thread exists to clear this flag, and running() would count the entry for ever,
            // keeping the sampling loop from ending.
            entry->m_isRecording.store(false);
        }
    }
    const double startSeconds = Seconds(Clock::now() - start);

    const auto running = [&] {
        return std::count_if(entries.begin(), entries.end(), [](CRecording* e) { return e->m_isRecording.load(); });
    };
    std::uint64_t peakThreads = 0;
    std::uint64_t peakRssKiB = 0;
    // The thread count is that of the moment, so its peak is the highest sampled value; a shorter
    // rise between two samples goes unseen.
    const auto sample = [&] {
        const ProcStatus now = ReadProcStatus();
        peakThreads = std::max(peakThreads, now.threads);
        peakRssKiB = std::max(peakRssKiB, now.peakRssKiB);
    };
    // Every stream has ended by now unless something is wrong; then the stop flags end what still runs.
    const auto stopAt = Clock::now() + std::chrono::seconds(options.seconds) + kEndGrace;
    // The steady state: every stream connected and flowing, none ended yet; start-up and the end left out.
    const auto steadyFrom = Clock::now() + kSteadyLead;
    const auto steadyTo = Clock::now() + std::chrono::seconds(options.seconds) - kSteadyTail;
    // Each holds the moment of a sample and the CPU seconds used up to then. A run too short for
    // the window leaves them empty, and the steady figure is not printed.
    std::optional<std::pair<Clock::time_point, double>> steadyStart;
    std::optional<std::pair<Clock::time_point, double>> steadyEnd;
    std::size_t stoppedByFlag = 0;
    while (running() > 0) {
        sample();
        const auto now = Clock::now();
        // The sample's own time is stored, not the planned one, so a sample that comes up to a
        // period late does not distort the share computed from the two.
        if (!steadyStart && now >= steadyFrom && steadyFrom < steadyTo) {
            steadyStart.emplace(now, CpuSeconds(Usage(RUSAGE_SELF)));
        }
        if (steadyStart && !steadyEnd && now >= steadyTo) {
            steadyEnd.emplace(now, CpuSeconds(Usage(RUSAGE_SELF)));
        }
        // The count doubles as the mark that the flags have been set, so they are set in one pass.
        // The loop then goes on until the recorders have cleared their own running flags.
        if (Clock::now() >= stopAt && stoppedByFlag == 0) {
            for (CRecording* entry : entries) {
                if (entry->m_isRecording.load()) {
                    entry->m_stopRequested.store(true);
                    ++stoppedByFlag;
                }
            }
        }
        std::this_thread::sleep_for(kSamplePeriod);
    }
    // Covers the starts as well as the streams, and up to one sample period after the last
    // recorder ended.
    const double wall = Seconds(Clock::now() - start);
    // CPU of the whole process, the sampling included. It is taken before the files are compared,
    // so that work stays out of the figure.
    const double cpu = CpuSeconds(Usage(RUSAGE_SELF)) - CpuSeconds(usageBefore);
    sample();
    const ServerTotals totals = server.Finish();

    const std::uint64_t bufferBytes = static_cast<std::uint64_t>(options.bufferKB) << 10;
    const std::uint64_t rssGoal = kRssAllowanceBase + options.streams * (bufferBytes + kRssAllowancePerStream);
    // For example, 6 s of CPU over a wall time of 30 s is 20 %, which meets the goal.
    const double cpuPercent = 100.0 * cpu / wall;
    PrintFigure(prefix + ".threads_started", static_cast<double>(started), "", 0);
    PrintFigure(prefix + ".start_all_time", startSeconds * 1000.0, "ms");
    PrintFigure(prefix + ".wall", wall, "s");
    PrintFigure(prefix + ".cpu", cpu, "s", 2);
    PrintFigure(prefix + ".cpu_of_one_core", cpuPercent, "%");
    if (steadyStart && steadyEnd) {
        PrintFigure(prefix + ".cpu_of_one_core_steady",
                    100.0 * (steadyEnd->second - steadyStart->second) / Seconds(steadyEnd->first - steadyStart->first),
                    "%");
    }
    PrintFigure(prefix + ".rss_before_start", static_cast<double>(baseline.rssKiB) / 1024.0, "MiB");
    PrintFigure(prefix + ".peak_rss", static_cast<double>(peakRssKiB) / 1024.0, "MiB");
    PrintFigure(prefix + ".peak_rss_allowance", static_cast<double>(rssGoal) / kMiB, "MiB");
    PrintFigure(prefix + ".peak_threads", static_cast<double>(peakThreads), "", 0);
    PrintFigure(prefix + ".stopped_by_flag", static_cast<double>(stoppedByFlag), "", 0);
    const std::size_t exact = CountExact(dest, options.streams, expected);
    PrintVerdicts(prefix, options.streams, exact, expected, totals);
    PrintFigure(prefix + ".goal_cpu_lt_25pct", YesNo(cpuPercent < kCpuGoalPercent));
    // The peak is in KiB and the goal in bytes, hence the factor; reaching the goal exactly counts
    // as a miss.
    PrintFigure(prefix + ".goal_peak_rss", YesNo(peakRssKiB * 1024 < rssGoal));
}

// The comparison run: one curl process per stream against the same kind of server. Nothing is
// stopped from here; each process has to end by itself when its body ends.
void RunCurl(const Options& options, const std::string& prefix) {
    const std::uint64_t expected = options.rate * static_cast<std::uint64_t>(options.seconds);
    TempDir scratch(MemoryBackedTempParent(), "bench-concurrent-curl");
    const std::string dest = scratch.MakeSubdir("files");
    ServerProcess server(expected, options.rate, options.intervalMs);
    const std::string url = server.Url("/live.mp3");

    const auto start = Clock::now();
    std::size_t started = 0;
    for (std::size_t i = 0; i < options.streams; ++i) {
        // The name is appended directly, so dest has to end with a slash. The stream name comes
        // first, as CountExact expects.
        const std::string file = dest + StreamName(i) + ".mp3";
        const char* const argv[] = {"curl", "-s", "-o", file.c_str(), url.c_str(), nullptr};
        SpawnProgram(argv);
        ++started;
    }
    double rssSumKiB = 0;
    double cpu = 0;
    std::size_t failed = 0;
    for (std::size_t i = 0; i < started; ++i) {
        int status = 0;
        rusage usage{};
        // Takes the children in whatever order they end, with the usage of that one child. An
        // error, such as no child being left, ends the loop early.
        if (::wait4(-1, &status, 0, &usage) < 0) {
            break;
        }
        // Adds up each process's own peak. The peaks need not coincide, and pages shared between
        // the processes count in each, so the sum can exceed the memory in use at any one moment.
        rssSumKiB += static_cast<double>(usage.ru_maxrss);
        cpu += CpuSeconds(usage);
        // A process ended by a signal counts as failed too, not just one with a non-zero exit
        // code.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            ++failed;
        }
    }
    const double wall = Seconds(Clock::now() - start);
    const ServerTotals totals = server.Finish();

    PrintFigure(prefix + ".processes", static_cast<double>(started), "", 0);
    PrintFigure(prefix + ".failed", static_cast<double>(failed), "", 0);
    PrintFigure(prefix + ".wall", wall, "s");
    PrintFigure(prefix + ".cpu", cpu, "s", 2);
    PrintFigure(prefix + ".cpu_of_one_core", 100.0 * cpu / wall, "%");
    PrintFigure(prefix + ".summed_peak_rss", rssSumKiB / 1024.0, "MiB");
    PrintFigure(prefix + ".peak_rss_per_process", rssSumKiB / 1024.0 / static_cast<double>(started), "MiB");
    const std::size_t exact = CountExact(dest, options.streams, expected);
    PrintVerdicts(prefix, options.streams, exact, expected, totals);
}

} // namespace

int main(int argc, char** argv) {
    const Options options = ParseOptions(argc, argv);
    const std::string prefix = "concurrent_" + std::to_string(options.streams);

    std::uint64_t before = 0;
    // 200 streams need 200 * 4 + 256 = 1056 descriptors.
    const std::uint64_t needed = options.streams * kFilesPerRecorder + kSpareFiles;
    // Done before any recorder or curl process starts. The run goes on whatever limit results; the
    // figures below show whether it covers the need.
    const std::uint64_t limit = RaiseOpenFileLimit(needed, before);
    PrintFigure(prefix + ".open_files_needed", static_cast<double>(needed), "", 0);
    PrintFigure(prefix + ".open_file_limit_before", static_cast<double>(before), "", 0);
    PrintFigure(prefix + ".open_file_limit", static_cast<double>(limit), "", 0);
    PrintFigure(prefix + ".open_file_limit_raised", YesNo(limit != before));
    PrintFigure(prefix + ".stream_rate", static_cast<double>(options.rate), "B/s", 0);
    PrintFigure(prefix + ".stream_chunk_interval", static_cast<double>(options.intervalMs), "ms", 0);
    PrintFigure(prefix + ".stream_seconds", static_cast<double>(options.seconds), "s", 0);

    if (options.curl) {
        RunCurl(options, prefix + ".curl");
    } else {
        PrintFigure(prefix + ".buffer", static_cast<double>(options.bufferKB), "KiB", 0);
        // libcurl's global set-up belongs before the first recorder thread, and its clean-up after
        // RunOurs has returned and its harness is gone. The curl mode uses no libcurl in this
        // process and skips both.
        curl_global_init(CURL_GLOBAL_DEFAULT);
        RunOurs(options, prefix + ".ours");
        curl_global_cleanup();
    }
    // Missed goals and inexact files show in the figures alone; the exit code stays 0.
    return 0;
}
