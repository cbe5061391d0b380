#include "scheduler/SchedulerPass.h"

#include "scheduler/Schedule.h"

namespace {

// Marks the entry before its recorder exists, so the recorder always finds it recording and not asked to stop.
void StartRecording(CRecording& entry, const Schedule& schedule, std::int64_t now, const RecorderStarter& startRecorder,
                    const LogWriter& log) {
    entry.m_isRecording = true;
    entry.m_stopRequested = false;
    entry.m_runStatus.BeginRun(now);
    log(entry.m_name + ": start by timer");
    if (const auto note = schedule.SkippedStartNote(now)) {
        log(entry.m_name + ": " + *note);
    }

    bool started = false;
    try {
        started = startRecorder && startRecorder(entry);
    } catch (...) {
        started = false; // handled below like any other failed start
    }
    if (!started) {
        // No recorder will ever clear the mark, and shutdown waits for it: undo it here, with the line a
        // recorder writes when it ends, so every start in the log has its end. The entry is due again at
        // the next pass.
        log(entry.m_name + ": finished recording");
        entry.m_runStatus.RecordFailure("no recorder thread could be started", now);
        entry.m_runStatus.EndRun(now);
        entry.m_isRecording = false;
    }
}

void RequestStop(CRecording& entry, const LogWriter& log) {
    // The line first: the stop wakes the recorder at once, and its last line must come after this one.
    log(entry.m_name + ": stop by timer (or maybe closing the recorder)");
    entry.m_stopRequested = true;
}

} // namespace

bool RunSchedulerPass(CRecordingList& list, std::mutex& listLock, std::int64_t now,
                      const std::atomic<bool>& exitRequested, const RecorderStarter& startRecorder,
                      const LogWriter& log) {
    bool anyRecording = false;
    const std::lock_guard lock(listLock);
    // The list may only grow, and not while we hold the lock; the count is still read at every step.
    for (std::size_t index = 0; index < list.Count(); ++index) {
        CRecording& entry = list.At(index);
        const Schedule schedule = Schedule::Of(entry);

        if (!entry.m_isRemoved && !entry.m_isRecording && !exitRequested && schedule.IsDue(now) &&
            !schedule.StoppedInOpenWindow(entry.m_userStoppedAt, now)) {
            StartRecording(entry, schedule, now, startRecorder, log);
        }

        // Also for an entry started just now: the exit flag may have been set in the meantime.
        if (entry.m_isRecording && !entry.m_stopRequested) {
            const bool stop = entry.m_isRemoved || exitRequested || schedule.IsOver(now);
            if (stop) {
                RequestStop(entry, log);
            }
        }

        if (entry.m_isRecording) {
            anyRecording = true;
        }
    }
    return anyRecording;
}
