// Quillmoor's entry point without a window: --headless and the list commands. Links Qt Core and Qt Network only;
// the window's executable hands these starts over to this one (app/WindowlessProgram.h).

#include "app/CommandLine.h"
#include "app/ProcessSetup.h"
#include "app/RecorderApp.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <exception>

namespace {

// The one application object of the process; every other unit receives it as an argument.
CRecorderApp g_theApp;

int Run(bool networkReady) {
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.value(1) != QStringLiteral("--headless")) {
        return RunCommandLine(arguments);
    }
    if (arguments.size() > 2) {
        std::fprintf(stderr, "%s: --headless takes no further arguments; see --help.\n",
                     qPrintable(QCoreApplication::applicationName()));
        return 2;
    }
    if (!networkReady) {
        std::fprintf(stderr, "%s: Network initialization failed.\n", qPrintable(QCoreApplication::applicationName()));
        return EXIT_FAILURE;
    }
    return g_theApp.RunHeadless();
}

} // namespace

int main(int argc, char* argv[]) {
    const bool networkReady = PrepareProcess();
    int exitCode = EXIT_FAILURE;
    {
        QCoreApplication application(argc, argv);
        try {
            exitCode = Run(networkReady);
        } catch (const std::exception& error) {
            std::fprintf(stderr, "%s: cannot run: %s\n", qPrintable(QCoreApplication::applicationName()), error.what());
        }
    }
    FinishProcess();
    return exitCode;
}
