// The application object's start-up operation: the whole life of the program around the main window.

#include "app/RecorderApp.h"

#include "app/Engine.h"
#include "app/ShutdownProgress.h"
#include "app/TerminationSignals.h"
#include "ui/RecorderDlg.h"
#include "ui/SettingsRecoveryNotice.h"

#include <QObject>

#include <mutex>

bool CRecorderApp::InitInstance() {
    // Installed before anything else, so a signal during start-up also ends the window at once.
    TerminationSignals terminationSignals;

    Engine engine(*this);
    engine.Start();

    CRecorderDlg mainWindow(*m_list, *m_listLock, MainWindowServices{.log = m_log.get(), .settings = &engine.Store()});
    QObject::connect(&terminationSignals, &TerminationSignals::Received, &mainWindow, &CRecorderDlg::CloseFromOutside);
    ShowSettingsRecovery(mainWindow, m_list->LoadReport());
    // Whichever way the window ends, the shutdown below is the same; the result is not used.
    mainWindow.exec();

    // The signal handlers stay installed through the drain, so a second signal cannot cut it short. The window
    // says what the program still does until every recording has ended.
    engine.RequestExit();
    ShowShutdownProgress(
        [this] {
            const std::lock_guard lock(*m_listLock);
            int running = 0;
            for (std::size_t index = 0; index < m_list->Count(); ++index) {
                running += m_list->At(index).m_isRecording ? 1 : 0;
            }
            return running;
        },
        [&engine] { return engine.SchedulerEnded(); });
    engine.Stop();
    return false;
}
