/*
 * Serves the files below a folder over loopback HTTP, one request per connection and one thread
 * for each. Serve reads the path, counts the request, asks the optional override for an answer and
 * falls back to the file. The request counts, the descriptors and the stop flag are shared under
 * m_mutex, while m_changed wakes tests that wait for a count and connections that are held open.
 */
#include "tests/support/StaticFileServer.h"

#include "tests/support/LoopbackSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace {

constexpr std::size_t kMaxRequestBytes = 64 * 1024;

bool SendAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
        if (sent <= 0) {
            return false;
        }
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

// The request's path without query, or empty when the head cannot be read.
std::string ReadRequestPath(int fd) {
    std::string head;
    char chunk[4096];
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < kMaxRequestBytes) {
        const ssize_t count = ::recv(fd, chunk, sizeof chunk, 0);
        if (count <= 0) {
            return {};
        }
        head.append(chunk, static_cast<std::size_t>(count));
    }
    const std::size_t start = head.find(' ');
    // For "GET /a.ts?x=1 HTTP/1.1", start is 3 and end is 9, which gives the five characters
    // "/a.ts". A missing first space passes npos on as end, so the result is empty.
    const std::size_t end = start == std::string::npos ? start : head.find_first_of(" ?", start + 1);
    return end == std::string::npos ? std::string() : head.substr(start + 1, end - start - 1);
}

std::string FileResponse(const std::filesystem::path& root, const std::string& path) {
    // An unreadable head arrives here as an empty path and gets the 400 answer. Two dots are
    // refused anywhere, so a file named "a..b" cannot be fetched either.
    if (path.empty() || path.front() != '/' || path.find("..") != std::string::npos) {
        return "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    }
    // The leading slash is cut off because joining root with an absolute path would discard root.
    std::ifstream file(root / path.substr(1), std::ios::binary);
    if (!file) {
        return "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    }
    const std::string body((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const bool playlist = path.ends_with(".m3u8");
    return "HTTP/1.1 200 OK\r\nContent-Type: " +
           std::string(playlist ? "application/vnd.apple.mpegurl" : "application/octet-stream") +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

} // namespace

StaticFileServer::StaticFileServer(std::filesystem::path root, Override override)
    : m_root(std::move(root)), m_override(std::move(override)) {
    const LoopbackSocket listening = ListenOnLoopback();
    m_listenFd = listening.fd;
    m_port = listening.port;
    m_acceptThread = std::thread([this] { AcceptLoop(); });
}

StaticFileServer::~StaticFileServer() {
    {
        const std::lock_guard lock(m_mutex);
        // Set under the lock that AcceptLoop holds while adding a descriptor, so each accepted one
        // is either shut down here or closed there.
        m_stopping = true;
        ::shutdown(m_listenFd, SHUT_RDWR);
        for (const int fd : m_fds) {
            ::shutdown(fd, SHUT_RDWR);
        }
    }
    m_changed.notify_all();
    m_acceptThread.join();
    for (std::thread& thread : m_threads) {
        thread.join();
    }
    // Closed only after the joins, so no descriptor number can be reused while a thread still
    // works with it.
    for (const int fd : m_fds) {
        ::close(fd);
    }
    ::close(m_listenFd);
}

std::string StaticFileServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

std::size_t StaticFileServer::Requests(const std::string& path) const {
    const std::lock_guard lock(m_mutex);
    const auto found = m_requests.find(path);
    return found == m_requests.end() ? 0 : found->second;
}

bool StaticFileServer::WaitForRequests(const std::string& path, std::size_t count,
                                       std::chrono::milliseconds timeout) const {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [&] {
        const auto found = m_requests.find(path);
        return found != m_requests.end() && found->second >= count;
    });
}

void StaticFileServer::AcceptLoop() {
    for (;;) {
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        const std::lock_guard lock(m_mutex);
        if (m_stopping) {
            if (fd >= 0) {
                ::close(fd);
            }
            return;
        }
        if (fd < 0) {
            continue;
        }
        m_fds.push_back(fd);
        m_threads.emplace_back([this, fd] { Serve(fd); });
    }
}

void StaticFileServer::Serve(int fd) {
    const std::string path = ReadRequestPath(fd);
    std::size_t before = 0;
    {
        const std::lock_guard lock(m_mutex);
        // The override gets the number of earlier requests for this path: 0 on the first, 1 on the
        // second.
        before = m_requests[path]++;
    }
    m_changed.notify_all();
    // Called without m_mutex, so a slow override does not block the other connections; it may run
    // on several threads at once.
    std::optional<StaticFileOverride> response = m_override ? m_override(path, before) : std::nullopt;
    if (!response) {
        response = StaticFileOverride{FileResponse(m_root, path), false};
    }
    if (SendAll(fd, response->bytes.data(), response->bytes.size())) {
        ::shutdown(fd, response->holdOpen ? SHUT_RD : SHUT_RDWR);
    }
    // Keeps the sending side open until the destructor, so the client sees no end of the answer
    // after the last byte.
    if (response->holdOpen) {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_stopping; });
    }
}
