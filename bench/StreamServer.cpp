// quillmoor_bench_server: an HTTP/1.0 stream source for the benchmarks, run in its own process so that its CPU
// is never counted with the recorder's.
//
// Every connection gets "200 OK" and then exactly --total body bytes of the benchmark pattern, either as fast as
// the socket takes them (--rate 0) or paced at --rate bytes per second in chunks every --interval-ms, after which
// the server ends the body by closing its side. One epoll loop serves every connection, so a thousand paced
// streams cost one thread. Prints "port <n>" once listening; when its standard input closes it prints
// "connections <n> completed <n> broken <n> bytes <n>" and exits. With --metaint N the answer says "icy-metaint: N"
// and an ICY metadata block follows every N body bytes, as Icecast sends titles: mostly empty, a new title in every
// hundredth; --total and the byte counts are of the body pattern alone. Those bytes go out through a staging buffer
// in 256 KiB writes, as a station writes them; --staged 1 sends a plain body the same way, the reference to compare
// with.

#include "bench/IcyWire.h"
#include "tests/support/BodyPattern.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kResponseHead = "HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\n\r\n";
constexpr std::size_t kMaxRequestHead = 16 * 1024;
constexpr int kMaxEvents = 256;

struct Options {
    std::uint64_t total = std::uint64_t{1} << 30;
    std::uint64_t rate = 0; // bytes per second; 0 = as fast as possible
    std::chrono::milliseconds interval{100};
    std::uint64_t metaint = 0; // body bytes between two metadata blocks; 0 = none
    bool staged = false;       // send through the staging buffer as --metaint does, without blocks (a fair reference)
};

struct Connection {
    bool open = false;
    std::string request;
    bool streaming = false;
    bool bodyEnded = false;
    std::size_t headSent = 0;
    std::uint64_t sent = 0;
    Clock::time_point start;
    // With --metaint: the wire bytes (body and blocks) staged for sending, as a station sends them in large writes.
    std::string wire;
    std::size_t wireSent = 0;
    std::optional<IcyWire> icy; // made at the first staging
};

struct Totals {
    std::uint64_t connections = 0;
    std::uint64_t completed = 0;
    std::uint64_t broken = 0;
    std::uint64_t bytes = 0;
};

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "quillmoor_bench_server: %s: %s\n", what, std::strerror(errno));
    std::exit(1);
}

Options ParseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string_view name = argv[i];
        const std::uint64_t value = std::strtoull(argv[i + 1], nullptr, 10);
        if (name == "--total") {
            options.total = value;
        } else if (name == "--rate") {
            options.rate = value;
        } else if (name == "--interval-ms") {
            options.interval = std::chrono::milliseconds(std::max<std::uint64_t>(value, 1));
        } else if (name == "--metaint") {
            options.metaint = value;
        } else if (name == "--staged") {
            options.staged = value != 0;
        } else {
            std::fprintf(stderr, "usage: quillmoor_bench_server [--total B] [--rate B/s] [--interval-ms MS] [--metaint "
                                 "N] [--staged 1]\n");
            std::exit(2);
        }
    }
    return options;
}

class StreamServer {
public:
    explicit StreamServer(const Options& options) : m_options(options) {
        m_head = options.metaint == 0 ? std::string(kResponseHead)
                                      : "HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\nicy-metaint: " +
                                            std::to_string(options.metaint) + "\r\n\r\n";
        m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (m_listenFd < 0) {
            Fail("socket");
        }
        const int one = 1;
        ::setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(m_listenFd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            Fail("bind");
        }
        // A thousand recorders connect at the same moment.
        if (::listen(m_listenFd, 4096) != 0) {
            Fail("listen");
        }
        socklen_t length = sizeof address;
        ::getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);

        m_epoll = ::epoll_create1(EPOLL_CLOEXEC);
        if (m_epoll < 0) {
            Fail("epoll_create1");
        }
        Watch(m_listenFd, EPOLLIN);
        Watch(STDIN_FILENO, EPOLLIN);
    }

    std::uint16_t Port() const { return m_port; }

    Totals Run() {
        std::vector<epoll_event> events(kMaxEvents);
        while (!m_stopping) {
            const int ready = ::epoll_wait(m_epoll, events.data(), kMaxEvents, WaitMs());
            if (ready < 0 && errno != EINTR) {
                Fail("epoll_wait");
            }
            for (int i = 0; i < ready; ++i) {
                const int fd = events[static_cast<std::size_t>(i)].data.fd;
                const std::uint32_t flags = events[static_cast<std::size_t>(i)].events;
                if (fd == m_listenFd) {
                    AcceptAll();
                } else if (fd == STDIN_FILENO) {
                    m_stopping = true;
                } else {
                    Serve(fd, flags);
                }
            }
            if (m_options.rate > 0) {
                SendPaced();
            }
        }
        for (std::size_t fd = 0; fd < m_connections.size(); ++fd) {
            if (m_connections[fd].open) {
                Close(static_cast<int>(fd));
            }
        }
        return m_totals;
    }

private:
    void Watch(int fd, std::uint32_t flags) {
        epoll_event event{};
        event.events = flags;
        event.data.fd = fd;
        if (::epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &event) != 0) {
            Fail("epoll_ctl");
        }
    }

    void Rewatch(int fd, std::uint32_t flags) {
        epoll_event event{};
        event.events = flags;
        event.data.fd = fd;
        ::epoll_ctl(m_epoll, EPOLL_CTL_MOD, fd, &event);
    }

    int WaitMs() const {
        if (m_options.rate == 0) {
            return -1;
        }
        // Paced streams are topped up on a short tick; their own schedule says how much each one is owed.
        return static_cast<int>(std::min<std::int64_t>(m_options.interval.count(), 5));
    }

    void AcceptAll() {
        for (;;) {
            const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) {
                return;
            }
            if (static_cast<std::size_t>(fd) >= m_connections.size()) {
                m_connections.resize(static_cast<std::size_t>(fd) + 1);
            }
            m_connections[static_cast<std::size_t>(fd)] = Connection{};
            m_connections[static_cast<std::size_t>(fd)].open = true;
            ++m_totals.connections;
            Watch(fd, EPOLLIN | EPOLLRDHUP);
        }
    }

    void Serve(int fd, std::uint32_t flags) {
        Connection& connection = m_connections[static_cast<std::size_t>(fd)];
        if (!connection.open) {
            return;
        }
        if (flags & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR)) {
            char bytes[4096];
            const ssize_t got = ::recv(fd, bytes, sizeof bytes, 0);
            if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
                // The client went away: after the whole body that is the normal end, before it a broken stream.
                if (!connection.bodyEnded) {
                    ++m_totals.broken;
                }
                Close(fd);
                return;
            }
            if (got > 0 && !connection.streaming) {
                connection.request.append(bytes, static_cast<std::size_t>(got));
                if (connection.request.find("\r\n\r\n") != std::string::npos) {
                    connection.streaming = true;
                    connection.start = Clock::now();
                    if (m_options.rate == 0) {
                        Rewatch(fd, EPOLLIN | EPOLLRDHUP | EPOLLOUT);
                    }
                } else if (connection.request.size() > kMaxRequestHead) {
                    ++m_totals.broken;
                    Close(fd);
                    return;
                }
            }
        }
        if (connection.streaming && m_options.rate == 0 && !connection.bodyEnded) {
            SendUpTo(fd, connection, m_options.total);
        }
    }

    void SendPaced() {
        const auto now = Clock::now();
        const std::uint64_t chunk =
            std::max<std::uint64_t>(1, m_options.rate * static_cast<std::uint64_t>(m_options.interval.count()) / 1000);
        for (std::size_t fd = 0; fd < m_connections.size(); ++fd) {
            Connection& connection = m_connections[fd];
            if (!connection.open || !connection.streaming || connection.bodyEnded) {
                continue;
            }
            // The first chunk goes at once, every further one an interval after the one before.
            const auto ticks = static_cast<std::uint64_t>((now - connection.start) / m_options.interval) + 1;
            SendUpTo(static_cast<int>(fd), connection, std::min(m_options.total, ticks * chunk));
        }
    }

    // Sends head and body until due body bytes are out or the socket is full; ends the body at the total.
    void SendUpTo(int fd, Connection& connection, std::uint64_t due) {
        while (connection.headSent < m_head.size()) {
            const ssize_t put =
                ::send(fd, m_head.data() + connection.headSent, m_head.size() - connection.headSent, MSG_NOSIGNAL);
            if (put < 0) {
                HandleSendError(fd);
                return;
            }
            connection.headSent += static_cast<std::size_t>(put);
        }
        while (connection.sent < due) {
            if (m_options.metaint > 0 || m_options.staged) {
                if (!SendStaged(fd, connection, due)) {
                    return;
                }
                continue;
            }
            const std::size_t span =
                static_cast<std::size_t>(std::min<std::uint64_t>(due - connection.sent, BodyPattern::kMaxSpan));
            const ssize_t put = ::send(fd, BodyPattern::At(connection.sent), span, MSG_NOSIGNAL);
            if (put < 0) {
                HandleSendError(fd);
                return;
            }
            connection.sent += static_cast<std::uint64_t>(put);
            m_totals.bytes += static_cast<std::uint64_t>(put);
        }
        if (connection.sent >= m_options.total) {
            // HTTP/1.0 without a length: the body ends where the server closes its side. The socket stays
            // open until the client closes too, so no reset can cut the tail of the body.
            connection.bodyEnded = true;
            ++m_totals.completed;
            ::shutdown(fd, SHUT_WR);
            Rewatch(fd, EPOLLIN | EPOLLRDHUP);
        }
    }

    // Stages up to kWireBytes of body with its metadata blocks and sends what the socket takes; false when the socket
    // is full or broken. A staged piece counts as sent once all of it is out.
    bool SendStaged(int fd, Connection& connection, std::uint64_t due) {
        constexpr std::size_t kWireBytes = 256 * 1024;
        if (connection.wireSent == connection.wire.size()) {
            connection.wire.clear();
            connection.wireSent = 0;
            if (!connection.icy) {
                connection.icy.emplace(m_options.metaint, m_options.total);
            }
            connection.icy->Append(connection.wire, kWireBytes, due);
        }
        const ssize_t put = ::send(fd, connection.wire.data() + connection.wireSent,
                                   connection.wire.size() - connection.wireSent, MSG_NOSIGNAL);
        if (put < 0) {
            HandleSendError(fd);
            return false;
        }
        connection.wireSent += static_cast<std::size_t>(put);
        if (connection.wireSent == connection.wire.size()) {
            m_totals.bytes += connection.icy->Staged() - connection.sent;
            connection.sent = connection.icy->Staged();
        }
        return true;
    }

    void HandleSendError(int fd) {
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
            return;
        }
        ++m_totals.broken;
        Close(fd);
    }

    void Close(int fd) {
        ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, fd, nullptr);
        ::close(fd);
        m_connections[static_cast<std::size_t>(fd)].open = false;
    }

    Options m_options;
    std::string m_head;
    int m_listenFd = -1;
    int m_epoll = -1;
    std::uint16_t m_port = 0;
    bool m_stopping = false;
    std::vector<Connection> m_connections; // indexed by file descriptor
    Totals m_totals;
};

} // namespace

int main(int argc, char** argv) {
    const Options options = ParseOptions(argc, argv);
    StreamServer server(options);
    std::printf("port %u\n", static_cast<unsigned>(server.Port()));
    std::fflush(stdout);
    const Totals totals = server.Run();
    std::printf("connections %llu completed %llu broken %llu bytes %llu\n",
                static_cast<unsigned long long>(totals.connections), static_cast<unsigned long long>(totals.completed),
                static_cast<unsigned long long>(totals.broken), static_cast<unsigned long long>(totals.bytes));
    return 0;
}
