/*
 * Turns a recording snapshot and a given moment into the words and status kind of one table row.
 * KindOf makes the central choice: StatusText and StatusToolTip branch on its result and then read
 * only the status fields that matter for that kind. NextStart works out the coming run in local
 * calendar time, and WhenText puts it into words when no started run is to be shown. Nothing here
 * keeps state between calls, and the current moment comes in as an argument, so one value of now
 * should serve a whole row.
 */
#include "ui/StatusText.h"

#include "model/Calendar.h"

#include <QLatin1String>
#include <QStringList>

#include <algorithm>
#include <array>

namespace {

// Indexed by tm_wday, which counts from Sunday as 0, so the order must stay.
const std::array<QLatin1String, 7> kWeekdayNames = {
    QLatin1String("Sunday"),   QLatin1String("Monday"), QLatin1String("Tuesday"),  QLatin1String("Wednesday"),
    QLatin1String("Thursday"), QLatin1String("Friday"), QLatin1String("Saturday"),
};
const std::array<QLatin1String, 12> kMonthNames = {
    QLatin1String("Jan"), QLatin1String("Feb"), QLatin1String("Mar"), QLatin1String("Apr"),
    QLatin1String("May"), QLatin1String("Jun"), QLatin1String("Jul"), QLatin1String("Aug"),
    QLatin1String("Sep"), QLatin1String("Oct"), QLatin1String("Nov"), QLatin1String("Dec"),
};

// Pads to two digits but never cuts: 5 gives "05", 120 gives "120".
QString TwoDigits(int value) {
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

// "14:02" in local time; "?" for a moment without a local date.
QString ClockText(std::int64_t moment) {
    const auto fields = BreakLocalTime(moment);
    if (!fields) {
        return QStringLiteral("?");
    }
    return TwoDigits(fields->tm_hour) + QLatin1Char(':') + TwoDigits(fields->tm_min);
}

// "5:02", "1:05:02".
QString ElapsedText(std::int64_t seconds) {
    // A start later than now, as after the clock was set back, reads "0:00" instead of giving
    // negative parts.
    if (seconds < 0) {
        seconds = 0;
    }
    const std::int64_t hours = seconds / 3600;
    // 3902 s is 65 whole minutes, so 65 % 60 = 5 and 3902 % 60 = 2, and with hours = 1 the text is
    // "1:05:02". Below one hour the minutes stay unpadded: 302 s gives "5:02".
    const QString minutesAndSeconds =
        TwoDigits(static_cast<int>(seconds / 60 % 60)) + QLatin1Char(':') + TwoDigits(static_cast<int>(seconds % 60));
    if (hours == 0) {
        return QString::number(seconds / 60) + QLatin1Char(':') + TwoDigits(static_cast<int>(seconds % 60));
    }
    return QString::number(hours) + QLatin1Char(':') + minutesAndSeconds;
}

bool SameLocalDate(std::int64_t left, std::int64_t right) {
    const auto a = BreakLocalTime(left);
    const auto b = BreakLocalTime(right);
    // The day of the year repeats every year, so the year must match too. A moment without a local
    // date equals no day, not even itself.
    return a && b && a->tm_year == b->tm_year && a->tm_yday == b->tm_yday;
}

// "today 14:00", "tomorrow 14:00", "Mon 23 Dec 2024 14:00".
QString MomentText(std::int64_t moment, std::int64_t now) {
    if (SameLocalDate(moment, now)) {
        return QStringLiteral("today ") + ClockText(moment);
    }
    if (SameLocalDate(moment, now + kSecondsPerDay)) {
        return QStringLiteral("tomorrow ") + ClockText(moment);
    }
    const auto fields = BreakLocalTime(moment);
    if (!fields) {
        return QStringLiteral("?");
    }
    // tm_year counts from 1900, so 124 gives 2024. The weekday is cut to three letters, "Monday"
    // to "Mon".
    return QStringLiteral("%1 %2 %3 %4 %5")
        .arg(QString(kWeekdayNames[static_cast<std::size_t>(fields->tm_wday)]).left(3))
        .arg(fields->tm_mday)
        .arg(kMonthNames[static_cast<std::size_t>(fields->tm_mon)])
        .arg(fields->tm_year + 1900)
        .arg(ClockText(moment));
}

} // namespace

// The order of the tests decides. An entry removed while its run is still going is judged by that
// run and becomes Removed only once the run ends. Failure is tested before recording, so a run
// that is retrying shows as Failing, not Starting.
StatusKind KindOf(const RecordingSnapshot& entry) {
    if (entry.m_isRemoved && !entry.m_isRecording) {
        return StatusKind::Removed;
    }
    if (entry.m_status.IsFailing()) {
        return StatusKind::Failing;
    }
    if (entry.m_isRecording) {
        return entry.m_status.m_state == RunState::Recording ? StatusKind::Recording : StatusKind::Starting;
    }
    return StatusKind::Idle;
}

QString KindName(StatusKind kind) {
    switch (kind) {
    case StatusKind::Idle:
        return QStringLiteral("idle");
    case StatusKind::Starting:
        return QStringLiteral("starting");
    case StatusKind::Recording:
        return QStringLiteral("recording");
    case StatusKind::Failing:
        return QStringLiteral("failing");
    case StatusKind::Removed:
        return QStringLiteral("removed");
    }
    // The switch has no default, so a compiler can warn about a kind that was added but not named;
    // only a value outside the enum gets here.
    return {};
}

QString NameText(const RecordingSnapshot& entry) {
    const QString name = QString::fromStdString(entry.m_settings.m_name);
    // Removed wins over recording, as in the list's marks since the first version.
    if (entry.m_isRemoved) {
        // Unlike KindOf, this ignores whether a run is still going: a removed entry gets its
        // brackets at once.
        return QLatin1Char('(') + name + QLatin1Char(')');
    }
    if (entry.m_isRecording) {
        return QLatin1Char('!') + name;
    }
    return name;
}

std::optional<std::int64_t> NextStart(const RecordingSettings& settings, std::int64_t now) {
    if (settings.m_type == RecordingType::Once) {
        // Strictly later: a start equal to now no longer counts as coming.
        return settings.m_start > now ? std::optional(settings.m_start) : std::nullopt;
    }
    if (settings.m_type != RecordingType::Daily && settings.m_type != RecordingType::Weekly) {
        return std::nullopt;
    }
    // Only the time of day and, for Weekly, the weekday are used from this; the date of m_start
    // plays no part in the search.
    const auto start = BreakLocalTime(settings.m_start);
    if (!start) {
        return std::nullopt;
    }
    // Today and the seven days after it hold every next start of a daily or weekly recording.
    for (int day = 0; day <= 7; ++day) {
        // The eighth day is needed for Weekly: for a Monday 14:00 start asked about on Monday at
        // 15:00, day 0 is already past, days 1 to 6 fall on other weekdays, and day 7 is the
        // answer.
        const auto date = BreakLocalTime(now + day * kSecondsPerDay);
        if (!date) {
            return std::nullopt;
        }
        // Built from calendar fields instead of by adding seconds to m_start, so the time of day
        // holds across a daylight saving change. A day on which no such moment can be made is
        // skipped.
        const auto candidate = MakeLocalTime(date->tm_year + 1900, date->tm_mon + 1, date->tm_mday, start->tm_hour,
                                             start->tm_min, start->tm_sec);
        if (!candidate || *candidate <= now) {
            continue;
        }
        if (settings.m_type == RecordingType::Daily || date->tm_wday == start->tm_wday) {
            return candidate;
        }
    }
    return std::nullopt;
}

QString ComingMomentText(std::int64_t moment, std::int64_t now) {
    return SameLocalDate(moment, now) ? ClockText(moment) : MomentText(moment, now);
}

QString WhenText(const RecordingSnapshot& entry, std::int64_t now) {
    // A run without a start time yet falls through to the next planned start.
    if (entry.m_isRecording && entry.m_status.m_runStarted != 0) {
        // Only a run that writes a file is called recording.
        const bool writing = entry.m_status.m_state == RunState::Recording;
        return (writing ? QStringLiteral("recording since ") : QStringLiteral("trying since ")) +
               ClockText(entry.m_status.m_runStarted);
    }
    const auto next = NextStart(entry.m_settings, now);
    return next ? MomentText(*next, now) : QStringLiteral("over");
}

QString RepeatsText(const RecordingSettings& settings) {
    switch (settings.m_type) {
    case RecordingType::Once:
        return QStringLiteral("once");
    case RecordingType::Daily:
        return QStringLiteral("daily");
    case RecordingType::Weekly: {
        const int weekday = WeekdayOf(settings.m_start);
        // The weekday number is 1 for Sunday, one more than the table's index, so 2 gives "every
        // Monday". 0 stands for no weekday and leaves the day out.
        return weekday == 0 ? QStringLiteral("weekly")
                            : QStringLiteral("every ") + kWeekdayNames[static_cast<std::size_t>(weekday - 1)];
    }
    }
    // Reached by a type number outside the enum, for which NextStart finds no start either.
    return QStringLiteral("type %1 (never runs)").arg(static_cast<int>(settings.m_type));
}

QString RunLengthText(std::int64_t seconds) {
    seconds = std::max<std::int64_t>(seconds, 0);
    // A run cut short in its first minute would otherwise read "0 min".
    if (seconds < 60) {
        return QStringLiteral("%1 s").arg(seconds);
    }
    // Rounds to the nearest minute: 89 s gives (89 + 30) / 60 = 1, 90 s gives 2, and 3570 s gives
    // 60, which reads "1 h".
    return LengthText(static_cast<std::uint32_t>((seconds + 30) / 60));
}

QString LengthText(std::uint32_t minutes) {
    if (minutes < 60) {
        return QStringLiteral("%1 min").arg(minutes);
    }
    // Whole hours drop the minutes: 120 gives "2 h", 150 gives "2 h 30 min".
    if (minutes % 60 == 0) {
        return QStringLiteral("%1 h").arg(minutes / 60);
    }
    return QStringLiteral("%1 h %2 min").arg(minutes / 60).arg(minutes % 60);
}

QString SizeText(std::uint64_t bytes) {
    if (bytes < 1000) {
        return QStringLiteral("%1 bytes").arg(bytes);
    }
    const double value = static_cast<double>(bytes);
    if (bytes < 1'000'000) {
        return QStringLiteral("%1 kB").arg(value / 1e3, 0, 'f', 1);
    }
    if (bytes < 1'000'000'000) {
        // Powers of 1000, not 1024: 57,600,000 bytes give "57.6 MB". Gigabytes get a second
        // decimal, so 1,234,000,000 bytes give "1.23 GB".
        return QStringLiteral("%1 MB").arg(value / 1e6, 0, 'f', 1);
    }
    return QStringLiteral("%1 GB").arg(value / 1e9, 0, 'f', 2);
}

QString StatusText(const RecordingSnapshot& entry, std::int64_t now) {
    const RunStatusSnapshot& status = entry.m_status;
    const QString reason = QString::fromStdString(status.m_lastReason);
    switch (KindOf(entry)) {
    case StatusKind::Removed:
        return QStringLiteral("removed");
    case StatusKind::Failing:
        if (status.m_state == RunState::WaitingAfterFailure && status.m_retryAt != 0) {
            // Both values go into one arg call, which fills the places in a single pass, so a "%2"
            // inside the reason is left as text. Chained calls would replace it.
            return QStringLiteral("failed: %1; retrying at %2").arg(reason, ClockText(status.m_retryAt));
        }
        // The run is still active but no wait with a known end is under way, so an attempt counts
        // as being made now. Without an active run only the reason remains.
        if (entry.m_isRecording) {
            return QStringLiteral("failed: %1; retrying now").arg(reason);
        }
        return QStringLiteral("failed: ") + reason;
    case StatusKind::Starting:
        // There is no file to report yet, so a requested stop replaces the whole text; in the
        // Recording case it is only put in front.
        return entry.m_stopRequested ? QStringLiteral("stopping") : QStringLiteral("connecting");
    case StatusKind::Recording: {
        const QString running = QStringLiteral("%1, %2, %3")
                                    .arg(QString::fromStdString(status.m_currentFile), SizeText(status.m_bytes),
                                         ElapsedText(now - status.m_runStarted));
        return entry.m_stopRequested ? QStringLiteral("stopping: ") + running : running;
    }
    case StatusKind::Idle:
        break;
    }
    // Only Idle leaves the switch, so the last result is shown just when nothing runs, fails or is
    // removed.
    const RunResult& last = status.m_lastResult;
    if (!last.m_valid) {
        return QStringLiteral("not run yet");
    }
    const QString length = RunLengthText(last.m_ended - last.m_started);
    if (last.m_stoppedByUser) {
        return QStringLiteral("stopped by you after %1, %2").arg(length, SizeText(last.m_bytes));
    }
    return QStringLiteral("recorded %1, %2").arg(length, SizeText(last.m_bytes));
}

QString StatusToolTip(const RecordingSnapshot& entry) {
    const RunStatusSnapshot& status = entry.m_status;
    switch (KindOf(entry)) {
    case StatusKind::Failing:
        // Gives the time of the failure, where the cell's own text gives the time of the retry.
        return QStringLiteral("%1\n(failed at %2)")
            .arg(QString::fromStdString(status.m_lastReason), ClockText(status.m_lastFailure));
    case StatusKind::Recording:
        return QStringLiteral("Recording into %1 in %2")
            .arg(QString::fromStdString(status.m_currentFile), QString::fromStdString(entry.m_settings.m_destDir));
    case StatusKind::Idle:
    case StatusKind::Starting:
    case StatusKind::Removed:
        break;
    }
    return {};
}
