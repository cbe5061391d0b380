// The application object's other way of running: the same engine as with the window, with no window and no
// display, until a termination signal ends it.

#include "app/Engine.h"
#include "app/InstanceService.h"
#include "app/JournalStream.h"
#include "app/RecorderApp.h"
#include "app/TerminationSignals.h"

#include <QCoreApplication>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

// Why this start ends at once: another instance holds the store, or none can hold it.
void ReportOtherInstance(const GateResult& gate, const InstanceNames& names) {
    using Outcome = GateResult::Outcome;
    const QString program = QCoreApplication::applicationName();
    if (gate.outcome == Outcome::LockUnusable) {
        std::fprintf(stderr, "%s: Quillmoor cannot start: %s.\n", qPrintable(program), qPrintable(gate.problem));
        return;
    }
    QString how;
    switch (gate.outcome) {
    case Outcome::OtherAnswered:
        how = gate.answer.value(kHeadlessKey).toBool() ? QStringLiteral("without a window")
                                                       : QStringLiteral("with its window");
        break;
    case Outcome::Unreachable:
        how = QStringLiteral("it cannot be reached: ") + gate.problem;
        break;
    default:
        how = QStringLiteral("it does not answer: ") + gate.problem;
        break;
    }
    std::fprintf(stderr, "%s: Quillmoor already runs for %s (%s); this one ends.\n", qPrintable(program),
                 qPrintable(names.settingsFile), qPrintable(how));
}

} // namespace

int CRecorderApp::RunHeadless() {
    // Installed first, so a signal during start-up ends the run as soon as the event loop runs.
    TerminationSignals terminationSignals;

    EngineOptions options;
    options.logEchoFd = STDERR_FILENO;
    options.logEchoPriorities = IsJournalStream(STDERR_FILENO, std::getenv("JOURNAL_STREAM"));
    options.logStartLine = true;
    Engine engine(*this, options);
    const GateResult gate = engine.Start();
    if (gate.outcome != GateResult::Outcome::First) {
        ReportOtherInstance(gate, engine.Names());
        return EXIT_FAILURE;
    }
    QObject::connect(&terminationSignals, &TerminationSignals::Received, QCoreApplication::instance(),
                     &QCoreApplication::quit);
    QCoreApplication::exec();
    engine.Stop();
    return EXIT_SUCCESS;
}
