#pragma once

#include "model/ListOperations.h"
#include "ui/DesktopNotifier.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

// Turns the run status the main window refreshes every second into the notifications a user wants: a recording
// failed (once per recording window, however often it retries inside it), and at the end of each window what became
// of the show, once ("Jazz Hour recorded in 3 parts; 2 min missing, 51.3 MB"), however many runs and files it took.
//
// It compares each snapshot with what it saw before, so every failure and every closed window is reported once,
// even when several happen between two looks. A failure's window is the scheduled window its moment falls into. A
// window's end is a change of the entry's last show; the last show an entry has when the watch first sees it was
// loaded from the history at start and is old news. Missed windows are not told one by one: the start announces
// them together (MissedNotice).
class RunEventWatch final {
public:
    // The notifications due since the previous call; entries in list order, as ListOperations::Snapshot gives them.
    std::vector<Notification> Observe(const std::vector<RecordingSnapshot>& entries);

    // "Recording failed: Jazz Hour" with the reason.
    static Notification FailureNotice(const RecordingSnapshot& entry);
    // ShowSentence of the entry's last show, with its last file; a show with a file offers its folder.
    static Notification ShowEndNotice(const RecordingSnapshot& entry);
    // "3 recordings were missed while Quillmoor was not running".
    static Notification MissedNotice(int count);

private:
    // Which window a last show is: its planned start and the moment it closed.
    using ShowKey = std::pair<std::int64_t, std::int64_t>;

    struct Seen {
        bool known = false;                         // the entry has been in a snapshot before
        std::int64_t lastFailure = 0;               // the latest failure moment looked at
        std::optional<std::int64_t> notifiedWindow; // the window whose failure was last notified
        std::optional<ShowKey> lastShow;            // the last show looked at
    };

    std::vector<Seen> m_seen; // by entry index
};
