#pragma once

#include "model/ShowOutcome.h"

#include <QString>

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
