// Quillmoor's window program (quillmoor-window, started by the launcher app/Launcher.cpp): the network layer, the Qt
// application and the one application object. A start without a window (--headless or a list command) that reaches
// it all the same becomes the windowless program at once, before any GUI library is touched.

#include "app/DisplayCheck.h"
#include "app/ProcessSetup.h"
#include "app/RecorderApp.h"
#include "app/WindowlessProgram.h"
#include "ui/MessageBox.h"

#include <QApplication>
#include <QIcon>

#include <cstdio>
#include <cstdlib>
#include <exception>

namespace {

// The one application object of the process; every other unit receives it as an argument.
CRecorderApp g_theApp;

QIcon AppIcon() {
    QIcon icon;
    for (const int size : {48, 128, 256}) {
        icon.addFile(QStringLiteral(":/quillmoor/icons/quillmoor-%1.png").arg(size), QSize(size, size));
    }
    return icon;
}

} // namespace

int main(int argc, char* argv[]) {
    if (RunsWithoutWindow(argc, argv)) {
        HandOverToWindowlessProgram(argv);
        return EXIT_FAILURE;
    }
    if (!WindowCanOpen(std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"), std::getenv("QT_QPA_PLATFORM"))) {
        std::fprintf(stderr, "%s\n", kNoDisplayMessage);
        return 2;
    }
    const bool networkReady = PrepareProcess();

    QApplication application(argc, argv);
    // The application name stays the executable's name: it names the settings file.
    QApplication::setDesktopFileName(QStringLiteral("quillmoor"));
    QApplication::setWindowIcon(AppIcon());

    if (!networkReady) {
        CMessageBox::Warning(nullptr, QStringLiteral("Network initialization failed."));
        return EXIT_FAILURE;
    }

    int exitCode = EXIT_SUCCESS;
    try {
        g_theApp.InitInstance();
        exitCode = g_theApp.m_exitCode;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: cannot run: %s\n", qPrintable(QApplication::applicationName()), error.what());
        exitCode = EXIT_FAILURE;
    }
    FinishProcess();
    return exitCode;
}
