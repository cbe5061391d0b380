/*
 * Runs the stream server as a child process and talks to it over two pipes, one to its standard
 * input and one from its standard output. The constructor blocks until the server prints its port,
 * which Url then puts into loopback addresses. Finish closes the server's input, reads one line of
 * totals and reaps the process. A server that was not finished is terminated and reaped by the
 * destructor. SpawnProgram starts other programs and leaves the waiting to its caller.
 */
#include "bench/ServerProcess.h"

#include "bench/ProcessStats.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace {

// Reads one line from fd; empty at the end of the input.
std::string ReadLine(int fd) {
    // Reading byte by byte takes nothing past the newline, so a later call still finds the next
    // line in the pipe.
    std::string line;
    char byte = 0;
    while (::read(fd, &byte, 1) == 1 && byte != '\n') {
        line.push_back(byte);
    }
    return line;
}

} // namespace

ServerProcess::ServerProcess(std::uint64_t totalPerConnection, std::uint64_t rate, int intervalMs,
                             std::uint64_t metaint, bool staged) {
    int input[2] = {-1, -1};
    int output[2] = {-1, -1};
    // Close-on-exec keeps these ends out of every spawned program; the copies made by dup2 below
    // lose the flag and stay open. If another child held a copy of input[1], closing it in Finish
    // would not end the server's input.
    if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0) {
        throw std::runtime_error("cannot create pipes for the server");
    }
    const std::string program = ExecutableDir() + "/quillmoor_bench_server";
    const std::string total = std::to_string(totalPerConnection);
    const std::string rateText = std::to_string(rate);
    const std::string interval = std::to_string(intervalMs);
    const std::string metaintText = std::to_string(metaint);
    const char* const argv[] = {program.c_str(),     "--total",       total.c_str(),      "--rate",
                                rateText.c_str(),    "--interval-ms", interval.c_str(),   "--metaint",
                                metaintText.c_str(), "--staged",      staged ? "1" : "0", nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    const int spawned = ::posix_spawn(&m_pid, program.c_str(), &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    ::close(output[1]);
    // The parent's copy of the output's write end is closed by now, so a server that exits early
    // ends ReadLine instead of blocking it.
    m_toServer = input[1];
    m_fromServer = output[0];
    if (spawned != 0) {
        m_pid = -1;
        throw std::runtime_error("cannot start " + program);
    }
    const std::string line = ReadLine(m_fromServer);
    unsigned port = 0;
    // "port 40123" gives 40123; an empty line, as from a server that exited at once, throws.
    if (std::sscanf(line.c_str(), "port %u", &port) != 1) {
        throw std::runtime_error("the server did not start: " + line);
    }
    m_port = static_cast<std::uint16_t>(port);
}

ServerProcess::~ServerProcess() {
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        ::waitpid(m_pid, nullptr, 0);
    }
    if (m_toServer >= 0) {
        ::close(m_toServer);
    }
    if (m_fromServer >= 0) {
        ::close(m_fromServer);
    }
}

std::string ServerProcess::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

ServerTotals ServerProcess::Finish() {
    ServerTotals totals;
    if (m_pid <= 0) {
        return totals;
    }
    ::close(m_toServer);
    // Keeps the destructor from closing a descriptor number that may since belong to something
    // else.
    m_toServer = -1;
    const std::string line = ReadLine(m_fromServer);
    unsigned long long connections = 0;
    unsigned long long completed = 0;
    unsigned long long broken = 0;
    unsigned long long bytes = 0;
    // All four numbers must parse, otherwise the totals stay zero.
    if (std::sscanf(line.c_str(), "connections %llu completed %llu broken %llu bytes %llu", &connections, &completed,
                    &broken, &bytes) == 4) {
        totals = ServerTotals{connections, completed, broken, bytes};
    }
    ::waitpid(m_pid, nullptr, 0);
    // The process is reaped, so its id may be reused: the destructor must not signal it, and a
    // second Finish returns zeros.
    m_pid = -1;
    return totals;
}

pid_t SpawnProgram(const char* const* argv) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    pid_t pid = -1;
    const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        throw std::runtime_error(std::string("cannot start ") + argv[0]);
    }
    // The caller must reap this process, as RunCurl does with wait4 to get its CPU time.
    return pid;
}
