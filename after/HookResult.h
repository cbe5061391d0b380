#pragma once

#include <optional>
#include <string>
#include <vector>

// How one run of a hook ended.
struct HookResult {
    std::vector<std::string> m_arguments; // the argument vector it ran with
    // Empty when the program started; otherwise why it could not ("No such file or directory").
    std::string m_startError;
    std::optional<int> m_exitStatus;      // when it exited by itself
    std::optional<int> m_signal;          // the signal that ended it
    bool m_timedOut = false;              // it ran past its time limit and was ended
    bool m_cutOff = false;                // it was still running when the program quit and was ended
    std::vector<std::string> m_lastLines; // the last lines of its standard output and standard error, in order
};
