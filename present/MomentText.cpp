/*
 * Turns epoch seconds and run lengths into display text. The functions for local time break a
 * moment into calendar fields and build on one another, with ClockText giving the hours and
 * minutes that the longer forms extend. Those that take a zone name look the zone up first, then
 * get its date and time of day through ZoneLocalDateTime. A moment that cannot be broken down
 * reads "?", but Rfc3339Text answers it with empty text.
 */
#include "present/MomentText.h"

#include "model/Calendar.h"
#include "model/EntryZone.h"

#include <QDateTime>
#include <QLatin1String>

#include <array>
#include <optional>

namespace {

// Indexed by tm_wday, which counts from Sunday as 0, so the order must stay. The words are English
// whatever the system's language.
const std::array<QLatin1String, 7> kShortWeekdayNames = {
    QLatin1String("Sun"), QLatin1String("Mon"), QLatin1String("Tue"), QLatin1String("Wed"),
    QLatin1String("Thu"), QLatin1String("Fri"), QLatin1String("Sat"),
};
const std::array<QLatin1String, 12> kMonthNames = {
    QLatin1String("Jan"), QLatin1String("Feb"), QLatin1String("Mar"), QLatin1String("Apr"),
    QLatin1String("May"), QLatin1String("Jun"), QLatin1String("Jul"), QLatin1String("Aug"),
    QLatin1String("Sep"), QLatin1String("Oct"), QLatin1String("Nov"), QLatin1String("Dec"),
};

QString TwoDigits(int value) {
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

// Year and day of the year together name one date. A moment that cannot be broken down equals no
// other, not even itself, so MomentText falls through to DateClockText and its "?".
bool SameLocalDate(std::int64_t left, std::int64_t right) {
    const auto a = BreakLocalTime(left);
    const auto b = BreakLocalTime(right);
    return a && b && a->tm_year == b->tm_year && a->tm_yday == b->tm_yday;
}

} // namespace

QString ClockText(std::int64_t moment) {
    const auto fields = BreakLocalTime(moment);
    if (!fields) {
        return QStringLiteral("?");
    }
    return TwoDigits(fields->tm_hour) + QLatin1Char(':') + TwoDigits(fields->tm_min);
}

QString ClockSecondsText(std::int64_t moment) {
    const auto fields = BreakLocalTime(moment);
    if (!fields) {
        return QStringLiteral("?");
    }
    return ClockText(moment) + QLatin1Char(':') + TwoDigits(fields->tm_sec);
}

QString MomentText(std::int64_t moment, std::int64_t now) {
    if (SameLocalDate(moment, now)) {
        return QStringLiteral("today ") + ClockText(moment);
    }
    if (SameLocalDate(moment, now + kSecondsPerDay)) {
        return QStringLiteral("tomorrow ") + ClockText(moment);
    }
    return DateClockText(moment);
}

QString DateClockText(std::int64_t moment) {
    const auto fields = BreakLocalTime(moment);
    if (!fields) {
        return QStringLiteral("?");
    }
    // tm_year counts from 1900: 124 gives 2024.
    return QStringLiteral("%1 %2 %3 %4 %5")
        .arg(kShortWeekdayNames[static_cast<std::size_t>(fields->tm_wday)])
        .arg(fields->tm_mday)
        .arg(kMonthNames[static_cast<std::size_t>(fields->tm_mon)])
        .arg(fields->tm_year + 1900)
        .arg(ClockText(moment));
}

QString ComingMomentText(std::int64_t moment, std::int64_t now) {
    return SameLocalDate(moment, now) ? ClockText(moment) : MomentText(moment, now);
}

QString OpenUntilText(std::int64_t end) {
    return QStringLiteral("now, until ") + ClockText(end);
}

// Minutes are padded only behind an hour: 302 gives "5:02", while 3902 has 3902 / 3600 = 1 hour,
// 65 % 60 = 5 minutes and 2 seconds, so "1:05:02".
QString ElapsedText(std::int64_t seconds) {
    if (seconds < 0) {
        seconds = 0;
    }
    const std::int64_t hours = seconds / 3600;
    const QString secondsText = TwoDigits(static_cast<int>(seconds % 60));
    if (hours == 0) {
        return QString::number(seconds / 60) + QLatin1Char(':') + secondsText;
    }
    return QString::number(hours) + QLatin1Char(':') + TwoDigits(static_cast<int>(seconds / 60 % 60)) +
           QLatin1Char(':') + secondsText;
}

QString LocalTimeText(std::int64_t moment, const QString& format) {
    return QDateTime::fromSecsSinceEpoch(moment).toString(format);
}

namespace {

// Empty both for a missing zone and for a moment the zone cannot place, so callers need one check.
// The QDateTime holds the zone's clock reading but counts as the program's local time: use it for
// formatting only, since epoch seconds taken from it would be wrong for another zone.
std::optional<QDateTime> ZoneLocalDateTime(std::int64_t moment, const std::optional<EntryZone>& zone) {
    const auto local = zone ? zone->LocalOf(moment) : std::nullopt;
    if (!local) {
        return std::nullopt;
    }
    const CalendarDate date = DateOfDay(local->m_day);
    return QDateTime(QDate(date.m_year, date.m_month, date.m_day),
                     QTime::fromMSecsSinceStartOfDay(local->m_secondOfDay * 1000));
}

} // namespace

QString ZoneTimeText(std::int64_t moment, const std::string& zone, const QString& format) {
    const auto entryZone = EntryZone::Named(zone);
    const auto local = ZoneLocalDateTime(moment, entryZone);
    // This check also guards entryZone below: without a zone there is no local time, so past this
    // point it may be dereferenced.
    if (!local) {
        return QStringLiteral("?");
    }
    // Times of an entry without a zone read as they always have, in the local time of the program that shows them.
    const QString abbreviation = zone.empty() ? QString() : QString::fromStdString(entryZone->Abbreviation(moment));
    return abbreviation.isEmpty() ? local->toString(format) : local->toString(format) + u' ' + abbreviation;
}

QString Rfc3339Text(std::int64_t moment, const std::string& zone) {
    const auto entryZone = EntryZone::Named(zone);
    const auto local = ZoneLocalDateTime(moment, entryZone);
    if (!local) {
        return {};
    }
    const int offset = entryZone->OffsetSeconds(moment);
    // The sign is written apart, so the division works on the magnitude: an offset of -12600
    // seconds gives 210 minutes, 210 / 60 = 3 and 210 % 60 = 30, hence "-03:30".
    const int minutes = (offset < 0 ? -offset : offset) / 60;
    return local->toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QLatin1Char(offset < 0 ? '-' : '+') +
           TwoDigits(minutes / 60) + QLatin1Char(':') + TwoDigits(minutes % 60);
}
