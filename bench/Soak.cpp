// quillmoor_bench_soak: the engine (settings store, scheduler thread, recorder threads, activity log) left running
// for a long time against loopback stream servers that keep dropping their connections, to show that
// descriptors, threads and memory stay flat and that nothing recorded is lost.
//
// 50 Daily recordings with 1-minute windows, one starting every 6 seconds. The scheduler's clock folds real time
// into a 6-minute day: every 6 real minutes the day ends and the next one begins with the first window, so over
// the run every entry is started again and again while others stop. A third of the entries listen to a server
// that streams without end, a third to one that closes every connection after 40,000 bytes and a third to one
// that closes after 200,000 bytes; the recorder starts those again into the next file of the day.
//
// Every minute: open descriptors, threads, RSS and running recordings. At the end: whether every start line has
// its finished line, every window had its start and its file, every file is a byte-exact prefix of the stream
// and every run that the server ended holds every byte the server sent.

#include "bench/Figures.h"
#include "bench/ProcessStats.h"
#include "bench/ServerProcess.h"
#include "tests/support/ActivityLogFile.h"
#include "tests/support/BodyPattern.h"
#include "tests/support/TempDir.h"

#include "app/Engine.h"
#include "app/RecorderApp.h"
#include "model/Calendar.h"
#include "recorder/RecordThread.h"
#include "tests/support/StoredSettings.h"

#include <QCoreApplication>
#include <QString>

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kEntries = 50;
constexpr std::int64_t kStagger = 6;        // seconds between two window starts
constexpr std::uint32_t kWindowMinutes = 1; // every window's length
// The folded day: every window fits inside it with room for the stop second after the last one.
constexpr std::int64_t kDayLength = kEntries * kStagger + 60;
constexpr std::uint64_t kRate = 8000; // bytes per second on every stream
constexpr int kIntervalMs = 100;
constexpr std::uint64_t kShortBody = 40'000; // not a multiple of the buffer: the last read is a short one
constexpr std::uint64_t kLongBody = 200'000;
constexpr std::uint64_t kEndlessBody = std::uint64_t{1} << 40;
constexpr std::int32_t kBufferKB = 8;
// 2023-11-14 10:00:00 UTC, the first folded day; the soak runs in UTC so times of day are plain offsets.
constexpr std::int64_t kFirstDay = 1'699'956'000;

const std::string kStartLine = ": start by timer";
const std::string kStartingLine = ": starting recording";
const std::string kCreatedLine = ": created output file ";
const std::string kZeroLine = ": 0 byte read -> stop";
const std::string kFinishedLine = ": finished recording";
const std::string kFailureLine = ": some exception -> stop. Waiting 15 seconds.";
const std::string kRefusedLine = ": http state != 200 -> stop. Waiting 15 seconds.";
const std::string kNoFileLine = ": no output file -> stop";

struct Options {
    int minutes = 30;
};

Options ParseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::string(argv[i]) == "--minutes") {
            options.minutes = std::max(1, std::atoi(argv[i + 1]));
        }
    }
    return options;
}

std::uint64_t OpenDescriptors() {
    std::error_code error;
    const auto entries = std::filesystem::directory_iterator("/proc/self/fd", error);
    // The iterator's own descriptor is counted too; it is there in every sample alike.
    return error ? 0 : static_cast<std::uint64_t>(std::distance(entries, std::filesystem::directory_iterator()));
}

std::string EntryName(int index) {
    char name[16];
    std::snprintf(name, sizeof name, "soak%02d", index);
    return name;
}

// Which server entry index listens to, and how many bytes a connection of it carries.
int ServerOf(int index) {
    return index % 3;
}

// The clock the scheduler sees: real seconds since the start, folded into days of kDayLength seconds.
class FoldedClock {
public:
    std::int64_t Now() const {
        const std::int64_t elapsed = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - m_origin).count();
        return kFirstDay + (elapsed / kDayLength) * kSecondsPerDay + elapsed % kDayLength;
    }
    static std::int64_t DayOf(std::int64_t moment) { return (moment - kFirstDay) / kSecondsPerDay; }

private:
    Clock::time_point m_origin = Clock::now();
};

void WriteSettings(const std::filesystem::path& log, const std::string& destination,
                   const std::vector<std::string>& urls) {
    std::vector<StoredRecording> recordings(kEntries);
    for (int i = 0; i < kEntries; ++i) {
        StoredRecording& recording = recordings[static_cast<std::size_t>(i)];
        recording.type = 0; // Daily
        recording.start = kFirstDay + i * kStagger;
        recording.duration = static_cast<int>(kWindowMinutes);
        recording.bufferKB = kBufferKB;
        recording.url = urls[static_cast<std::size_t>(ServerOf(i))];
        recording.name = EntryName(i);
        recording.destDir = destination;
    }
    if (!WriteStoredSettings(log, recordings, QCoreApplication::applicationName())) {
        throw std::runtime_error("cannot write the settings file");
    }
}

bool IsStreamPrefix(const std::string& bytes) {
    for (std::size_t offset = 0; offset < bytes.size(); offset += BodyPattern::kMaxSpan) {
        const std::size_t span = std::min(BodyPattern::kMaxSpan, bytes.size() - offset);
        if (bytes.compare(offset, span, BodyPattern::At(offset), span) != 0) {
            return false;
        }
    }
    return true;
}

// What the log and the files tell about one run of the recorder.
struct Run {
    std::string file;
    bool endedByServer = false;
    bool failed = false;
    bool finished = false;
};

struct Verdict {
    std::uint64_t runs = 0;
    std::uint64_t files = 0;
    std::uint64_t bytes = 0;
    std::uint64_t unpairedStarts = 0;
    std::uint64_t failures = 0;
    std::uint64_t runsWithoutFile = 0;
    std::uint64_t badFiles = 0;
    std::uint64_t shortDrops = 0;
    std::uint64_t malformedLines = 0;
};

// Walks the log once: each entry's lines must come as start, starting, [created], [end reason], finished.
Verdict CheckLogAndFiles(const std::filesystem::path& log, const std::filesystem::path& destination) {
    Verdict verdict;
    std::map<std::string, Run> open;              // per entry: the run between its start and its finished line
    std::map<std::string, std::vector<Run>> done; // per entry
    const ActivityLogFile file = ReadActivityLogFile(log);
    verdict.malformedLines = file.malformed.size();
    for (const std::string& message : file.messages) {
        const std::size_t colon = message.find(':');
        const std::string name = message.substr(0, colon);
        const std::string text = colon == std::string::npos ? std::string() : message.substr(colon);
        if (text == kStartLine) {
            if (open.contains(name)) {
                ++verdict.unpairedStarts;
            }
            open[name] = Run{};
        } else if (text.starts_with(kCreatedLine)) {
            open[name].file = text.substr(kCreatedLine.size());
        } else if (text == kZeroLine) {
            open[name].endedByServer = true;
        } else if (text == kFailureLine || text == kRefusedLine || text == kNoFileLine) {
            open[name].failed = true;
        } else if (text == kFinishedLine) {
            auto found = open.find(name);
            if (found == open.end()) {
                ++verdict.unpairedStarts;
                continue;
            }
            found->second.finished = true;
            done[name].push_back(found->second);
            open.erase(found);
        }
    }
    verdict.unpairedStarts += open.size();

    for (const auto& [name, runs] : done) {
        const int index = std::atoi(name.c_str() + 4);
        for (const Run& run : runs) {
            ++verdict.runs;
            verdict.failures += run.failed ? 1 : 0;
            if (run.file.empty()) {
                // A run the server ended before any byte is the only sound way to have no file.
                verdict.runsWithoutFile += run.endedByServer ? 0 : 1;
                continue;
            }
            ++verdict.files;
            const std::string bytes = ReadFileBytes(destination / run.file);
            verdict.bytes += bytes.size();
            if (bytes.empty() || !IsStreamPrefix(bytes)) {
                ++verdict.badFiles;
            }
            const std::uint64_t body = ServerOf(index) == 1 ? kShortBody : kLongBody;
            if (run.endedByServer && ServerOf(index) != 0 && bytes.size() != body) {
                ++verdict.shortDrops;
            }
        }
    }
    return verdict;
}

struct Sample {
    std::uint64_t descriptors = 0;
    std::uint64_t threads = 0;
    std::uint64_t rssKiB = 0;
};

Sample TakeSample() {
    const ProcStatus status = ReadProcStatus();
    return Sample{OpenDescriptors(), status.threads, status.rssKiB};
}

std::string SampleText(const Sample& sample) {
    return "fds " + std::to_string(sample.descriptors) + ", threads " + std::to_string(sample.threads) + ", rss " +
           std::to_string(sample.rssKiB) + " KiB";
}

} // namespace

int main(int argc, char** argv) {
    const Options options = ParseOptions(argc, argv);
    ::setenv("TZ", "UTC0", 1);
    ::tzset();
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quillmoor-soak"));
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        std::fputs("curl_global_init failed\n", stderr);
        return 1;
    }

    const TempDir scratch(MemoryBackedTempParent(), "bench-soak");
    RedirectUserSettings(scratch.Path() / "config");
    const std::filesystem::path log = scratch.Path() / "activity.log";
    const std::string destination = scratch.MakeSubdir("recordings");

    ServerProcess endless(kEndlessBody, kRate, kIntervalMs);
    ServerProcess shortDrops(kShortBody, kRate, kIntervalMs);
    ServerProcess longDrops(kLongBody, kRate, kIntervalMs);
    WriteSettings(log, destination,
                  {endless.Url("/live.mp3"), shortDrops.Url("/live.mp3"), longDrops.Url("/live.mp3")});

    PrintFigure("soak.minutes", std::to_string(options.minutes), "min");
    PrintFigure("soak.recordings", std::to_string(kEntries));
    PrintFigure("soak.folded_day", std::to_string(kDayLength), "s");
    PrintFigure("soak.stream_rate", std::to_string(kRate), "B/s");

    // Which folded days saw a start of which entry, to find windows that passed without one.
    FoldedClock clock;
    std::mutex startsLock;
    std::set<std::pair<int, std::int64_t>> starts;
    std::atomic<int> running{0};
    std::map<const CRecording*, int> indexOf;

    CRecorderApp app;
    EngineOptions engineOptions;
    engineOptions.scheduler.clock = [&clock] { return clock.Now(); };
    engineOptions.scheduler.startRecorder = [&](CRecording& entry) {
        // Runs under the list lock, inside the pass, like the production starter.
        {
            const std::lock_guard lock(startsLock);
            if (indexOf.empty()) {
                for (std::size_t i = 0; i < app.m_list->Count(); ++i) {
                    indexOf[&app.m_list->At(i)] = static_cast<int>(i);
                }
            }
            starts.emplace(indexOf[&entry], FoldedClock::DayOf(clock.Now()));
        }
        return StartRecordThread(entry, *app.m_listLock, *app.m_log, RecorderOptions{});
    };

    const Sample before = TakeSample();
    PrintFigure("soak.before_start", SampleText(before));
    const auto begin = Clock::now();
    Engine engine(app, engineOptions);
    engine.Start();

    Sample first;
    Sample peak;
    for (int minute = 1; minute <= options.minutes; ++minute) {
        std::this_thread::sleep_until(begin + std::chrono::minutes(minute));
        const Sample sample = TakeSample();
        int recording = 0;
        {
            const std::lock_guard lock(*app.m_listLock);
            for (std::size_t i = 0; i < app.m_list->Count(); ++i) {
                recording += app.m_list->At(i).m_isRecording ? 1 : 0;
            }
        }
        if (minute == 1) {
            first = sample;
        }
        peak.descriptors = std::max(peak.descriptors, sample.descriptors);
        peak.threads = std::max(peak.threads, sample.threads);
        peak.rssKiB = std::max(peak.rssKiB, sample.rssKiB);
        PrintFigure("soak.minute_" + std::to_string(minute),
                    SampleText(sample) + ", recording " + std::to_string(recording));
    }
    const Sample last = TakeSample();
    const std::int64_t lastDay = FoldedClock::DayOf(clock.Now());
    const std::int64_t lastOffset = (clock.Now() - kFirstDay) % kSecondsPerDay;
    engine.Stop();
    // The recorder threads are detached: their marks are clear, give them a moment to return.
    for (int i = 0; i < 100 && ReadProcStatus().threads > before.threads; ++i) {
        std::this_thread::sleep_for(50ms);
    }
    const Sample after = TakeSample();
    PrintFigure("soak.after_stop", SampleText(after));
    PrintFigure("soak.peak", SampleText(peak));
    PrintFigure("soak.rss_growth_first_to_last_minute",
                std::to_string(static_cast<std::int64_t>(last.rssKiB) - static_cast<std::int64_t>(first.rssKiB)),
                "KiB");

    // Every window that ended before the stop must have had a start.
    std::uint64_t windows = 0;
    std::uint64_t missedWindows = 0;
    for (std::int64_t day = 0; day <= lastDay; ++day) {
        for (int i = 0; i < kEntries; ++i) {
            const std::int64_t windowEnd = i * kStagger + 60;
            if (day == lastDay && windowEnd >= lastOffset) {
                continue;
            }
            ++windows;
            missedWindows += starts.contains({i, day}) ? 0 : 1;
        }
    }

    const Verdict verdict = CheckLogAndFiles(log, destination);
    const ServerTotals totals[] = {endless.Finish(), shortDrops.Finish(), longDrops.Finish()};
    std::uint64_t connections = 0;
    std::uint64_t completed = 0;
    for (const ServerTotals& server : totals) {
        connections += server.connections;
        completed += server.completed;
    }
    PrintFigure("soak.windows", std::to_string(windows));
    PrintFigure("soak.windows_without_start", std::to_string(missedWindows));
    PrintFigure("soak.runs", std::to_string(verdict.runs));
    PrintFigure("soak.server_connections", std::to_string(connections));
    PrintFigure("soak.server_drops", std::to_string(completed));
    PrintFigure("soak.files", std::to_string(verdict.files));
    PrintFigure("soak.bytes_recorded", std::to_string(verdict.bytes), "B");
    PrintFigure("soak.starts_without_finished", std::to_string(verdict.unpairedStarts));
    PrintFigure("soak.failed_runs", std::to_string(verdict.failures));
    PrintFigure("soak.runs_without_file", std::to_string(verdict.runsWithoutFile));
    PrintFigure("soak.files_not_a_stream_prefix", std::to_string(verdict.badFiles));
    PrintFigure("soak.dropped_runs_missing_bytes", std::to_string(verdict.shortDrops));
    PrintFigure("soak.malformed_log_lines", std::to_string(verdict.malformedLines));
    const bool leaked = after.descriptors > before.descriptors || after.threads > before.threads;
    const bool lost = missedWindows != 0 || verdict.unpairedStarts != 0 || verdict.runsWithoutFile != 0 ||
                      verdict.badFiles != 0 || verdict.shortDrops != 0 || verdict.malformedLines != 0 ||
                      verdict.runs == 0;
    PrintFigure("soak.descriptors_or_threads_left_after_stop", YesNo(leaked));
    PrintFigure("soak.anything_lost", YesNo(lost));
    curl_global_cleanup();
    return lost || leaked ? 1 : 0;
}
