#pragma once

#include "model/ListOperations.h"
#include "ui/DesktopNotifier.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// Turns the run status the main window refreshes every second into the notifications a user wants: a recording
// failed (once per recording window, however often it retries inside it) and a recording finished.
//
// It compares each snapshot with what it saw before, so every failure and every end of a run is reported once,
// even when several happen between two looks. A failure's window is the scheduled window its moment falls into.
class RunEventWatch final {
public:
    // The notifications due since the previous call; entries in list order, as ListOperations::Snapshot gives them.
    std::vector<Notification> Observe(const std::vector<RecordingSnapshot>& entries);

    // "Recording failed: Jazz Hour" with the reason.
    static Notification FailureNotice(const RecordingSnapshot& entry);
    // "Recording finished: Jazz Hour" with its length, size and file, offering its folder.
    static Notification FinishedNotice(const RecordingSnapshot& entry);

private:
    struct Seen {
        std::int64_t lastFailure = 0;               // the latest failure moment looked at
        std::int64_t lastEnded = 0;                 // the end of the latest finished run looked at
        std::optional<std::int64_t> notifiedWindow; // the window whose failure was last notified
    };

    std::vector<Seen> m_seen; // by entry index
};
