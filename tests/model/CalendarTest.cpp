#include "model/Calendar.h"

#include "tests/support/TzGuard.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

struct LocalTimeCase {
    const char* zone;
    int year, month, day, hour, minute, second;
    std::optional<std::int64_t> expected;
};

// Names the case by its input, so the test's name is the same in every listing (the default would print the
// case's raw bytes, which hold a pointer).
void PrintTo(const LocalTimeCase& c, std::ostream* out) {
    *out << c.zone << ' ' << c.year << '-' << c.month << '-' << c.day << ' ' << c.hour << ':' << c.minute << ':'
         << c.second;
}

class MakeLocalTimeTest : public testing::TestWithParam<LocalTimeCase> {};

TEST_P(MakeLocalTimeTest, ConvertsLocalFieldsOrFails) {
    const auto& c = GetParam();
    const TzGuard zone(c.zone);
    EXPECT_EQ(MakeLocalTime(c.year, c.month, c.day, c.hour, c.minute, c.second), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MakeLocalTimeTest,
    testing::Values(
        // 2006-03-14 20:15:07 CET = 19:15:07 UTC
        LocalTimeCase{kZoneCentralEurope, 2006, 3, 14, 20, 15, 7, 1142363707},
        // Summer time is decided by the zone's rules: 2006-07-01 12:00 CEST = 10:00 UTC.
        LocalTimeCase{kZoneCentralEurope, 2006, 7, 1, 12, 0, 0, 1151748000},
        LocalTimeCase{kZoneNoDst, 2006, 7, 1, 19, 0, 0, 1151748000},
        // The epoch itself is the first moment; a local time east of UTC on 1970-01-01 lies before it.
        LocalTimeCase{"UTC0", 1970, 1, 1, 0, 0, 0, 0},
        LocalTimeCase{kZoneCentralEurope, 1970, 1, 1, 0, 30, 0, std::nullopt},
        LocalTimeCase{kZoneNoDst, 1960, 5, 1, 10, 0, 0, std::nullopt},
        // West of UTC the last evening of 1969 is already after the epoch.
        LocalTimeCase{kZoneUsEastern, 1969, 12, 31, 23, 0, 0, 14400},
        // 2038 and beyond stay exact in 64 bits.
        LocalTimeCase{"UTC0", 2038, 1, 19, 3, 14, 8, 2147483648LL},
        LocalTimeCase{"UTC0", 2106, 2, 7, 6, 28, 16, 4294967296LL},
        LocalTimeCase{"UTC0", 3000, 12, 31, 23, 59, 59, 32535215999LL},
        LocalTimeCase{"UTC0", 3001, 1, 1, 0, 0, 0, std::nullopt}));

TEST(WeekdayOfTest, GivesSundayOneToSaturdaySeven) {
    const TzGuard zone(kZoneCentralEurope);
    EXPECT_EQ(WeekdayOf(0), 5);                                       // Thursday 1970-01-01
    EXPECT_EQ(WeekdayOf(*MakeLocalTime(2006, 3, 12, 0, 0, 0)), 1);    // Sunday
    EXPECT_EQ(WeekdayOf(*MakeLocalTime(2006, 3, 18, 23, 59, 59)), 7); // Saturday
}

TEST(WeekdayOfTest, FollowsTheLocalZoneAcrossMidnight) {
    // 1970-01-01 23:30 UTC is already Friday in Tokyo.
    const TzGuard zone(kZoneNoDst);
    EXPECT_EQ(WeekdayOf(23 * 3600 + 1800), 6);
}

TEST(WeekdayOfTest, IsZeroWithoutALocalDate) {
    const TzGuard zone("UTC0");
    EXPECT_EQ(WeekdayOf(-1), 0);
    EXPECT_EQ(WeekdayOf(32535216000LL), 0); // 3001-01-01
}

} // namespace
