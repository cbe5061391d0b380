/*
 * Turns a start typed as zone, date and time into two short notes: how it reads on the local
 * clock, and what a clock change does to it. Both resolve the typed start to one moment first and
 * read that moment back in a zone, so they describe the same start.
 */
#include "present/StartNote.h"

#include "model/EntryZone.h"

#include <optional>

namespace {

struct StartInZone {
    EntryZone zone;
    ZoneMoment moment;
};

// Gives nothing for an unknown zone, an invalid date or time, a year outside 1970 to 3000, or a
// start the zone has no moment for. Milliseconds are cut off: 20:00:30.900 resolves as 20:00:30.
std::optional<StartInZone> Resolve(const std::string& zoneName, QDate date, QTime time) {
    const auto zone = EntryZone::Named(zoneName);
    if (!zone || !date.isValid() || !time.isValid() || date.year() < 1970 || date.year() > 3000) {
        return std::nullopt;
    }
    const auto moment =
        zone->MomentOf(DayNumber(date.year(), date.month(), date.day()), time.msecsSinceStartOfDay() / 1000);
    if (!moment) {
        return std::nullopt;
    }
    return StartInZone{*zone, *moment};
}

// "20:00", or "20:00:30" for a start that is not on the minute.
QString ClockOf(std::int32_t secondOfDay) {
    const QTime time = QTime::fromMSecsSinceStartOfDay(secondOfDay * 1000);
    return time.toString(time.second() == 0 ? QStringLiteral("HH:mm") : QStringLiteral("HH:mm:ss"));
}

QString DayOf(std::int32_t day) {
    const CalendarDate date = DateOfDay(day);
    return QDate(date.m_year, date.m_month, date.m_day).toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace

QString StartHereText(const std::string& zone, QDate date, QTime time) {
    if (zone.empty()) {
        return {};
    }
    const auto start = Resolve(zone, date, time);
    // Read back from the moment, not taken from the argument, so a start the clocks skip shows the
    // time it runs at: a skipped 02:30 reads 03:00.
    const auto typed = start ? start->zone.LocalOf(start->moment.m_moment) : std::nullopt;
    const auto here = start ? EntryZone::Named("")->LocalOf(start->moment.m_moment) : std::nullopt;
    if (!typed || !here || (typed->m_day == here->m_day && typed->m_secondOfDay == here->m_secondOfDay)) {
        return {};
    }
    QString text = QStringLiteral("%1 in %2 = %3 here")
                       .arg(ClockOf(typed->m_secondOfDay), QString::fromStdString(zone), ClockOf(here->m_secondOfDay));
    if (here->m_day != typed->m_day) {
        text += QStringLiteral(" on ") + DayOf(here->m_day);
    }
    return text;
}

// Unlike StartHereText, this does not turn an empty zone name away before resolving it.
QString DaylightSavingWarning(const std::string& zone, QDate date, QTime time) {
    const auto start = Resolve(zone, date, time);
    if (!start || start->moment.m_kind == ZoneMoment::Kind::Unique) {
        return {};
    }
    const QString typed = ClockOf(time.msecsSinceStartOfDay() / 1000);
    const QString where = QString::fromStdString(start->zone.Name());
    const std::int64_t moment = start->moment.m_moment;
    const auto local = start->zone.LocalOf(moment);
    if (!local) {
        return {};
    }
    if (start->moment.m_kind == ZoneMoment::Kind::InGap) {
        return QStringLiteral("%1 does not exist on %2 in %3; the recording starts at %4")
            .arg(typed, date.toString(QStringLiteral("yyyy-MM-dd")), where, ClockOf(local->m_secondOfDay));
    }
    // Unique and InGap have returned by now, so the remaining kind is the time that comes twice;
    // the abbreviation tells which pass is meant.
    return QStringLiteral("%1 happens twice on %2 in %3; the recording starts once, at %4 %5")
        .arg(typed, date.toString(QStringLiteral("yyyy-MM-dd")), where, ClockOf(local->m_secondOfDay),
             QString::fromStdString(start->zone.Abbreviation(moment)));
}
