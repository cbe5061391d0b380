#pragma once

#include "model/ListOperations.h"

#include <QString>

#include <cstdint>
#include <optional>

// The words the main window's table shows for an entry. Plain functions of a snapshot and the current moment, so
// the table and its tests agree on every text.

// How an entry's status cell looks: each kind has its own icon and colour.
enum class StatusKind {
    Idle,      // never ran, or its last run went well
    Starting,  // a run began and has no file yet
    Recording, // bytes are going into a file
    Failing,   // its last run failed and it has not recorded since
    Removed,   // removed by the user
};

StatusKind KindOf(const RecordingSnapshot& entry);
// "idle", "starting", "recording", "failing", "removed": the kind's name, for tests and accessibility.
QString KindName(StatusKind kind);

// The name column: the name with the list's marks, "(name)" for a removed entry and "!name" for a running one.
QString NameText(const RecordingSnapshot& entry);

// The next moment a run of these settings begins after now; empty when none comes (a Once in the past, a type
// number the scheduler does not know, a start without a local date).
std::optional<std::int64_t> NextStart(const RecordingSettings& settings, std::int64_t now);

// A coming moment as short as its day allows: "20:00" today, "tomorrow 07:30", "Mon 23 Dec 2024 14:00".
QString ComingMomentText(std::int64_t moment, std::int64_t now);

// The when column: "recording since 14:02", "trying since 14:02" (no file yet), "today 14:00", "tomorrow 07:30", "Mon
// 23 Dec 2024 14:00", "over".
QString WhenText(const RecordingSnapshot& entry, std::int64_t now);
// The repeats column: "once", "daily", "every Monday".
QString RepeatsText(const RecordingSettings& settings);
// The duration column: "45 min", "1 h", "2 h 30 min".
QString LengthText(std::uint32_t minutes);
// How long a run lasted: seconds in its first minute, then as LengthText in whole minutes.
QString RunLengthText(std::int64_t seconds);
// "57.6 MB": bytes in decimal units, one decimal from kilobytes on.
QString SizeText(std::uint64_t bytes);

// The status column. Recording: "news_2024-12-16_001.mp3, 12.3 MB, 5:02". Failing: "failed: connection refused;
// retrying at 14:03". Idle after a run: "recorded 1 h, 57.6 MB", "stopped by you after 12 min, 11.5 MB".
QString StatusText(const RecordingSnapshot& entry, std::int64_t now);
// The status cell's tooltip: the failure's reason and when it happened, the running file's name; empty otherwise.
QString StatusToolTip(const RecordingSnapshot& entry);
