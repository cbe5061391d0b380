#pragma once

#include <QString>

// Where the one running instance of a settings store is found: a lock file beside the settings file and a local
// socket named from the settings file's path. Another executable name has its own settings file and so its own
// instance.
struct InstanceNames {
    QString settingsFile;
    QString lockFile; // the settings file with ".instance-lock" (QSettings itself locks the one with ".lock")
    // The folder the socket lives in (SocketPlace::RuntimeFolder); it must belong to the user alone.
    QString socketFolder;
    QString socketName; // the socket's full path in socketFolder
};

InstanceNames InstanceNamesFor(const QString& settingsFile);
// The names for this user's settings store of this executable (the store Engine opens).
InstanceNames CurrentInstanceNames();
