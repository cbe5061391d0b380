#pragma once

#include <QString>

#include <sys/types.h>

// The checks that keep the instance socket between the user's own processes. The socket's folder must be a real
// folder (not a link) that belongs to the user and is closed to everyone else (mode 0700); the socket in it must be
// a socket that belongs to the user. Each check returns the reason in words, or an empty string when all is well.
namespace SocketPlace {

// For the server: makes the folder (mode 0700) and the folders above it when they are missing, then checks it.
QString PrepareFolder(const QString& folder);
// For the client: checks the folder without making it. A missing folder is fine (nobody listens there).
QString CheckFolder(const QString& folder);
// What stands at the socket's path, when it is not this user's socket ("... is a folder, not a socket"); empty
// when nothing is there or the user's own socket is.
QString CheckSocketFile(const QString& path);
// The user the checks stand for: the effective user of this process.
uid_t OwnUser();
// What a peer on the socket is when it is not this user's: "runs as user 65534, not as this user (1000)"; empty for
// the user's own. Both ends check the credentials the kernel gives (SO_PEERCRED) with it.
QString CheckPeerUser(uid_t peerUser);

// The places the socket's folder is chosen from, as this process finds them.
struct RuntimePlaces {
    QString runtimeDir; // $XDG_RUNTIME_DIR; empty when unset
    QString runUserDir; // /run/user/<uid>, which a login manager makes for the user's sessions
    QString cacheDir;   // $XDG_CACHE_HOME, else ~/.cache
};
RuntimePlaces CurrentRuntimePlaces();
// The folder the socket lives in: $XDG_RUNTIME_DIR when it is a folder; else /run/user/<uid> when that is the user's
// own private folder, so that a command from an SSH session, cron or "sudo -u" finds a program that a session
// started; else "quillmoor/run" in the cache folder, which the server makes private. Never a name in a shared folder
// such as /tmp, where another user could take it first.
QString RuntimeFolder(const RuntimePlaces& places);

} // namespace SocketPlace
