#pragma once

#include <QDate>
#include <QString>
#include <QTime>

#include <string>

// The editor's notes about a start as typed in a zone: where it falls in the program's local time, and whether the
// clocks skip it or pass it twice that day. The moment is the one model/EntryZone gives, as the schedule reads it.

// "20:00 in Europe/Berlin = 19:00 here", with the local day when it is another ("= 02:00 here on 2024-03-13").
// Empty for the local zone (an empty name), a zone the database does not know, a start without a local time, and a
// start that reads the same here.
QString StartHereText(const std::string& zone, QDate date, QTime time);

// A start the clocks skip: "02:30 does not exist on 2027-03-28 in Europe/Berlin; the recording starts at 03:00". A
// start they pass twice: "02:30 happens twice on 2027-10-31 in Europe/Berlin; the recording starts once, at 02:30
// CEST". Empty for any other start, and where StartHereText has no moment.
QString DaylightSavingWarning(const std::string& zone, QDate date, QTime time);
