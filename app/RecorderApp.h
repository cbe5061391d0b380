#pragma once

#include "model/RecordingList.h"
#include "model/StopSignal.h"
#include "recorder/ActivityLog.h"

#include <atomic>
#include <memory>
#include <mutex>

// The application object: the shared state the main window, the scheduler and the recorder threads meet on, and
// the whole life of the program around the main window.
//
// The threads below the application never see this object; each is handed the parts it needs (the list, its lock,
// the exit flag, the log). Lock order: m_listLock before the log's own lock, never the reverse; no thread takes a
// lock it already holds. Exactly one object exists in the program (app/main.cpp); tests build their own.
class CRecorderApp final {
public:
    CRecorderApp() = default;
    CRecorderApp(const CRecorderApp&) = delete;
    CRecorderApp& operator=(const CRecorderApp&) = delete;

    // Created by the engine's start-up in this order and released at shutdown (app/Engine.h).
    std::unique_ptr<CRecordingList> m_list;
    StopSignal m_exitRequested; // setting it wakes every recorder's wait after a failure
    std::unique_ptr<std::mutex> m_listLock;
    std::unique_ptr<ActivityLog> m_log; // at the list's "logfile"; opened by its first line, closed when destroyed

    // The process's exit status, set by InitInstance: non-zero when another instance kept this one from running.
    int m_exitCode = 0;
    // Started with --hidden (the login entry): the window stays out of sight where ShowsWindowAtStart allows it
    // (app/WindowStart.h). Set by InitInstance from the arguments.
    bool m_startHidden = false;

    // Runs the whole program: start-up, the main window, shutdown. A second start for the same settings store
    // asks the running instance to show its window instead, and ends.
    bool InitInstance();
    // The same life without a window (--headless), until SIGTERM, SIGINT or SIGHUP; returns the exit status.
    int RunHeadless();
};
