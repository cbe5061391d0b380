#pragma once

#include "model/ListOperations.h"
#include "model/Recording.h"
#include "model/RecordingType.h"
#include "model/RunStatus.h"

#include "model/EntryZone.h"
#include "model/RecordingFields.h"

#include <cstdint>
#include <optional>
#include <string>

// When a recording's time window is open, and what state the entry is in: the one place that decides it. The
// scheduler pass starts and stops runs by it; the window, the tray, the notifications and the commands show it.
//
// For Daily and Weekly only the local time of day of the start (and, for Weekly, its weekday) counts: the
// current time of day is placed on the start's own calendar date and compared with the window there, and once
// more one day (86,400 s) later for windows that cross midnight. Once compares absolute moments. Any other
// type number is never due and never over.
//
// The window is duration * 60 seconds, formed in 32 bits and added as an unsigned number, exactly as the
// stored durations have always been read; a negative duration from a damaged store therefore means a window
// of more than a hundred years.
//
// A Daily or Weekly entry whose start or probe has no local calendar date (a negative or far-future start) is
// neither due nor over, so a damaged entry is never started by time and the others are served as usual.
//
// An entry with a zone, a weekday set, a first or last day or padding is planned day by day instead: on each day of
// its zone that the repetition allows, the start's time of day names one moment (a time the clocks skip: the first
// moment after the gap; a time they pass twice: the first of the two, so a show records once that night); the show
// lasts duration minutes of real time; the window opens early minutes before it and closes late minutes after it,
// cut where the entry's next window opens. A zone the database does not know is never due and never over.
class Schedule final {
public:
    Schedule(RecordingType type, std::int64_t start, std::uint32_t durationMinutes)
        : m_type(type), m_start(start), m_durationMinutes(durationMinutes) {}
    static Schedule Of(const RecordingSettings& settings);

    // One occurrence: the planned show and the window the recorder runs in.
    struct Window {
        std::int64_t m_showStart = 0;
        std::int64_t m_showEnd = 0;
        std::int64_t m_open = 0;
        std::int64_t m_close = 0; // inclusive
        // The start's time of day did not exist on the show's day (the clocks skipped it).
        bool m_startInGap = false;
        std::int32_t m_day = 0; // the show's day in its zone, days since 1970-01-01
    };

    // Is a window open at now, so that the entry is due? The window's end is included on the start's own date.
    bool IsDue(std::int64_t now) const;
    // Is the window of a running recording over at now? Every comparison is strict.
    bool IsOver(std::int64_t now) const;
    // The start of the window that is open at now (the occurrence that makes IsDue true); empty when none is.
    std::optional<std::int64_t> OpenWindowStart(std::int64_t now) const;
    // The end of the window that is open at now; empty when none is.
    std::optional<std::int64_t> OpenWindowEnd(std::int64_t now) const;
    // The next moment after now at which a window opens: Once its start while that is still ahead; Daily the
    // start's local time of day on the first day from now's date on that reaches it; Weekly the same on the start's
    // weekday. Empty when the entry will never start again (a Once whose start has passed, a type number beyond the
    // three, a start without a local calendar date).
    std::optional<std::int64_t> NextStart(std::int64_t now) const;
    // The user stopped a run at userStoppedAt within the window open at now: the entry waits for its next window.
    bool StoppedInOpenWindow(std::optional<std::int64_t> userStoppedAt, std::int64_t now) const;

    // The window open at now, or else the next one to open; empty when none is to come.
    std::optional<Window> CurrentOrNextWindow(std::int64_t now) const;
    // For a window whose start the clocks skipped: "02:30 does not exist on 2027-03-28 in Europe/Berlin; started at
    // 03:00", said when the window open at now is started. Empty otherwise.
    std::optional<std::string> SkippedStartNote(std::int64_t now) const;
    // The zone the entry's times are read and shown in; empty for a zone the database does not know.
    const std::optional<EntryZone>& Zone() const { return m_zone; }

private:
    bool IsPlannedByDay() const;
    std::optional<Window> WindowOnDay(std::int32_t day) const;
    std::optional<Window> OpenWindow(std::int64_t now) const;
    std::optional<Window> NextWindowAfter(std::int64_t now) const;

    RecordingType m_type;
    std::int64_t m_start;
    std::uint32_t m_durationMinutes;
    std::string m_zoneName;
    std::optional<EntryZone> m_zone = EntryZone::Named("");
    std::int32_t m_weekdays = 0;
    std::int32_t m_firstDay = 0;
    std::int32_t m_lastDay = 0;
    std::int32_t m_earlyMinutes = 0;
    std::int32_t m_lateMinutes = 0;
};

// The window length in seconds.
std::uint32_t WindowSeconds(std::uint32_t durationMinutes);

// Where an entry stands at a moment, in the words every display and command uses.
enum class EntryState : std::uint8_t {
    Waiting,   // nothing runs: no window is open, or one is and the scheduler has yet to start it
    Recording, // a run is under way and has not failed: it connects or bytes are arriving
    Retrying,  // the window is open and the last attempt failed; the next try follows (at m_retryAt when known)
    Stopped,   // the user ended the run of the window open now; the entry waits for its next window
    Finished,  // no window is open and none is to come (a past Once, a removed entry, a damaged start)
};

// The state of an entry from its settings, its run flags and status, at now. Counting, showing and announcing a
// recording goes by this alone, so a failing run is never taken for one that records.
EntryState StateOf(const RecordingSnapshot& entry, std::int64_t now);
// The same for a live entry; the caller holds the list lock.
EntryState StateOf(const CRecording& entry, std::int64_t now);
