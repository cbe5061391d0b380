/*
 * Puts results and history records into words, taking lengths and sizes from AmountText and times
 * from MomentText. ShowSummaryText picks the wording by outcome, and ShowSentence only sets a name
 * before it. The functions for records and planned windows work on the stored history instead and
 * write their times in a given zone, whereas the spans of shows and parts are in local time.
 * Nothing here keeps state, so calls may come in any order.
 */
#include "present/ShowText.h"

#include "present/AmountText.h"
#include "present/MomentText.h"

#include <QFileInfo>
#include <QStringList>

#include <cstdint>

namespace {

QString LengthAndSize(const ShowResult& show) {
    return RunLengthText(show.m_recordedSeconds) + QStringLiteral(", ") +
           SizeText(static_cast<std::uint64_t>(show.m_bytes));
}

// Names the missing time instead of the recorded length. Three parts, no late start and a gap of
// 120 seconds read "recorded in 3 parts; 2 min missing, " and then the size; a late start goes in
// before the semicolon.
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
    // Reached only by a value without a case above. With no default in the switch, compilers that
    // check enum switches can point out an outcome added later; until it has a case, its summary
    // is empty.
    return {};
}

QString ShowSentence(const QString& name, const ShowResult& show) {
    return name + QLatin1Char(' ') + ShowSummaryText(show);
}

// Zero reads "0 recordings were missed ...", so whether there is anything to announce is for the
// caller to decide.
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

// The end has no date, even past midnight: a show from 23:00 to 01:00 names only its first day.
// PlannedWindowText writes both dates there.
QString ShowWindowText(std::int64_t plannedStart, std::int64_t plannedEnd) {
    return DateClockText(plannedStart) + QChar(0x2013) + ClockText(plannedEnd);
}

QString PartSpanText(const HistoryPart& part) {
    return ClockSecondsText(part.m_firstByte) + QChar(0x2013) + ClockSecondsText(part.m_lastByte);
}

QString FailureLineText(const HistoryFailure& failure) {
    const QString reason = QString::fromStdString(failure.m_reason);
    // The time of the last failure is worth showing only for repeats; a single one gives the bare
    // reason.
    if (failure.m_count <= 1) {
        return reason;
    }
    return QStringLiteral("%1 (%2 times, until %3)")
        .arg(reason)
        .arg(failure.m_count)
        .arg(ClockSecondsText(failure.m_lastTime));
}

// Minutes are not folded into hours: 3751 seconds read "62:31", and 309 read "05:09". The
// comparison with 0.0 also turns a NaN into 0 before the cast, which has no defined result for
// one.
QString TitleLineText(const HistoryTitle& title) {
    // Whole seconds, as a player's clock shows the place; a place before the file's start reads as its start.
    const auto seconds = static_cast<std::int64_t>(title.m_seconds > 0.0 ? title.m_seconds : 0.0);
    const QString place =
        QStringLiteral("%1:%2").arg(seconds / 60, 2, 10, QLatin1Char('0')).arg(seconds % 60, 2, 10, QLatin1Char('0'));
    const QString file = QFileInfo(QString::fromStdString(title.m_file)).fileName();
    // All three strings go into one arg call, which fills the markers in a single pass. With
    // chained calls, a title that itself contains "%3" would have the file name put into it.
    return QStringLiteral("\u266A %1 %2 (in %3)").arg(place, QString::fromStdString(title.m_title), file);
}

QString PlannedWindowText(std::int64_t start, std::int64_t end, const std::string& zone) {
    const QString day = QStringLiteral("yyyy-MM-dd");
    // The days are compared in the entry's zone, not the local one, because a window within one
    // day there may cross midnight here. An unknown zone gives "?" for both ends.
    const bool sameDay = ZoneTimeText(start, zone, day) == ZoneTimeText(end, zone, day);
    return ZoneTimeText(start, zone, QStringLiteral("yyyy-MM-dd HH:mm")) + QChar(0x2013) +
           ZoneTimeText(end, zone, sameDay ? QStringLiteral("HH:mm") : QStringLiteral("yyyy-MM-dd HH:mm"));
}

// The leading space lets the result be appended directly to the planned window, and the empty text
// then adds nothing. One moved end is enough to show both.
QString RecordWindowText(const HistoryRecord& record, const std::string& zone) {
    if (record.m_windowOpen == record.m_plannedStart && record.m_windowClose == record.m_plannedEnd) {
        return {};
    }
    const QString clock = QStringLiteral("HH:mm");
    return QStringLiteral(" (window ") + ZoneTimeText(record.m_windowOpen, zone, clock) + QChar(0x2013) +
           ZoneTimeText(record.m_windowClose, zone, clock) + QLatin1Char(')');
}

QString RecordOutcomeText(const HistoryRecord& record) {
    return record.m_outcome ? OutcomeName(*record.m_outcome) : QStringLiteral("in progress");
}

QString GapText(std::int64_t seconds) {
    return seconds <= 0 ? QStringLiteral("-") : RunLengthText(seconds);
}

// Notes are collected in a fixed order: missed, late start, last failure, who stopped it. Several
// can apply at once, and the dash stands only when none does.
QString RecordNoteText(const HistoryRecord& record) {
    QStringList notes;
    // A window still in progress has no outcome; an empty optional equals no value, so it gets no
    // note here.
    if (record.m_outcome == HistoryOutcome::Missed) {
        notes.append(QStringLiteral("Quillmoor was not running"));
    }
    if (record.m_lateSeconds > 0) {
        notes.append(QStringLiteral("Quillmoor started %1 late").arg(RunLengthText(record.m_lateSeconds)));
    }
    if (!record.m_failures.empty()) {
        // Counts are summed over the whole list, as the same reason may return after a different
        // one: "connection refused" twice, a time-out, then "connection refused" once gives
        // "connection refused (3 times)". The time-out is not mentioned, because only the last
        // reason is told.
        std::int64_t repeats = 0;
        for (const HistoryFailure& failure : record.m_failures) {
            if (failure.m_reason == record.m_failures.back().m_reason) {
                repeats += failure.m_count;
            }
        }
        const QString reason = QString::fromStdString(record.m_failures.back().m_reason);
        notes.append(repeats > 1 ? QStringLiteral("%1 (%2 times)").arg(reason).arg(repeats) : reason);
    }
    if (!record.m_stoppedBy.empty()) {
        // The engine names the user as "user"; the words say "you", as everywhere else.
        const bool byUser = record.m_stoppedBy == "user";
        notes.append(QStringLiteral("stopped by ") +
                     (byUser ? QStringLiteral("you") : QString::fromStdString(record.m_stoppedBy)));
    }
    return notes.isEmpty() ? QStringLiteral("-") : notes.join(QStringLiteral("; "));
}
