#pragma once

#include "recorder/LogPriority.h"

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// The activity log: one time-stamped line per event of a recording, appended to a plain-text file.
//
// The file is opened by the first line that is written, held open and appended to; each line goes to the system in
// one write, so readers see it at once. Only a regular file (a link to one is followed) or a character device such
// as /dev/null is taken; the open never blocks, so a FIFO or a directory at the path only loses the lines. Another
// writer that holds the file's flock lock keeps us out (the open counts as failed and is tried again at the next
// line). Nothing here ever reaches the caller as a failure; a problem report (SetProblemReport) hears of it once.
//
// Callable from any thread. Queue does no input or output at all, so a caller that holds a lock other threads wait
// for (the list lock) queues its lines and lets Flush write them once it has let go of that lock.
class ActivityLog final {
public:
    static constexpr int kNoEcho = -1;
    // Called with one line of words ("the activity log /dev/full cannot be written: No space left on device").
    using ProblemReport = std::function<void(const std::string&)>;

    // An empty path switches the log off: no file is created and no line written. With echoFd set, every line
    // goes to that descriptor as well (a program without a window echoes to standard error for the journal), with
    // a plain LF ending, whether or not the file could be written.
    //
    // With echoPriorities the echo begins each line with its priority ("<3>2026-12-24 20:00:03 Jazz Hour: ..."), as
    // the system journal reads them when standard error is its stream; the file never holds them.
    explicit ActivityLog(std::string path, int echoFd = kNoEcho, bool echoPriorities = false);
    // Writes what is queued and closes the file, under the log's lock.
    ~ActivityLog();

    ActivityLog(const ActivityLog&) = delete;
    ActivityLog& operator=(const ActivityLog&) = delete;

    // Appends "%Y-%m-%d %H:%M:%S " (local time), text and CR LF, after any queued lines. Control characters in
    // text are written as visible escapes (\r, \n, \t, \x1b), so one call is one line. A line that cannot be
    // written is lost.
    // priority: the line's rank for the journal; empty: the table's (PriorityOfLine).
    void Log(const std::string& text, std::optional<LogPriority> priority = std::nullopt);
    // Stamps the line now and keeps it for the next Flush or Log, in order; touches no file.
    void Queue(const std::string& text, std::optional<LogPriority> priority = std::nullopt);
    // Writes the queued lines.
    void Flush();
    // Closes the file if it is open; a later Log opens it again.
    void Close();
    // Writes what is queued to the current file, closes it, and sends every later line to path instead (empty:
    // the log is off). A line logged while the path changes lands whole in one of the two files.
    void SetPath(std::string path);

    // Tells report, once, when lines stop reaching the file (it cannot be opened, or a write fails), and once more
    // only after a line has reached the file again. Called from the logging thread with the log's lock held: it must
    // not log.
    void SetProblemReport(ProblemReport report);

    bool IsOpen() const;
    // The last attempt to open the file failed (no such folder, no permission, another writer's lock): lines are
    // being lost. False until a line has tried.
    bool OpenFailed() const;
    // A copy: another thread may change the path (SetPath).
    std::string Path() const;

private:
    void WriteQueued();
    void CloseFile();
    void ReportProblem(const std::string& reason);

    std::string m_path;
    const int m_echoFd;
    const bool m_echoPriorities;
    int m_logHandle = -1; // file descriptor of the open log, -1 while it is closed
    // Complete lines, stamp and CR LF included, in the order of their stamps, with their priorities.
    std::vector<std::string> m_queued;
    std::vector<LogPriority> m_queuedPriorities;
    bool m_openFailed = false;
    ProblemReport m_problemReport;
    bool m_problemReported = false; // since the last line that reached the file
    mutable std::mutex m_logLock;
};
