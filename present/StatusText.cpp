/*
 * Turns a snapshot of an entry and the current moment into the words and the look of its row.
 * KindOf picks the look, and StatusText and StatusToolTip branch on its answer, so icon, text and
 * tooltip follow one decision. What is told of the past comes either from the last closed window
 * or from the last run; LatestShow decides which of the two is newer for each of them. WhenText
 * works apart from that, from the run's start or the schedule. Nothing is kept between calls, so a
 * caller that wants matching texts passes the same snapshot and moment to each.
 */
#include "present/StatusText.h"

#include "model/Calendar.h"
#include "model/RecordingFields.h"
#include "present/AmountText.h"
#include "present/MomentText.h"
#include "present/ShowText.h"

#include <QLatin1String>
#include <QStringList>

#include <array>

namespace {

// Sunday comes first because both users count that way: RepeatsText takes a weekday number less
// one, and the weekday mask has Sunday in bit 0.
const std::array<QLatin1String, 7> kWeekdayNames = {
    QLatin1String("Sunday"),   QLatin1String("Monday"), QLatin1String("Tuesday"),  QLatin1String("Wednesday"),
    QLatin1String("Thursday"), QLatin1String("Friday"), QLatin1String("Saturday"),
};

// A run the user stopped does not count as failed even when its failed flag is set, and without a
// valid result there is no failure to tell.
bool LastRunFailed(const RunStatusSnapshot& status) {
    const RunResult& last = status.m_lastResult;
    return last.m_valid && last.m_failed && !last.m_stoppedByUser;
}

// The entry's last closed window, when it is newer news than the last run: the run was part of it (or of an earlier
// window), or no run has finished since the program started. A run begun after the window closed belongs to a later
// one and says more.
const ShowResult* LatestShow(const RunStatusSnapshot& status) {
    if (!status.m_lastShow) {
        return nullptr;
    }
    const RunResult& last = status.m_lastResult;
    // Strictly later: with a window closed at 1000, a run begun at 1000 still belongs to it and
    // the show is told, while one begun at 1001 hides the show.
    if (last.m_valid && last.m_started > status.m_lastShow->m_closedAt) {
        return nullptr;
    }
    // Points into the caller's snapshot, so it must not outlive that snapshot.
    return &*status.m_lastShow;
}

bool WentWrong(const ShowResult& show) {
    return show.m_outcome == HistoryOutcome::Failed || show.m_outcome == HistoryOutcome::Missed;
}

// The look of a running entry: by whether its file exists.
StatusKind RunningKind(const RecordingSnapshot& entry) {
    // Every other run state gives Starting, including a wait after a failure when the user has
    // stopped the entry.
    return entry.m_status.m_state == RunState::Recording ? StatusKind::Recording : StatusKind::Starting;
}

} // namespace

QString StateName(EntryState state) {
    switch (state) {
    case EntryState::Waiting:
        return QStringLiteral("waiting");
    case EntryState::Recording:
        return QStringLiteral("recording");
    case EntryState::Retrying:
        return QStringLiteral("retrying");
    case EntryState::Stopped:
        return QStringLiteral("stopped");
    case EntryState::Finished:
        return QStringLiteral("finished");
    }
    return {};
}

// Removed applies only once the recorder has ended; until then a removed entry goes through the
// state switch and can keep its running look. For an entry that is neither running nor retrying,
// the last show is asked before the last run.
StatusKind KindOf(const RecordingSnapshot& entry, std::int64_t now) {
    if (entry.m_isRemoved && !entry.m_isRecording) {
        return StatusKind::Removed;
    }
    switch (StateOf(entry, now)) {
    case EntryState::Recording:
        return RunningKind(entry);
    case EntryState::Retrying:
        return StatusKind::Failing;
    case EntryState::Stopped:
        // The user's stop reads at once; the run keeps its look until its recorder has ended.
        return entry.m_isRecording ? RunningKind(entry) : StatusKind::Idle;
    case EntryState::Waiting:
    case EntryState::Finished:
        break;
    }
    if (const ShowResult* show = LatestShow(entry.m_status)) {
        // A show that went well gives Idle even if the last run within it failed, since the run's
        // result is not looked at once a show is found.
        return WentWrong(*show) ? StatusKind::Failing : StatusKind::Idle;
    }
    return LastRunFailed(entry.m_status) ? StatusKind::Failing : StatusKind::Idle;
}

QString KindName(StatusKind kind) {
    switch (kind) {
    case StatusKind::Idle:
        return QStringLiteral("idle");
    case StatusKind::Starting:
        return QStringLiteral("starting");
    case StatusKind::Recording:
        return QStringLiteral("recording");
    case StatusKind::Failing:
        return QStringLiteral("failing");
    case StatusKind::Removed:
        return QStringLiteral("removed");
    }
    return {};
}

// The marks do not follow KindOf: a removed entry whose recorder is still running reads "(name)"
// here while its status cell may still look like a recording.
QString NameText(const RecordingSnapshot& entry) {
    const QString name = QString::fromStdString(entry.m_settings.m_name);
    // Removed wins over recording, as in the list's marks since the first version.
    if (entry.m_isRemoved) {
        return QLatin1Char('(') + name + QLatin1Char(')');
    }
    if (entry.m_isRecording) {
        return QLatin1Char('!') + name;
    }
    return name;
}

QString RepeatName(RecordingType type) {
    switch (type) {
    case RecordingType::Once:
        return QStringLiteral("once");
    case RecordingType::Daily:
        return QStringLiteral("daily");
    case RecordingType::Weekly:
        return QStringLiteral("weekly");
    case RecordingType::Weekdays:
        return QStringLiteral("weekdays");
    }
    // A value outside the known types keeps its number, so 7 becomes "type 7" and stays
    // recognisable.
    return QStringLiteral("type %1").arg(static_cast<int>(type));
}

QString RepeatsText(const RecordingSettings& settings) {
    switch (settings.m_type) {
    case RecordingType::Once:
    case RecordingType::Daily:
        return RepeatName(settings.m_type);
    case RecordingType::Weekly: {
        const int weekday = WeekdayOf(settings.m_start);
        // Zero names no weekday and leaves plain "weekly". Other values count from 1 for Sunday,
        // so 2 takes index 1, "Monday".
        return weekday == 0 ? RepeatName(settings.m_type)
                            : QStringLiteral("every ") + kWeekdayNames[static_cast<std::size_t>(weekday - 1)];
    }
    case RecordingType::Weekdays: {
        QStringList days;
        for (int step = 1; step <= 7; ++step) { // Monday first
            // The remainder moves Sunday to the end: steps 1 to 6 test bits 1 to 6, and step 7
            // tests bit 0. A mask of 62 has bits 1 to 5 set and gives "on Mon, Tue, Wed, Thu,
            // Fri".
            if ((settings.m_weekdays & (1 << (step % 7))) != 0) {
                days << kWeekdayNames[static_cast<std::size_t>(step % 7)].left(3);
            }
        }
        return QStringLiteral("on ") + days.join(QStringLiteral(", "));
    }
    }
    // Reached by a type none of the cases knows, for example "type 7 (never runs)".
    return RepeatName(settings.m_type) + QStringLiteral(" (never runs)");
}

namespace {

bool IsPadded(const RecordingSettings& settings) {
    return settings.m_earlyMinutes != 0 || settings.m_lateMinutes != 0;
}

// "20:00–21:00 (window 19:58–21:05)": the planned show, then the window the recorder runs in. The window's close is
// its last second, so the minute shown is the one after it.
QString ShowAndWindowText(const Schedule::Window& window) {
    const QChar dash(0x2013);
    return ClockText(window.m_showStart) + dash + ClockText(window.m_showEnd) + QStringLiteral(" (window ") +
           ClockText(window.m_open) + dash + ClockText(window.m_close + 1) + QLatin1Char(')');
}

// A repeating entry with a last day whose windows are all behind it.
bool HasEnded(const RecordingSettings& settings, EntryState state) {
    return state == EntryState::Finished && settings.m_type != RecordingType::Once && settings.m_lastDay != 0;
}

// The day is stored as one decimal number, year, month, day: 20270630 splits into 2027, 6 and 30,
// and the zero padding makes it "2027-06-30".
QString LastDayText(std::int32_t dateNumber) {
    return QStringLiteral("%1-%2-%3")
        .arg(dateNumber / 10000, 4, 10, QLatin1Char('0'))
        .arg(dateNumber / 100 % 100, 2, 10, QLatin1Char('0'))
        .arg(dateNumber % 100, 2, 10, QLatin1Char('0'));
}

} // namespace

// The first answer that fits wins: the run under way, an unknown zone, a window open now, the next
// start, and last the words for an entry with nothing to come. Moving a step changes which of two
// true statements is shown.
QString WhenText(const RecordingSnapshot& entry, std::int64_t now) {
    // Without a start moment there is no clock time to show, so such an entry is described by its
    // schedule instead.
    if (entry.m_isRecording && entry.m_status.m_runStarted != 0) {
        // Only a run that writes a file is called recording.
        const bool writing = entry.m_status.m_state == RunState::Recording;
        return (writing ? QStringLiteral("recording since ") : QStringLiteral("trying since ")) +
               ClockText(entry.m_status.m_runStarted);
    }
    const RecordingSettings& settings = entry.m_settings;
    if (const std::string reason = UnknownZoneReason(settings); !reason.empty()) {
        return QStringLiteral("never: ") + QString::fromStdString(reason);
    }
    const EntryState state = StateOf(entry, now);
    const Schedule schedule = Schedule::Of(settings);
    // Stays empty for an entry without padding, which is what selects the plain texts below.
    const auto window = IsPadded(settings) ? schedule.CurrentOrNextWindow(now) : std::nullopt;
    // A stopped entry is left out although its window may still be open: "now" would suggest that
    // it is about to record, so it goes on to its next start.
    if (state == EntryState::Waiting || state == EntryState::Retrying) {
        if (const auto end = schedule.OpenWindowEnd(now)) {
            return window ? QStringLiteral("now, ") + ShowAndWindowText(*window) : OpenUntilText(*end);
        }
    }
    if (const auto next = schedule.NextStart(now)) {
        // The window found may be the one open now, as after a stop. Its opening is then not the
        // next start, its times would be the wrong ones, and the plain moment is shown.
        if (window && window->m_open == *next) {
            // The day is the show's; the times say where the window begins and ends around it.
            const QString day = MomentText(window->m_showStart, now);
            // Cuts the clock time off the end and keeps the day with its space: "today 20:00"
            // loses five characters and leaves "today ", to which the show and window are added.
            // This relies on MomentText ending with exactly what ClockText gives.
            return day.left(day.size() - ClockText(window->m_showStart).size()) + ShowAndWindowText(*window);
        }
        return MomentText(*next, now);
    }
    if (HasEnded(settings, state)) {
        return QStringLiteral("ended (last day %1)").arg(LastDayText(settings.m_lastDay));
    }
    return state == EntryState::Stopped ? StateName(state) : QStringLiteral("over");
}

QString WhenToolTip(const RecordingSettings& settings) {
    if (UnknownZoneReason(settings).empty()) {
        return {};
    }
    return QStringLiteral("The time zone \"%1\" is not in this system's time zone database; the recording will not "
                          "start until its zone is corrected in the editor.")
        .arg(QString::fromStdString(ReplaceControlCharacters(settings.m_zone)));
}

QString LastResultText(const RunStatusSnapshot& status) {
    // The run under way has failed already and waits to try again: that is how it went so far.
    if (status.m_state == RunState::WaitingAfterFailure) {
        return QStringLiteral("failed: ") + QString::fromStdString(status.m_lastReason);
    }
    const RunResult& last = status.m_lastResult;
    if (!last.m_valid) {
        return QStringLiteral("not run yet");
    }
    const QString length = RunLengthText(last.m_ended - last.m_started);
    // Tested before the failure, in line with LastRunFailed, so a stop by the user is never worded
    // as a failure.
    if (last.m_stoppedByUser) {
        return QStringLiteral("stopped by you after %1, %2").arg(length, SizeText(last.m_bytes));
    }
    if (last.m_failed) {
        // The reason is held by the status and not by the result, so this reads the same field as
        // the failure still waiting to retry.
        return QStringLiteral("failed: ") + QString::fromStdString(status.m_lastReason);
    }
    return QStringLiteral("recorded %1, %2").arg(length, SizeText(last.m_bytes));
}

QString LastOutcomeText(const RunStatusSnapshot& status) {
    // While a run waits to try again, its failure is the news, and the last show is passed over.
    if (status.m_state != RunState::WaitingAfterFailure) {
        if (const ShowResult* show = LatestShow(status)) {
            return ShowSummaryText(*show);
        }
    }
    return LastResultText(status);
}

// The separator is part of the text, so a caller can append the result without testing for a
// title.
QString NowPlayingText(const RunStatusSnapshot& status) {
    if (status.m_currentTitle.empty()) {
        return {};
    }
    return QStringLiteral(" \u2014 now: ") + QString::fromStdString(status.m_currentTitle);
}

QString StatusText(const RecordingSnapshot& entry, std::int64_t now) {
    const RunStatusSnapshot& status = entry.m_status;
    const QString reason = QString::fromStdString(status.m_lastReason);
    switch (KindOf(entry, now)) {
    case StatusKind::Removed:
        return QStringLiteral("removed");
    case StatusKind::Failing:
        // The time is named only when one is set. A retry already under way has left the waiting
        // state and gets the wording below.
        if (status.m_state == RunState::WaitingAfterFailure && status.m_retryAt != 0) {
            return QStringLiteral("failed: %1; retrying at %2").arg(reason, ClockText(status.m_retryAt));
        }
        if (StateOf(entry, now) == EntryState::Retrying) {
            return QStringLiteral("failed: %1; retrying now").arg(reason);
        }
        // Failing without a retry means that the last show or the last run went wrong, and the
        // outcome text tells which.
        return LastOutcomeText(status);
    case StatusKind::Starting:
        return entry.m_stopRequested ? QStringLiteral("stopping") : QStringLiteral("connecting");
    case StatusKind::Recording: {
        // All values go into one arg call, which fills the places in a single pass; a file name
        // holding "%2" is therefore left as it is.
        const QString running = QStringLiteral("%1, %2, %3")
                                    .arg(QString::fromStdString(status.m_currentFile), SizeText(status.m_bytes),
                                         ElapsedText(now - status.m_runStarted)) +
                                NowPlayingText(status);
        return entry.m_stopRequested ? QStringLiteral("stopping: ") + running : running;
    }
    case StatusKind::Idle:
        break;
    }
    return LastOutcomeText(status);
}

QString StatusToolTip(const RecordingSnapshot& entry, std::int64_t now) {
    const RunStatusSnapshot& status = entry.m_status;
    const StatusKind kind = KindOf(entry, now);
    const ShowResult* show = LatestShow(status);
    // A failure under way says more than the last show; a finished entry's cell is the show's.
    const bool showsLastShow =
        kind == StatusKind::Idle || (kind == StatusKind::Failing && StateOf(entry, now) != EntryState::Retrying);
    // A removed entry is not covered by showsLastShow, so it gets no tooltip even if a show is on
    // record.
    if (show != nullptr && showsLastShow) {
        return QStringLiteral("%1\n(the show of %2)")
            .arg(ShowSummaryText(*show), ShowWindowText(show->m_plannedStart, show->m_plannedEnd));
    }
    switch (kind) {
    // Left for a retry under way, or for a failed last run with no show to tell instead.
    case StatusKind::Failing:
        return QStringLiteral("%1\n(failed at %2)")
            .arg(QString::fromStdString(status.m_lastReason), ClockText(status.m_lastFailure));
    case StatusKind::Recording:
        return QStringLiteral("Recording into %1 in %2")
            .arg(QString::fromStdString(status.m_currentFile), QString::fromStdString(entry.m_settings.m_destDir));
    case StatusKind::Idle:
    case StatusKind::Starting:
    case StatusKind::Removed:
        break;
    }
    return {};
}
