#include "tests/support/StoredSettings.h"

#include "store/ProfileStore.h"

#include <QCoreApplication>
#include <QSettings>

void RedirectUserSettings(const std::filesystem::path& folder) {
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(folder.string()));
}

UserSettingsRedirect::UserSettingsRedirect(const std::filesystem::path& folder, const QString& application) {
    RedirectUserSettings(folder);
    if (!application.isEmpty()) {
        QCoreApplication::setApplicationName(application);
    }
}

bool WriteStoredSettings(const std::filesystem::path& log, const std::vector<StoredRecording>& recordings,
                         const QString& application) {
    ProfileStore store(kSettingsVendor, application);
    const QString top;
    bool written = store.WriteProfileString(top, QStringLiteral("logfile"), QString::fromStdString(log.string()));
    for (std::size_t i = 0; i < recordings.size(); ++i) {
        const StoredRecording& recording = recordings[i];
        const QString section = QStringLiteral("recording %1").arg(i);
        written &= store.WriteProfileInt(section, QStringLiteral("type"), recording.type);
        written &=
            store.WriteProfileInt(section, QStringLiteral("start time 1"), static_cast<int>(recording.start >> 32));
        written &= store.WriteProfileInt(section, QStringLiteral("start time 2"),
                                         static_cast<int>(static_cast<std::uint32_t>(recording.start)));
        written &= store.WriteProfileInt(section, QStringLiteral("duration"), recording.duration);
        written &= store.WriteProfileInt(section, QStringLiteral("buffer size KB"), recording.bufferKB);
        written &= store.WriteProfileString(section, QStringLiteral("url"), QString::fromStdString(recording.url));
        written &=
            store.WriteProfileString(section, QStringLiteral("recording name"), QString::fromStdString(recording.name));
        written &= store.WriteProfileString(section, QStringLiteral("destination dir"),
                                            QString::fromStdString(recording.destDir));
    }
    written &= store.WriteProfileInt(top, QStringLiteral("recordings"), static_cast<int>(recordings.size()));
    return store.Sync() && written;
}
