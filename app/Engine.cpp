#include "app/Engine.h"

#include "app/InstanceLock.h"
#include "app/InstanceService.h"
#include "app/RecorderApp.h"
#include "app/SettingsPlace.h"
#include "history/HistoryPlace.h"
#include "history/HistoryStore.h"
#include "model/ListOperations.h"
#include "store/ProfileStore.h"
#include "store/SaveFailureReason.h"

#include "Version.h"

#include <QCoreApplication>
#include <QString>

#include <unistd.h>

#include <chrono>
#include <cstdio>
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

namespace {

// A line on standard error, named after the program, written in one piece.
void WriteError(const std::string& line) {
    const std::string text = QCoreApplication::applicationName().toStdString() + ": " + line + "\n";
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, text.data(), text.size());
}

} // namespace

Engine::Engine(CRecorderApp& app, EngineOptions options)
    : m_app(app), m_options(std::move(options)), m_names(CurrentInstanceNames()) {
    if (m_options.knock.isEmpty()) {
        m_options.knock = {{kRequestKey, kHelloRequest}};
    }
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

GateResult Engine::Start() {
    // 1. The instance lock: one program per settings store. Whoever holds it is asked instead.
    m_instanceLock = std::make_unique<InstanceLock>(m_names.lockFile);
    const GateResult gate = PassGate(*m_instanceLock, m_names, m_options.knock, m_options.gateLimit);
    if (gate.outcome != GateResult::Outcome::First) {
        m_instanceLock.reset();
        return gate;
    }
    m_started = true;
    // 2. The store, the list read from it, the list's lock.
    m_store = std::make_unique<ProfileStore>(kStoreVendor, QCoreApplication::applicationName());
    m_app.m_list = std::make_unique<CRecordingList>(m_store.get());
    m_app.m_listLock = std::make_unique<std::mutex>();
    // 3. The activity log at the list's path; the Preferences dialog may move it later (ActivityLog::SetPath).
    m_app.m_log =
        std::make_unique<ActivityLog>(m_app.m_list->m_logFile, m_options.logEchoFd, m_options.logEchoPriorities);
    m_app.m_log->SetProblemReport([journal = m_options.logEchoPriorities](const std::string& line) {
        WriteError(journal ? "<3>" + line : line);
    });
    for (const std::string& line : SettingsLoadLogLines(m_app.m_list->LoadReport())) {
        m_app.m_log->Log(line);
    }
    // A damaged file is said once per start; the window shows it in a message as well (ui/SettingsRecoveryNotice).
    if (const std::string notice = SettingsRecoveryNotice(m_app.m_list->LoadReport()); !notice.empty()) {
        m_app.m_log->Log("settings: " + notice);
    }
    // New ids reach the disk before the history names an entry by one: a crash must not give it another next time.
    if (m_app.m_list->LoadReport().idsMade > 0) {
        SaveList(false);
    }
    // 4. The history: what happened while no program ran is written before anything new can happen.
    StartHistory();
    if (m_options.logStartLine) {
        LogStartLine();
    }
    // 5. The scheduler: its first pass may start recordings before a window is shown.
    StartScheduler();
    // 6. The command socket, last: a command finds everything it works on.
    Listen();
    return gate;
}

void Engine::StartHistory() {
    const std::int64_t now = m_options.scheduler.clock();
    ActivityLog& activityLog = *m_app.m_log;
    m_tracker = std::make_unique<ShowTracker>([&activityLog](const std::string& line) { activityLog.Log(line); }, now);
    std::unique_ptr<HistoryStore> store;
    const auto path = m_options.historyPath ? m_options.historyPath : DefaultHistoryPath();
    if (path) {
        HistoryOpenResult opened = HistoryStore::Open(*path, now);
        for (const std::string& note : opened.m_notes) {
            Tell(note);
        }
        store = std::move(opened.m_store);
        if (!store && !opened.m_notes.empty()) {
            m_historyProblem = opened.m_notes.back();
        }
    } else {
        m_historyProblem = "no history is kept: neither XDG_DATA_HOME nor HOME names a folder";
        Tell(m_historyProblem);
    }
    m_historyStart = m_tracker->Begin(*m_app.m_list, *m_app.m_listLock, store.get(), now);
    m_history =
        std::make_unique<HistoryWriter>(std::move(store), [this](const std::string& problem) { Tell(problem); });
    m_tracker->WriteTo(*m_history);
    m_options.scheduler.observe = [&tracker = *m_tracker](const CRecordingList& list, std::int64_t moment) {
        tracker.Observe(list, moment);
    };
}

void Engine::LogStartLine() {
    const std::string logFile = m_app.m_list->m_logFile.empty() ? "off" : m_app.m_list->m_logFile;
    const auto history = m_options.historyPath ? m_options.historyPath : DefaultHistoryPath();
    const std::size_t entries = m_app.m_list->Count();
    m_app.m_log->Log("Quillmoor " QUILLMOOR_VERSION " started: settings file " + m_store->FileName().toStdString() +
                     ", log " + logFile + ", history " + (history ? history->string() : "none") + ", socket " +
                     m_names.socketName.toStdString() + ", " + std::to_string(entries) +
                     (entries == 1 ? " entry" : " entries"));
}

std::string Engine::HistoryProblem() const {
    if (!m_historyProblem.empty() || !m_history) {
        return m_historyProblem;
    }
    return m_history->Problem();
}

void Engine::StartScheduler() {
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

void Engine::Listen() {
    std::function<void()> show;
    if (m_options.hasWindow) {
        show = [this] {
            if (m_showWindow) {
                m_showWindow();
            }
        };
    }
    m_service = std::make_unique<InstanceService>(m_names, *m_app.m_list, *m_app.m_listLock, *m_app.m_log,
                                                  std::move(show), m_options.commandLimits);
    m_service->SetReload([this] { return ReloadSettings(); });
    if (!m_service->Listen()) {
        m_commandProblem = m_service->ErrorString();
        Tell("commands cannot reach this program: " + m_commandProblem.toStdString());
    }
}

namespace {

std::string NamesText(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) {
        text += (text.empty() ? "" : ", ") + name;
    }
    return text;
}

} // namespace

CommandReply Engine::ReloadSettings() {
    // A list of its own, without a store, so nothing saves it; a store of its own that reads the file as it is now.
    CRecordingList fresh;
    ProfileStore store(kStoreVendor, QCoreApplication::applicationName());
    const SettingsLoadReport report = store.LoadRecordingList(fresh, m_options.scheduler.clock);
    for (const std::string& line : SettingsLoadLogLines(report)) {
        m_app.m_log->Log(line);
    }
    if (const std::string notice = SettingsRecoveryNotice(report); !notice.empty()) {
        m_app.m_log->Log("settings: " + notice);
    }
    ListOperations operations(*m_app.m_list, *m_app.m_listLock,
                              [&log = *m_app.m_log](const std::string& line) { log.Log(line); });
    const std::string oldLogFile = m_app.m_log->Path();
    const ListReload reload = operations.Reload(fresh, report.idsMade > 0);
    if (m_app.m_list->m_logFile != oldLogFile) {
        m_app.m_log->SetPath(m_app.m_list->m_logFile);
    }
    std::string summary = "settings: read " + store.FileName().toStdString() + " again: ";
    const std::pair<const char*, const std::vector<std::string>*> parts[] = {
        {"added", &reload.m_added}, {"changed", &reload.m_changed}, {"removed", &reload.m_removed}};
    std::string changes;
    for (const auto& [what, names] : parts) {
        if (!names->empty()) {
            changes += (changes.empty() ? "" : "; ") + std::string(what) + " " + NamesText(*names);
        }
    }
    summary += changes.empty() ? "nothing changed" : changes;
    m_app.m_log->Log(summary);
    if (!reload.m_saved) {
        SaveList(false); // says why it failed
    }
    return CommandReply{reload.m_saved ? kExitOk : kExitFailed, QString::fromStdString(summary.substr(10)) + u'\n',
                        QString()};
}

void Engine::SaveList(bool freeEntries) {
    if (m_app.m_list->Save(freeEntries)) {
        return;
    }
    QString reason = SaveFailureReason(m_store->FileName());
    if (reason.isEmpty()) {
        reason = QStringLiteral("the file could not be written");
    }
    Tell("settings: the list could not be saved to " + m_store->FileName().toStdString() + ": " + reason.toStdString());
}

void Engine::Tell(const std::string& line) const {
    m_app.m_log->Log(line);
    if (m_options.logEchoFd != STDERR_FILENO) {
        WriteError(line);
    }
}

void Engine::RequestExit() {
    if (m_service) {
        m_service->Close();
    }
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
    m_service.reset();
    // The last bytes of every open window and the heartbeat, then the writer empties its queue and ends.
    if (m_tracker && m_app.m_list) {
        m_tracker->Finish(*m_app.m_list, m_options.scheduler.clock());
    }
    m_history.reset();
    m_tracker.reset();
    // The scheduler ended only after every recorder cleared its mark, so nothing touches the list or the log any
    // more: the list is saved and destroyed without its lock.
    if (m_app.m_list) {
        SaveList(true);
    }
    m_app.m_list.reset();
    m_app.m_listLock.reset();
    // Closes the log file.
    m_app.m_log.reset();
    m_store.reset();
    m_instanceLock.reset();
}
