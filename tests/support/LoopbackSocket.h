#pragma once

#include <sys/socket.h>

#include <cstdint>

// A TCP socket on 127.0.0.1 at a port the system picks, for the servers the tests, benchmarks and fuzzers start.
struct LoopbackSocket {
    int fd = -1;
    std::uint16_t port = 0;
};

// Bound and listening with backlog; throws std::runtime_error when that fails.
LoopbackSocket ListenOnLoopback(int backlog = SOMAXCONN);

// Bound but not listening: every connection to its port is refused while it stays open. -1 and 0 on failure.
LoopbackSocket BindLoopback();
