#include "store/PrivateFile.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace {

enum class Placement { Replace, OnlyIfAbsent };

bool WriteAll(int fd, const QByteArray& bytes) {
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(left));
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

bool PutPrivateFile(const QString& path, const QByteArray& bytes, Placement placement) {
    const QByteArray target = QFile::encodeName(path);
    std::string temporary = target.toStdString() + ".XXXXXX";
    // mkstemp creates the file with mode 0600, whatever the umask.
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    // The data is on the disk before the name points to it, so a crash leaves the old file or the whole new one.
    bool written = WriteAll(fd, bytes) && ::fsync(fd) == 0;
    written &= ::close(fd) == 0;
    if (written) {
        written = placement == Placement::Replace ? ::rename(temporary.c_str(), target.constData()) == 0
                                                  : ::link(temporary.c_str(), target.constData()) == 0;
    }
    if (!written || placement == Placement::OnlyIfAbsent) {
        ::unlink(temporary.c_str());
    }
    return written;
}

} // namespace

bool ReplacePrivateFile(const QString& path, const QByteArray& bytes) {
    return PutPrivateFile(path, bytes, Placement::Replace);
}

bool CreatePrivateFile(const QString& path, const QByteArray& bytes) {
    return PutPrivateFile(path, bytes, Placement::OnlyIfAbsent);
}
