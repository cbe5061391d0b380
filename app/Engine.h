#pragma once

#include "recorder/ActivityLog.h"
#include "recorder/RecordThread.h"
#include "scheduler/SchedulerThread.h"

#include <atomic>
#include <memory>
#include <thread>

class CRecorderApp;
class ProfileStore;

// What the engine hands to the threads it starts. The defaults are the production values; tests shorten the
// recorder's waits and inject the scheduler's clock and pause.
struct EngineOptions {
    RecorderOptions recorder;
    // An empty startRecorder means: start a recorder thread with the options above.
    SchedulerHooks scheduler;
    // Every activity log line also goes to this descriptor (standard error without a window); -1 for none.
    int logEchoFd = ActivityLog::kNoEcho;
};

// The part of the application's life around the main window: the shared objects and the scheduler thread,
// created in one visible order by Start and released in the reverse order by Stop.
class Engine final {
public:
    explicit Engine(CRecorderApp& app, EngineOptions options = {});
    // Runs Stop when Start ran and Stop did not, so the list is saved even when start-up fails half-way.
    ~Engine();

    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Opens the settings store, loads the list, creates the list lock and the activity log, and starts the
    // scheduler thread.
    // Throws std::system_error when the scheduler thread cannot be started; the program must not go on then.
    void Start();

    // The settings store the list lives in; valid from Start until Stop.
    ProfileStore& Store() const { return *m_store; }

    // The first half of the shutdown, for a caller that shows progress: sets the exit flag, so the scheduler asks
    // every recording to stop and ends once none runs. SchedulerEnded then tells when Stop will not wait.
    void RequestExit();
    bool SchedulerEnded() const { return m_schedulerEnded.load(); }

    // The shutdown handshake: sets the exit flag, waits without limit for the scheduler (which waits for every
    // recorder), destroys the list (which saves it), destroys the lock and the log (which closes it). Runs once.
    void Stop();

private:
    CRecorderApp& m_app;
    EngineOptions m_options;
    std::unique_ptr<ProfileStore> m_store; // outlives the list, whose destruction saves to it
    std::thread m_scheduler;
    std::atomic<bool> m_schedulerEnded{false};
    bool m_started = false;
    bool m_stopped = false;
};
