/*
 * Converts between moments and local calendar fields through the C library, giving nothing for
 * moments before 1970 or local years after kLastYear. WeekdayOf relies on BreakLocalTime for that
 * limit.
 */
#include "model/Calendar.h"

#include <chrono>

namespace {

constexpr int kLastYear = 3000;

} // namespace

std::optional<std::int64_t> MakeLocalTime(int year, int month, int day, int hour, int minute, int second) {
    // 1969 passes because moment 0 still falls on 31 December 1969 in zones west of UTC.
    if (year < 1969 || year > kLastYear) {
        return std::nullopt;
    }
    std::tm fields{};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    // Negative lets mktime work out whether daylight saving applies.
    fields.tm_isdst = -1;
    // mktime also normalises the fields: 32 December 3000 becomes 1 January 3001, which the year
    // check after it refuses.
    const std::time_t moment = std::mktime(&fields);
    // mktime's error value -1 is also a moment before 1970, which is out of range anyway.
    if (moment < 0 || fields.tm_year + 1900 > kLastYear) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(moment);
}

std::optional<std::tm> BreakLocalTime(std::int64_t moment) {
    if (moment < 0) {
        return std::nullopt;
    }
    const auto seconds = static_cast<std::time_t>(moment);
    std::tm fields{};
    if (localtime_r(&seconds, &fields) == nullptr || fields.tm_year + 1900 > kLastYear) {
        return std::nullopt;
    }
    return fields;
}

int WeekdayOf(std::int64_t moment) {
    const auto fields = BreakLocalTime(moment);
    return fields ? fields->tm_wday + 1 : 0;
}

std::int64_t CurrentMoment() {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}
