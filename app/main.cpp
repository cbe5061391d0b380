// Quillmoor's entry point: the network layer, the Qt application and the one application object.

#include "app/CommandLine.h"
#include "app/ListCommands.h"
#include "app/RecorderApp.h"
#include "ui/MessageBox.h"

#include <QApplication>
#include <QCoreApplication>
#include <QIcon>

#include <curl/curl.h>

#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>

namespace {

// The one application object of the process; every other unit receives it as an argument.
CRecorderApp g_theApp;

// Each running recording holds a few descriptors (socket, libcurl's wake-up pair, output file); the usual soft
// limit of 1024 would cap a long list of simultaneous recordings at a few hundred, so take what the system allows.
void RaiseOpenFileLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

QIcon AppIcon() {
    QIcon icon;
    for (const int size : {48, 128, 256}) {
        icon.addFile(QStringLiteral(":/quillmoor/icons/quillmoor-%1.png").arg(size), QSize(size, size));
    }
    return icon;
}

// Without a window: --headless, or a command line. Decided before any Qt application object exists, so that these
// runs never construct a QApplication, never load a GUI platform plug-in and need no display.
bool RunsWithoutWindow(int argc, char* argv[]) {
    if (argc < 2) {
        return false;
    }
    const QString first = QString::fromLocal8Bit(argv[1]);
    return first == QStringLiteral("--headless") || ListCommands::IsCommandLine(first);
}

int RunWithoutWindow(int argc, char* argv[], bool networkReady) {
    QCoreApplication application(argc, argv);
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
    // A stream server that hangs up must fail the write, not end the process (TLS writes may bypass MSG_NOSIGNAL).
    std::signal(SIGPIPE, SIG_IGN);
    RaiseOpenFileLimit();
    // Before any other thread exists: libcurl's global set-up is not thread-safe.
    const bool networkReady = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;

    if (RunsWithoutWindow(argc, argv)) {
        int exitCode = EXIT_FAILURE;
        try {
            exitCode = RunWithoutWindow(argc, argv, networkReady);
        } catch (const std::exception& error) {
            std::fprintf(stderr, "%s: cannot run: %s\n", argv[0], error.what());
        }
        curl_global_cleanup();
        return exitCode;
    }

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
    curl_global_cleanup();
    return exitCode;
}
