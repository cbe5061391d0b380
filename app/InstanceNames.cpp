/*
 * Derives the lock file and socket path from the settings file's path alone, so processes of one
 * user that share a settings file and runtime folder meet without exchanging anything.
 */
#include "app/InstanceNames.h"

#include "app/SettingsPlace.h"
#include "app/SocketPlace.h"
#include "store/ProfileStore.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

InstanceNames InstanceNamesFor(const QString& settingsFile) {
    const QString absolute = QFileInfo(settingsFile).absoluteFilePath();
    // A short hash keeps the socket path far below the 108 bytes a Unix socket address holds.
    const QString hash = QString::fromLatin1(
        QCryptographicHash::hash(QFile::encodeName(absolute), QCryptographicHash::Sha256).toHex().left(16));
    const QString socketFolder = SocketPlace::RuntimeFolder(SocketPlace::CurrentRuntimePlaces());
    // The file name is 33 characters whatever the settings path: 10 for the prefix, 16 hash digits
    // and 7 for the ending.
    const QString socketName = QDir(socketFolder).filePath(QStringLiteral("quillmoor-%1.socket").arg(hash));
    return InstanceNames{absolute, absolute + QStringLiteral(".instance-lock"), socketFolder, socketName};
}

InstanceNames CurrentInstanceNames() {
    const ProfileStore store(kStoreVendor, QCoreApplication::applicationName());
    return InstanceNamesFor(store.FileName());
}
