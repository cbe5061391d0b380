#pragma once

#include "history/HistoryRecord.h"
#include "model/ShowOutcome.h"

#include <cstdint>

// A gap in a window no longer than this is a reconnect, not a hole: the wait after a failure (15 s) and a few
// seconds to reach the station again.
inline constexpr std::int64_t kReconnectSeconds = 20;

// The record's parts, bytes, gaps and lateness in short. For a record still open the window is taken to end at
// until (the moment the program last knew of it); a closed one ends at its window's close. The outcome is the
// record's own, or for an open record the one DecideOutcome gives now.
ShowResult SummaryOf(const HistoryRecord& record, std::int64_t until);

// What a window that closes at closedAt has become: stopped when someone stopped it; failed without a byte;
// recorded with one part, a punctual start and no gap longer than kReconnectSeconds; partial otherwise. Missed
// windows are never decided here: the program did not run in them, so they have no record until it starts again.
HistoryOutcome DecideOutcome(const HistoryRecord& record, std::int64_t closedAt);
