/*
 * Checks the schedule's answers in named time zones against moments worked out by the date
 * library, with many cases around clock changes. Rows of kCases hold local times as text; At turns
 * them into seconds since 1970, SettingsOf makes recording settings of a row, and the
 * parameterised test puts its questions under several process zones. Two single tests pick rows by
 * index, so they depend on the order of the table. The last fixture goes one layer up and runs
 * scheduler passes on the test's own thread, moving time by hand and counting the starts.
 */
#include "scheduler/Schedule.h"

#include "scheduler/SchedulerPass.h"
#include "tests/support/TzGuard.h"

#include <date/date.h>
#include <date/tz.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {

using testing::ElementsAre;

// Which of two moments a local time names in the hour the clocks pass twice.
enum class Pick { First, Second };

// The moment of "YYYY-MM-DD HH:MM[:SS]" in zone, by the date library's own conversion; a time the clocks skip names
// the moment the clocks jump at.
std::int64_t At(const std::string& zone, const char* local, Pick pick = Pick::First) {
    // The second starts at 0 and stays there when the text has none: "2027-02-01 19:58:30" fills
    // six fields, "2027-05-10 20:30" five, and fewer than five is a failure.
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (std::sscanf(local, "%d-%d-%d %d:%d:%d", &year, &month, &day, &hour, &minute, &second) < 5) {
        ADD_FAILURE() << "bad local time " << local;
    }
    // Still a wall clock reading without a zone; the conversion below ties it to a moment.
    const date::local_seconds time = date::local_days{date::year{year} / month / day} + std::chrono::hours{hour} +
                                     std::chrono::minutes{minute} + std::chrono::seconds{second};
    // On 2027-10-31 Berlin reads 02:30 twice: earliest gives 00:30 UTC, latest 01:30 UTC. For
    // 02:30 on 2027-03-28, which is skipped, both give 01:00 UTC, and that is 03:00 on the local
    // clock.
    const auto choose = pick == Pick::First ? date::choose::earliest : date::choose::latest;
    return date::locate_zone(zone)->to_sys(time, choose).time_since_epoch().count();
}

// One row: an entry, a moment to ask at and the expected answers. Designated initialisers must
// follow the order of these fields. Without open the entry must not be due at now. Without next,
// the test expects no further start if open is missing too, and leaves the next start unchecked if
// open is set.
struct ZoneCase {
    const char* name;
    const char* zone;
    RecordingType type;
    const char* start; // local, in the zone
    std::uint32_t minutes;
    // A bit mask, filled in by the rows of type Weekdays; see the constants below.
    std::int32_t weekdays = 0;
    // First and last day are written as year, month and day in one number, 20270104 for 4 January
    // 2027, and both days count. 0 sets no limit.
    std::int32_t firstDay = 0;
    std::int32_t lastDay = 0;
    // Minutes of padding before and after the show: 20:00 for 60 minutes with 2 early and 5 late
    // is open from 19:58 to 21:05.
    std::int32_t early = 0;
    std::int32_t late = 0;
    const char* now = nullptr; // local, in the zone
    Pick nowPick = Pick::First;
    // The window open at now (its opening and inclusive closing, local), or none.
    const char* open = nullptr;
    const char* close = nullptr; // the close is one second before this when cut
    bool closeCut = false;
    // The next opening after now (local), or none.
    const char* next = nullptr;
    Pick nextPick = Pick::First;
};

// Bit 0 is Sunday, so Monday to Friday are bits 1 to 5, and Tuesday and Thursday are bits 2 and 4.
constexpr std::int32_t kMonToFri = 0b0111110;
constexpr std::int32_t kTueThu = 0b0010100;

// Tests below use rows 4 and 16 by index, so new rows go at the end. In the cut row a 1440 minute
// show would, with its padding, last until 20:05 the next day, but the next window opens at 19:58;
// the earlier one therefore closes at 19:57:59. Rows with the same start text in winter and summer
// expect the same local hour, though the moments in UTC differ.
const ZoneCase kCases[] = {
    {.name = "utc_daily_open",
     .zone = "UTC",
     .type = RecordingType::Daily,
     .start = "2027-01-01 20:00",
     .minutes = 60,
     .now = "2027-05-10 20:30",
     .open = "2027-05-10 20:00",
     .close = "2027-05-10 21:00",
     .next = "2027-05-11 20:00"},
    {.name = "berlin_summer",
     .zone = "Europe/Berlin",
     .type = RecordingType::Daily,
     .start = "2027-01-04 20:00",
     .minutes = 60,
     .now = "2027-07-01 20:59",
     .open = "2027-07-01 20:00",
     .close = "2027-07-01 21:00",
     .next = "2027-07-02 20:00"},
    {.name = "berlin_winter_before",
     .zone = "Europe/Berlin",
     .type = RecordingType::Weekly,
     .start = "2027-07-05 20:00", // a Monday in summer
     .minutes = 60,
     .now = "2027-12-06 19:59",
     .next = "2027-12-06 20:00"},
    {.name = "berlin_spring_gap_starts_after_it",
     .zone = "Europe/Berlin",
     .type = RecordingType::Daily,
     .start = "2027-01-04 02:30",
     .minutes = 60,
     .now = "2027-03-28 03:10",
     .open = "2027-03-28 03:00",
     .close = "2027-03-28 04:00",
     .next = "2027-03-29 02:30"},
    {.name = "berlin_sixty_minutes_across_the_change",
     .zone = "Europe/Berlin",
     .type = RecordingType::Daily,
     .start = "2027-01-04 01:30",
     .minutes = 60,
     .now = "2027-03-28 03:29",
     .open = "2027-03-28 01:30",
     .close = "2027-03-28 03:30"},
    {.name = "berlin_autumn_overlap_first_only",
     .zone = "Europe/Berlin",
     .type = RecordingType::Daily,
     .start = "2027-01-04 02:30",
     .minutes = 20,
     .now = "2027-10-31 02:40",
     .nowPick = Pick::Second,
     .next = "2027-11-01 02:30"},
    {.name = "berlin_autumn_overlap_records_the_first",
     .zone = "Europe/Berlin",
     .type = RecordingType::Daily,
     .start = "2027-01-04 02:30",
     .minutes = 20,
     .now = "2027-10-31 02:40",
     .open = "2027-10-31 02:30",
     .close = "2027-10-31 02:50"},
    {.name = "new_york_spring_gap",
     .zone = "America/New_York",
     .type = RecordingType::Daily,
     .start = "2027-01-04 02:15",
     .minutes = 30,
     .now = "2027-03-14 01:00",
     .next = "2027-03-14 03:00"},
    {.name = "new_york_autumn_overlap",
     .zone = "America/New_York",
     .type = RecordingType::Daily,
     .start = "2027-01-04 01:30",
     .minutes = 30,
     .now = "2027-11-07 00:00",
     .next = "2027-11-07 01:30"},
    {.name = "lord_howe_half_hour_gap",
     .zone = "Australia/Lord_Howe",
     .type = RecordingType::Daily,
     .start = "2027-01-04 02:10",
     .minutes = 30,
     .now = "2027-10-03 02:40",
     .open = "2027-10-03 02:30",
     .close = "2027-10-03 03:00"},
    {.name = "lord_howe_half_hour_overlap",
     .zone = "Australia/Lord_Howe",
     .type = RecordingType::Daily,
     .start = "2027-01-04 01:45",
     .minutes = 10,
     .now = "2027-04-04 01:50",
     .nowPick = Pick::Second,
     .next = "2027-04-05 01:45"},
    {.name = "kolkata_half_hour_offset",
     .zone = "Asia/Kolkata",
     .type = RecordingType::Daily,
     .start = "2027-01-04 20:00",
     .minutes = 60,
     .now = "2027-06-01 20:00",
     .open = "2027-06-01 20:00",
     .close = "2027-06-01 21:00"},
    {.name = "weekdays_skip_the_weekend",
     .zone = "Europe/Berlin",
     .type = RecordingType::Weekdays,
     .start = "2027-01-04 07:00",
     .minutes = 60,
     .weekdays = kMonToFri,
     .now = "2027-01-09 07:30", // Saturday
     .next = "2027-01-11 07:00"},
    {.name = "weekdays_tue_thu_open",
     .zone = "America/New_York",
     .type = RecordingType::Weekdays,
     .start = "2027-01-04 07:00",
     .minutes = 60,
     .weekdays = kTueThu,
     .now = "2027-01-07 07:30", // Thursday
     .open = "2027-01-07 07:00",
     .close = "2027-01-07 08:00",
     .next = "2027-01-12 07:00"},
    {.name = "first_day_ahead",
     .zone = "Europe/Berlin",
     .type = RecordingType::Daily,
     .start = "2026-12-01 20:00",
     .minutes = 60,
     .firstDay = 20270104,
     .lastDay = 20270106,
     .now = "2027-01-03 20:30",
     .next = "2027-01-04 20:00"},
    {.name = "last_day_records",
     .zone = "Europe/Berlin",
     .type = RecordingType::Daily,
     .start = "2026-12-01 20:00",
     .minutes = 60,
     .firstDay = 20270104,
     .lastDay = 20270106,
     .now = "2027-01-06 20:30",
     .open = "2027-01-06 20:00",
     .close = "2027-01-06 21:00"},
    {.name = "after_the_last_day_nothing",
     .zone = "Europe/Berlin",
     .type = RecordingType::Daily,
     .start = "2026-12-01 20:00",
     .minutes = 60,
     .lastDay = 20270106,
     .now = "2027-01-07 20:30"},
    {.name = "padding_opens_early",
     .zone = "UTC",
     .type = RecordingType::Daily,
     .start = "2027-01-04 20:00",
     .minutes = 60,
     .early = 2,
     .late = 5,
     .now = "2027-02-01 19:58:30",
     .open = "2027-02-01 19:58",
     .close = "2027-02-01 21:05"},
    {.name = "padding_closes_late",
     .zone = "UTC",
     .type = RecordingType::Daily,
     .start = "2027-01-04 20:00",
     .minutes = 60,
     .early = 2,
     .late = 5,
     .now = "2027-02-01 21:05:01",
     .next = "2027-02-02 19:58"},
    {.name = "padding_cut_at_the_next_window",
     .zone = "Europe/Berlin",
     .type = RecordingType::Daily,
     .start = "2027-01-04 20:00",
     .minutes = 1440,
     .early = 2,
     .late = 5,
     .now = "2027-02-02 19:57:59",
     .open = "2027-02-01 19:58",
     .close = "2027-02-02 19:58",
     .closeCut = true,
     .next = "2027-02-02 19:58"},
    {.name = "once_padded",
     .zone = "Asia/Kolkata",
     .type = RecordingType::Once,
     .start = "2027-01-04 20:00",
     .minutes = 30,
     .early = 30,
     .late = 60,
     .now = "2027-01-04 19:30",
     .open = "2027-01-04 19:30",
     .close = "2027-01-04 21:30"},
};

class ZoneScheduleTest : public testing::TestWithParam<ZoneCase> {};

// The start becomes a moment, not a local time, so the schedule has to recover the wall clock
// reading from it in the entry's zone. Berlin 20:00 on 4 January is 19:00 UTC, while the July
// window of that row opens at 18:00 UTC.
RecordingSettings SettingsOf(const ZoneCase& c) {
    RecordingSettings settings;
    settings.m_zone = c.zone;
    settings.m_type = c.type;
    settings.m_start = At(c.zone, c.start);
    settings.m_duration = c.minutes;
    settings.m_weekdays = c.weekdays;
    settings.m_firstDay = c.firstDay;
    settings.m_lastDay = c.lastDay;
    settings.m_earlyMinutes = c.early;
    settings.m_lateMinutes = c.late;
    return settings;
}

// The answers do not depend on the zone of the process that asks.
TEST_P(ZoneScheduleTest, AgreesWithTheDateLibraryWhateverTheProcessZone) {
    const ZoneCase& c = GetParam();
    for (const char* processZone : {kZoneNoDst, kZoneUsEastern, "UTC0"}) {
        SCOPED_TRACE(processZone);
        // Lives for one turn of the loop, and the schedule is built while it is in force, so a use
        // of the process zone in either building or asking would show as a difference.
        const TzGuard guard(processZone);
        const Schedule schedule = Schedule::Of(SettingsOf(c));
        const std::int64_t now = At(c.zone, c.now, c.nowPick);
        if (c.open != nullptr) {
            // The closing second belongs to the window. A cut window gives up that second, because
            // it is the opening second of the next one.
            const std::int64_t close = At(c.zone, c.close) - (c.closeCut ? 1 : 0);
            EXPECT_TRUE(schedule.IsDue(now));
            EXPECT_FALSE(schedule.IsOver(now));
            EXPECT_EQ(schedule.OpenWindowStart(now), At(c.zone, c.open));
            EXPECT_EQ(schedule.OpenWindowEnd(now), close);
        } else {
            // IsOver is not asked here, since a closed window may lie ahead as well as behind.
            EXPECT_FALSE(schedule.IsDue(now));
            EXPECT_EQ(schedule.OpenWindowStart(now), std::nullopt);
        }
        if (c.next != nullptr) {
            EXPECT_EQ(schedule.NextStart(now), At(c.zone, c.next, c.nextPick));
        } else if (c.open == nullptr) {
            EXPECT_EQ(schedule.NextStart(now), std::nullopt);
        }
    }
}

// The row names become test names, so they have to be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ZoneScheduleTest, testing::ValuesIn(kCases),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(ZoneScheduleShowTest, ASixtyMinuteShowAcrossTheChangeLastsSixtyMinutes) {
    // Row 4 is the Berlin show from 01:30 on the night the clocks jump from 02:00 to 03:00. It
    // ends at 03:30 local time: two hours on the clock, but 3600 seconds in fact.
    const ZoneCase& c = kCases[4];
    const auto window = Schedule::Of(SettingsOf(c)).CurrentOrNextWindow(At(c.zone, c.now));
    ASSERT_TRUE(window.has_value());
    EXPECT_EQ(window->m_showEnd - window->m_showStart, 3600);
}

TEST(ZoneScheduleShowTest, AnEntryPastItsLastDayIsFinished) {
    // Row 16 asks on 7 January 2027 about an entry whose last day is the 6th.
    const ZoneCase& c = kCases[16];
    RecordingSnapshot snapshot;
    snapshot.m_settings = SettingsOf(c);
    EXPECT_EQ(StateOf(snapshot, At(c.zone, c.now)), EntryState::Finished);
}

TEST(ZoneScheduleShowTest, AnUnknownZoneIsNeverDueNorOver) {
    RecordingSettings settings;
    settings.m_zone = "Mars/Olympus_Mons";
    settings.m_type = RecordingType::Daily;
    // The moment is made in UTC because the date library throws for a zone it does not know. The
    // schedule has to cope with such a zone quietly: it reports no start and claims neither that
    // the entry is due nor that it is over.
    settings.m_start = At("UTC", "2027-01-04 20:00");
    const Schedule schedule = Schedule::Of(settings);
    for (const char* now : {"2027-01-04 20:30", "2027-01-05 23:00"}) {
        EXPECT_FALSE(schedule.IsDue(At("UTC", now)));
        EXPECT_FALSE(schedule.IsOver(At("UTC", now)));
    }
    EXPECT_EQ(schedule.NextStart(At("UTC", "2027-01-04 20:30")), std::nullopt);
}

// Runs single passes with no threads. The starter counts and reports success but records nothing,
// so a test that needs a run to end has to clear m_isRecording itself. The process zone differs
// from the Berlin zone of the entries, which keeps the two from being confused.
class ZoneSchedulerPassTest : public testing::Test {
protected:
    CRecording& Add(const char* name, const char* zone, const char* start, std::uint32_t minutes) {
        auto entry = std::make_unique<CRecording>();
        entry->m_name = name;
        entry->m_zone = zone;
        entry->m_type = RecordingType::Daily;
        entry->m_start = At(zone, start);
        entry->m_duration = minutes;
        return m_list.Append(std::move(entry));
    }
    // The caller gives the moment, so a test can step over a clock change in any stride it likes.
    void Pass(std::int64_t now) { RunSchedulerPass(m_list, m_lock, now, m_exit, m_starter, m_log); }

    TzGuard m_zone{kZoneUsEastern};
    CRecordingList m_list;
    std::mutex m_lock;
    std::atomic<bool> m_exit{false};
    std::vector<std::string> m_lines;
    int m_starts = 0;
    RecorderStarter m_starter = [this](CRecording&) {
        ++m_starts;
        return true;
    };
    LogWriter m_log = [this](const std::string& text) { m_lines.push_back(text); };
};

TEST_F(ZoneSchedulerPassTest, AStartTheClocksSkipIsSaidInTheLog) {
    CRecording& jazz = Add("Jazz Hour", "Europe/Berlin", "2027-01-04 02:30", 60);
    // The clock goes from 01:59 to 03:00 within one real minute, so this is the last minute before
    // the replaced start, and nothing may begin yet.
    Pass(At("Europe/Berlin", "2027-03-28 01:59"));
    EXPECT_EQ(m_starts, 0);
    // 02:30 is skipped on this day, so the run starts at the jump, and a second log line explains
    // the odd hour.
    Pass(At("Europe/Berlin", "2027-03-28 03:00"));
    EXPECT_THAT(m_lines,
                ElementsAre("Jazz Hour: start by timer",
                            "Jazz Hour: 02:30 does not exist on 2027-03-28 in Europe/Berlin; started at 03:00"));
    EXPECT_TRUE(jazz.m_isRecording);
}

TEST_F(ZoneSchedulerPassTest, AStartThatHappensTwiceRecordsOnce) {
    CRecording& night = Add("Night", "Europe/Berlin", "2027-01-04 02:30", 20);
    const std::int64_t first = At("Europe/Berlin", "2027-10-31 02:30", Pick::First);
    const std::int64_t second = At("Europe/Berlin", "2027-10-31 02:30", Pick::Second);
    // Makes sure the two picks really are the two passes of the same hour; were they equal, the
    // sweep below would prove nothing.
    ASSERT_EQ(second - first, 3600);
    // Sweeps in steps of 30 seconds from one minute before the first 02:30 to half an hour after
    // the second, so both possible 20 minute windows are crossed from end to end.
    for (std::int64_t now = first - 60; now <= second + 30 * 60; now += 30) {
        Pass(now);
        // Plays the recorder's part. If the flag stayed set, the entry would still count as
        // recording at the second 02:30, and a single start would say nothing about the repeated
        // hour.
        if (night.m_isRecording && night.m_stopRequested) {
            night.m_isRecording = false; // the recorder ends its run
        }
    }
    EXPECT_EQ(m_starts, 1);
}

} // namespace
