#include "app/InstanceNames.h"

#include "app/SettingsPlace.h"
#include "store/ProfileStore.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

#include <unistd.h>

InstanceNames InstanceNamesFor(const QString& settingsFile) {
    const QString absolute = QFileInfo(settingsFile).absoluteFilePath();
    // A short hash keeps the socket path far below the 108 bytes a Unix socket address holds.
    const QString hash = QString::fromLatin1(
        QCryptographicHash::hash(QFile::encodeName(absolute), QCryptographicHash::Sha256).toHex().left(16));
    QString socketName;
    const QString runtimeDir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtimeDir.isEmpty() && QFileInfo(runtimeDir).isDir()) {
        socketName = QDir(runtimeDir).filePath(QStringLiteral("quillmoor-%1.socket").arg(hash));
    } else {
        // The shared temporary folder: the user id keeps users apart, the socket's mode keeps others out.
        socketName = QStringLiteral("quillmoor-%1-%2").arg(::getuid()).arg(hash);
    }
    return InstanceNames{absolute, absolute + QStringLiteral(".instance-lock"), socketName};
}

InstanceNames CurrentInstanceNames() {
    const ProfileStore store(kStoreVendor, QCoreApplication::applicationName());
    return InstanceNamesFor(store.FileName());
}
