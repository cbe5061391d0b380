// The application object's other way of running: the same start-up and shutdown as with the window, with no window
// and no display, until a termination signal ends it.

#include "app/Engine.h"
#include "app/InstanceGate.h"
#include "app/InstanceLock.h"
#include "app/InstanceNames.h"
#include "app/InstanceService.h"
#include "app/RecorderApp.h"
#include "app/TerminationSignals.h"

#include <QCoreApplication>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

int CRecorderApp::RunHeadless() {
    using namespace std::chrono_literals;
    // Installed first, so a signal during start-up ends the run as soon as the event loop runs.
    TerminationSignals terminationSignals;

    const InstanceNames names = CurrentInstanceNames();
    InstanceLock lock(names.lockFile);
    const GateResult gate = PassGate(lock, names.socketName, {{kRequestKey, kHelloRequest}}, 10s);
    if (gate.outcome != GateResult::Outcome::First) {
        const bool otherHeadless = gate.answer.value(kHeadlessKey).toBool();
        std::fprintf(stderr, "%s: Quillmoor already runs for %s (%s); this one ends.\n",
                     qPrintable(QCoreApplication::applicationName()), qPrintable(names.settingsFile),
                     gate.outcome == GateResult::Outcome::Busy ? "it does not answer"
                     : otherHeadless                           ? "without a window"
                                                               : "with its window");
        return EXIT_FAILURE;
    }

    EngineOptions options;
    options.logEchoFd = STDERR_FILENO;
    Engine engine(*this, options);
    engine.Start();

    InstanceService service(names.socketName, *m_list, *m_listLock, *m_log, {});
    if (!service.Listen()) {
        std::fprintf(stderr, "%s: commands cannot reach this instance: %s\n",
                     qPrintable(QCoreApplication::applicationName()), qPrintable(service.ErrorString()));
    }
    QObject::connect(&terminationSignals, &TerminationSignals::Received, QCoreApplication::instance(),
                     &QCoreApplication::quit);
    QCoreApplication::exec();

    // Commands arriving from here on wait for the lock and then edit the store the drain has saved.
    service.Close();
    engine.Stop();
    return EXIT_SUCCESS;
}
