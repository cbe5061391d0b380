#include "recorder/OutputFile.h"

#include "recorder/RecorderFailure.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

COutputFile COutputFile::CreateExclusive(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        throw CRecorderFailure("cannot create " + path + ": " + std::strerror(errno));
    }
    return COutputFile(fd);
}

COutputFile::~COutputFile() {
    Close();
}

COutputFile::COutputFile(COutputFile&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}

COutputFile& COutputFile::operator=(COutputFile&& other) noexcept {
    if (this != &other) {
        Close();
        m_fd = std::exchange(other.m_fd, -1);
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
            throw CRecorderFailure(std::string("cannot write: ") + std::strerror(errno));
        }
        if (written == 0) {
            throw CRecorderFailure("cannot write: nothing stored");
        }
        // A short write (a signal, a size limit reached) is retried with the rest; the next call reports why.
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

void COutputFile::Close() noexcept {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}
