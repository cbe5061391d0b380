#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

// What the stream server reports when it ends.
struct ServerTotals {
    std::uint64_t connections = 0;
    std::uint64_t completed = 0;
    std::uint64_t broken = 0;
    std::uint64_t bytes = 0;
};

// quillmoor_bench_server running in its own process, so that its CPU is counted for neither side.
class ServerProcess {
public:
    // Starts the server and waits until it listens. rate 0 streams as fast as the socket takes the bytes; metaint
    // above 0 interleaves ICY metadata blocks (see StreamServer.cpp).
    ServerProcess(std::uint64_t totalPerConnection, std::uint64_t rate, int intervalMs, std::uint64_t metaint = 0,
                  bool staged = false);
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    std::string Url(const std::string& path) const;
    // Ends the server and returns its totals.
    ServerTotals Finish();

private:
    pid_t m_pid = -1;
    int m_toServer = -1;
    int m_fromServer = -1;
    std::uint16_t m_port = 0;
};

// Starts argv[0] (looked up in PATH) with the other arguments; stdin from /dev/null. Throws when it cannot.
pid_t SpawnProgram(const char* const* argv);
