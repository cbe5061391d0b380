#pragma once

#include "model/ListOperations.h"

#include <QString>

#include <cstdint>
#include <vector>

// The tray icon's tooltip: how many recordings run and which one starts next, from the snapshots the main window
// shows, in local time.
//
//   "Quillmoor: 2 recording, next 20:00 Jazz Hour"           (the next start today: its time only)
//   "Quillmoor: 1 recording, next tomorrow 07:30 Morning News"
//   "Quillmoor: 1 recording, 1 retrying, next 20:00 Jazz Hour" (a failing run is counted apart)
//   "Quillmoor: idle, next Mon 23 Dec 2024 14:00 Jazz Hour"   (nothing records or retries)
//   "Quillmoor: idle, nothing scheduled"                      (no entry starts again)
//
// The counts go by the entries' states. "Next" is the earliest coming start of an entry that is not removed; of two
// at the same moment the one earlier in the list. A running entry counts with its next window, not the one it records
// in.
QString TrayToolTip(const std::vector<RecordingSnapshot>& entries, std::int64_t now);

// How many entries record at now (a failing run retrying does not).
int RecordingCount(const std::vector<RecordingSnapshot>& entries, std::int64_t now);
