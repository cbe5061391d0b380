#pragma once

#include <QString>

#include <sys/types.h>

// The checks that keep the instance socket between the user's own processes. The socket's folder must be a real
// folder (not a link) that belongs to the user and is closed to everyone else (mode 0700); the socket in it must be
// a socket that belongs to the user. Each check returns the reason in words, or an empty string when all is well.
namespace SocketPlace {

// For the server: makes the folder (mode 0700) when it is missing, then checks it.
QString PrepareFolder(const QString& folder);
// For the client: checks the folder without making it. A missing folder is fine (nobody listens there).
QString CheckFolder(const QString& folder);
// What stands at the socket's path, when it is not this user's socket ("... is a folder, not a socket"); empty
// when nothing is there or the user's own socket is.
QString CheckSocketFile(const QString& path);
// The user the checks stand for: the effective user of this process.
uid_t OwnUser();

} // namespace SocketPlace
