#include "app/Engine.h"

#include "app/RecorderApp.h"
#include "app/SettingsPlace.h"
#include "store/ProfileStore.h"

#include <QCoreApplication>
#include <QString>

#include <chrono>
#include <string>
#include <thread>

namespace {

// While the recordings end after the exit, the scheduler looks this often whether all have.
constexpr std::chrono::milliseconds kDrainPause{10};

// The scheduler's pause: its full length until the exit, which ends it at once.
void PauseUntilExit(const StopSignal& exitRequested) {
    if (exitRequested.load()) {
        std::this_thread::sleep_for(kDrainPause);
        return;
    }
    StopWait wait;
    wait.Watch(&exitRequested);
    if (!exitRequested.load()) {
        wait.Until(StopWait::Clock::now() + kSchedulerPause);
    }
}

} // namespace

Engine::Engine(CRecorderApp& app, EngineOptions options) : m_app(app), m_options(std::move(options)) {
    if (!m_options.scheduler.startRecorder) {
        // The lock and the log exist from Start on, before the scheduler can start anything.
        // The program's exit cuts a recorder's wait after a failure short.
        RecorderOptions recorder = m_options.recorder;
        recorder.exitRequested = &m_app.m_exitRequested;
        m_options.scheduler.startRecorder = [&app = m_app, recorder](CRecording& entry) {
            return StartRecordThread(entry, *app.m_listLock, *app.m_log, recorder);
        };
    }
    if (!m_options.scheduler.pause) {
        m_options.scheduler.pause = [&exitRequested = m_app.m_exitRequested] { PauseUntilExit(exitRequested); };
    }
}

Engine::~Engine() {
    if (m_started && !m_stopped) {
        Stop();
    }
}

void Engine::Start() {
    m_started = true;
    m_store = std::make_unique<ProfileStore>(kStoreVendor, QCoreApplication::applicationName());
    m_app.m_list = std::make_unique<CRecordingList>(m_store.get());
    m_app.m_listLock = std::make_unique<std::mutex>();
    // The Preferences dialog may move the log later (ActivityLog::SetPath).
    m_app.m_log = std::make_unique<ActivityLog>(m_app.m_list->m_logFile, m_options.logEchoFd);
    if (const std::string missing = MissingSectionsLogLine(m_app.m_list->LoadReport()); !missing.empty()) {
        m_app.m_log->Log(missing);
    }
    // The first pass may start recordings before the main window is shown.
    m_scheduler = std::thread([&app = m_app, &hooks = m_options.scheduler, &ended = m_schedulerEnded] {
        // The pass holds the list lock: it queues its lines, and they are written once the lock is let go. A
        // recorder started in the pass logs only after it took that lock, so the order in the file stays right.
        ActivityLog& activityLog = *app.m_log;
        const LogWriter log = [&activityLog](const std::string& text) { activityLog.Queue(text); };
        SchedulerHooks passHooks = hooks;
        passHooks.flushLog = [&activityLog] { activityLog.Flush(); };
        SchedulerThreadProc(*app.m_list, *app.m_listLock, app.m_exitRequested.Flag(), log, passHooks);
        ended = true;
    });
}

void Engine::RequestExit() {
    m_app.m_exitRequested = true;
}

void Engine::Stop() {
    if (m_stopped) {
        return;
    }
    m_stopped = true;
    RequestExit();
    if (m_scheduler.joinable()) {
        m_scheduler.join();
    }
    // The scheduler ended only after every recorder cleared its mark, so nothing touches the list or the log any
    // more: the list is destroyed without its lock. Its destruction saves it; the log's closes the file.
    m_app.m_list.reset();
    m_app.m_listLock.reset();
    m_app.m_log.reset();
    m_store.reset();
}
