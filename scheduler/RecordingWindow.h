#pragma once

#include "model/RecordingType.h"

#include <cstdint>
#include <optional>

// When a recording's time window is open, decided from its timing alone.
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

// The window length in seconds.
std::uint32_t WindowSeconds(std::uint32_t durationMinutes);

// Is a recording with this timing due at now? The window's end is included on the start's own date.
bool IsDue(RecordingType type, std::int64_t start, std::uint32_t durationMinutes, std::int64_t now);

// Is the window of a running recording over at now? Every comparison is strict.
bool IsOver(RecordingType type, std::int64_t start, std::uint32_t durationMinutes, std::int64_t now);

// The start of the window that is open at now (the occurrence that makes IsDue true); empty when the entry is not due.
std::optional<std::int64_t> OpenWindowStart(RecordingType type, std::int64_t start, std::uint32_t durationMinutes,
                                            std::int64_t now);
