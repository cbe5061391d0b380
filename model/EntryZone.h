#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace date {
class time_zone;
}

// A local calendar day and time of day in some zone: days since 1970-01-01 and seconds since that day's midnight.
struct ZoneLocalTime {
    std::int32_t m_day = 0;
    std::int32_t m_secondOfDay = 0;
};

// The moment a local day and time names in a zone. A time the clocks skip (spring forward) names the first moment
// after the gap; a time they pass twice (fall back) names the first of the two.
struct ZoneMoment {
    enum class Kind { Unique, InGap, InOverlap };
    std::int64_t m_moment = 0;
    Kind m_kind = Kind::Unique;
};

// The zone a recording's start is read in: an IANA zone by name ("Europe/Berlin", from the system's time zone
// database), or, for an empty name, the process's local zone (TZ) through model/Calendar, as entries without a zone
// have always been read. Moments have a local time only from 1970 to the end of the year 3000, as in Calendar.
class EntryZone final {
public:
    // Empty when the name is not empty and no zone of the database has it.
    static std::optional<EntryZone> Named(std::string_view name);
    static bool IsKnown(std::string_view name);
    // Every zone name of the database, sorted.
    static std::vector<std::string> AllNames();

    bool IsLocal() const { return m_zone == nullptr; }
    // The name, or "local time" for the process's zone.
    std::string Name() const;

    std::optional<ZoneLocalTime> LocalOf(std::int64_t moment) const;
    // In the local zone the C library picks the moment, as entries without a zone have always been read; the kind
    // still says whether the time was skipped or passed twice.
    std::optional<ZoneMoment> MomentOf(std::int32_t day, std::int32_t secondOfDay) const;
    // "CET", "CEST", "IST", "+1030"; empty for a moment without a local time.
    std::string Abbreviation(std::int64_t moment) const;
    // Seconds east of UTC at moment.
    std::int32_t OffsetSeconds(std::int64_t moment) const;

private:
    explicit EntryZone(const date::time_zone* zone) : m_zone(zone) {}
    const date::time_zone* m_zone = nullptr;
};

// Days since 1970-01-01 of a calendar date (month 1 to 12), and back.
std::int32_t DayNumber(int year, int month, int day);
struct CalendarDate {
    int m_year = 0;
    int m_month = 0;
    int m_day = 0;
};
CalendarDate DateOfDay(std::int32_t day);
// The weekday of a day number, Sunday = 0 to Saturday = 6.
int WeekdayOfDay(std::int32_t day);
// A date as the number the settings file keeps it in, YYYYMMDD (20270104), and back; 0 and dates that do not exist
// read as none.
std::int32_t DateNumberOfDay(std::int32_t day);
std::optional<std::int32_t> DayOfDateNumber(std::int32_t dateNumber);
