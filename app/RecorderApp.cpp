// The application object's start-up operation: the whole life of the program around the main window.

#include "app/RecorderApp.h"

#include "app/Engine.h"
#include "app/InstanceGate.h"
#include "app/InstanceLock.h"
#include "app/InstanceNames.h"
#include "app/InstanceService.h"
#include "app/ShutdownProgress.h"
#include "app/TerminationSignals.h"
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

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

namespace {

// Another instance holds the settings store: it was asked to show its window, unless this start was to stay hidden.
// False when this start must fail.
bool ReportOtherInstance(const GateResult& gate, const InstanceNames& names, bool startHidden) {
    const QString program = QCoreApplication::applicationName();
    if (gate.outcome == GateResult::Outcome::OtherAnswered && !gate.answer.value(kHeadlessKey).toBool()) {
        std::fprintf(stderr, "%s: Quillmoor already runs%s\n", qPrintable(program),
                     startHidden ? "." : "; its window was brought to the front.");
        return true;
    }
    const QString message =
        gate.outcome == GateResult::Outcome::Busy
            ? QStringLiteral("Quillmoor seems to run already for %1, but it does not answer.").arg(names.settingsFile)
            : QStringLiteral("Quillmoor already runs without a window (quillmoor --headless) and records from the "
                             "same list. Manage it with the quillmoor commands (quillmoor --help), or stop it "
                             "(systemctl --user stop quillmoor) before opening the window.");
    std::fprintf(stderr, "%s: %s\n", qPrintable(program), qPrintable(message));
    CMessageBox::Warning(nullptr, message);
    return false;
}

} // namespace

bool CRecorderApp::InitInstance() {
    using namespace std::chrono_literals;
    // Installed before anything else, so a signal during start-up also ends the window at once.
    TerminationSignals terminationSignals;
    m_startHidden = StartsHidden(QCoreApplication::arguments());

    const InstanceNames names = CurrentInstanceNames();
    InstanceLock instanceLock(names.lockFile);
    // A start at login (--hidden) only makes sure the program runs; a start by the user brings its window forward.
    const GateResult gate =
        PassGate(instanceLock, names.socketName, {{kRequestKey, m_startHidden ? kHelloRequest : kShowRequest}}, 10s);
    if (gate.outcome != GateResult::Outcome::First) {
        // A logout while the message is up must not wait for its OK: exit() ends the box's own loop too (quit()
        // would first ask the windows to close, which a message box may refuse).
        QObject::connect(&terminationSignals, &TerminationSignals::Received, QCoreApplication::instance(),
                         [] { QCoreApplication::exit(EXIT_FAILURE); });
        m_exitCode = ReportOtherInstance(gate, names, m_startHidden) ? EXIT_SUCCESS : EXIT_FAILURE;
        return false;
    }

    Engine engine(*this);
    engine.Start();

    // With a tray the window may be hidden while the program runs, which must not end it.
    std::unique_ptr<Tray> tray;
    if (Tray::HasSystemTray()) {
        tray = std::make_unique<Tray>();
        QApplication::setQuitOnLastWindowClosed(false);
    }
    CRecorderDlg mainWindow(*m_list, *m_listLock,
                            MainWindowServices{.log = m_log.get(), .settings = &engine.Store(), .tray = tray.get()});
    QObject::connect(&terminationSignals, &TerminationSignals::Received, &mainWindow, &CRecorderDlg::CloseFromOutside);
    InstanceService service(names.socketName, *m_list, *m_listLock, *m_log,
                            [&mainWindow] { mainWindow.BringToFront(); });
    if (!service.Listen()) {
        std::fprintf(stderr, "%s: commands cannot reach this instance: %s\n",
                     qPrintable(QCoreApplication::applicationName()), qPrintable(service.ErrorString()));
    }
    // Whichever way the window ends, the shutdown below is the same; the result is not used. Not exec(): hiding a
    // dialog ends its exec(), and with a tray the window hides while the program goes on.
    QEventLoop untilQuit;
    bool ended = false; // in case the window ends before the loop runs
    QObject::connect(&mainWindow, &QDialog::finished, &untilQuit, [&ended, &untilQuit] {
        ended = true;
        untilQuit.quit();
    });
    ShowSettingsRecovery(mainWindow, m_list->LoadReport());
    if (!ended) {
        // Started at login (--hidden) the program waits in the tray; without a tray the window always shows.
        if (ShowsWindowAtStart(m_startHidden, tray != nullptr)) {
            mainWindow.show();
        }
        untilQuit.exec();
    }
    // The icon goes as the window ends; the progress below tells the rest.
    tray.reset();

    // Commands arriving during the drain wait for the lock, then edit the saved store.
    service.Close();
    // The signal handlers stay installed through the drain, so a second signal cannot cut it short. The window
    // says what the program still does until every recording has ended.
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
