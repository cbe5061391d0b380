#include "scheduler/Schedule.h"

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

bool Schedule::IsDue(std::int64_t now) const {
    if (m_type == RecordingType::Once) {
        const auto elapsed = SecondsSince(m_start, now);
        return elapsed && *elapsed <= WindowSeconds(m_durationMinutes);
    }
    if (!IsRepeating(m_type)) {
        return false;
    }
    const auto terms = TermsFor(m_start, m_durationMinutes, now);
    if (!terms) {
        return false;
    }
    const bool weekly = m_type == RecordingType::Weekly;
    if ((!weekly || terms->onStartWeekday) && terms->start <= terms->probe && terms->probe <= terms->end) {
        return true;
    }
    return terms->crossesMidnight && terms->nextProbe < terms->end && (!weekly || terms->onNextWeekday);
}

std::optional<std::int64_t> Schedule::OpenWindowStart(std::int64_t now) const {
    if (!IsDue(now)) {
        return std::nullopt;
    }
    if (m_type == RecordingType::Once) {
        return m_start;
    }
    const auto terms = TermsFor(m_start, m_durationMinutes, now);
    if (!terms) {
        return std::nullopt;
    }
    // The probe stands where now stands within the window, on the start's own date (or the day after it).
    const bool onStartDate = terms->start <= terms->probe && terms->probe <= terms->end;
    return now - ((onStartDate ? terms->probe : terms->nextProbe) - terms->start);
}

bool Schedule::IsOver(std::int64_t now) const {
    if (m_type == RecordingType::Once) {
        const auto elapsed = SecondsSince(m_start, now);
        return elapsed && *elapsed > WindowSeconds(m_durationMinutes);
    }
    if (!IsRepeating(m_type)) {
        return false;
    }
    const auto terms = TermsFor(m_start, m_durationMinutes, now);
    if (!terms) {
        return false;
    }
    const bool weekly = m_type == RecordingType::Weekly;
    if ((!weekly || terms->onStartWeekday) && terms->probe > terms->end) {
        return true;
    }
    return terms->crossesMidnight && terms->probe < terms->start && terms->nextProbe > terms->end &&
           (!weekly || terms->onNextWeekday);
}

std::optional<std::int64_t> Schedule::OpenWindowEnd(std::int64_t now) const {
    const auto start = OpenWindowStart(now);
    if (!start) {
        return std::nullopt;
    }
    return *start + WindowSeconds(m_durationMinutes);
}

std::optional<std::int64_t> Schedule::NextStart(std::int64_t now) const {
    if (m_type == RecordingType::Once) {
        return m_start > now ? std::optional(m_start) : std::nullopt;
    }
    if (!IsRepeating(m_type)) {
        return std::nullopt;
    }
    const auto startFields = BreakLocalTime(m_start);
    if (!startFields) {
        return std::nullopt;
    }
    const int weekday = WeekdayOf(m_start);
    // Eight days reach the start's weekday again even when today's occurrence has just passed.
    for (int day = 0; day <= 8; ++day) {
        const auto dayFields = BreakLocalTime(now + day * kSecondsPerDay);
        if (!dayFields) {
            return std::nullopt;
        }
        const auto candidate = MakeLocalTime(dayFields->tm_year + 1900, dayFields->tm_mon + 1, dayFields->tm_mday,
                                             startFields->tm_hour, startFields->tm_min, startFields->tm_sec);
        if (candidate && *candidate > now && (m_type == RecordingType::Daily || WeekdayOf(*candidate) == weekday)) {
            return candidate;
        }
    }
    return std::nullopt;
}

bool Schedule::StoppedInOpenWindow(std::optional<std::int64_t> userStoppedAt, std::int64_t now) const {
    if (!userStoppedAt) {
        return false;
    }
    const auto windowStart = OpenWindowStart(now);
    return windowStart && *userStoppedAt >= *windowStart;
}

namespace {

// A finished run that failed in the window open now, and that the user did not end himself.
bool FailedInOpenWindow(const RunStatusSnapshot& status, std::optional<std::int64_t> windowStart) {
    const RunResult& last = status.m_lastResult;
    return windowStart && last.m_valid && last.m_failed && !last.m_stoppedByUser && last.m_ended >= *windowStart;
}

EntryState StateFrom(const Schedule& schedule, bool isRecording, bool isRemoved,
                     std::optional<std::int64_t> userStoppedAt, const RunStatusSnapshot& status, std::int64_t now) {
    // A run the user ended is stopped at once, while its recorder still finishes its last read.
    if (schedule.StoppedInOpenWindow(userStoppedAt, now)) {
        return EntryState::Stopped;
    }
    if (isRecording) {
        return status.IsFailing() ? EntryState::Retrying : EntryState::Recording;
    }
    if (isRemoved) {
        return EntryState::Finished;
    }
    const auto windowStart = schedule.OpenWindowStart(now);
    // Between a failed run's end and the scheduler's next pass the window is still open and the entry tries again.
    if (FailedInOpenWindow(status, windowStart)) {
        return EntryState::Retrying;
    }
    return windowStart || schedule.NextStart(now) ? EntryState::Waiting : EntryState::Finished;
}

} // namespace

EntryState StateOf(const RecordingSnapshot& entry, std::int64_t now) {
    return StateFrom(Schedule::Of(entry.m_settings), entry.m_isRecording, entry.m_isRemoved, entry.m_userStoppedAt,
                     entry.m_status, now);
}

EntryState StateOf(const CRecording& entry, std::int64_t now) {
    return StateFrom(Schedule::Of(entry), entry.m_isRecording, entry.m_isRemoved, entry.m_userStoppedAt,
                     entry.m_runStatus.Snapshot(), now);
}
