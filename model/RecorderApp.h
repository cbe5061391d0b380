#pragma once

#include "model/RecordingList.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

// The application's shared state: what the main window, the scheduler and the recorder threads meet on.
//
// Lock order: m_listLock before m_logLock, never the reverse; no thread takes a lock it already holds.
// Exactly one object exists in the program (app/main.cpp); tests build their own.
class CRecorderApp {
public:
    CRecorderApp() = default;
    CRecorderApp(const CRecorderApp&) = delete;
    CRecorderApp& operator=(const CRecorderApp&) = delete;

    std::unique_ptr<CRecordingList> m_list;
    std::atomic<bool> m_exitRequested{false};
    std::unique_ptr<std::mutex> m_listLock;
    int m_logHandle = kNoLogHandle; // file descriptor of the open activity log
    std::mutex m_logLock;

    static constexpr int kNoLogHandle = -1;

    // Appends one time-stamped line to the activity log. Callable from any thread; never fails towards the
    // caller. Implemented with the recorder (recorder/ActivityLog.cpp).
    void Log(const std::string& text);
    // Closes the log at exit, under m_logLock. Nothing may log afterwards.
    void CloseLog();

    // Runs the whole program: start-up, the main window, shutdown (app/RecorderApp.cpp).
    bool InitInstance();
};
