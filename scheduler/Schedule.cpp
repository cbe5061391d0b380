/*
 * Decides when an entry's window is open, over or next, and derives the state shown for the entry
 * from that and its run status. There are two ways of reckoning, and IsPlannedByDay picks one.
 * Plain entries use local time and the moments from TermsFor. Entries planned by day use their own
 * zone: WindowOnDay builds the window of one calendar day, and OpenWindow and NextWindowAfter scan
 * a few days for the one that fits. The queries change nothing and take now from the caller, so
 * questions asked with the same now fit together.
 */
#include "scheduler/Schedule.h"

#include "model/Calendar.h"

#include <algorithm>
#include <cstdio>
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

// Moves now's time of day onto the start's date, so one comparison serves any later day. Start
// Monday 23:00 for 120 minutes, now a Tuesday 00:30: end is Tuesday 01:00, probe Monday 00:30 and
// nextProbe Tuesday 00:30, which lies inside the window. Empty when either moment has no local
// date.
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
    // tm_wday counts from 0; the added 1 brings it to the numbering of WeekdayOf, with which it is
    // compared below.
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
    // Subtracting as unsigned avoids signed overflow when the two moments lie far apart, and wraps
    // to the right answer for a negative start: -5 to 10 gives 15.
    return static_cast<std::uint64_t>(now) - static_cast<std::uint64_t>(start);
}

bool IsRepeating(RecordingType type) {
    return type == RecordingType::Daily || type == RecordingType::Weekly;
}

} // namespace

std::uint32_t WindowSeconds(std::uint32_t durationMinutes) {
    // The product wraps at 32 bits: 71,582,788 minutes still give 4,294,967,280 seconds, one
    // minute more gives 44. Widening the multiplication would change the window of such entries.
    return durationMinutes * 60U;
}

bool Schedule::IsDue(std::int64_t now) const {
    if (IsPlannedByDay()) {
        return OpenWindow(now).has_value();
    }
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
    // The window as it lies on the start's own date, both ends included.
    if ((!weekly || terms->onStartWeekday) && terms->start <= terms->probe && terms->probe <= terms->end) {
        return true;
    }
    // The part after midnight, with the end left out. A window from 23:00 to 01:00 is still due at
    // 00:59:59; at 01:00:00 it is neither due nor over, since IsOver asks for a moment past the
    // end.
    return terms->crossesMidnight && terms->nextProbe < terms->end && (!weekly || terms->onNextWeekday);
}

std::optional<std::int64_t> Schedule::OpenWindowStart(std::int64_t now) const {
    if (IsPlannedByDay()) {
        const auto window = OpenWindow(now);
        return window ? std::optional(window->m_open) : std::nullopt;
    }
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
    // Goes back from now by the time already elapsed in the window. With a start at 23:00 and now
    // 00:30, nextProbe minus start is 90 minutes, which leads to 23:00 of the evening before.
    return now - ((onStartDate ? terms->probe : terms->nextProbe) - terms->start);
}

bool Schedule::IsOver(std::int64_t now) const {
    if (IsPlannedByDay()) {
        // Without a zone no window can be placed, so the entry is neither due nor over, and a run
        // under way is not ended by time.
        if (!m_zone) {
            return false;
        }
        if (m_type == RecordingType::Once) {
            const auto window = WindowOnDay(0);
            return window && now > window->m_close;
        }
        // A repeating entry counts as over whenever no window is open, also before its first one.
        // The Once case above turns true only after the close.
        return !OpenWindow(now);
    }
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
    // Past the end on the start's own date. A plain window that stays within one day is not over
    // at a time of day before its start, only not due.
    if ((!weekly || terms->onStartWeekday) && terms->probe > terms->end) {
        return true;
    }
    // Needed when the window runs past midnight: for 23:00 to 01:00, now 02:00 gives a probe
    // before the start and a nextProbe after the end. For Weekly this holds only on the weekday
    // after the start's, so the hours before the start on its own weekday do not count as over.
    return terms->crossesMidnight && terms->probe < terms->start && terms->nextProbe > terms->end &&
           (!weekly || terms->onNextWeekday);
}

std::optional<std::int64_t> Schedule::OpenWindowEnd(std::int64_t now) const {
    if (IsPlannedByDay()) {
        const auto window = OpenWindow(now);
        return window ? std::optional(window->m_close) : std::nullopt;
    }
    const auto start = OpenWindowStart(now);
    if (!start) {
        return std::nullopt;
    }
    return *start + WindowSeconds(m_durationMinutes);
}

std::optional<std::int64_t> Schedule::NextStart(std::int64_t now) const {
    if (IsPlannedByDay()) {
        const auto window = NextWindowAfter(now);
        return window ? std::optional(window->m_open) : std::nullopt;
    }
    if (m_type == RecordingType::Once) {
        // Strictly after now, here and in the loop below: a window opening at this very second is
        // already open and belongs to OpenWindowStart.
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
    // Only a stop made since the open window began counts. With a daily start at 18:00, a stop at
    // 18:10 yesterday does not hold back today's window.
    return windowStart && *userStoppedAt >= *windowStart;
}

// Looks up the zone once, so the queries work on the result. The margins are clamped to their
// limits, which also turns negative values into 0; WindowOnDay relies on these limits when it
// looks just two days ahead.
Schedule Schedule::Of(const RecordingSettings& settings) {
    Schedule schedule(settings.m_type, settings.m_start, settings.m_duration);
    schedule.m_zoneName = settings.m_zone;
    schedule.m_zone = EntryZone::Named(settings.m_zone);
    schedule.m_weekdays = settings.m_weekdays;
    schedule.m_firstDay = settings.m_firstDay;
    schedule.m_lastDay = settings.m_lastDay;
    schedule.m_earlyMinutes = std::clamp(settings.m_earlyMinutes, 0, kMaxEarlyMinutes);
    schedule.m_lateMinutes = std::clamp(settings.m_lateMinutes, 0, kMaxLateMinutes);
    return schedule;
}

// One setting beyond type, start and duration is enough to switch the reckoning. Weekdays has to
// go this way because IsRepeating does not include it. The margins are tested after clamping, so a
// negative stored value does not switch an entry over.
bool Schedule::IsPlannedByDay() const {
    return !m_zoneName.empty() || m_type == RecordingType::Weekdays || m_firstDay != 0 || m_lastDay != 0 ||
           m_earlyMinutes != 0 || m_lateMinutes != 0;
}

namespace {

bool RepeatsOn(RecordingType type, std::int32_t weekdays, std::int32_t startDay, std::int32_t day) {
    switch (type) {
    case RecordingType::Daily:
        return true;
    case RecordingType::Weekly:
        return WeekdayOfDay(day) == WeekdayOfDay(startDay);
    case RecordingType::Weekdays:
        // Bit n of the mask stands for the day that WeekdayOfDay numbers n: a mask of 34 has bits
        // 1 and 5 set. A mask without any of these bits never repeats.
        return (weekdays & (1 << WeekdayOfDay(day))) != 0;
    case RecordingType::Once:
        break;
    }
    return false;
}

} // namespace

// The window of the show on day (for Once: its one window, whatever day), before it is cut at the next one.
std::optional<Schedule::Window> Schedule::WindowOnDay(std::int32_t day) const {
    if (!m_zone) {
        return std::nullopt;
    }
    const auto startLocal = m_zone->LocalOf(m_start);
    if (!startLocal) {
        return std::nullopt;
    }
    // Once keeps its stored moment and is not rebuilt from a local time, so it cannot fall into a
    // clock gap. The day argument is replaced by the start's own day, which is why callers pass 0.
    ZoneMoment show{m_start, ZoneMoment::Kind::Unique};
    if (m_type == RecordingType::Once) {
        day = startLocal->m_day;
    } else {
        // A bound that yields no day leaves that side open; the first and the last day themselves
        // are included.
        const auto first = DayOfDateNumber(m_firstDay);
        const auto last = DayOfDateNumber(m_lastDay);
        if (!RepeatsOn(m_type, m_weekdays, startLocal->m_day, day) || (first && day < *first) ||
            (last && day > *last)) {
            return std::nullopt;
        }
        // The start's time of day is placed anew on each day in the entry's zone, so 18:00 stays
        // 18:00 there when the clocks change.
        const auto moment = m_zone->MomentOf(day, startLocal->m_secondOfDay);
        if (!moment) {
            return std::nullopt;
        }
        show = *moment;
    }
    Window window;
    window.m_showStart = show.m_moment;
    window.m_showEnd = show.m_moment + WindowSeconds(m_durationMinutes);
    // The margins move only opening and closing. A show at 18:00 for 60 minutes with 10 early and
    // 15 late opens at 17:50 and closes at 19:15, while its start and end stay 18:00 and 19:00.
    window.m_open = window.m_showStart - std::int64_t{m_earlyMinutes} * 60;
    window.m_close = window.m_showEnd + std::int64_t{m_lateMinutes} * 60;
    window.m_startInGap = show.m_kind == ZoneMoment::Kind::InGap;
    window.m_day = day;
    if (m_type != RecordingType::Once) {
        // A longest window (a day's show, half an hour early, an hour late) reaches at most into the day after next.
        for (std::int32_t next = day + 1; next <= day + 2; ++next) {
            const auto following = m_zone->MomentOf(next, startLocal->m_secondOfDay);
            const auto first = DayOfDateNumber(m_firstDay);
            const auto last = DayOfDateNumber(m_lastDay);
            if (following && RepeatsOn(m_type, m_weekdays, startLocal->m_day, next) && (!first || next >= *first) &&
                (!last || next <= *last)) {
                const std::int64_t nextOpen = following->m_moment - std::int64_t{m_earlyMinutes} * 60;
                // Both ends of a window are inclusive, so closing one second before the next
                // opening keeps a moment from belonging to two windows. A daily 24-hour show at
                // 18:00 with 10 early and 5 late would close at 18:05 the next day and is cut to
                // 17:49:59. m_showEnd is left as it was.
                window.m_close = std::min(window.m_close, nextOpen - 1);
                break;
            }
        }
    }
    return window;
}

std::optional<Schedule::Window> Schedule::OpenWindow(std::int64_t now) const {
    if (!m_zone) {
        return std::nullopt;
    }
    if (m_type == RecordingType::Once) {
        const auto window = WindowOnDay(0);
        return window && window->m_open <= now && now <= window->m_close ? window : std::nullopt;
    }
    const auto today = m_zone->LocalOf(now);
    if (!today) {
        return std::nullopt;
    }
    // Earlier days matter because a weekly show at 23:30 lasting 24 hours with 60 late minutes
    // closes at 00:30 two days on. Tomorrow matters because a show at 00:05 with 10 early minutes
    // opens at 23:55 today.
    for (std::int32_t day = today->m_day - 2; day <= today->m_day + 1; ++day) {
        const auto window = WindowOnDay(day);
        if (window && window->m_open <= now && now <= window->m_close) {
            return window;
        }
    }
    return std::nullopt;
}

std::optional<Schedule::Window> Schedule::NextWindowAfter(std::int64_t now) const {
    if (!m_zone) {
        return std::nullopt;
    }
    if (m_type == RecordingType::Once) {
        const auto window = WindowOnDay(0);
        return window && window->m_open > now ? window : std::nullopt;
    }
    const auto today = m_zone->LocalOf(now);
    if (!today) {
        return std::nullopt;
    }
    std::int32_t from = today->m_day - 1;
    // Starting the search at a first day that lies ahead finds it however far off it is; otherwise
    // the ten days tried below could all come before it.
    if (const auto first = DayOfDateNumber(m_firstDay)) {
        from = std::max(from, *first);
    }
    // Eight days reach every weekday again, even when today's show has just begun.
    for (std::int32_t day = from; day <= from + 9; ++day) {
        const auto window = WindowOnDay(day);
        if (window && window->m_open > now) {
            return window;
        }
    }
    return std::nullopt;
}

std::optional<Schedule::Window> Schedule::CurrentOrNextWindow(std::int64_t now) const {
    if (!IsPlannedByDay()) {
        // Plain entries have no margins, so show and window coincide.
        Window window;
        const auto open = OpenWindowStart(now);
        const auto start = open ? open : NextStart(now);
        if (!start) {
            return std::nullopt;
        }
        window.m_showStart = window.m_open = *start;
        window.m_showEnd = window.m_close = *start + WindowSeconds(m_durationMinutes);
        return window;
    }
    if (auto open = OpenWindow(now)) {
        return open;
    }
    return NextWindowAfter(now);
}

// Gives a note only while the window of a show is open whose planned time the clocks skipped, for
// example 02:30 on a night that jumps from 02:00 to 03:00. Once entries never get one, as their
// start is kept as a moment.
std::optional<std::string> Schedule::SkippedStartNote(std::int64_t now) const {
    const auto window = IsPlannedByDay() ? OpenWindow(now) : std::nullopt;
    if (!window || !window->m_startInGap) {
        return std::nullopt;
    }
    // An open window exists only when m_zone is set, so it can be used here without a test.
    const auto planned = m_zone->LocalOf(m_start);
    const auto started = m_zone->LocalOf(window->m_showStart);
    if (!planned || !started) {
        return std::nullopt;
    }
    const CalendarDate date = DateOfDay(window->m_day);
    char text[160];
    // Seconds of the day become hours and minutes: 9000 gives 9000 / 3600 = 2 and 9000 / 60 % 60 =
    // 30, shown as 02:30. snprintf cuts a text too long for the buffer.
    std::snprintf(text, sizeof text, "%02d:%02d does not exist on %04d-%02d-%02d in %s; started at %02d:%02d",
                  planned->m_secondOfDay / 3600, planned->m_secondOfDay / 60 % 60, date.m_year, date.m_month,
                  date.m_day, m_zone->Name().c_str(), started->m_secondOfDay / 3600, started->m_secondOfDay / 60 % 60);
    return std::string(text);
}

namespace {

// A finished run that failed in the window open now, and that the user did not end himself.
bool FailedInOpenWindow(const RunStatusSnapshot& status, std::optional<std::int64_t> windowStart) {
    const RunResult& last = status.m_lastResult;
    // A failure that ended before this window opened belongs to an earlier one and does not show
    // as a retry.
    return windowStart && last.m_valid && last.m_failed && !last.m_stoppedByUser && last.m_ended >= *windowStart;
}

// The order of the tests decides: a stop by the user outranks a run still going on, and a run
// outranks removal, so a removed entry shows as recording until its run ends. Once the window in
// which the user stopped has closed, a daily entry waits again and a Once entry is finished.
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
    // An open window without a run also counts as waiting, since the recording may still begin in
    // it.
    return windowStart || schedule.NextStart(now) ? EntryState::Waiting : EntryState::Finished;
}

} // namespace

EntryState StateOf(const RecordingSnapshot& entry, std::int64_t now) {
    return StateFrom(Schedule::Of(entry.m_settings), entry.m_isRecording, entry.m_isRemoved, entry.m_userStoppedAt,
                     entry.m_status, now);
}

// The run status is copied once through Snapshot, so the tests in StateFrom all look at the same
// values.
EntryState StateOf(const CRecording& entry, std::int64_t now) {
    return StateFrom(Schedule::Of(entry), entry.m_isRecording, entry.m_isRemoved, entry.m_userStoppedAt,
                     entry.m_runStatus.Snapshot(), now);
}
