// The activity log: CRecorderApp::Log and its close at exit.
//
// The file is opened by the first line, held open and appended to; each line goes to the system in one write,
// so readers see it at once. Another writer that holds the file's flock lock keeps us out (the open counts as
// failed and is tried again at the next line). Nothing here ever reaches the caller as a failure.

#include "model/RecorderApp.h"

#include "model/Calendar.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <array>
#include <ctime>

namespace {

int OpenLogFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
        return CRecorderApp::kNoLogHandle;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return CRecorderApp::kNoLogHandle;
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

void CRecorderApp::Log(const std::string& text) {
    try {
        const std::lock_guard lock(m_logLock);
        // The path is fixed once the list is loaded, before any thread that logs exists.
        if (!m_list || m_list->m_logFile.empty()) {
            return;
        }
        if (m_logHandle == kNoLogHandle) {
            m_logHandle = OpenLogFile(m_list->m_logFile);
            if (m_logHandle == kNoLogHandle) {
                return;
            }
        }
        std::string line = TimeStamp();
        line += text;
        line += "\r\n";
        // One write per line; a short or failed write loses the line, and the file stays open for the next.
        [[maybe_unused]] const ssize_t written = ::write(m_logHandle, line.data(), line.size());
    } catch (...) {
        // Allocation failures lose the line; the log never fails its caller.
    }
}

void CRecorderApp::CloseLog() {
    const std::lock_guard lock(m_logLock);
    if (m_logHandle != kNoLogHandle) {
        ::close(m_logHandle);
        m_logHandle = kNoLogHandle;
    }
}
