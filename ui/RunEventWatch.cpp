#include "ui/RunEventWatch.h"

#include "present/AmountText.h"
#include "scheduler/Schedule.h"

#include <algorithm>

namespace {

// The start of the scheduled window that moment falls into; the run's own start when none does (a failure
// after an edit moved the window), so that such a failure is reported rather than lost.
std::int64_t WindowOf(const RecordingSnapshot& entry, std::int64_t moment) {
    const RecordingSettings& settings = entry.m_settings;
    if (settings.m_type == RecordingType::Once) {
        return settings.m_start;
    }
    return Schedule::Of(settings).OpenWindowStart(moment).value_or(entry.m_status.m_runStarted);
}

} // namespace

std::vector<Notification> RunEventWatch::Observe(const std::vector<RecordingSnapshot>& entries) {
    if (m_seen.size() < entries.size()) {
        m_seen.resize(entries.size());
    }
    std::vector<Notification> due;
    for (const RecordingSnapshot& entry : entries) {
        Seen& seen = m_seen[entry.m_index];
        const RunStatusSnapshot& status = entry.m_status;
        if (status.m_lastFailure > seen.lastFailure) {
            seen.lastFailure = status.m_lastFailure;
            const std::int64_t window = WindowOf(entry, status.m_lastFailure);
            if (seen.notifiedWindow != window) {
                seen.notifiedWindow = window;
                due.push_back(FailureNotice(entry));
            }
        }
        const RunResult& last = status.m_lastResult;
        if (last.m_valid && last.m_ended != seen.lastEnded) {
            seen.lastEnded = last.m_ended;
            // A failed run has been reported as failing; a removed entry's end is the user's own doing.
            if (!last.m_failed && !entry.m_isRemoved) {
                due.push_back(FinishedNotice(entry));
            }
        }
    }
    return due;
}

Notification RunEventWatch::FailureNotice(const RecordingSnapshot& entry) {
    return Notification{
        .summary = QStringLiteral("Recording failed: %1").arg(QString::fromStdString(entry.m_settings.m_name)),
        .body = QString::fromStdString(entry.m_status.m_lastReason),
        .folder = {},
    };
}

Notification RunEventWatch::FinishedNotice(const RecordingSnapshot& entry) {
    const RunResult& last = entry.m_status.m_lastResult;
    QString body = QStringLiteral("%1, %2").arg(RunLengthText(last.m_ended - last.m_started), SizeText(last.m_bytes));
    if (last.m_stoppedByUser) {
        body = QStringLiteral("stopped by you after ") + body;
    }
    if (!entry.m_status.m_currentFile.empty()) {
        body += QStringLiteral("\n") + QString::fromStdString(entry.m_status.m_currentFile);
    }
    return Notification{
        .summary = QStringLiteral("Recording finished: %1").arg(QString::fromStdString(entry.m_settings.m_name)),
        .body = body,
        .folder = QString::fromStdString(entry.m_settings.m_destDir),
    };
}
