#pragma once

#include <mutex>
#include <string>

// The activity log: one time-stamped line per event of a recording, appended to a plain-text file.
//
// The file is opened by the first line, held open and appended to; each line goes to the system in one write, so
// readers see it at once. Another writer that holds the file's flock lock keeps us out (the open counts as failed and
// is tried again at the next line). Nothing here ever reaches the caller as a failure.
//
// Callable from any thread. Log takes no other lock while it holds its own, so callers may hold the list lock.
class ActivityLog final {
public:
    static constexpr int kNoEcho = -1;

    // An empty path switches the log off: no file is created and no line written. With echoFd set, every line
    // goes to that descriptor as well (a program without a window echoes to standard error for the journal), with
    // a plain LF ending, whether or not the file could be written.
    explicit ActivityLog(std::string path, int echoFd = kNoEcho);
    // Closes the file, under the log's lock.
    ~ActivityLog();

    ActivityLog(const ActivityLog&) = delete;
    ActivityLog& operator=(const ActivityLog&) = delete;

    // Appends "%Y-%m-%d %H:%M:%S " (local time), text and CR LF. A line that cannot be written is lost.
    void Log(const std::string& text);
    // Closes the file if it is open; a later Log opens it again.
    void Close();

    bool IsOpen() const;
    // The last attempt to open the file failed (no such folder, no permission, another writer's lock): lines are
    // being lost. False until a line has tried.
    bool OpenFailed() const;
    const std::string& Path() const { return m_path; }

private:
    const std::string m_path;
    const int m_echoFd;
    int m_logHandle = -1; // file descriptor of the open log, -1 while it is closed
    bool m_openFailed = false;
    mutable std::mutex m_logLock;
};
