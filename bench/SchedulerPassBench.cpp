// Time of one scheduler pass over a large list of idle entries: the whole pass runs under the list lock, so
// it bounds how long the main window may have to wait for a refresh.

#include "model/Calendar.h"
#include "model/RecordingList.h"
#include "scheduler/SchedulerPass.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>
#include <stdexcept>

namespace {

constexpr int kEntries = 10'000;

// Entries of every type, none due at now, so each pass runs every test and starts nothing.
void FillIdle(CRecordingList& list, std::int64_t now) {
    for (int i = 0; i < kEntries; ++i) {
        auto entry = std::make_unique<CRecording>();
        entry->m_name = "entry " + std::to_string(i);
        entry->m_duration = 30 + static_cast<std::uint32_t>(i % 90);
        const int hour = 12 + i % 11; // windows from 12:00 on; now is 08:30
        switch (i % 3) {
        case 0:
            entry->m_type = RecordingType::Daily;
            entry->m_start = *MakeLocalTime(2024, 1 + i % 12, 1 + i % 28, hour, i % 60, 0);
            break;
        case 1:
            entry->m_type = RecordingType::Weekly;
            entry->m_start = *MakeLocalTime(2024, 1 + i % 12, 1 + i % 28, hour, i % 60, 0);
            break;
        default:
            entry->m_type = RecordingType::Once;
            entry->m_start = now + 3600 + i; // still ahead
            break;
        }
        list.Append(std::move(entry));
    }
}

void BM_SchedulerPassIdle(benchmark::State& state) {
    // A fixed zone with daylight saving, so the figure does not depend on the machine's settings.
    ::setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    ::tzset();
    const std::int64_t now = *MakeLocalTime(2024, 6, 12, 8, 30, 0);

    CRecordingList list;
    FillIdle(list, now);
    std::mutex listLock;
    const std::atomic<bool> exitRequested{false};
    int starts = 0;
    const RecorderStarter starter = [&starts](CRecording&) { return ++starts, true; };
    const LogWriter log = [](const std::string&) {};

    for (auto _ : state) {
        benchmark::DoNotOptimize(RunSchedulerPass(list, listLock, now, exitRequested, starter, log));
    }
    if (starts != 0) {
        state.SkipWithError("an idle entry was started");
    }
    state.counters["entries"] = kEntries;
}

} // namespace

BENCHMARK(BM_SchedulerPassIdle)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
