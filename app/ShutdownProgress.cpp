#include "app/ShutdownProgress.h"

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int kPollPeriodMs = 100;

// running counts the runs that record; the failing ones that may still be ending are not called recordings.
QString FinishingText(int running) {
    if (running == 0) {
        return QStringLiteral("Finishing…");
    }
    return running == 1 ? QStringLiteral("Finishing 1 recording…")
                        : QStringLiteral("Finishing %1 recordings…").arg(running);
}

} // namespace

void ShowShutdownProgress(const std::function<int()>& running, const std::function<bool()>& finished) {
    if (finished() || running() == 0) {
        return;
    }
    QDialog window;
    window.setObjectName(QStringLiteral("ShutdownProgress"));
    window.setWindowTitle(QApplication::applicationName());
    // No close box: the recordings are ending already, and closing this window would not make it faster.
    window.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    auto* label = new QLabel(FinishingText(running()), &window);
    label->setObjectName(QStringLiteral("FinishingText"));
    label->setMinimumWidth(label->fontMetrics().horizontalAdvance(label->text()) * 3 / 2);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(label);
    window.show();

    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (finished()) {
            loop.quit();
            return;
        }
        label->setText(FinishingText(running()));
    });
    poll.start(kPollPeriodMs);
    // Input goes nowhere meanwhile: the main window is gone and this one has nothing to press.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}
