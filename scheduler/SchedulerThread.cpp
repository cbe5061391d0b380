#include "scheduler/SchedulerThread.h"

int SchedulerThreadProc(CRecordingList& list, std::mutex& listLock, const std::atomic<bool>& exitRequested,
                        const LogWriter& log, const SchedulerHooks& hooks) {
    if (exitRequested) {
        return 0;
    }
    for (;;) {
        // Read before the lock: a pass that waits for the lock works with the moment it began to wait.
        const std::int64_t now = hooks.clock();
        const bool anyRecording = RunSchedulerPass(list, listLock, now, exitRequested, hooks.startRecorder, log);
        if (hooks.observe) {
            const std::lock_guard lock(listLock);
            hooks.observe(list, now);
        }
        if (hooks.flushLog) {
            hooks.flushLog();
        }
        const bool finished = exitRequested && !anyRecording;
        if (hooks.pause) {
            hooks.pause();
        } else {
            std::this_thread::sleep_for(kSchedulerPause);
        }
        if (finished) {
            return 0;
        }
    }
}
