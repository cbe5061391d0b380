#pragma once

#include <cstdint>
#include <ctime>
#include <optional>

// Calendar helpers in the process's local time zone (TZ). Every conversion is limited to the range
// 1970-01-01 00:00 UTC up to the end of the year 3000, the range the original platform's conversions accept,
// so that every part of the program agrees on which moments have a calendar date.

inline constexpr std::int64_t kSecondsPerDay = 86400;

// The moment of the given local calendar fields (month 1 to 12); daylight saving follows the zone's rules for
// that date. Empty for fields outside the supported range.
std::optional<std::int64_t> MakeLocalTime(int year, int month, int day, int hour, int minute, int second);

// The local calendar fields of a moment; empty outside the supported range.
std::optional<std::tm> BreakLocalTime(std::int64_t moment);

// The local weekday of a moment, Sunday = 1 to Saturday = 7; 0 when it has no local calendar date.
int WeekdayOf(std::int64_t moment);

// The current moment in whole seconds.
std::int64_t CurrentMoment();
