#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// What became of one recording window, final when the window closes.
enum class HistoryOutcome { Recorded, Partial, Failed, Stopped, Missed };

// The stored and shown word of an outcome ("recorded", "partial", ...), and back; nothing for an unknown word.
std::string_view OutcomeWord(HistoryOutcome outcome);
std::optional<HistoryOutcome> OutcomeFromWord(std::string_view word);

// The story of an entry's last closed window in short: what the window's row, the status command and the end-of-show
// notification tell. Times are seconds since 1970-01-01 00:00 UTC.
struct ShowResult {
    HistoryOutcome m_outcome = HistoryOutcome::Recorded;
    std::int64_t m_plannedStart = 0;
    std::int64_t m_plannedEnd = 0;
    std::int64_t m_closedAt = 0;
    std::int32_t m_parts = 0;           // files written in the window
    std::int64_t m_bytes = 0;           // in all of them
    std::int64_t m_recordedSeconds = 0; // first to last byte, over all parts
    std::int64_t m_gapSeconds = 0;      // time of the window without bytes: before, between and after the parts
    std::int64_t m_lateSeconds = 0;     // the program started this long after the window opened
    std::string m_reason;               // Failed: the last failure's reason
    std::string m_lastFile;             // the last part's file; empty without parts
};
