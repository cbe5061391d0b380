#pragma once

#include <QString>

#include <cstdint>
#include <string>

// Moments and elapsed times in the local time zone, as every display and command writes them.

// "14:02"; "?" for a moment without a local date.
QString ClockText(std::int64_t moment);
// "14:02:09".
QString ClockSecondsText(std::int64_t moment);
// "today 14:00", "tomorrow 14:00", "Mon 23 Dec 2024 14:00"; "?" for a moment without a local date.
QString MomentText(std::int64_t moment, std::int64_t now);
// The date and time whatever the day: "Mon 23 Dec 2024 14:00"; "?" for a moment without a local date.
QString DateClockText(std::int64_t moment);
// A coming moment as short as its day allows: "20:00" today, "tomorrow 07:30", "Mon 23 Dec 2024 14:00".
QString ComingMomentText(std::int64_t moment, std::int64_t now);
// A window open now: "now, until 09:30".
QString OpenUntilText(std::int64_t end);
// How long a run has gone on: "5:02", "1:05:02".
QString ElapsedText(std::int64_t seconds);
// The moment in a QDateTime format ("yyyy-MM-dd HH:mm"), for the command line's tables and JSON.
QString LocalTimeText(std::int64_t moment, const QString& format);
// The moment in a zone's local time with its abbreviation, "2027-03-28 20:00 CEST"; for an empty zone name in the
// local zone, without one. "?" for a moment without a local date or a zone the database does not know.
QString ZoneTimeText(std::int64_t moment, const std::string& zone, const QString& format);
// RFC 3339 with the zone's offset at that moment: "2027-03-28T20:00:00+02:00"; empty as ZoneTimeText's "?".
QString Rfc3339Text(std::int64_t moment, const std::string& zone);
