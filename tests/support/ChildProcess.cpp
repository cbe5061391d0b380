/*
 * Starts a program with the environment passed in plus the test's own sanitizer options, and
 * follows it until its exit is collected. A failed start leaves m_pid at -1, and m_status stays
 * empty until Poll has reaped the child. These two together decide whether the process id may
 * still be signalled or waited for.
 */
#include "tests/support/ChildProcess.h"

#include "tests/support/Eventually.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& environment)
    : ChildProcess(program, {}, environment) {}

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                           const std::vector<std::string>& environment, const std::string& outputFile,
                           const std::string& errorFile) {
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& variable : environment) {
        envp.push_back(const_cast<char*>(variable.c_str()));
    }
    // A sanitizer build's options reach the program too, so a report in it ends it abnormally, as in the test.
    std::vector<std::string> sanitizerOptions;
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS"}) {
        if (const char* value = std::getenv(name)) {
            sanitizerOptions.push_back(std::string(name) + "=" + value);
        }
    }
    // Pointers are taken only once the vector is complete: growing it could move the strings and
    // leave earlier pointers dangling.
    for (const auto& variable : sanitizerOptions) {
        envp.push_back(const_cast<char*>(variable.c_str()));
    }
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    if (!outputFile.empty()) {
        ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                           0644);
    }
    if (!errorFile.empty()) {
        ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                           0644);
    }
    if (::posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) {
        m_pid = -1;
    }
    ::posix_spawn_file_actions_destroy(&actions);
}

ChildProcess::~ChildProcess() {
    // Once reaped, the id may belong to another process, so it must not be killed. The wait after
    // the kill leaves no zombie.
    if (m_pid > 0 && !m_status) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
}

void ChildProcess::Signal(int signal) const {
    if (m_pid > 0 && !m_status) {
        ::kill(m_pid, signal);
    }
}

bool ChildProcess::Running() {
    Poll();
    return m_pid > 0 && !m_status;
}

std::optional<int> ChildProcess::WaitForExit(std::chrono::milliseconds limit) {
    // The outcome is read from m_status, which is still empty if the limit ran out or the program
    // never started.
    Eventually([this] { return !Running(); }, limit);
    return m_status;
}

void ChildProcess::Poll() {
    int status = 0;
    // With WNOHANG, waitpid returns 0 while the child runs. What is kept is the raw wait status,
    // so on Linux exit code 3 reads as 768.
    if (m_pid > 0 && !m_status && ::waitpid(m_pid, &status, WNOHANG) == m_pid) {
        m_status = status;
    }
}

std::vector<std::string> IsolatedProgramEnvironment(const std::filesystem::path& home,
                                                    const std::filesystem::path& configHome) {
    return {"HOME=" + home.string(),
            "XDG_CONFIG_HOME=" + configHome.string(),
            "XDG_RUNTIME_DIR=" + home.string(),
            "QT_QPA_PLATFORM=offscreen",
            "TZ=UTC0",
            "LANG=C.UTF-8",
            "PATH=/usr/bin:/bin"};
}
