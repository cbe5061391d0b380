#include "scheduler/RecordingWindow.h"

#include "model/Calendar.h"

#include <optional>

namespace {

// The moments both tests compare for a repeating entry in one pass.
struct RepeatingTerms {
    std::int64_t start;     // S
    std::int64_t end;       // E = S + W
    std::int64_t probe;     // P: now's local time of day on S's local date
    std::int64_t nextProbe; // P1 = P + one day
    bool crossesMidnight;   // S and E fall on different weekdays
    bool onStartWeekday;    // now's weekday is S's
    bool onNextWeekday;     // now's weekday is that of S + one day
};

std::optional<RepeatingTerms> TermsFor(std::int64_t start, std::uint32_t durationMinutes, std::int64_t now) {
    const auto startFields = BreakLocalTime(start);
    const auto nowFields = BreakLocalTime(now);
    if (!startFields || !nowFields) {
        return std::nullopt;
    }
    const auto probe = MakeLocalTime(startFields->tm_year + 1900, startFields->tm_mon + 1, startFields->tm_mday,
                                     nowFields->tm_hour, nowFields->tm_min, nowFields->tm_sec);
    if (!probe) {
        return std::nullopt;
    }
    const std::int64_t end = start + WindowSeconds(durationMinutes);
    const int nowWeekday = nowFields->tm_wday + 1;
    return RepeatingTerms{
        .start = start,
        .end = end,
        .probe = *probe,
        .nextProbe = *probe + kSecondsPerDay,
        .crossesMidnight = WeekdayOf(start) != WeekdayOf(end),
        .onStartWeekday = nowWeekday == startFields->tm_wday + 1,
        .onNextWeekday = nowWeekday == WeekdayOf(start + kSecondsPerDay),
    };
}

// Seconds from start to now when now is not before start. Exact for any two moments, since a damaged store
// can hold a start near either end of the 64-bit range.
std::optional<std::uint64_t> SecondsSince(std::int64_t start, std::int64_t now) {
    if (now < start) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(now) - static_cast<std::uint64_t>(start);
}

bool IsRepeating(RecordingType type) {
    return type == RecordingType::Daily || type == RecordingType::Weekly;
}

} // namespace

std::uint32_t WindowSeconds(std::uint32_t durationMinutes) {
    return durationMinutes * 60U;
}

bool IsDue(RecordingType type, std::int64_t start, std::uint32_t durationMinutes, std::int64_t now) {
    if (type == RecordingType::Once) {
        const auto elapsed = SecondsSince(start, now);
        return elapsed && *elapsed <= WindowSeconds(durationMinutes);
    }
    if (!IsRepeating(type)) {
        return false;
    }
    const auto terms = TermsFor(start, durationMinutes, now);
    if (!terms) {
        return false;
    }
    const bool weekly = type == RecordingType::Weekly;
    if ((!weekly || terms->onStartWeekday) && terms->start <= terms->probe && terms->probe <= terms->end) {
        return true;
    }
    return terms->crossesMidnight && terms->nextProbe < terms->end && (!weekly || terms->onNextWeekday);
}

std::optional<std::int64_t> OpenWindowStart(RecordingType type, std::int64_t start, std::uint32_t durationMinutes,
                                            std::int64_t now) {
    if (!IsDue(type, start, durationMinutes, now)) {
        return std::nullopt;
    }
    if (type == RecordingType::Once) {
        return start;
    }
    const auto terms = TermsFor(start, durationMinutes, now);
    if (!terms) {
        return std::nullopt;
    }
    // The probe stands where now stands within the window, on the start's own date (or the day after it).
    const bool onStartDate = terms->start <= terms->probe && terms->probe <= terms->end;
    return now - ((onStartDate ? terms->probe : terms->nextProbe) - terms->start);
}

bool IsOver(RecordingType type, std::int64_t start, std::uint32_t durationMinutes, std::int64_t now) {
    if (type == RecordingType::Once) {
        const auto elapsed = SecondsSince(start, now);
        return elapsed && *elapsed > WindowSeconds(durationMinutes);
    }
    if (!IsRepeating(type)) {
        return false;
    }
    const auto terms = TermsFor(start, durationMinutes, now);
    if (!terms) {
        return false;
    }
    const bool weekly = type == RecordingType::Weekly;
    if ((!weekly || terms->onStartWeekday) && terms->probe > terms->end) {
        return true;
    }
    return terms->crossesMidnight && terms->probe < terms->start && terms->nextProbe > terms->end &&
           (!weekly || terms->onNextWeekday);
}
