/*
 * Builds the settings file a test run starts from. RedirectUserSettings has to come first, since
 * WriteStoredSettings opens its store wherever the user scope points at that moment. Each
 * StoredRecording is turned into a RecordingSettings and passed to the section writer.
 */
#include "tests/support/StoredSettings.h"

#include "store/ProfileStore.h"
#include "store/RecordingSection.h"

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

RecordingSettings StoredRecording::Settings() const {
    RecordingSettings settings;
    settings.m_type = static_cast<RecordingType>(type);
    settings.m_start = start;
    settings.m_duration = static_cast<std::uint32_t>(duration);
    settings.m_bufferKB = bufferKB;
    settings.m_url = url;
    settings.m_name = name;
    settings.m_destDir = destDir;
    settings.m_id = id;
    settings.m_zone = zone;
    return settings;
}

bool WriteStoredSettings(const std::filesystem::path& log, const std::vector<StoredRecording>& recordings,
                         const QString& application) {
    ProfileStore store(kSettingsVendor, application);
    const QString top;
    bool written = store.WriteProfileString(top, QStringLiteral("logfile"), QString::fromStdString(log.string()));
    // Sections are numbered from 0 and the count follows them: two recordings give "recording 0",
    // "recording 1" and recordings=2. A failed write is remembered in written without stopping the
    // later ones.
    for (std::size_t i = 0; i < recordings.size(); ++i) {
        written &= WriteRecordingSection(store, QStringLiteral("recording %1").arg(i), recordings[i].Settings());
    }
    written &= store.WriteProfileInt(top, QStringLiteral("recordings"), static_cast<int>(recordings.size()));
    // Sync stands on the left so that it runs even when an earlier write failed.
    return store.Sync() && written;
}
