#include "store/SaveFailureReason.h"

#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

QString SaveFailureReason(const QString& path) {
    const QFileInfo file(path);
    if (file.exists() && !file.isWritable()) {
        return QString::fromLocal8Bit(std::strerror(EACCES));
    }
    // The store writes a temporary file beside the settings file and renames it: try the same in the folder.
    const QByteArray scratch = QFile::encodeName(file.absolutePath() + QStringLiteral("/.quillmoor-write-check"));
    const int fd = ::open(scratch.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        const int error = errno;
        if (error != EEXIST) {
            return QString::fromLocal8Bit(std::strerror(error));
        }
        return {};
    }
    // One byte, so a full disk shows as well.
    const bool written = ::write(fd, "x", 1) == 1;
    const int error = errno;
    ::close(fd);
    ::unlink(scratch.constData());
    return written ? QString() : QString::fromLocal8Bit(std::strerror(error));
}
