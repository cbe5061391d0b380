#include "ui/SettingsRecoveryNotice.h"

#include "ui/MessageBox.h"

#include <QString>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <string>

void ShowSettingsRecovery(QWidget& window, const SettingsLoadReport& report) {
    const std::string notice = SettingsRecoveryNotice(report);
    if (notice.empty()) {
        return;
    }
    std::fprintf(stderr, "%s\n", notice.c_str());
    // Queued, so the box opens over the window once it is shown instead of before it.
    QTimer::singleShot(0, &window,
                       [&window, text = QString::fromStdString(notice)] { CMessageBox::Warning(&window, text); });
}
