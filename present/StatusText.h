#pragma once

#include "model/ListOperations.h"
#include "scheduler/Schedule.h"

#include <QString>

#include <cstdint>

// The words for an entry's state and run, the same in the main window, the tray, the notifications and the command
// line. Plain functions of a snapshot and the current moment, so every display and its tests agree on every text.

// "waiting", "recording", "retrying", "stopped", "finished".
QString StateName(EntryState state);

// How an entry's status cell in the main window looks: each kind has its own icon and colour. It follows the entry's
// state, with two looks of the window's own: a run without its file yet, and a removed entry.
enum class StatusKind {
    Idle,      // waiting, stopped or finished, and the last run did not fail
    Starting,  // recording (or stopped while its recorder ends) with no file yet
    Recording, // recording (or stopped while its recorder ends): bytes are going into a file
    Failing,   // retrying, or the last run failed and the entry has not recorded since, or the last show failed or was
               // missed
    Removed,   // removed by the user and no longer running
};

StatusKind KindOf(const RecordingSnapshot& entry, std::int64_t now);
// "idle", "starting", "recording", "failing", "removed": the kind's name, for tests and accessibility.
QString KindName(StatusKind kind);

// The name column: the name with the list's marks, "(name)" for a removed entry and "!name" for a running one.
QString NameText(const RecordingSnapshot& entry);

// The stored word of a repetition, as the command line reads and writes it: "once", "daily", "weekly", "type 7".
QString RepeatName(RecordingType type);
// The repeats column: "once", "daily", "every Monday".
QString RepeatsText(const RecordingSettings& settings);

// The when column: "recording since 14:02", "trying since 14:02" (no file yet); a window open now but not running
// "now, until 09:30"; then the next start, "today 14:00", "tomorrow 07:30", "Mon 23 Dec 2024 14:00"; without one
// "stopped" after the user's stop in the window that is still open, "over" otherwise. With padding the planned show
// and the window both: "today 20:00–21:00 (window 19:58–21:05)", "now, 20:00–21:00 (window 19:58–21:05)". A
// repeating entry after its last day: "ended (last day 2027-06-30)"; one whose zone the database does not know:
// "never: unknown time zone "Mars/Olympus"".
QString WhenText(const RecordingSnapshot& entry, std::int64_t now);

// The when cell's tooltip: why an entry whose zone the database does not know never records, and what to do; empty
// otherwise.
QString WhenToolTip(const RecordingSettings& settings);

// How the last finished run went: "recorded 1 h, 57.6 MB", "stopped by you after 12 min, 11.5 MB", "failed:
// connection refused" (also for a run that failed and waits to try again); "not run yet" before the first.
QString LastResultText(const RunStatusSnapshot& status);

// The last result as the window's row says it: the last closed window's story (ShowSummaryText, kept in the history,
// so it survives a restart) once the last run belongs to it or no run has finished since the start; the last run's
// result (LastResultText) while it is newer, as within a window that is still open.
QString LastOutcomeText(const RunStatusSnapshot& status);

// The track title now playing, after a separator: " \u2014 now: Miles Davis - So What"; empty when the station names
// none.
QString NowPlayingText(const RunStatusSnapshot& status);

// The status column. Recording: "news_2024-12-16_001.mp3, 12.3 MB, 5:02". Retrying: "failed: connection refused;
// retrying at 14:03". Otherwise the last outcome (LastOutcomeText).
QString StatusText(const RecordingSnapshot& entry, std::int64_t now);
// The status cell's tooltip: the failure's reason and when it happened, the running file's name, the last show's
// story and its planned window; empty otherwise.
QString StatusToolTip(const RecordingSnapshot& entry, std::int64_t now);
