/*
 * Builds section names and default paths, with Windows and other systems told apart at compile
 * time.
 */
#include "model/StoreLayout.h"

#include <QDir>

QString RecordingSection(std::uint32_t number) {
    return QStringLiteral("recording %1").arg(number);
}

QString DefaultStandardTargetDir() {
#ifdef Q_OS_WIN
    return QStringLiteral("c:\\");
#else
    QString home = QDir::homePath();
    // A home of "/" already ends in the slash and gets no second one.
    if (!home.endsWith(QLatin1Char('/'))) {
        home += QLatin1Char('/');
    }
    return home;
#endif
}

QString DefaultLogFile() {
#ifdef Q_OS_WIN
    return QStringLiteral("c:\\Wendlow.log");
#else
    return QDir(QDir::homePath()).filePath(QStringLiteral("Wendlow.log"));
#endif
}
