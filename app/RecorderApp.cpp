// The application object's start-up operation: the whole life of the program around the main window.

#include "app/RecorderApp.h"

#include "app/Engine.h"
#include "app/TerminationSignals.h"
#include "ui/RecorderDlg.h"
#include "ui/SettingsRecoveryNotice.h"

#include <QObject>

bool CRecorderApp::InitInstance() {
    // Installed before anything else, so a signal during start-up also ends the window at once.
    TerminationSignals terminationSignals;

    Engine engine(*this);
    engine.Start();

    CRecorderDlg mainWindow(*m_list, *m_listLock);
    QObject::connect(&terminationSignals, &TerminationSignals::Received, &mainWindow, &CRecorderDlg::CloseFromOutside);
    ShowSettingsRecovery(mainWindow, m_list->LoadReport());
    // Whichever way the window ends, the shutdown below is the same; the result is not used.
    mainWindow.exec();

    // The signal handlers stay installed through the drain, so a second signal cannot cut it short.
    engine.Stop();
    return false;
}
