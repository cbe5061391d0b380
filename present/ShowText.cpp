#include "present/ShowText.h"

#include "present/AmountText.h"
#include "present/MomentText.h"

#include <cstdint>

namespace {

QString LengthAndSize(const ShowResult& show) {
    return RunLengthText(show.m_recordedSeconds) + QStringLiteral(", ") +
           SizeText(static_cast<std::uint64_t>(show.m_bytes));
}

QString PartialText(const ShowResult& show) {
    QString head =
        show.m_parts > 1 ? QStringLiteral("recorded in %1 parts").arg(show.m_parts) : QStringLiteral("recorded");
    if (show.m_lateSeconds > 0) {
        head += QStringLiteral(", started %1 late").arg(RunLengthText(show.m_lateSeconds));
    }
    return head + QStringLiteral("; %1 missing, ").arg(RunLengthText(show.m_gapSeconds)) +
           SizeText(static_cast<std::uint64_t>(show.m_bytes));
}

} // namespace

QString OutcomeName(HistoryOutcome outcome) {
    return QString::fromUtf8(OutcomeWord(outcome));
}

QString ShowSummaryText(const ShowResult& show) {
    switch (show.m_outcome) {
    case HistoryOutcome::Recorded:
        return QStringLiteral("recorded, ") + LengthAndSize(show);
    case HistoryOutcome::Partial:
        return PartialText(show);
    case HistoryOutcome::Failed:
        return show.m_reason.empty() ? QStringLiteral("failed")
                                     : QStringLiteral("failed: ") + QString::fromStdString(show.m_reason);
    case HistoryOutcome::Stopped:
        return QStringLiteral("stopped by you after ") + LengthAndSize(show);
    case HistoryOutcome::Missed:
        return QStringLiteral("missed: Quillmoor was not running");
    }
    return {};
}

QString ShowSentence(const QString& name, const ShowResult& show) {
    return name + QLatin1Char(' ') + ShowSummaryText(show);
}

QString MissedNoticeText(int count) {
    return count == 1 ? QStringLiteral("1 recording was missed while Quillmoor was not running")
                      : QStringLiteral("%1 recordings were missed while Quillmoor was not running").arg(count);
}

QString ShowInProgressText(const ShowResult& show) {
    if (show.m_parts == 0) {
        return QStringLiteral("in progress, nothing recorded yet");
    }
    const QString parts = show.m_parts > 1 ? QStringLiteral("%1 parts, ").arg(show.m_parts) : QString();
    return QStringLiteral("in progress: ") + parts + LengthAndSize(show) + QStringLiteral(" so far");
}

QString ShowWindowText(std::int64_t plannedStart, std::int64_t plannedEnd) {
    return DateClockText(plannedStart) + QChar(0x2013) + ClockText(plannedEnd);
}

QString PartSpanText(const HistoryPart& part) {
    return ClockSecondsText(part.m_firstByte) + QChar(0x2013) + ClockSecondsText(part.m_lastByte);
}

QString FailureLineText(const HistoryFailure& failure) {
    const QString reason = QString::fromStdString(failure.m_reason);
    if (failure.m_count <= 1) {
        return reason;
    }
    return QStringLiteral("%1 (%2 times, until %3)")
        .arg(reason)
        .arg(failure.m_count)
        .arg(ClockSecondsText(failure.m_lastTime));
}
