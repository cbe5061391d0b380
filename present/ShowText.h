#pragma once

#include "history/HistoryRecord.h"
#include "model/ShowOutcome.h"

#include <QString>

#include <cstdint>
#include <string>

// The words for what became of a show (one window of an entry): the window's row, the status command, the history
// view and the one notification at the end of the show all say it this way.

// "recorded", "partial", "failed", "stopped", "missed".
QString OutcomeName(HistoryOutcome outcome);

// The show in short, without its name:
//   recorded  "recorded, 58 min, 54.0 MB"
//   partial   "recorded in 3 parts; 2 min missing, 51.3 MB", or "recorded, started 12 min late; 12 min missing, ..."
//   failed    "failed: connection refused"
//   stopped   "stopped by you after 12 min, 11.5 MB"
//   missed    "missed: Quillmoor was not running"
QString ShowSummaryText(const ShowResult& show);

// The end-of-show notification's sentence: "Jazz Hour recorded, 58 min, 54.0 MB", "Jazz Hour failed: ...".
QString ShowSentence(const QString& name, const ShowResult& show);

// The one notice after a start that found missed windows: "3 recordings were missed while Quillmoor was not
// running"; "1 recording was missed ...".
QString MissedNoticeText(int count);

// A window still open, as the history view shows it: "in progress: 2 parts, 12 min, 11.5 MB so far", "in progress,
// nothing recorded yet".
QString ShowInProgressText(const ShowResult& show);

// When a show was planned, in the local zone: "Wed 16 Dec 2026 20:00–21:00".
QString ShowWindowText(std::int64_t plannedStart, std::int64_t plannedEnd);

// A part's first to last byte: "20:00:03–20:21:40".
QString PartSpanText(const HistoryPart& part);

// A failure of a window with its repeats: "connection refused", "connection refused (4 times, until 20:14:30)".
QString FailureLineText(const HistoryFailure& failure);

// A track title with its place in its part's file as minutes and seconds (minutes past 59 as they come) and that
// file's name: "\u266A 12:31 Miles Davis - So What (in Jazz Hour_2026-12-14_001.mp3)".
QString TitleLineText(const HistoryTitle& title);

// A record of the history in the words of its table (the history command, the window's history view).

// The planned show in the entry's zone: "2027-01-02 20:00–21:00", across midnight "2027-01-02 23:00–2027-01-03
// 01:00"; with a zone its abbreviation follows each time.
QString PlannedWindowText(std::int64_t start, std::int64_t end, const std::string& zone);
// The window the recorder ran in, when padding made it other than the planned show: " (window 19:58–21:05)" in the
// zone (the local one for an empty name); empty otherwise.
QString RecordWindowText(const HistoryRecord& record, const std::string& zone);
// The outcome's name, or "in progress" for a window that has none yet.
QString RecordOutcomeText(const HistoryRecord& record);
// Time without bytes: "-" for none, else "45 s", "2 min".
QString GapText(std::int64_t seconds);
// Why the window went as it did, "; " between: "stopped by the command line", the last failure's reason with its
// repeats ("connection refused (3 times)"), "Quillmoor started 12 min late", "Quillmoor was not running"; "-" when
// there is nothing to say.
QString RecordNoteText(const HistoryRecord& record);
