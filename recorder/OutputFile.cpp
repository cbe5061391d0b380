/*
 * Opens a new file on a path nobody holds yet, appends bytes to it through one raw descriptor, and
 * closes that descriptor exactly once. Creation hands out the owning object, writes go through a
 * retry loop that ends with a throttled look at the link count, and discarding closes the
 * descriptor before it unlinks. A descriptor of -1 means nothing is owned, which is how moves,
 * closing and destruction work together. System errors become worded exceptions, with a full disk
 * or quota as its own type so that the caller can wait longer.
 */
#include "recorder/OutputFile.h"

#include "net/RecorderFailure.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace {

// Used only for messages: "/rec/a.mp3" gives "/rec", "a.mp3" gives "." and "/a.mp3" gives "/",
// where a plain cut at the slash would leave an empty name.
std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Why a file could not be created, in the words a user looks for.
std::string CreationFailure(const std::string& path, int error) {
    const std::string folder = FolderOf(path);
    switch (error) {
    case ENOENT:
        return "folder " + folder + " does not exist";
    case ENOTDIR:
        return folder + " is not a folder";
    case EACCES:
    case EPERM:
        return "no permission to write into folder " + folder;
    case EROFS:
        return "folder " + folder + " is read-only";
    case ENOSPC:
        return "disk full";
    case EDQUOT:
        return "disk quota exceeded";
    case ENAMETOOLONG:
        return "the file name is too long for folder " + folder;
    default:
        return "cannot create a file in folder " + folder + ": " + std::strerror(error);
    }
}

std::string WriteFailure(int error) {
    switch (error) {
    case ENOSPC:
        return "disk full";
    case EDQUOT:
        return "disk quota exceeded";
    case EFBIG:
        return "the file has reached the largest size allowed";
    default:
        return std::string("cannot write the file: ") + std::strerror(error);
    }
}

} // namespace

std::optional<COutputFile> COutputFile::CreateExclusiveIfFree(const std::string& path) {
    // O_EXCL makes the check for an existing name and the creation one atomic step, so two runs
    // cannot both win the same path.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (errno == EEXIST) {
            return std::nullopt;
        }
        // errno is copied first, because building the message allocates and may change it.
        const int error = errno;
        if (error == ENOSPC || error == EDQUOT) {
            throw CDiskFull(CreationFailure(path, error));
        }
        throw CRecorderFailure(CreationFailure(path, error));
    }
    return COutputFile(fd, path);
}

COutputFile::~COutputFile() {
    Close();
}

// The source is left with -1, so its destructor closes nothing.
COutputFile::COutputFile(COutputFile&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_path(std::move(other.m_path)), m_nextLinkCheck(other.m_nextLinkCheck) {}

COutputFile& COutputFile::operator=(COutputFile&& other) noexcept {
    // Without this test a self-move would close the very descriptor it is to keep.
    if (this != &other) {
        Close();
        m_fd = std::exchange(other.m_fd, -1);
        m_path = std::move(other.m_path);
        m_nextLinkCheck = other.m_nextLinkCheck;
    }
    return *this;
}

void COutputFile::WriteAll(const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(m_fd, data, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            const int error = errno;
            if (error == ENOSPC || error == EDQUOT) {
                throw CDiskFull(WriteFailure(error));
            }
            throw CRecorderFailure(WriteFailure(error));
        }
        // Retrying a write that stores nothing could loop forever, so it counts as a failure.
        if (written == 0) {
            throw CRecorderFailure("cannot write the file: nothing stored");
        }
        // A short write (a signal, a size limit reached) is retried with the rest; the next call reports why.
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    ThrowIfDeleted();
}

void COutputFile::ThrowIfDeleted() {
    constexpr auto kLinkCheckPeriod = std::chrono::seconds(1);
    const auto now = std::chrono::steady_clock::now();
    if (now < m_nextLinkCheck) {
        return;
    }
    // The next check is scheduled before the look, so at most one fstat runs per period even when
    // it throws.
    m_nextLinkCheck = now + kLinkCheckPeriod;
    struct stat status {};
    // The link count reaches 0 only when no name is left; a renamed file still has one and
    // recording goes on. A failing fstat is not taken as a deletion.
    if (::fstat(m_fd, &status) == 0 && status.st_nlink == 0) {
        throw CRecorderFailure("the output file " + m_path + " was deleted");
    }
}

bool COutputFile::DiscardIfEmpty() noexcept {
    if (m_fd < 0) {
        return false;
    }
    struct stat opened {};
    struct stat atPath {};
    // Device and inode together identify a file. lstat looks at the path itself, so a link put
    // there does not pass for the file it points to. Both looks come before Close, since fstat
    // needs the open descriptor.
    const bool removable = ::fstat(m_fd, &opened) == 0 && opened.st_size == 0 &&
                           ::lstat(m_path.c_str(), &atPath) == 0 && atPath.st_dev == opened.st_dev &&
                           atPath.st_ino == opened.st_ino;
    Close();
    return removable && ::unlink(m_path.c_str()) == 0;
}

void COutputFile::Close() noexcept {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}
