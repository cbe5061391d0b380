/*
 * Converts between UTC moments and local days and times, through a zone of the date library or,
 * when m_zone is null, through the C library's local time. LocalOf and MomentOf are the two
 * directions; both count days from 1970-01-01, and the free functions turn such day numbers into
 * calendar dates and YYYYMMDD numbers. In the local zone MomentOf tests its answer by calling
 * LocalOf, so the two must stay in step.
 */
#include "model/EntryZone.h"

#include "model/Calendar.h"

#include <date/date.h>
#include <date/tz.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <stdexcept>

namespace {

constexpr int kLastYear = 3000;

const date::time_zone* Find(std::string_view name) {
    // locate_zone throws for a name it does not have; the null pointer lets Named and IsKnown
    // answer without an exception. A database that cannot be read ends the same way, as an unknown
    // name.
    try {
        return date::locate_zone(name);
    } catch (const std::exception&) {
        return nullptr;
    }
}

} // namespace

std::int32_t DayNumber(int year, int month, int day) {
    const date::year_month_day date{date::year{year}, date::month{static_cast<unsigned>(month)},
                                    date::day{static_cast<unsigned>(day)}};
    return static_cast<std::int32_t>(date::sys_days{date}.time_since_epoch().count());
}

CalendarDate DateOfDay(std::int32_t day) {
    const date::year_month_day date{date::sys_days{date::days{day}}};
    return {static_cast<int>(date.year()), static_cast<int>(static_cast<unsigned>(date.month())),
            static_cast<int>(static_cast<unsigned>(date.day()))};
}

// Day 0, 1970-01-01, was a Thursday and gives 4. WeekdayOf in Calendar counts from 1 instead, so
// the two results must not be mixed.
int WeekdayOfDay(std::int32_t day) {
    return static_cast<int>(date::weekday{date::sys_days{date::days{day}}}.c_encoding());
}

std::int32_t DateNumberOfDay(std::int32_t day) {
    const CalendarDate date = DateOfDay(day);
    return date.m_year * 10000 + date.m_month * 100 + date.m_day;
}

std::optional<std::int32_t> DayOfDateNumber(std::int32_t dateNumber) {
    // 20270104 splits into 2027, 1 and 4. Building the date checks nothing, so 20270230 gets as
    // far as ok() below, which refuses it.
    const int year = dateNumber / 10000;
    const int month = dateNumber / 100 % 100;
    const int day = dateNumber % 100;
    const date::year_month_day date{date::year{year}, date::month{static_cast<unsigned>(month)},
                                    date::day{static_cast<unsigned>(day)}};
    if (dateNumber <= 0 || year < 1970 || year > kLastYear || !date.ok()) {
        return std::nullopt;
    }
    return DayNumber(year, month, day);
}

std::optional<EntryZone> EntryZone::Named(std::string_view name) {
    // The empty name succeeds here without a look at the database, although IsKnown answers false
    // for it.
    if (name.empty()) {
        return EntryZone(nullptr);
    }
    const date::time_zone* zone = Find(name);
    if (zone == nullptr) {
        return std::nullopt;
    }
    return EntryZone(zone);
}

bool EntryZone::IsKnown(std::string_view name) {
    return !name.empty() && Find(name) != nullptr;
}

std::vector<std::string> EntryZone::AllNames() {
    std::vector<std::string> names;
    const auto& database = date::get_tzdb();
    for (const auto& zone : database.zones) {
        names.emplace_back(zone.name());
    }
    std::sort(names.begin(), names.end());
    // unique drops only equal neighbours, so the sort must come first.
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

std::string EntryZone::Name() const {
    return m_zone == nullptr ? std::string("local time") : std::string(m_zone->name());
}

std::optional<ZoneLocalTime> EntryZone::LocalOf(std::int64_t moment) const {
    if (m_zone == nullptr) {
        const auto fields = BreakLocalTime(moment);
        if (!fields) {
            return std::nullopt;
        }
        return ZoneLocalTime{DayNumber(fields->tm_year + 1900, fields->tm_mon + 1, fields->tm_mday),
                             fields->tm_hour * 3600 + fields->tm_min * 60 + fields->tm_sec};
    }
    if (moment < 0) {
        return std::nullopt;
    }
    const date::sys_seconds instant{std::chrono::seconds{moment}};
    const auto local = m_zone->to_local(instant).time_since_epoch().count();
    // Integer division rounds toward zero, so a negative local time is shifted first to round
    // down. Moment 0 five hours west of UTC is -18000: (-18000 - 86399) / 86400 gives day -1, and
    // the remainder below is 68400, 19:00 on 1969-12-31.
    const auto day = static_cast<std::int32_t>(local >= 0 ? local / kSecondsPerDay : (local - 86399) / kSecondsPerDay);
    if (DateOfDay(day).m_year > kLastYear) {
        return std::nullopt;
    }
    return ZoneLocalTime{day, static_cast<std::int32_t>(local - std::int64_t{day} * kSecondsPerDay)};
}

std::optional<ZoneMoment> EntryZone::MomentOf(std::int32_t day, std::int32_t secondOfDay) const {
    const CalendarDate date = DateOfDay(day);
    if (date.m_year < 1970 || date.m_year > kLastYear) {
        return std::nullopt;
    }
    if (m_zone == nullptr) {
        const auto moment = MakeLocalTime(date.m_year, date.m_month, date.m_day, secondOfDay / 3600,
                                          secondOfDay / 60 % 60, secondOfDay % 60);
        if (!moment) {
            return std::nullopt;
        }
        // A skipped time does not survive the trip back: the C library moves it to a time that
        // exists, so a different day or second means a gap.
        const auto back = LocalOf(*moment);
        const bool same = back && back->m_day == day && back->m_secondOfDay == secondOfDay;
        if (!same) {
            return ZoneMoment{*moment, ZoneMoment::Kind::InGap};
        }
        // The C library names one of the two moments of a time the clocks pass twice; the other lies one change of
        // the clocks away (half an hour, an hour or two).
        for (const std::int64_t change : {1800, 3600, 7200}) {
            // When the clocks go back one hour, 02:30 comes twice, 3600 seconds apart; whichever
            // the library chose, one of the two probes finds the other. The moment returned stays
            // the library's choice.
            for (const std::int64_t other : {*moment - change, *moment + change}) {
                const auto local = LocalOf(other);
                if (local && local->m_day == day && local->m_secondOfDay == secondOfDay) {
                    return ZoneMoment{*moment, ZoneMoment::Kind::InOverlap};
                }
            }
        }
        return ZoneMoment{*moment, ZoneMoment::Kind::Unique};
    }
    const date::local_seconds local{std::chrono::seconds{std::int64_t{day} * kSecondsPerDay + secondOfDay}};
    const date::local_info info = m_zone->get_info(local);
    ZoneMoment result;
    switch (info.result) {
    case date::local_info::unique:
        result = {(local.time_since_epoch() - info.first.offset).count(), ZoneMoment::Kind::Unique};
        break;
    case date::local_info::nonexistent:
        // The clocks jump at the end of the first period: its end is the first moment after the gap.
        result = {info.first.end.time_since_epoch().count(), ZoneMoment::Kind::InGap};
        break;
    case date::local_info::ambiguous:
        // first is the period before the change, so its offset gives the earlier of the two
        // moments.
        result = {(local.time_since_epoch() - info.first.offset).count(), ZoneMoment::Kind::InOverlap};
        break;
    }
    // The first hours of 1970-01-01 east of UTC lie before moment 0: 00:30 at an offset of 3600 is
    // 1800 - 3600 = -1800.
    if (result.m_moment < 0) {
        return std::nullopt;
    }
    return result;
}

std::string EntryZone::Abbreviation(std::int64_t moment) const {
    if (m_zone == nullptr) {
        const auto seconds = static_cast<std::time_t>(moment);
        std::tm fields{};
        if (moment < 0 || localtime_r(&seconds, &fields) == nullptr || fields.tm_zone == nullptr) {
            return {};
        }
        return fields.tm_zone;
    }
    if (moment < 0) {
        return {};
    }
    return m_zone->get_info(date::sys_seconds{std::chrono::seconds{moment}}).abbrev;
}

std::int32_t EntryZone::OffsetSeconds(std::int64_t moment) const {
    if (m_zone == nullptr) {
        const auto seconds = static_cast<std::time_t>(moment);
        std::tm fields{};
        // The 0 returned here means that the C library could not break the moment into fields, so
        // 0 alone does not prove a zone at UTC.
        if (localtime_r(&seconds, &fields) == nullptr) {
            return 0;
        }
        return static_cast<std::int32_t>(fields.tm_gmtoff);
    }
    return static_cast<std::int32_t>(m_zone->get_info(date::sys_seconds{std::chrono::seconds{moment}}).offset.count());
}
