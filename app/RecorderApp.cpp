// The application object's start-up operation: the whole life of the program around the main window.

#include "app/RecorderApp.h"

#include "app/Engine.h"
#include "app/InstanceService.h"
#include "app/ShutdownProgress.h"
#include "app/TerminationSignals.h"
#include "app/WindowlessProgram.h"
#include "model/Calendar.h"
#include "scheduler/Schedule.h"
#include "ui/MessageBox.h"
#include "ui/RecorderDlg.h"
#include "ui/SettingsRecoveryNotice.h"
#include "ui/Tray.h"
#include "ui/WindowStart.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

namespace {

// Another instance holds the settings store: it was asked to show its window, unless this start was to stay hidden.
// False when this start must fail.
bool ReportOtherInstance(const GateResult& gate, const InstanceNames& names, bool startHidden) {
    using Outcome = GateResult::Outcome;
    const QString program = QCoreApplication::applicationName();
    if (gate.outcome == Outcome::OtherAnswered && !gate.answer.value(kHeadlessKey).toBool()) {
        std::fprintf(stderr, "%s: Quillmoor already runs%s\n", qPrintable(program),
                     startHidden ? "." : "; its window was brought to the front.");
        return true;
    }
    QString message;
    switch (gate.outcome) {
    case Outcome::LockUnusable:
        message = QStringLiteral("Quillmoor cannot start: %1.").arg(gate.problem);
        break;
    case Outcome::Unreachable:
        message = QStringLiteral("Quillmoor seems to run already for %1, but cannot be reached: %2.")
                      .arg(names.settingsFile, gate.problem);
        break;
    case Outcome::Busy:
    case Outcome::NoAnswer:
        message = QStringLiteral("Quillmoor seems to run already for %1, but it does not answer (%2).")
                      .arg(names.settingsFile, gate.problem);
        break;
    case Outcome::First:
    case Outcome::OtherAnswered:
        message = QStringLiteral("Quillmoor already runs without a window (quillmoor --headless) and records from "
                                 "the same list. Manage it with the quillmoor commands (quillmoor --help), or stop it "
                                 "(systemctl --user stop quillmoor) before opening the window.");
        break;
    }
    std::fprintf(stderr, "%s: %s\n", qPrintable(program), qPrintable(message));
    CMessageBox::Warning(nullptr, message);
    return false;
}

} // namespace

bool CRecorderApp::InitInstance() {
    // Installed before anything else, so a signal during start-up also ends the window at once.
    TerminationSignals terminationSignals;
    m_startHidden = StartsHidden(QCoreApplication::arguments());

    // A start at login (--hidden) only makes sure the program runs; a start by the user brings its window forward.
    EngineOptions options;
    options.knock = {{kRequestKey, m_startHidden ? kHelloRequest : kShowRequest}};
    options.hasWindow = true;
    Engine engine(*this, options);
    const GateResult gate = engine.Start();
    if (gate.outcome != GateResult::Outcome::First) {
        // A logout while the message is up must not wait for its OK: exit() ends the box's own loop too (quit()
        // would first ask the windows to close, which a message box may refuse).
        QObject::connect(&terminationSignals, &TerminationSignals::Received, QCoreApplication::instance(),
                         [] { QCoreApplication::exit(EXIT_FAILURE); });
        m_exitCode = ReportOtherInstance(gate, engine.Names(), m_startHidden) ? EXIT_SUCCESS : EXIT_FAILURE;
        return false;
    }

    // With a tray the window may be hidden while the program runs, which must not end it.
    std::unique_ptr<Tray> tray;
    if (Tray::HasSystemTray()) {
        tray = std::make_unique<Tray>();
        QApplication::setQuitOnLastWindowClosed(false);
    }
    CRecorderDlg mainWindow(*m_list, *m_listLock,
                            MainWindowServices{.log = m_log.get(),
                                               .settings = &engine.Store(),
                                               .tray = tray.get(),
                                               .historyProblem = [&engine] { return engine.HistoryProblem(); },
                                               .autostartProgram = QString::fromStdString(LauncherPath())});
    QObject::connect(&terminationSignals, &TerminationSignals::Received, &mainWindow, &CRecorderDlg::CloseFromOutside);
    engine.SetShowWindow([&mainWindow] { mainWindow.BringToFront(); });
    // Whichever way the window ends, the shutdown below is the same; the result is not used. Not exec(): hiding a
    // dialog ends its exec(), and with a tray the window hides while the program goes on.
    QEventLoop untilQuit;
    bool ended = false; // in case the window ends before the loop runs
    QObject::connect(&mainWindow, &QDialog::finished, &untilQuit, [&ended, &untilQuit] {
        ended = true;
        untilQuit.quit();
    });
    ShowSettingsRecovery(mainWindow, m_list->LoadReport());
    mainWindow.AnnounceMissed(engine.HistoryStart().m_missed);
    if (!ended) {
        // Started at login (--hidden) the program waits in the tray; without a tray the window always shows.
        if (ShowsWindowAtStart(m_startHidden, tray != nullptr)) {
            mainWindow.show();
        }
        untilQuit.exec();
    }
    // The icon goes as the window ends; the progress below tells the rest.
    tray.reset();

    // The signal handlers stay installed through the drain, so a second signal cannot cut it short. Commands
    // arriving during the drain wait for the lock, then edit the saved store. The window says what the program
    // still does until every recording has ended.
    engine.RequestExit();
    ShowShutdownProgress(
        [this] {
            // Only runs that record are counted: a failing one waiting for its next try has nothing to finish.
            const std::lock_guard lock(*m_listLock);
            const std::int64_t now = CurrentMoment();
            int recording = 0;
            for (std::size_t index = 0; index < m_list->Count(); ++index) {
                recording += StateOf(m_list->At(index), now) == EntryState::Recording ? 1 : 0;
            }
            return recording;
        },
        [&engine] { return engine.SchedulerEnded(); });
    engine.Stop();
    return false;
}
