// The tray tooltip, in a fixed time zone.

#include "present/TrayText.h"

#include "model/Calendar.h"
#include "tests/support/QStringPrinter.h"
#include "tests/support/TzGuard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::int64_t Local(int year, int month, int day, int hour, int minute) {
    return MakeLocalTime(year, month, day, hour, minute, 0).value();
}

struct Entry {
    const char* name;
    RecordingType type;
    std::int64_t start;
    bool recording = false;
    bool removed = false;
    bool failing = false; // the run failed and waits for its next try
};

std::vector<RecordingSnapshot> Snapshots(const std::vector<Entry>& entries) {
    std::vector<RecordingSnapshot> snapshots;
    for (const Entry& entry : entries) {
        RecordingSnapshot snapshot;
        snapshot.m_index = snapshots.size();
        snapshot.m_settings.m_name = entry.name;
        snapshot.m_settings.m_type = entry.type;
        snapshot.m_settings.m_start = entry.start;
        snapshot.m_settings.m_duration = 60;
        snapshot.m_isRecording = entry.recording;
        snapshot.m_isRemoved = entry.removed;
        if (entry.failing) {
            CRunStatus status;
            status.BeginRun(entry.start);
            status.RecordFailure("connection refused", entry.start + 5);
            status.WaitUntil(entry.start + 20);
            snapshot.m_status = status.Snapshot();
        }
        snapshots.push_back(snapshot);
    }
    return snapshots;
}

TEST(TrayToolTipTest, SaysHowManyRecordAndWhatStartsNext) {
    const TzGuard zone(kZoneCentralEurope);
    // Wednesday 16 December 2026, 14:00.
    const std::int64_t now = Local(2026, 12, 16, 14, 0);
    const std::int64_t past = Local(2026, 12, 1, 9, 0);
    const std::int64_t wednesdayEvening = Local(2026, 12, 2, 20, 0);
    const std::int64_t morning = Local(2026, 11, 3, 7, 30);
    struct Case {
        const char* what;
        std::vector<Entry> entries;
        const char* expected;
    };
    const Case cases[] = {
        {"two running, next today",
         {{"one", RecordingType::Once, past, true},
          {"two", RecordingType::Once, past, true},
          {"Jazz Hour", RecordingType::Weekly, wednesdayEvening}},
         "Quillmoor: 2 recording, next 20:00 Jazz Hour"},
        {"one running, next tomorrow",
         {{"one", RecordingType::Once, past, true}, {"Morning News", RecordingType::Daily, morning}},
         "Quillmoor: 1 recording, next tomorrow 07:30 Morning News"},
        {"nothing running, next in a few days",
         {{"Jazz Hour", RecordingType::Once, Local(2026, 12, 21, 14, 0)}},
         "Quillmoor: idle, next Mon 21 Dec 2026 14:00 Jazz Hour"},
        {"a running daily entry counts with its next window",
         {{"Morning News", RecordingType::Daily, morning, true}},
         "Quillmoor: 1 recording, next tomorrow 07:30 Morning News"},
        {"the earliest start wins, the list order breaks a tie",
         {{"late", RecordingType::Daily, Local(2026, 12, 1, 21, 0)},
          {"first of two", RecordingType::Daily, Local(2026, 12, 1, 18, 0)},
          {"second of two", RecordingType::Daily, Local(2026, 12, 1, 18, 0)}},
         "Quillmoor: idle, next 18:00 first of two"},
        {"removed and past entries do not count as next",
         {{"gone", RecordingType::Daily, morning, false, true}, {"over", RecordingType::Once, past}},
         "Quillmoor: idle, nothing scheduled"},
        {"running, nothing after it",
         {{"one", RecordingType::Once, past, true}},
         "Quillmoor: 1 recording, nothing scheduled"},
        {"empty list", {}, "Quillmoor: idle, nothing scheduled"},
        {"a failing run is retrying, not recording",
         {{"one", RecordingType::Once, past, true},
          {"failing", RecordingType::Once, past, true, false, true},
          {"Jazz Hour", RecordingType::Weekly, wednesdayEvening}},
         "Quillmoor: 1 recording, 1 retrying, next 20:00 Jazz Hour"},
        {"only a failing run",
         {{"failing", RecordingType::Once, past, true, false, true}},
         "Quillmoor: 1 retrying, nothing scheduled"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TrayToolTip(Snapshots(c.entries), now), QString::fromUtf8(c.expected)) << c.what;
    }
}

} // namespace
