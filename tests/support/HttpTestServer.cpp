/*
 * Plays scripted HTTP answers over loopback sockets, with one thread accepting and one more for
 * each connection. The step factories fill in the fields their kind uses; Serve reads the request
 * head, then runs the steps until one yields false, as when the peer has gone or the server is
 * stopping. The threads share the connection records and the stop and release flags under m_mutex,
 * and m_changed wakes waiters when requests, body bytes, ends or flags change. Connections are
 * known by their index in order of acceptance, which also picks their script.
 */
#include "tests/support/HttpTestServer.h"

#include "tests/support/BodyPattern.h"
#include "tests/support/LoopbackSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

namespace {

// Compared before each recv, so a head can pass this limit by less than one 4096-byte chunk before
// reading ends.
constexpr std::size_t kMaxRequestBytes = 64 * 1024;

} // namespace

HttpTestStep HttpTestStep::Raw(std::string bytes) {
    HttpTestStep step;
    step.m_kind = Kind::Raw;
    step.m_bytes = std::move(bytes);
    return step;
}

HttpTestStep HttpTestStep::Pattern(std::size_t count) {
    HttpTestStep step;
    step.m_kind = Kind::Pattern;
    step.m_count = count;
    return step;
}

HttpTestStep HttpTestStep::Stream(std::size_t chunkSize, std::chrono::microseconds interval) {
    HttpTestStep step;
    step.m_kind = Kind::Stream;
    step.m_count = chunkSize;
    step.m_interval = interval;
    return step;
}

HttpTestStep HttpTestStep::Pause(std::chrono::microseconds interval) {
    HttpTestStep step;
    step.m_kind = Kind::Pause;
    step.m_interval = interval;
    return step;
}

HttpTestStep HttpTestStep::WaitRelease() {
    HttpTestStep step;
    step.m_kind = Kind::WaitRelease;
    return step;
}

HttpTestStep HttpTestStep::Stall() {
    HttpTestStep step;
    step.m_kind = Kind::Stall;
    return step;
}

std::string HttpOkHead() {
    return "HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\n\r\n";
}

std::string HttpStatusHead(int code, const std::string& reason, const std::string& headerLines) {
    return "HTTP/1.0 " + std::to_string(code) + " " + reason + "\r\n" + headerLines + "\r\n";
}

std::uint16_t RefusingLoopbackPort() {
    // Left open on purpose: a bound socket that does not listen refuses every connection, and keeps the port.
    return BindLoopback().port;
}

HttpTestServer::HttpTestServer(std::vector<HttpTestScript> scripts) : m_scripts(std::move(scripts)) {
    // Serve computes m_scripts.size() - 1, which would wrap around for an empty list. One empty
    // script makes such a server read the request and then close the connection.
    if (m_scripts.empty()) {
        m_scripts.emplace_back();
    }
    const LoopbackSocket listening = ListenOnLoopback();
    m_listenFd = listening.fd;
    m_port = listening.port;
    // Started last, because the new thread uses m_listenFd at once and without the lock.
    m_acceptThread = std::thread([this] { AcceptLoop(); });
}

HttpTestServer::~HttpTestServer() {
    {
        // Holding the lock across the flag and the shutdowns leaves no gap: a connection is either
        // in m_connections already and shut down here, or AcceptLoop sees m_stopping and closes
        // it.
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
        // Wakes threads blocked in accept, recv or send; the descriptors stay open until every thread is gone, so
        // none of them can be reused under a thread's feet.
        ::shutdown(m_listenFd, SHUT_RDWR);
        for (const Connection& connection : m_connections) {
            ::shutdown(connection.m_fd, SHUT_RDWR);
        }
    }
    m_changed.notify_all();
    m_acceptThread.join();
    // No new threads after the accept loop has ended.
    for (std::thread& thread : m_threads) {
        // Joined without m_mutex held, since each thread still takes it to record its end.
        thread.join();
    }
    for (const Connection& connection : m_connections) {
        ::close(connection.m_fd);
    }
    ::close(m_listenFd);
}

std::string HttpTestServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

void HttpTestServer::Release() {
    {
        const std::lock_guard lock(m_mutex);
        m_released = true;
    }
    m_changed.notify_all();
}

bool HttpTestServer::WaitForRequests(std::size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [&] {
        return std::count_if(m_connections.begin(), m_connections.end(),
                             [](const Connection& c) { return c.m_requestDone; }) >= static_cast<long>(count);
    });
}

bool HttpTestServer::WaitForFinished(std::size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [&] {
        return std::count_if(m_connections.begin(), m_connections.end(),
                             [](const Connection& c) { return c.m_finished; }) >= static_cast<long>(count);
    });
}

bool HttpTestServer::WaitForBodyBytes(std::size_t index, std::uint64_t bytes, std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    // A finished connection ends the wait early, as its count can no longer grow. The comparison
    // is therefore made again below: waiting for 1000 bytes on a connection that ended at 400
    // returns false without using up the timeout.
    m_changed.wait_for(lock, timeout, [&] {
        return index < m_connections.size() &&
               (m_connections[index].m_bodySent >= bytes || m_connections[index].m_finished);
    });
    return index < m_connections.size() && m_connections[index].m_bodySent >= bytes;
}

std::size_t HttpTestServer::ConnectionCount() const {
    const std::lock_guard lock(m_mutex);
    return m_connections.size();
}

std::string HttpTestServer::Request(std::size_t index) const {
    const std::lock_guard lock(m_mutex);
    return index < m_connections.size() ? m_connections[index].m_request : std::string();
}

std::uint64_t HttpTestServer::BodyBytesSent(std::size_t index) const {
    const std::lock_guard lock(m_mutex);
    return index < m_connections.size() ? m_connections[index].m_bodySent : 0;
}

void HttpTestServer::AcceptLoop() {
    for (;;) {
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        const std::lock_guard lock(m_mutex);
        // Tested before the accept error, because the destructor's shutdown makes accept fail and
        // that is the normal way out of this loop.
        if (m_stopping) {
            if (fd >= 0) {
                ::close(fd);
            }
            return;
        }
        if (fd < 0) {
            // An interrupted call or a client that gave up while queued says nothing about the
            // listening socket, so accepting goes on; other errors end the loop.
            if (errno == EINTR || errno == ECONNABORTED) {
                continue;
            }
            return;
        }
        Connection connection;
        connection.m_fd = fd;
        m_connections.push_back(std::move(connection));
        const std::size_t index = m_connections.size() - 1;
        // The thread gets an index, not a reference, because a later push_back may move the
        // records. Its first lock in Serve waits until this pass releases m_mutex.
        m_threads.emplace_back([this, index] { Serve(index); });
    }
}

void HttpTestServer::Serve(std::size_t index) {
    int fd = -1;
    {
        const std::lock_guard lock(m_mutex);
        fd = m_connections[index].m_fd;
    }
    // With two scripts, connection 0 takes script 0, connection 1 takes script 1, and connection 5
    // takes min(5, 1) = 1 again. The scripts stay unchanged after construction, so they are read
    // without the lock.
    const HttpTestScript& script = m_scripts[std::min(index, m_scripts.size() - 1)];
    // When the head never completes, going starts out false and no step runs, but the connection
    // is still marked finished below.
    bool going = ReadRequest(index, fd);
    for (const HttpTestStep& step : script) {
        if (!going) {
            break;
        }
        switch (step.m_kind) {
        case HttpTestStep::Kind::Raw:
            going = SendAll(fd, step.m_bytes.data(), step.m_bytes.size());
            break;
        case HttpTestStep::Kind::Pattern:
            going = SendBody(index, fd, step.m_count);
            break;
        case HttpTestStep::Kind::Stream:
            while (going) {
                // Ends only when a send fails or the server stops, so steps placed after a Stream
                // step are not reached.
                going = SendBody(index, fd, step.m_count) && Pause(step.m_interval);
            }
            break;
        case HttpTestStep::Kind::Pause:
            going = Pause(step.m_interval);
            break;
        case HttpTestStep::Kind::WaitRelease: {
            std::unique_lock lock(m_mutex);
            // Stopping must end this wait too, or the destructor would block in join when the test
            // never calls Release.
            m_changed.wait(lock, [this] { return m_released || m_stopping; });
            going = !m_stopping;
            break;
        }
        case HttpTestStep::Kind::Stall: {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] { return m_stopping; });
            going = false;
            break;
        }
        }
    }
    ::shutdown(fd, SHUT_RDWR);
    {
        const std::lock_guard lock(m_mutex);
        // Set after the shutdown, so whoever sees the flag knows that the connection has already
        // been ended. The descriptor itself stays open until the destructor closes it.
        m_connections[index].m_finished = true;
    }
    m_changed.notify_all();
}

bool HttpTestServer::ReadRequest(std::size_t index, int fd) {
    std::string request;
    char chunk[4096];
    bool complete = false;
    while (!complete && request.size() < kMaxRequestBytes) {
        const ssize_t received = ::recv(fd, chunk, sizeof chunk, 0);
        if (received < 0 && errno == EINTR) {
            continue;
        }
        if (received <= 0) {
            break;
        }
        request.append(chunk, static_cast<std::size_t>(received));
        const std::size_t end = request.find("\r\n\r\n");
        if (end != std::string::npos) {
            // Keeps the four bytes of the blank line and drops whatever came after it. For "GET /
            // HTTP/1.0" followed by the blank line, end is 14 and the size becomes 18.
            request.resize(end + 4);
            complete = true;
        }
    }
    {
        const std::lock_guard lock(m_mutex);
        m_connections[index].m_request = request;
        // Set for an incomplete head as well, so WaitForRequests does not hang on a client that
        // closed early; the return value tells the two cases apart.
        m_connections[index].m_requestDone = true;
    }
    m_changed.notify_all();
    return complete;
}

bool HttpTestServer::SendAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        // MSG_NOSIGNAL turns a vanished client into an error return; a plain send could raise
        // SIGPIPE and end the whole test process.
        const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) {
            continue;
        }
        if (sent <= 0) {
            return false;
        }
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

bool HttpTestServer::SendBody(std::size_t index, int fd, std::size_t count) {
    std::uint64_t offset = 0;
    {
        const std::lock_guard lock(m_mutex);
        // The pattern continues across steps: after Pattern(10), a following Pattern(5) starts at
        // offset 10. Only this connection's thread changes m_bodySent, so the local offset stays
        // in step with it.
        offset = m_connections[index].m_bodySent;
    }
    while (count > 0) {
        // Larger counts are split, and At is asked for the bytes of each piece anew.
        const std::size_t piece = std::min(count, BodyPattern::kMaxSpan);
        const char* bytes = BodyPattern::At(offset);
        std::size_t done = 0;
        bool ok = true;
        while (done < piece) {
            const ssize_t sent = ::send(fd, bytes + done, piece - done, MSG_NOSIGNAL);
            if (sent < 0 && errno == EINTR) {
                continue;
            }
            if (sent <= 0) {
                ok = false;
                break;
            }
            done += static_cast<std::size_t>(sent);
            // Counted as it goes, so the count is exact even when the client goes away mid-piece.
            {
                const std::lock_guard lock(m_mutex);
                m_connections[index].m_bodySent += static_cast<std::uint64_t>(sent);
            }
            m_changed.notify_all();
        }
        if (!ok) {
            return false;
        }
        offset += piece;
        count -= piece;
    }
    return true;
}

bool HttpTestServer::Pause(std::chrono::microseconds interval) {
    std::unique_lock lock(m_mutex);
    // Skips the wait, so a Stream without an interval runs at full speed yet still notices the
    // stop.
    if (interval.count() == 0) {
        return !m_stopping;
    }
    // wait_for returns the predicate's last value, so a timeout gives false and the step counts as
    // passed. Notifications for other changes do not cut the pause short.
    return !m_changed.wait_for(lock, interval, [this] { return m_stopping; });
}
