#include "recorder/ActivityLog.h"

#include "model/Calendar.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <array>
#include <ctime>
#include <utility>

namespace {

constexpr int kClosed = -1;

int OpenLogFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
        return kClosed;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return kClosed;
    }
    return fd;
}

// "%Y-%m-%d %H:%M:%S " in local time; empty when the time has no local calendar date.
std::string TimeStamp() {
    const auto fields = BreakLocalTime(CurrentMoment());
    if (!fields) {
        return {};
    }
    std::array<char, 128> text{};
    const std::size_t length = std::strftime(text.data(), text.size(), "%Y-%m-%d %H:%M:%S ", &*fields);
    return std::string(text.data(), length);
}

} // namespace

ActivityLog::ActivityLog(std::string path, int echoFd) : m_path(std::move(path)), m_echoFd(echoFd) {}

ActivityLog::~ActivityLog() {
    Close();
}

void ActivityLog::Log(const std::string& text) {
    try {
        const std::lock_guard lock(m_logLock);
        if (m_path.empty() && m_echoFd == kNoEcho) {
            return;
        }
        // The time is taken under the lock, so the lines stand in the file in the order of their stamps.
        std::string line = TimeStamp();
        line += text;
        if (m_echoFd != kNoEcho) {
            line += '\n';
            [[maybe_unused]] const ssize_t echoed = ::write(m_echoFd, line.data(), line.size());
            line.pop_back();
        }
        if (m_path.empty()) {
            return;
        }
        if (m_logHandle == kClosed) {
            m_logHandle = OpenLogFile(m_path);
            m_openFailed = m_logHandle == kClosed;
            if (m_openFailed) {
                return;
            }
        }
        line += "\r\n";
        // One write per line; a short or failed write loses the line, and the file stays open for the next.
        [[maybe_unused]] const ssize_t written = ::write(m_logHandle, line.data(), line.size());
    } catch (...) {
        // Allocation failures lose the line; the log never fails its caller.
    }
}

void ActivityLog::Close() {
    const std::lock_guard lock(m_logLock);
    if (m_logHandle != kClosed) {
        ::close(m_logHandle);
        m_logHandle = kClosed;
    }
}

bool ActivityLog::IsOpen() const {
    const std::lock_guard lock(m_logLock);
    return m_logHandle != kClosed;
}

bool ActivityLog::OpenFailed() const {
    const std::lock_guard lock(m_logLock);
    return m_openFailed;
}
