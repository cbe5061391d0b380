#pragma once

#include "app/InstanceGate.h"
#include "app/InstanceNames.h"
#include "app/InstanceServer.h"
#include "app/ListCommands.h"
#include "history/ShowTracker.h"
#include "recorder/ActivityLog.h"
#include "recorder/RecordThread.h"
#include "scheduler/SchedulerThread.h"

#include <QJsonObject>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

class CRecorderApp;
class InstanceLock;
class InstanceService;
class ProfileStore;

// What the engine hands to the threads it starts. The defaults are the production values; tests shorten the
// recorder's waits and inject the scheduler's clock and pause.
struct EngineOptions {
    RecorderOptions recorder;
    // An empty startRecorder means: start a recorder thread with the options above.
    SchedulerHooks scheduler;
    // Every activity log line also goes to this descriptor (standard error without a window); -1 for none.
    int logEchoFd = ActivityLog::kNoEcho;
    // The echo is the system journal's stream: each line begins with its priority ("<3>"), and so do the lines
    // written to standard error directly.
    bool logEchoPriorities = false;
    // The run begins its log with the line that names its files and socket (for a service's journal), before the
    // scheduler's first line.
    bool logStartLine = false;
    // What a running instance of the same store is sent instead of starting a second one: "hello" only knocks,
    // "show" asks its window to come forward.
    QJsonObject knock;
    // How long a start waits for an instance that holds the store's lock but does not listen yet.
    std::chrono::milliseconds gateLimit = std::chrono::seconds(10);
    // The host has a window: answers on the socket say so, and a "show" is passed to SetShowWindow's function.
    bool hasWindow = false;
    InstanceServerLimits commandLimits;
    // The history file; empty: its default place (history/HistoryPlace).
    std::optional<std::filesystem::path> historyPath;
};

// The program's life apart from its window: the instance lock, the settings store, the list, the activity log, the
// scheduler thread and the command socket, started in that order by Start and ended in the reverse order by Stop.
// The window (CRecorderApp::InitInstance) and the headless run (CRecorderApp::RunHeadless) are two hosts of it.
class Engine final {
public:
    explicit Engine(CRecorderApp& app, EngineOptions options = {});
    // Runs Stop when Start ran and Stop did not, so the list is saved even when start-up fails half-way.
    ~Engine();

    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Takes the store's instance lock; when another instance holds it, sends it the knock and starts nothing (the
    // result says who answered or what is in the way). Otherwise opens the settings store, loads the list, creates
    // the list lock and the activity log, starts the scheduler thread and listens for commands; the result is
    // then First. A socket that cannot listen is logged and told on standard error; the program runs on.
    // Throws std::system_error when the scheduler thread cannot be started; the program must not go on then.
    GateResult Start();

    const InstanceNames& Names() const { return m_names; }
    // The settings store the list lives in; valid from a First Start until Stop.
    ProfileStore& Store() const { return *m_store; }
    // Why commands cannot reach this program; empty while it listens.
    QString CommandProblem() const { return m_commandProblem; }
    // What the start found in the history: the windows missed while no program ran, for the host to announce.
    const ShowTrackerStart& HistoryStart() const { return m_historyStart; }
    // Why the history is not being kept now, in words; empty while it is.
    std::string HistoryProblem() const;
    // What a second start's "show" does; until set (and without a window) it does nothing.
    void SetShowWindow(std::function<void()> show) { m_showWindow = std::move(show); }

    // Reads the settings file again into the running list (ListOperations::Reload): what `quillmoor reload` and the
    // user unit's ExecReload ask for. Logs what it changed and answers in words.
    CommandReply ReloadSettings();

    // The first half of the shutdown, for a caller that shows progress: stops taking commands (a command arriving
    // now waits for the lock, then edits the saved store) and sets the exit flag, so the scheduler asks every
    // recording to stop and ends once none runs. SchedulerEnded then tells when Stop will not wait.
    void RequestExit();
    bool SchedulerEnded() const { return m_schedulerEnded.load(); }

    // The shutdown handshake: RequestExit, waits without limit for the scheduler (which waits for every recorder),
    // saves and destroys the list (a failed save is logged and told on standard error), destroys the list lock
    // and the log (which closes it) and the store, and lets the instance lock go. Runs once.
    void Stop();

private:
    void StartHistory();
    void StartScheduler();
    void Listen();
    // Saves the list (freeEntries: and destroys its entries); a failed save is logged and told on standard error.
    void SaveList(bool freeEntries);
    // One line for the activity log, also on standard error when the log does not echo there already.
    void Tell(const std::string& line) const;
    // The line that says which files and socket this run uses: "Quillmoor 0.9 started: settings file ..., log ...,
    // history ..., socket ..., 3 entries".
    void LogStartLine();

    CRecorderApp& m_app;
    EngineOptions m_options;
    InstanceNames m_names;
    std::unique_ptr<InstanceLock> m_instanceLock;
    std::unique_ptr<ProfileStore> m_store; // outlives the list, whose destruction saves to it
    std::unique_ptr<ShowTracker> m_tracker;
    std::unique_ptr<HistoryWriter> m_history;
    ShowTrackerStart m_historyStart;
    std::string m_historyProblem; // the history file could not be opened
    std::thread m_scheduler;
    std::atomic<bool> m_schedulerEnded{false};
    std::unique_ptr<InstanceService> m_service;
    QString m_commandProblem;
    std::function<void()> m_showWindow;
    bool m_started = false;
    bool m_stopped = false;
};
