/*
 * Builds one line of text from the snapshots in two independent steps, first the earliest coming
 * start and then the counts by state, both judged at the caller's now so that the two halves
 * describe the same moment.
 */
#include "present/TrayText.h"

#include "present/MomentText.h"
#include "present/StatusText.h"
#include "scheduler/Schedule.h"

#include <QStringList>

#include <algorithm>
#include <optional>

namespace {

int CountIn(const std::vector<RecordingSnapshot>& entries, std::int64_t now, EntryState state) {
    return static_cast<int>(std::count_if(
        entries.begin(), entries.end(), [&](const RecordingSnapshot& entry) { return StateOf(entry, now) == state; }));
}

} // namespace

int RecordingCount(const std::vector<RecordingSnapshot>& entries, std::int64_t now) {
    return CountIn(entries, now, EntryState::Recording);
}

QString TrayToolTip(const std::vector<RecordingSnapshot>& entries, std::int64_t now) {
    const RecordingSnapshot* next = nullptr;
    std::optional<std::int64_t> nextStart;
    for (const RecordingSnapshot& entry : entries) {
        if (entry.m_isRemoved) {
            continue;
        }
        const auto start = Schedule::Of(entry.m_settings).NextStart(now);
        // Strictly earlier only, so the first entry stays on a tie: starts at 20:00, 19:00 and
        // 19:00 pick the second entry. Both variables change together, so a non-null next means
        // nextStart holds a value.
        if (start && (!nextStart || *start < *nextStart)) {
            nextStart = start;
            next = &entry;
        }
    }
    QStringList counts;
    for (const EntryState state : {EntryState::Recording, EntryState::Retrying}) {
        if (const int count = CountIn(entries, now, state); count > 0) {
            counts.append(QStringLiteral("%1 %2").arg(count).arg(StateName(state)));
        }
    }
    const QString state = counts.isEmpty() ? QStringLiteral("idle") : counts.join(QStringLiteral(", "));
    // Both values go in through one arg call, so a "%1" inside an entry's name stays as it is.
    const QString coming =
        next == nullptr ? QStringLiteral("nothing scheduled")
                        : QStringLiteral("next %1 %2")
                              .arg(ComingMomentText(*nextStart, now), QString::fromStdString(next->m_settings.m_name));
    return QStringLiteral("Quillmoor: %1, %2").arg(state, coming);
}
