#pragma once

#include "model/RecordingType.h"

#include <cstdint>
#include <optional>

// The next moment at or after now at which an entry's window opens, for showing it: Once its start while that is
// still ahead; Daily the start's local time of day on the first day from now's date on that reaches it; Weekly the
// same on the start's weekday. Empty when the entry will never start (a Once whose start has passed, a type number
// beyond the three, a start without a local calendar date).
std::optional<std::int64_t> NextStart(RecordingType type, std::int64_t start, std::int64_t now);
