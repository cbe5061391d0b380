/*
 * Checks when a recording window is open, when it is over, when the next one starts and which
 * state an entry shows, mostly from tables of cases. The tables give local date and time, and
 * MomentOf turns these into epoch seconds under the zone that a TzGuard has set, so the guard must
 * come before the first conversion. Due and over are separate answers: both are false before a
 * window, for a damaged entry and at certain end seconds. The state cases build their snapshots
 * through the calls of CRunStatus, and one more test compares a live entry with its snapshot.
 */
#include "scheduler/Schedule.h"

#include "model/Calendar.h"
#include "model/ListOperations.h"
#include "model/RecordingList.h"
#include "tests/support/TzGuard.h"

#include <gtest/gtest.h>

#include <ctime>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace {

// Wall-clock fields as a person writes them, with the month from 1 to 12. It carries no zone, so
// it names a moment only together with the zone in force.
struct Local {
    int year, month, day, hour, minute, second;
};

// Depends on the zone in force at the time of the call. A local time without a moment is reported
// as a failure and replaced by 0, because a function that returns a value cannot use the ASSERT
// macros to leave the test.
std::int64_t MomentOf(const Local& t) {
    const auto moment = MakeLocalTime(t.year, t.month, t.day, t.hour, t.minute, t.second);
    if (!moment) {
        ADD_FAILURE() << "no moment for " << t.year << "-" << t.month << "-" << t.day;
        return 0;
    }
    return *moment;
}

// Names a moment regardless of the zone in force, which the daylight-saving cases need where a
// local time does not exist or happens twice. Seconds are always zero; callers add them to the
// result.
std::int64_t Utc(int year, int month, int day, int hour, int minute) {
    std::tm fields{};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    return static_cast<std::int64_t>(::timegm(&fields));
}

// A duration as a damaged settings file may hold it: a negative number stored into the unsigned field.
constexpr std::uint32_t Negative(std::int64_t minutes) {
    // The conversion is modulo 2^32, so -60 becomes 4294967236.
    return static_cast<std::uint32_t>(minutes);
}

constexpr auto kDaily = RecordingType::Daily;
constexpr auto kWeekly = RecordingType::Weekly;
constexpr auto kOnce = RecordingType::Once;

// start is the entry's first date and may lie long before or after now; a repeating entry takes
// only its time of day, its length and, if weekly, its weekday from it. The end second is still
// due for a window within one day, such as 11:00:00 for 10:00 plus 60 minutes. For a daily or
// weekly window that reaches the next day, the end second is neither due nor over, and over begins
// one second later.
struct WindowCase {
    const char* label;
    RecordingType type;
    Local start;
    std::uint32_t minutes;
    Local now;
    bool due;
    bool over;
};

// Wall-clock cases: each holds in every zone. 2024-03-15 is a Friday; 2024-01-10 a Wednesday (winter);
// 2024-03-10/03-31 and 2024-10-27/11-03 are the daylight-saving changes in the US and in Europe.
const std::vector<WindowCase> kWallClockCases = {
    {"once before start", kOnce, {2024, 3, 15, 10, 0, 0}, 60, {2024, 3, 15, 9, 59, 59}, false, false},
    {"once at start", kOnce, {2024, 3, 15, 10, 0, 0}, 60, {2024, 3, 15, 10, 0, 0}, true, false},
    {"once at end", kOnce, {2024, 3, 15, 10, 0, 0}, 60, {2024, 3, 15, 11, 0, 0}, true, false},
    {"once after end", kOnce, {2024, 3, 15, 10, 0, 0}, 60, {2024, 3, 15, 11, 0, 1}, false, true},
    {"once next day", kOnce, {2024, 3, 15, 10, 0, 0}, 60, {2024, 3, 16, 10, 30, 0}, false, true},
    {"once the day before", kOnce, {2024, 3, 15, 10, 0, 0}, 60, {2024, 3, 14, 10, 30, 0}, false, false},

    {"daily at start", kDaily, {2024, 1, 10, 10, 0, 0}, 60, {2024, 3, 15, 10, 0, 0}, true, false},
    {"daily at end", kDaily, {2024, 1, 10, 10, 0, 0}, 60, {2024, 3, 15, 11, 0, 0}, true, false},
    {"daily after end", kDaily, {2024, 1, 10, 10, 0, 0}, 60, {2024, 3, 15, 11, 0, 1}, false, true},
    {"daily before start", kDaily, {2024, 1, 10, 10, 0, 0}, 60, {2024, 3, 15, 9, 59, 59}, false, false},
    {"daily early morning not stopped", kDaily, {2024, 1, 10, 10, 0, 0}, 60, {2024, 3, 15, 9, 0, 0}, false, false},
    {"daily made in winter, summer", kDaily, {2024, 1, 10, 10, 0, 0}, 60, {2024, 7, 20, 10, 0, 0}, true, false},
    {"daily made in winter, summer end", kDaily, {2024, 1, 10, 10, 0, 0}, 60, {2024, 7, 20, 11, 0, 1}, false, true},
    {"daily start date in future", kDaily, {2030, 6, 1, 10, 0, 0}, 60, {2024, 3, 15, 10, 30, 0}, true, false},
    {"daily eu spring change", kDaily, {2024, 1, 10, 10, 0, 0}, 60, {2024, 3, 31, 10, 0, 0}, true, false},
    {"daily eu spring change end", kDaily, {2024, 1, 10, 10, 0, 0}, 60, {2024, 3, 31, 11, 0, 1}, false, true},
    {"daily us spring change", kDaily, {2024, 1, 10, 10, 0, 0}, 60, {2024, 3, 10, 10, 59, 0}, true, false},
    {"daily eu autumn change", kDaily, {2024, 1, 10, 10, 0, 0}, 60, {2024, 10, 27, 10, 30, 0}, true, false},
    {"daily us autumn change end", kDaily, {2024, 1, 10, 10, 0, 0}, 60, {2024, 11, 3, 11, 30, 0}, false, true},

    {"midnight window start", kDaily, {2024, 1, 10, 23, 30, 0}, 60, {2024, 3, 15, 23, 30, 0}, true, false},
    {"midnight window before midnight", kDaily, {2024, 1, 10, 23, 30, 0}, 60, {2024, 3, 15, 23, 59, 59}, true, false},
    {"midnight window at midnight", kDaily, {2024, 1, 10, 23, 30, 0}, 60, {2024, 3, 16, 0, 0, 0}, true, false},
    {"midnight window last due second", kDaily, {2024, 1, 10, 23, 30, 0}, 60, {2024, 3, 16, 0, 29, 59}, true, false},
    {"midnight window end second", kDaily, {2024, 1, 10, 23, 30, 0}, 60, {2024, 3, 16, 0, 30, 0}, false, false},
    {"midnight window after end", kDaily, {2024, 1, 10, 23, 30, 0}, 60, {2024, 3, 16, 0, 30, 1}, false, true},
    {"midnight window noon", kDaily, {2024, 1, 10, 23, 30, 0}, 60, {2024, 3, 16, 12, 0, 0}, false, true},
    {"midnight window just before start", kDaily, {2024, 1, 10, 23, 30, 0}, 60, {2024, 3, 16, 23, 29, 59}, false, true},

    {"ends at midnight, last second", kDaily, {2024, 1, 10, 23, 0, 0}, 60, {2024, 3, 15, 23, 59, 59}, true, false},
    {"ends at midnight, midnight", kDaily, {2024, 1, 10, 23, 0, 0}, 60, {2024, 3, 16, 0, 0, 0}, false, false},
    {"ends at midnight, after", kDaily, {2024, 1, 10, 23, 0, 0}, 60, {2024, 3, 16, 0, 0, 1}, false, true},

    {"weekly D start", kWeekly, {2024, 3, 1, 23, 0, 0}, 120, {2024, 3, 15, 23, 0, 0}, true, false},
    {"weekly D last second", kWeekly, {2024, 3, 1, 23, 0, 0}, 120, {2024, 3, 15, 23, 59, 59}, true, false},
    {"weekly D+1 midnight", kWeekly, {2024, 3, 1, 23, 0, 0}, 120, {2024, 3, 16, 0, 0, 0}, true, false},
    {"weekly D+1 last due second", kWeekly, {2024, 3, 1, 23, 0, 0}, 120, {2024, 3, 16, 0, 59, 59}, true, false},
    {"weekly D+1 end second", kWeekly, {2024, 3, 1, 23, 0, 0}, 120, {2024, 3, 16, 1, 0, 0}, false, false},
    {"weekly D+1 after end", kWeekly, {2024, 3, 1, 23, 0, 0}, 120, {2024, 3, 16, 1, 0, 1}, false, true},
    {"weekly D+1 evening", kWeekly, {2024, 3, 1, 23, 0, 0}, 120, {2024, 3, 16, 22, 59, 59}, false, true},
    {"weekly D+1 late not stopped", kWeekly, {2024, 3, 1, 23, 0, 0}, 120, {2024, 3, 16, 23, 30, 0}, false, false},
    {"weekly D early morning", kWeekly, {2024, 3, 1, 23, 0, 0}, 120, {2024, 3, 15, 0, 30, 0}, false, false},
    {"weekly D+2 early morning", kWeekly, {2024, 3, 1, 23, 0, 0}, 120, {2024, 3, 17, 0, 30, 0}, false, false},
    {"weekly D-1 evening", kWeekly, {2024, 3, 1, 23, 0, 0}, 120, {2024, 3, 14, 23, 30, 0}, false, false},
    {"weekly same day window", kWeekly, {2024, 3, 4, 10, 0, 0}, 60, {2024, 3, 18, 10, 30, 0}, true, false},
    {"weekly same day window, D+1", kWeekly, {2024, 3, 4, 10, 0, 0}, 60, {2024, 3, 19, 10, 30, 0}, false, false},
    {"weekly same day window over", kWeekly, {2024, 3, 4, 10, 0, 0}, 60, {2024, 3, 18, 11, 0, 1}, false, true},
    {"weekly same day window, D+1 late", kWeekly, {2024, 3, 4, 10, 0, 0}, 60, {2024, 3, 19, 11, 30, 0}, false, false},

    {"zero minutes before", kDaily, {2024, 1, 10, 10, 0, 0}, 0, {2024, 3, 15, 9, 59, 59}, false, false},
    {"zero minutes at start", kDaily, {2024, 1, 10, 10, 0, 0}, 0, {2024, 3, 15, 10, 0, 0}, true, false},
    {"zero minutes after", kDaily, {2024, 1, 10, 10, 0, 0}, 0, {2024, 3, 15, 10, 0, 1}, false, true},

    {"daily whole day, start", kDaily, {2024, 1, 10, 10, 0, 0}, 1440, {2024, 3, 15, 10, 0, 0}, true, false},
    {"daily whole day, afternoon", kDaily, {2024, 1, 10, 10, 0, 0}, 1440, {2024, 3, 15, 15, 0, 0}, true, false},
    {"daily whole day, last second", kDaily, {2024, 1, 10, 10, 0, 0}, 1440, {2024, 3, 15, 9, 59, 59}, true, false},
    {"weekly whole day, D", kWeekly, {2024, 3, 4, 10, 0, 0}, 1440, {2024, 3, 18, 10, 0, 0}, true, false},
    {"weekly whole day, D+1", kWeekly, {2024, 3, 4, 10, 0, 0}, 1440, {2024, 3, 19, 9, 59, 59}, true, false},
    {"weekly whole day, D+1 end", kWeekly, {2024, 3, 4, 10, 0, 0}, 1440, {2024, 3, 19, 10, 0, 0}, false, false},
    {"weekly whole day, D+1 after", kWeekly, {2024, 3, 4, 10, 0, 0}, 1440, {2024, 3, 19, 10, 0, 1}, false, false},
    {"weekly whole day, D morning", kWeekly, {2024, 3, 4, 10, 0, 0}, 1440, {2024, 3, 18, 9, 59, 59}, false, false},
    {"weekly whole day, D+2", kWeekly, {2024, 3, 4, 10, 0, 0}, 1440, {2024, 3, 20, 10, 0, 0}, false, false},

    {"daily 60 hours, morning", kDaily, {2024, 1, 10, 10, 0, 0}, 3600, {2024, 3, 15, 9, 0, 0}, true, false},
    {"daily 60 hours, evening", kDaily, {2024, 1, 10, 10, 0, 0}, 3600, {2024, 3, 15, 21, 0, 0}, true, false},
    {"weekly 60 hours, D+2", kWeekly, {2024, 3, 4, 10, 0, 0}, 3600, {2024, 3, 20, 10, 0, 0}, false, false},

    {"once negative duration, decades later",
     kOnce,
     {2024, 3, 15, 10, 0, 0},
     Negative(-60),
     {2100, 1, 1, 0, 0, 0},
     true,
     false},
    {"daily negative duration", kDaily, {2024, 1, 10, 10, 0, 0}, Negative(-60), {2024, 3, 15, 9, 0, 0}, true, false},

    {"unknown type in window",
     static_cast<RecordingType>(5),
     {2024, 3, 15, 10, 0, 0},
     60,
     {2024, 3, 15, 10, 30, 0},
     false,
     false},
    {"unknown type after window",
     static_cast<RecordingType>(-1),
     {2024, 3, 15, 10, 0, 0},
     60,
     {2024, 3, 16, 10, 30, 0},
     false,
     false},
};

// The parameter is the zone's description, as TzGuard takes it.
class WallClockWindowTest : public testing::TestWithParam<const char*> {};

// A daily window across midnight stays over until its next start, so 23:29:59 still counts as over
// for 23:30, while one within a day is over only until midnight. A weekly window reaches at most
// into the day after its weekday: 60 hours from Monday are not due on Wednesday. A daily window of
// 1440 minutes or more is due at every time of day.
TEST_P(WallClockWindowTest, DecidesStartAndStop) {
    const TzGuard zone(GetParam());
    for (const auto& c : kWallClockCases) {
        SCOPED_TRACE(c.label);
        // Start and now are converted separately, each with the offset of its own date. In Central
        // Europe 10:00 is 09:00 UTC in January and 08:00 UTC in July, so counting whole days of
        // 86,400 seconds from a winter start would be an hour off in summer.
        const std::int64_t start = MomentOf(c.start);
        const std::int64_t now = MomentOf(c.now);
        // Both answers are checked for the same moment, because a case is often defined by being
        // neither due nor over.
        EXPECT_EQ(Schedule(c.type, start, c.minutes).IsDue(now), c.due);
        EXPECT_EQ(Schedule(c.type, start, c.minutes).IsOver(now), c.over);
    }
}

// Two zones with daylight saving and two without run the same table. Times that are skipped or
// doubled in one of them therefore have no place in it and belong to the next test.
INSTANTIATE_TEST_SUITE_P(Zones, WallClockWindowTest,
                         testing::Values(kZoneCentralEurope, kZoneNoDst, kZoneUsEastern, "UTC0"));

// now is in epoch seconds here instead of Local, because 02:30 on the autumn day names two
// different moments.
struct MomentCase {
    const char* label;
    RecordingType type;
    Local start;
    std::uint32_t minutes;
    std::int64_t now;
    bool due;
    bool over;
};

// Central Europe: summer time from 2024-03-31 02:00 CET to 2024-10-27 03:00 CEST.
TEST(DaylightSavingWindowTest, KeepsWallClockTimeOfDayAndAbsoluteLength) {
    // The guard must stand before the table, whose initialisers already call MomentOf. For the
    // same reason the table is a local variable and not a constant outside the test.
    const TzGuard zone(kZoneCentralEurope);
    // In UTC terms, 01:00 on the spring day is 03:00 CEST, the first second after the jump, and
    // the window from 02:30 still ends at 03:30. On the autumn day 00:30 UTC is the 02:30 in
    // summer time and 01:30 UTC the one in winter time. The lengthened window starts at 01:00 CET,
    // which is 00:00 UTC, and three hours later the clock shows 05:00 CEST.
    const std::vector<MomentCase> cases = {
        // 02:30 does not exist on the spring day; the clock jumps from 02:00 straight into the window.
        {"spring day, 01:59:59", kDaily, {2024, 1, 10, 2, 30, 0}, 60, Utc(2024, 3, 31, 0, 59) + 59, false, false},
        {"spring day, 03:00", kDaily, {2024, 1, 10, 2, 30, 0}, 60, Utc(2024, 3, 31, 1, 0), true, false},
        {"spring day, 03:30:01", kDaily, {2024, 1, 10, 2, 30, 0}, 60, Utc(2024, 3, 31, 1, 30) + 1, false, true},
        // 02:30 happens twice on the autumn day; both times are in the window.
        {"autumn day, first 02:30", kDaily, {2024, 1, 10, 2, 30, 0}, 60, Utc(2024, 10, 27, 0, 30), true, false},
        {"autumn day, second 02:30", kDaily, {2024, 1, 10, 2, 30, 0}, 60, Utc(2024, 10, 27, 1, 30), true, false},
        // A window whose own date has the change inside it keeps its length in seconds: 01:00 CEST plus three
        // hours is 03:00 CET, so on every later day the window ends at 03:00 wall-clock time...
        {"shortened window, 03:00",
         kDaily,
         {2024, 10, 27, 1, 0, 0},
         180,
         MomentOf({2024, 11, 5, 3, 0, 0}),
         true,
         false},
        {"shortened window, 03:00:01",
         kDaily,
         {2024, 10, 27, 1, 0, 0},
         180,
         MomentOf({2024, 11, 5, 3, 0, 1}),
         false,
         true},
        // ...and one made on the spring day ends at 05:00.
        {"lengthened window, 04:30",
         kDaily,
         {2024, 3, 31, 1, 0, 0},
         180,
         MomentOf({2024, 4, 5, 4, 30, 0}),
         true,
         false},
        {"lengthened window, 05:00:01",
         kDaily,
         {2024, 3, 31, 1, 0, 0},
         180,
         MomentOf({2024, 4, 5, 5, 0, 1}),
         false,
         true},
        // The next-day probe is exactly 86,400 s on, not the same wall-clock time on the next date: for a
        // window from 23:00 into the 23-hour spring day it lands an hour late, so on later days the window
        // ends at 03:00 although its end on the spring day itself was 04:00 CEST.
        {"into the spring day, 02:59:59",
         kDaily,
         {2024, 3, 30, 23, 0, 0},
         240,
         MomentOf({2024, 4, 10, 2, 59, 59}),
         true,
         false},
        {"into the spring day, 03:00",
         kDaily,
         {2024, 3, 30, 23, 0, 0},
         240,
         MomentOf({2024, 4, 10, 3, 0, 0}),
         false,
         false},
        {"into the spring day, 03:30",
         kDaily,
         {2024, 3, 30, 23, 0, 0},
         240,
         MomentOf({2024, 4, 10, 3, 30, 0}),
         false,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Only the start is converted; now is already a moment.
        const std::int64_t start = MomentOf(c.start);
        EXPECT_EQ(Schedule(c.type, start, c.minutes).IsDue(c.now), c.due);
        EXPECT_EQ(Schedule(c.type, start, c.minutes).IsOver(c.now), c.over);
    }
}

// The product is taken modulo 2^32. For -60 minutes that gives 2^32 - 3600 seconds, which is why
// the case above with a negative duration is still due in 2100.
TEST(WindowSecondsTest, MultipliesInThirtyTwoUnsignedBits) {
    EXPECT_EQ(WindowSeconds(60), 3600U);
    EXPECT_EQ(WindowSeconds(1440), 86400U);
    EXPECT_EQ(WindowSeconds(Negative(-60)), 4294963696U); // more than 136 years, never a negative window
    // 71582789 * 60 = 4294967340, which is 44 more than 2^32. The largest count of minutes that
    // does not wrap is 71582788.
    EXPECT_EQ(WindowSeconds(71582789), 44U);              // the product wraps
}

// A repeating window is placed by the local date of its start, so a start without a usable date
// can match no day. Such an entry must neither begin nor be taken for finished.
TEST(DamagedStartTest, RepeatingEntryWithoutLocalDateIsNeitherDueNorOver) {
    const TzGuard zone(kZoneCentralEurope);
    const std::int64_t now = MomentOf({2024, 3, 15, 10, 0, 0});
    // The seven days are added as seconds, which gives a moment in January 3001 without asking for
    // a local time in that year.
    const std::int64_t beyondYear3000 = MomentOf({3000, 12, 31, 10, 0, 0}) + 7 * kSecondsPerDay;
    // The starts are one hour before the epoch, the smallest number of the type and a date too far
    // ahead. The first is written with its type so that all three elements of the list agree.
    for (const std::int64_t start : {std::int64_t{-3600}, std::numeric_limits<std::int64_t>::min(), beyondYear3000}) {
        for (const auto type : {kDaily, kWeekly}) {
            SCOPED_TRACE(testing::Message() << "start " << start << " type " << static_cast<int>(type));
            // A negative duration makes a window that would otherwise cover now.
            for (const std::uint32_t minutes : {std::uint32_t{1440}, Negative(-1)}) {
                // With 1440 minutes a daily entry with a sound start would be due at any time of
                // day, so false can only come from the start.
                EXPECT_FALSE(Schedule(type, start, minutes).IsDue(now));
                EXPECT_FALSE(Schedule(type, start, minutes).IsOver(now));
            }
        }
    }
}

// A one-time entry is compared by moment alone and needs no local date. Its start can therefore be
// any 64-bit number, and neither start plus length nor now minus start may be computed in a way
// that overflows, which is undefined for signed numbers.
TEST(DamagedStartTest, OnceComparesWithoutOverflowAtTheEndsOfTheRange) {
    const TzGuard zone(kZoneCentralEurope);
    const std::int64_t now = MomentOf({2024, 3, 15, 10, 0, 0});
    constexpr auto kLatest = std::numeric_limits<std::int64_t>::max();
    constexpr auto kEarliest = std::numeric_limits<std::int64_t>::min();
    EXPECT_FALSE(Schedule(kOnce, kLatest, Negative(-1)).IsDue(now));
    EXPECT_FALSE(Schedule(kOnce, kLatest, Negative(-1)).IsOver(now));
    // Even a window of some 136 years has long ended when it starts at the smallest number, so
    // this entry is over, unlike a repeating one with the same start.
    EXPECT_FALSE(Schedule(kOnce, kEarliest, Negative(-1)).IsDue(now));
    EXPECT_TRUE(Schedule(kOnce, kEarliest, Negative(-1)).IsOver(now));
    // The window is 60 seconds long and would end 50 seconds past the largest number. At that
    // number only 10 seconds of it have passed, so it is due and not over.
    EXPECT_TRUE(Schedule(kOnce, kLatest - 10, 1).IsDue(kLatest));
    EXPECT_FALSE(Schedule(kOnce, kLatest - 10, 1).IsOver(kLatest));
}

TEST(DamagedStartTest, ProbeBeforeTheEpochIsNeitherDueNorOver) {
    // The start's date is 1970-01-01, where local times before 01:00 CET lie before the epoch.
    const TzGuard zone(kZoneCentralEurope);
    // 23:30 CET on that date is second 81,000, so the window itself lies after the epoch and ends
    // at second 84,600.
    const std::int64_t start = MomentOf({1970, 1, 1, 23, 30, 0});
    // Carried to the start's date, 00:15 CET is second -2700, which has no moment here. A day
    // later would be second 83,700, inside the window, so both answers below are false only
    // because of the missing moment. At 01:15 the probe is second 900, a day later 87,300, and
    // that is past the end.
    const std::int64_t now = MomentOf({2024, 3, 16, 0, 15, 0});
    EXPECT_FALSE(Schedule(kDaily, start, 60).IsDue(now));
    EXPECT_FALSE(Schedule(kDaily, start, 60).IsOver(now));
    // Later that night the probe has a moment again, and the ordinary next-day rule applies.
    EXPECT_TRUE(Schedule(kDaily, start, 60).IsOver(MomentOf({2024, 3, 16, 1, 15, 0})));
}

// What an entry's run looks like at the moment of a case.
enum class Run { None, Connecting, Writing, WaitingToRetry, RetryConnecting, EndedFailing, EndedWell };

// The fields up to removed describe the entry and the moment, the rest is what is expected. An
// empty windowStart and windowEnd mean that no window is open at now, and an empty nextStart that
// the entry will not start again.
struct StateCase {
    const char* label;
    RecordingType type;
    Local start;
    std::uint32_t minutes;
    Local now;
    Run run;
    // The moment of the stop matters, not only that there was one: it holds for the window it
    // falls into and no longer.
    std::optional<Local> userStoppedAt;
    bool removed;
    EntryState state;
    std::optional<Local> windowStart; // of the window open at now
    std::optional<Local> windowEnd;
    std::optional<Local> nextStart;
};

// Builds the entry as it would look at the case's moment. The run's history goes through the calls
// of CRunStatus in the order of a real run, so that its fields fit together as they would in the
// recorder. The zone must be set before the call.
RecordingSnapshot SnapshotOf(const StateCase& c) {
    RecordingSnapshot entry;
    entry.m_settings.m_type = c.type;
    entry.m_settings.m_start = MomentOf(c.start);
    entry.m_settings.m_duration = c.minutes;
    entry.m_isRemoved = c.removed;
    if (c.userStoppedAt) {
        entry.m_userStoppedAt = MomentOf(*c.userStoppedAt);
    }
    const std::int64_t now = MomentOf(c.now);
    // Every run began a minute ago; an ended one ended ten seconds ago.
    CRunStatus status;
    // A run that failed and then ended. The retry cases need the failure to be remembered across
    // EndRun.
    const auto failedRunBefore = [&] {
        status.BeginRun(now - 60);
        status.RecordFailure("connection refused", now - 30);
        status.EndRun(now - 10);
    };
    switch (c.run) {
    case Run::None:
        break;
    case Run::Connecting:
        status.BeginRun(now - 60);
        break;
    case Run::Writing:
        status.BeginRun(now - 60);
        status.Recording("show.mp3");
        break;
    // The run has not ended: it failed five seconds ago and will try again in ten, so the entry
    // still counts as recording.
    case Run::WaitingToRetry:
        status.BeginRun(now - 60);
        status.RecordFailure("connection refused", now - 5);
        status.WaitUntil(now + 10);
        break;
    // Differs from Connecting only by the failed run before it. This one must read as Retrying and
    // the other as Recording, so BeginRun must not wipe out the earlier failure.
    case Run::RetryConnecting:
        failedRunBefore();
        status.BeginRun(now);
        break;
    // No run is active any more. While the window is open the entry still reads as Retrying; once
    // it is closed, the same history counts for nothing and a daily entry is Waiting.
    case Run::EndedFailing:
        failedRunBefore();
        break;
    case Run::EndedWell:
        status.BeginRun(now - 60);
        status.Recording("show.mp3");
        status.EndRun(now - 10);
        break;
    }
    // True for the four runs that have begun and not ended. It stays true when the user has just
    // stopped a run that is still finishing, and the state must be Stopped all the same.
    entry.m_isRecording = c.run == Run::Connecting || c.run == Run::Writing || c.run == Run::WaitingToRetry ||
                          c.run == Run::RetryConnecting;
    // Taken after the last call on the status, because the snapshot is meant to show the finished
    // history.
    entry.m_status = status.Snapshot();
    return entry;
}

// Keeps an empty value empty, so the expected columns can be compared directly with the optional
// results of the schedule.
std::optional<std::int64_t> MomentOf(const std::optional<Local>& t) {
    return t ? std::optional(MomentOf(*t)) : std::nullopt;
}

// 2026-12-02 and 2026-12-16 are Wednesdays; a daily show from 23:30 to 00:30 crosses midnight, the month's end and the
// year's end on 2026-12-31.
const StateCase kStateCases[] = {
    {"once, not yet",
     kOnce,
     {2026, 12, 16, 9, 0, 0},
     30,
     {2026, 12, 16, 8, 0, 0},
     Run::None,
     {},
     false,
     EntryState::Waiting,
     {},
     {},
     Local{2026, 12, 16, 9, 0, 0}},
    {"once, window open, not started yet",
     kOnce,
     {2026, 12, 16, 9, 0, 0},
     30,
     {2026, 12, 16, 9, 10, 0},
     Run::None,
     {},
     false,
     EntryState::Waiting,
     Local{2026, 12, 16, 9, 0, 0},
     Local{2026, 12, 16, 9, 30, 0},
     {}},
    {"once, connecting",
     kOnce,
     {2026, 12, 16, 9, 0, 0},
     30,
     {2026, 12, 16, 9, 10, 0},
     Run::Connecting,
     {},
     false,
     EntryState::Recording,
     Local{2026, 12, 16, 9, 0, 0},
     Local{2026, 12, 16, 9, 30, 0},
     {}},
    {"once, writing",
     kOnce,
     {2026, 12, 16, 9, 0, 0},
     30,
     {2026, 12, 16, 9, 10, 0},
     Run::Writing,
     {},
     false,
     EntryState::Recording,
     Local{2026, 12, 16, 9, 0, 0},
     Local{2026, 12, 16, 9, 30, 0},
     {}},
    {"once, failed and waiting",
     kOnce,
     {2026, 12, 16, 9, 0, 0},
     30,
     {2026, 12, 16, 9, 10, 0},
     Run::WaitingToRetry,
     {},
     false,
     EntryState::Retrying,
     Local{2026, 12, 16, 9, 0, 0},
     Local{2026, 12, 16, 9, 30, 0},
     {}},
    {"once, connecting again after a failure",
     kOnce,
     {2026, 12, 16, 9, 0, 0},
     30,
     {2026, 12, 16, 9, 10, 0},
     Run::RetryConnecting,
     {},
     false,
     EntryState::Retrying,
     Local{2026, 12, 16, 9, 0, 0},
     Local{2026, 12, 16, 9, 30, 0},
     {}},
    {"once, failed run ended, next pass tries again",
     kOnce,
     {2026, 12, 16, 9, 0, 0},
     30,
     {2026, 12, 16, 9, 10, 0},
     Run::EndedFailing,
     {},
     false,
     EntryState::Retrying,
     Local{2026, 12, 16, 9, 0, 0},
     Local{2026, 12, 16, 9, 30, 0},
     {}},
    {"once, stopped by the user",
     kOnce,
     {2026, 12, 16, 9, 0, 0},
     30,
     {2026, 12, 16, 9, 10, 0},
     Run::EndedWell,
     Local{2026, 12, 16, 9, 9, 50},
     false,
     EntryState::Stopped,
     Local{2026, 12, 16, 9, 0, 0},
     Local{2026, 12, 16, 9, 30, 0},
     {}},
    {"once, stopped while the recorder ends its last read",
     kOnce,
     {2026, 12, 16, 9, 0, 0},
     30,
     {2026, 12, 16, 9, 10, 0},
     Run::Writing,
     Local{2026, 12, 16, 9, 10, 0},
     false,
     EntryState::Stopped,
     Local{2026, 12, 16, 9, 0, 0},
     Local{2026, 12, 16, 9, 30, 0},
     {}},
    {"once, a failing run stopped by the user",
     kOnce,
     {2026, 12, 16, 9, 0, 0},
     30,
     {2026, 12, 16, 9, 10, 0},
     Run::WaitingToRetry,
     Local{2026, 12, 16, 9, 10, 0},
     false,
     EntryState::Stopped,
     Local{2026, 12, 16, 9, 0, 0},
     Local{2026, 12, 16, 9, 30, 0},
     {}},
    {"once, over",
     kOnce,
     {2026, 12, 16, 9, 0, 0},
     30,
     {2026, 12, 16, 9, 30, 1},
     Run::EndedWell,
     {},
     false,
     EntryState::Finished,
     {},
     {},
     {}},
    {"once, over after a stop",
     kOnce,
     {2026, 12, 16, 9, 0, 0},
     30,
     {2026, 12, 16, 9, 31, 0},
     Run::EndedWell,
     Local{2026, 12, 16, 9, 10, 0},
     false,
     EntryState::Finished,
     {},
     {},
     {}},
    {"once, removed while its window is open",
     kOnce,
     {2026, 12, 16, 9, 0, 0},
     30,
     {2026, 12, 16, 9, 10, 0},
     Run::None,
     {},
     true,
     EntryState::Finished,
     Local{2026, 12, 16, 9, 0, 0},
     Local{2026, 12, 16, 9, 30, 0},
     {}},

    {"daily, before its window",
     kDaily,
     {2026, 12, 1, 23, 30, 0},
     60,
     {2026, 12, 31, 22, 0, 0},
     Run::None,
     {},
     false,
     EntryState::Waiting,
     {},
     {},
     Local{2026, 12, 31, 23, 30, 0}},
    {"daily, open across the year's end",
     kDaily,
     {2026, 12, 1, 23, 30, 0},
     60,
     {2027, 1, 1, 0, 15, 0},
     Run::Writing,
     {},
     false,
     EntryState::Recording,
     Local{2026, 12, 31, 23, 30, 0},
     Local{2027, 1, 1, 0, 30, 0},
     Local{2027, 1, 1, 23, 30, 0}},
    {"daily, stopped before midnight, still stopped after it",
     kDaily,
     {2026, 12, 1, 23, 30, 0},
     60,
     {2027, 1, 1, 0, 15, 0},
     Run::EndedWell,
     Local{2026, 12, 31, 23, 40, 0},
     false,
     EntryState::Stopped,
     Local{2026, 12, 31, 23, 30, 0},
     Local{2027, 1, 1, 0, 30, 0},
     Local{2027, 1, 1, 23, 30, 0}},
    {"daily, yesterday's stop does not hold today",
     kDaily,
     {2026, 12, 1, 23, 30, 0},
     60,
     {2027, 1, 1, 0, 15, 0},
     Run::None,
     Local{2026, 12, 30, 23, 40, 0},
     false,
     EntryState::Waiting,
     Local{2026, 12, 31, 23, 30, 0},
     Local{2027, 1, 1, 0, 30, 0},
     Local{2027, 1, 1, 23, 30, 0}},
    {"daily, after the stopped window",
     kDaily,
     {2026, 12, 1, 23, 30, 0},
     60,
     {2027, 1, 1, 0, 30, 1},
     Run::EndedWell,
     Local{2026, 12, 31, 23, 40, 0},
     false,
     EntryState::Waiting,
     {},
     {},
     Local{2027, 1, 1, 23, 30, 0}},
    {"daily, failing at the end of February",
     kDaily,
     {2026, 1, 31, 10, 0, 0},
     60,
     {2026, 2, 28, 10, 30, 0},
     Run::WaitingToRetry,
     {},
     false,
     EntryState::Retrying,
     Local{2026, 2, 28, 10, 0, 0},
     Local{2026, 2, 28, 11, 0, 0},
     Local{2026, 3, 1, 10, 0, 0}},
    {"daily, a failure in yesterday's window is not retried today",
     kDaily,
     {2026, 1, 31, 10, 0, 0},
     60,
     {2026, 3, 1, 9, 0, 0},
     Run::EndedFailing,
     {},
     false,
     EntryState::Waiting,
     {},
     {},
     Local{2026, 3, 1, 10, 0, 0}},

    {"weekly, later on its weekday",
     kWeekly,
     {2026, 12, 2, 20, 0, 0},
     60,
     {2026, 12, 16, 14, 0, 0},
     Run::None,
     {},
     false,
     EntryState::Waiting,
     {},
     {},
     Local{2026, 12, 16, 20, 0, 0}},
    {"weekly, open on its weekday",
     kWeekly,
     {2026, 12, 2, 20, 0, 0},
     60,
     {2026, 12, 16, 20, 30, 0},
     Run::Writing,
     {},
     false,
     EntryState::Recording,
     Local{2026, 12, 16, 20, 0, 0},
     Local{2026, 12, 16, 21, 0, 0},
     Local{2026, 12, 23, 20, 0, 0}},
    {"weekly, not on the day after",
     kWeekly,
     {2026, 12, 2, 20, 0, 0},
     60,
     {2026, 12, 17, 20, 30, 0},
     Run::None,
     {},
     false,
     EntryState::Waiting,
     {},
     {},
     Local{2026, 12, 23, 20, 0, 0}},

    {"a type the scheduler does not know",
     static_cast<RecordingType>(7),
     {2026, 12, 16, 9, 0, 0},
     30,
     {2026, 12, 16, 9, 10, 0},
     Run::None,
     {},
     false,
     EntryState::Finished,
     {},
     {},
     {}},
};

// Covers which fact wins when several apply. Removal gives Finished even in an open window. A stop
// within the open window gives Stopped, ahead of a running or failing recorder; yesterday's stop
// does not. With no window open, past failures and stops are ignored: a one-time entry is Waiting
// before its window and Finished after it, and a repeating one is Waiting. An unknown type is
// Finished.
TEST(EntryStateTest, OneScheduleAnswersWindowNextStartAndState) {
    const TzGuard zone(kZoneCentralEurope);
    for (const StateCase& c : kStateCases) {
        SCOPED_TRACE(c.label);
        const RecordingSnapshot entry = SnapshotOf(c);
        // The same moment that SnapshotOf used for the run's history, so its times lie seconds
        // before or after this now.
        const std::int64_t now = MomentOf(c.now);
        // Made from the settings alone. Stops, failures and removal change the state but not the
        // window, so a removed entry still shows its open window.
        const Schedule schedule = Schedule::Of(entry.m_settings);
        EXPECT_EQ(StateOf(entry, now), c.state);
        // The window belongs to the day it began on, not to the date of now: at 00:15 on 1 January
        // the daily window from 23:30 still starts on 31 December.
        EXPECT_EQ(schedule.OpenWindowStart(now), MomentOf(c.windowStart));
        EXPECT_EQ(schedule.OpenWindowEnd(now), MomentOf(c.windowEnd));
        // The entry must be due exactly when a window start is given, which ties the two answers
        // together without another column.
        EXPECT_EQ(schedule.IsDue(now), c.windowStart.has_value());
        // The next start lies after now, so an open window does not count as its own next one. At
        // 20:30 on Wednesday the 16th the weekly show at 20:00 answers the 23rd, and a one-time
        // entry in its window answers nothing.
        EXPECT_EQ(schedule.NextStart(now), MomentOf(c.nextStart));
    }
}

// A live entry reads the same as its snapshot.
TEST(EntryStateTest, ALiveEntryReadsAsItsSnapshot) {
    const TzGuard zone(kZoneCentralEurope);
    const std::int64_t now = MomentOf({2026, 12, 16, 9, 10, 0});
    CRecordingList list;
    std::mutex listLock;
    const ListOperations operations(list, listLock);
    // The reference leads to the entry in the list, so the changes made through it below are seen
    // by the snapshots too.
    CRecording& entry = list.Append(std::make_unique<CRecording>());
    entry.m_type = kOnce;
    entry.m_start = MomentOf({2026, 12, 16, 9, 0, 0});
    entry.m_duration = 30;
    entry.m_isRecording = true;
    entry.m_runStatus.BeginRun(now - 60);
    // The same history as Run::WaitingToRetry in SnapshotOf, this time on an entry in a list.
    entry.m_runStatus.RecordFailure("connection refused", now - 5);
    entry.m_runStatus.WaitUntil(now + 10);
    // Takes a new snapshot at each call, since one taken earlier would not show the stop that is
    // set later. If the list had no entry 0, the result is empty and the comparison fails without
    // reading a missing snapshot.
    const auto stateOfSnapshot = [&] {
        const std::optional<RecordingSnapshot> snapshot = operations.SnapshotOf(0);
        return snapshot ? std::optional(StateOf(*snapshot, now)) : std::nullopt;
    };
    EXPECT_EQ(StateOf(entry, now), EntryState::Retrying);
    EXPECT_EQ(stateOfSnapshot(), EntryState::Retrying);
    // The recording flag and the pending retry stay as they are; the stop alone has to change the
    // state, for the live entry and for its snapshot alike.
    entry.m_userStoppedAt = now;
    EXPECT_EQ(StateOf(entry, now), EntryState::Stopped);
    EXPECT_EQ(stateOfSnapshot(), EntryState::Stopped);
}

} // namespace
