/*
 * Runs a one-thread server: the constructor opens the listening socket and starts the accept loop,
 * which answers and closes one connection before it takes the next. The response bytes are shared
 * between the caller and the loop under the mutex. A caller sets them before it connects, since
 * they are copied once per connection, after the request head has arrived.
 */
#include "fuzz/LoopbackResponder.h"

#include "tests/support/LoopbackSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace {

// A client that stops reading or writing half-way must not hold the server for long.
constexpr int kStallSeconds = 5;
constexpr std::size_t kMaxRequestHead = 64 * 1024;

} // namespace

LoopbackResponder::LoopbackResponder() {
    const LoopbackSocket listening = ListenOnLoopback(16);
    // Set before the thread starts, since Serve reads the descriptor without a lock.
    m_listenFd = listening.fd;
    m_port = listening.port;
    m_thread = std::thread(&LoopbackResponder::Serve, this);
}

LoopbackResponder::~LoopbackResponder() {
    // Wakes the blocked accept.
    ::shutdown(m_listenFd, SHUT_RDWR);
    // Joined before the close, so the loop cannot call accept on a descriptor number already
    // closed or reused.
    m_thread.join();
    ::close(m_listenFd);
}

void LoopbackResponder::SetResponse(std::string bytes) {
    const std::lock_guard lock(m_mutex);
    m_response = std::move(bytes);
}

void LoopbackResponder::Serve() {
    for (;;) {
        const int connection = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) {
            if (errno == EINTR || errno == ECONNABORTED) {
                continue;
            }
            return;
        }
        Answer(connection);
        ::close(connection);
    }
}

void LoopbackResponder::Answer(int connection) {
    timeval timeout{kStallSeconds, 0};
    ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(connection, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    std::string request;
    char chunk[4096];
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < kMaxRequestHead) {
        const ssize_t received = ::recv(connection, chunk, sizeof chunk, 0);
        if (received <= 0) {
            return;
        }
        request.append(chunk, static_cast<std::size_t>(received));
    }
    std::string response;
    {
        // Copied so that the lock is not held while a slow client takes the bytes.
        const std::lock_guard lock(m_mutex);
        response = m_response;
    }
    std::size_t sent = 0;
    while (sent < response.size()) {
        // MSG_NOSIGNAL turns a vanished client into an error return instead of a SIGPIPE that
        // would end the process.
        const ssize_t written = ::send(connection, response.data() + sent, response.size() - sent, MSG_NOSIGNAL);
        if (written <= 0) {
            return;
        }
        sent += static_cast<std::size_t>(written);
    }
    // End of the response: the client sees the connection close after the last byte.
    ::shutdown(connection, SHUT_WR);
}
