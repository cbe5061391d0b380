#include "recorder/ActivityLog.h"

#include "model/Calendar.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <utility>

namespace {

constexpr int kClosed = -1;

// A regular file, or a character device such as /dev/null or a terminal; a FIFO, socket or directory never.
bool IsLogTarget(int fd) {
    struct stat status {};
    return ::fstat(fd, &status) == 0 && (S_ISREG(status.st_mode) || S_ISCHR(status.st_mode));
}

// The open file, or kClosed with the reason in words.
int OpenLogFile(const std::string& path, std::string& reason) {
    // Non-blocking, so a FIFO at the path cannot hold us up in the open; blocking again for the writes.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0644);
    if (fd < 0) {
        // A FIFO without a reader fails with ENXIO, whose words would say nothing here.
        reason = errno == EISDIR ? "it is a folder" : errno == ENXIO ? "it is not a file" : std::strerror(errno);
        return kClosed;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (!IsLogTarget(fd)) {
        reason = "it is not a file";
    } else if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        reason = std::strerror(errno);
    } else if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        reason = "another program holds it";
    } else {
        return fd;
    }
    ::close(fd);
    return kClosed;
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

// Text with every control character as a visible escape: a name holding CR LF must not start a line of its own.
void AppendVisible(std::string& line, const std::string& text) {
    static constexpr char kHex[] = "0123456789abcdef";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7f) {
            line += c;
        } else if (c == '\r') {
            line += "\\r";
        } else if (c == '\n') {
            line += "\\n";
        } else if (c == '\t') {
            line += "\\t";
        } else {
            line += "\\x";
            line += kHex[byte >> 4];
            line += kHex[byte & 0xf];
        }
    }
}

} // namespace

ActivityLog::ActivityLog(std::string path, int echoFd, bool echoPriorities)
    : m_path(std::move(path)), m_echoFd(echoFd), m_echoPriorities(echoPriorities) {}

ActivityLog::~ActivityLog() {
    Flush();
    Close();
}

void ActivityLog::Queue(const std::string& text, std::optional<LogPriority> priority) {
    try {
        const std::lock_guard lock(m_logLock);
        if (m_path.empty() && m_echoFd == kNoEcho) {
            return;
        }
        // The time is taken under the lock, so the lines stand in the file in the order of their stamps.
        std::string line = TimeStamp();
        AppendVisible(line, text);
        line += "\r\n";
        m_queuedPriorities.reserve(m_queued.size() + 1);
        m_queued.push_back(std::move(line));
        m_queuedPriorities.push_back(priority ? *priority : PriorityOfLine(text));
    } catch (...) {
        // Allocation failures lose the line; the log never fails its caller.
    }
}

void ActivityLog::Log(const std::string& text, std::optional<LogPriority> priority) {
    Queue(text, priority);
    Flush();
}

void ActivityLog::Flush() {
    try {
        const std::lock_guard lock(m_logLock);
        WriteQueued();
    } catch (...) {
        // As in Queue.
    }
}

void ActivityLog::WriteQueued() {
    if (m_queued.empty()) {
        return;
    }
    std::vector<std::string> lines = std::exchange(m_queued, {});
    const std::vector<LogPriority> priorities = std::exchange(m_queuedPriorities, {});
    if (m_echoFd != kNoEcho) {
        // The echo ends its lines with a plain LF, and is written whether or not the file can be.
        for (std::size_t index = 0; index < lines.size(); ++index) {
            std::string line = lines[index];
            line.replace(line.size() - 2, 2, "\n");
            if (m_echoPriorities) {
                line.insert(0, '<' + std::to_string(static_cast<int>(priorities[index])) + '>');
            }
            [[maybe_unused]] const ssize_t echoed = ::write(m_echoFd, line.data(), line.size());
        }
    }
    if (m_path.empty()) {
        return;
    }
    if (m_logHandle == kClosed) {
        std::string reason;
        m_logHandle = OpenLogFile(m_path, reason);
        m_openFailed = m_logHandle == kClosed;
        if (m_openFailed) {
            ReportProblem(reason);
            return;
        }
    }
    for (const std::string& line : lines) {
        // One write per line; a short or failed write loses the line, and the file stays open for the next.
        const ssize_t written = ::write(m_logHandle, line.data(), line.size());
        if (written < 0 || static_cast<std::size_t>(written) != line.size()) {
            ReportProblem(written < 0 ? std::strerror(errno) : "a line was cut short");
        } else {
            m_problemReported = false;
        }
    }
}

void ActivityLog::ReportProblem(const std::string& reason) {
    if (m_problemReported || !m_problemReport) {
        return;
    }
    m_problemReported = true;
    m_problemReport("the activity log " + m_path + " cannot be written: " + reason);
}

void ActivityLog::SetProblemReport(ProblemReport report) {
    const std::lock_guard lock(m_logLock);
    m_problemReport = std::move(report);
}

void ActivityLog::Close() {
    const std::lock_guard lock(m_logLock);
    CloseFile();
}

void ActivityLog::CloseFile() {
    if (m_logHandle != kClosed) {
        ::close(m_logHandle);
        m_logHandle = kClosed;
    }
}

void ActivityLog::SetPath(std::string path) {
    const std::lock_guard lock(m_logLock);
    try {
        // Lines stamped before the change belong to the file that was current then.
        WriteQueued();
    } catch (...) {
        // As in Queue.
    }
    CloseFile();
    m_path = std::move(path);
    // The next line tries the new file; until then nothing is known to fail.
    m_openFailed = false;
    m_problemReported = false;
}

std::string ActivityLog::Path() const {
    const std::lock_guard lock(m_logLock);
    return m_path;
}

bool ActivityLog::IsOpen() const {
    const std::lock_guard lock(m_logLock);
    return m_logHandle != kClosed;
}

bool ActivityLog::OpenFailed() const {
    const std::lock_guard lock(m_logLock);
    return m_openFailed;
}
