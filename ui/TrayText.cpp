/*
 * Builds the tray tooltip in one pass over the snapshots, counting running recordings and finding
 * the earliest coming start.
 */
#include "ui/TrayText.h"

#include "ui/StatusText.h"

#include <optional>

QString TrayToolTip(const std::vector<RecordingSnapshot>& entries, std::int64_t now) {
    int running = 0;
    const RecordingSnapshot* next = nullptr;
    std::optional<std::int64_t> nextStart;
    for (const RecordingSnapshot& entry : entries) {
        // Counted before the removed check, so a removed entry still recording shows as running.
        running += entry.m_isRecording ? 1 : 0;
        if (entry.m_isRemoved) {
            continue;
        }
        const auto start = NextStart(entry.m_settings, now);
        // Strict comparison keeps the first entry on a tie: starts 500, 300, 300 pick the second.
        if (start && (!nextStart || *start < *nextStart)) {
            nextStart = start;
            next = &entry;
        }
    }
    const QString state = running == 0 ? QStringLiteral("idle") : QStringLiteral("%1 recording").arg(running);
    // nextStart is set whenever next is, so dereferencing it here is valid.
    const QString coming =
        next == nullptr ? QStringLiteral("nothing scheduled")
                        : QStringLiteral("next %1 %2")
                              .arg(ComingMomentText(*nextStart, now), QString::fromStdString(next->m_settings.m_name));
    return QStringLiteral("Quillmoor: %1, %2").arg(state, coming);
}
