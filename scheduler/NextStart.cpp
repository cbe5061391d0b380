/*
 * Finds an entry's next opening by trying calendar days from now's date on, joining each date with
 * the start's local time of day, which therefore stays the same across clock changes.
 */
#include "scheduler/NextStart.h"

#include "model/Calendar.h"

namespace {

constexpr std::int64_t kDay = 86'400;

} // namespace

std::optional<std::int64_t> NextStart(RecordingType type, std::int64_t start, std::int64_t now) {
    if (type == RecordingType::Once) {
        return start >= now ? std::optional(start) : std::nullopt;
    }
    if (type != RecordingType::Daily && type != RecordingType::Weekly) {
        return std::nullopt;
    }
    const auto startFields = BreakLocalTime(start);
    if (!startFields) {
        return std::nullopt;
    }
    const int weekday = WeekdayOf(start);
    // Eight days reach the start's weekday again even when today's occurrence has just passed.
    for (int day = 0; day <= 8; ++day) {
        const auto dayFields = BreakLocalTime(now + day * kDay);
        if (!dayFields) {
            return std::nullopt;
        }
        const auto candidate = MakeLocalTime(dayFields->tm_year + 1900, dayFields->tm_mon + 1, dayFields->tm_mday,
                                             startFields->tm_hour, startFields->tm_min, startFields->tm_sec);
        // A start exactly at now still counts. For Weekly at 10:00, asked at 11:00 on its weekday,
        // day 0 has passed and day 7 is the first to match.
        if (candidate && *candidate >= now && (type == RecordingType::Daily || WeekdayOf(*candidate) == weekday)) {
            return candidate;
        }
    }
    return std::nullopt;
}
