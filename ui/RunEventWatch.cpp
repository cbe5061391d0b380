#include "ui/RunEventWatch.h"

#include "present/ShowText.h"
#include "scheduler/Schedule.h"

#include <QDir>
#include <QFileInfo>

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
        std::optional<ShowKey> show;
        if (status.m_lastShow) {
            show = ShowKey{status.m_lastShow->m_plannedStart, status.m_lastShow->m_closedAt};
        }
        const bool firstLook = !seen.known;
        seen.known = true;
        if (show == seen.lastShow) {
            continue;
        }
        seen.lastShow = show;
        // A removed entry's window ends by the user's own doing.
        if (!firstLook && show && !entry.m_isRemoved && status.m_lastShow->m_outcome != HistoryOutcome::Missed) {
            due.push_back(ShowEndNotice(entry));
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

Notification RunEventWatch::ShowEndNotice(const RecordingSnapshot& entry) {
    const ShowResult show = entry.m_status.m_lastShow.value_or(ShowResult{});
    Notification notice{
        .summary = ShowSentence(QString::fromStdString(entry.m_settings.m_name), show),
        .body = {},
        .folder = {},
    };
    if (!show.m_lastFile.empty()) {
        const QFileInfo file(QString::fromStdString(show.m_lastFile));
        notice.body = file.fileName();
        // The history keeps the file's whole path; a bare name lies in the entry's folder.
        notice.folder = file.isAbsolute() ? file.absolutePath() + QDir::separator()
                                          : QString::fromStdString(entry.m_settings.m_destDir);
    }
    return notice;
}

Notification RunEventWatch::MissedNotice(int count) {
    return Notification{
        .summary = MissedNoticeText(count), .body = QStringLiteral("The History view lists them."), .folder = {}};
}
