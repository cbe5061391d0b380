/*
 * Picks the folder for the instance socket and checks folder, socket file and peer against the
 * effective user. CurrentRuntimePlaces reads the environment, RuntimeFolder chooses one folder
 * from it, and PrepareFolder or CheckFolder judges that folder through CheckExistingFolder.
 * Nothing is cached between calls, so an answer describes the file system at that moment. Refusals
 * come back as message text, with an empty string for no objection.
 */
#include "app/SocketPlace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace SocketPlace {

namespace {

QString ErrorText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// Expects the status from lstat, so a link fails the first test even when it points to a folder.
QString CheckExistingFolder(const QString& folder, const struct stat& status) {
    if (!S_ISDIR(status.st_mode)) {
        return QStringLiteral("%1 is not a folder").arg(folder);
    }
    if (status.st_uid != OwnUser()) {
        return QStringLiteral("the folder %1 belongs to user %2, not to this user (%3)")
            .arg(folder)
            .arg(status.st_uid)
            .arg(OwnUser());
    }
    // The mask drops the file type bits: 040700 becomes 0700 and passes, while 040750 becomes 0750
    // and is refused.
    if ((status.st_mode & 0777) != 0700) {
        return QStringLiteral("the folder %1 is open to other users (mode %2); it must be 0700")
            .arg(folder)
            .arg(QString::number(status.st_mode & 0777, 8).rightJustified(4, u'0'));
    }
    return {};
}

} // namespace

uid_t OwnUser() {
    return ::geteuid();
}

QString CheckPeerUser(uid_t peerUser) {
    if (peerUser == OwnUser()) {
        return {};
    }
    return QStringLiteral("runs as user %1, not as this user (%2)").arg(peerUser).arg(OwnUser());
}

RuntimePlaces CurrentRuntimePlaces() {
    QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    // A variable that is set but empty counts as unset.
    if (cache.isEmpty()) {
        cache = QDir::home().filePath(QStringLiteral(".cache"));
    }
    return RuntimePlaces{qEnvironmentVariable("XDG_RUNTIME_DIR"), QStringLiteral("/run/user/%1").arg(OwnUser()), cache};
}

QString RuntimeFolder(const RuntimePlaces& places) {
    if (!places.runtimeDir.isEmpty() && QFileInfo(places.runtimeDir).isDir()) {
        return QDir::cleanPath(places.runtimeDir);
    }
    // A missing or refused folder is not reported here; the choice just moves on to the cache
    // folder.
    struct stat status {};
    if (::lstat(QFile::encodeName(places.runUserDir).constData(), &status) == 0 &&
        CheckExistingFolder(places.runUserDir, status).isEmpty()) {
        return QDir::cleanPath(places.runUserDir);
    }
    // This folder may not exist yet, as nothing here looks for it.
    return QDir::cleanPath(QDir(places.cacheDir).filePath(QStringLiteral("quillmoor/run")));
}

QString PrepareFolder(const QString& folder) {
    const QByteArray path = QFile::encodeName(folder);
    // The folders above are the user's own (a cache folder); only the last one must be closed to others.
    const QString parent = QFileInfo(folder).path();
    if (!QDir().mkpath(parent)) {
        return QStringLiteral("cannot create the folder %1").arg(parent);
    }
    // Passing the mode to mkdir leaves no moment when the new folder is open to others. EEXIST is
    // no failure, but the folder found may have another owner or mode, hence the check below.
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
        return QStringLiteral("cannot create the folder %1: %2").arg(folder, ErrorText(errno));
    }
    return CheckFolder(folder);
}

QString CheckFolder(const QString& folder) {
    struct stat status {};
    // lstat: a link there could lead anywhere, so it is not the folder.
    if (::lstat(QFile::encodeName(folder).constData(), &status) != 0) {
        return errno == ENOENT ? QString() : QStringLiteral("cannot look at %1: %2").arg(folder, ErrorText(errno));
    }
    return CheckExistingFolder(folder, status);
}

// Because lstat does not follow links, a link to a socket is refused as not a socket.
QString CheckSocketFile(const QString& path) {
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0) {
        return errno == ENOENT ? QString() : QStringLiteral("cannot look at %1: %2").arg(path, ErrorText(errno));
    }
    if (S_ISDIR(status.st_mode)) {
        return QStringLiteral("%1 is a folder, not a socket").arg(path);
    }
    if (!S_ISSOCK(status.st_mode)) {
        return QStringLiteral("%1 is not a socket").arg(path);
    }
    if (status.st_uid != OwnUser()) {
        return QStringLiteral("the socket %1 belongs to user %2, not to this user (%3)")
            .arg(path)
            .arg(status.st_uid)
            .arg(OwnUser());
    }
    return {};
}

} // namespace SocketPlace
