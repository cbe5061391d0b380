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
    QString socketFolder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (socketFolder.isEmpty() || !QFileInfo(socketFolder).isDir()) {
        // Never the shared temporary folder itself, where another user could take the name first.
        socketFolder = QDir(QDir::tempPath()).filePath(QStringLiteral("quillmoor-%1").arg(::geteuid()));
    }
    socketFolder = QDir::cleanPath(socketFolder);
    const QString socketName = QDir(socketFolder).filePath(QStringLiteral("quillmoor-%1.socket").arg(hash));
    return InstanceNames{absolute, absolute + QStringLiteral(".instance-lock"), socketFolder, socketName};
}

InstanceNames CurrentInstanceNames() {
    const ProfileStore store(kStoreVendor, QCoreApplication::applicationName());
    return InstanceNamesFor(store.FileName());
}
