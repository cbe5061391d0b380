#pragma once

#include <string_view>

// How much a line of the activity log matters, as the system journal ranks it (syslog's levels): a program under
// systemd writes "<3>" before a failure on standard error, and "journalctl -p warning" then shows only what needs a
// look.
enum class LogPriority {
    Failure = 3, // a run or the program failed at something: a reason, a save that did not reach the disk
    Warning = 4, // something was lost or needs a look: a missed window, a gap, a damaged file, a window's failures
    Info = 6,    // starts and finishes: the program's, a recording's, a change to the list
    Retry = 7,   // the lines of a run that tries again in a window that keeps failing
};

// The priority of a line by its words, from the one table of the log's fixed lines (LogPriority.cpp); a line the
// table does not know is Info. A line whose words the caller alone can rank (a failure's reason, a retry's lines)
// is given its priority where it is logged (ActivityLog::Log).
LogPriority PriorityOfLine(std::string_view text);
