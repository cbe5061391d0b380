#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// A program started by a test with exactly the given environment and arguments, plus the sanitizer options of
// the test itself. Killed and reaped on destruction when it is still running, so a failed assertion leaves no
// process behind.
class ChildProcess {
public:
    ChildProcess(const std::string& program, const std::vector<std::string>& environment);
    // Standard output and standard error go to the files named, when given (created or truncated).
    ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                 const std::vector<std::string>& environment, const std::string& outputFile = {},
                 const std::string& errorFile = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const { return m_pid > 0; }
    pid_t Pid() const { return m_pid; }
    void Signal(int signal) const;
    bool Running();
    // The wait status once the process has ended within limit.
    std::optional<int> WaitForExit(std::chrono::milliseconds limit);

private:
    void Poll();

    pid_t m_pid = -1;
    std::optional<int> m_status;
};

// The environment of a program run wholly inside a temporary home: its settings below configHome
// (XDG_CONFIG_HOME), no display (offscreen), UTC, a plain UTF-8 locale and the system's PATH only.
std::vector<std::string> IsolatedProgramEnvironment(const std::filesystem::path& home,
                                                    const std::filesystem::path& configHome);
