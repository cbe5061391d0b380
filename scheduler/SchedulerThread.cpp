#include "scheduler/SchedulerThread.h"

int SchedulerThreadProc(CRecorderApp& app, const SchedulerHooks& hooks) {
    if (app.m_exitRequested) {
        return 0;
    }
    const LogWriter log = [&app](const std::string& text) { app.Log(text); };
    for (;;) {
        // Read before the lock: a pass that waits for the lock works with the moment it began to wait.
        const std::int64_t now = hooks.clock();
        const bool anyRecording =
            RunSchedulerPass(*app.m_list, *app.m_listLock, now, app.m_exitRequested, hooks.startRecorder, log);
        const bool finished = app.m_exitRequested && !anyRecording;
        hooks.pause();
        if (finished) {
            return 0;
        }
    }
}
