/*
 * Sends one line of JSON to the running instance over a Unix stream socket and reads one line
 * back. AskInstance checks the folder and socket file, connects, checks the peer's user and only
 * then sends; each early return carries the outcome for the stage reached. The socket does not
 * block, so the waiting happens in WaitFor or in the connect loop's short sleeps, both measured
 * against one deadline.
 */
#include "app/InstanceClient.h"

#include "app/InstanceNames.h"
#include "app/SocketPlace.h"

#include <QFile>
#include <QJsonDocument>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using Outcome = InstanceAnswer::Outcome;

// Closes the descriptor when the exchange ends, however it ends.
class Descriptor final {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    // A copy would close the same number twice, and the second close could hit a descriptor opened
    // in between.
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return m_fd; }

private:
    int m_fd;
};

// Waits until fd is ready for events or the deadline has passed; false on the deadline.
bool WaitFor(int fd, short events, Clock::time_point deadline) {
    while (true) {
        // Computed anew each round, so interrupting signals cannot stretch the wait. Rounding up
        // turns a remaining 0.4 ms into a wait of 1 ms instead of an early end.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            return false;
        }
        pollfd entry{fd, events, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(left.count()));
        // Also true when poll reports only an error or a hang-up; the send or recv that follows
        // finds out which.
        if (ready > 0) {
            return true;
        }
        if (ready < 0 && errno != EINTR) {
            return false;
        }
    }
}

} // namespace

InstanceAnswer AskInstance(const InstanceNames& names, const QJsonObject& request, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    InstanceAnswer result;
    result.problem = SocketPlace::CheckFolder(names.socketFolder);
    if (result.problem.isEmpty()) {
        result.problem = SocketPlace::CheckSocketFile(names.socketName);
    }
    if (!result.problem.isEmpty()) {
        result.outcome = Outcome::Unsafe;
        return result;
    }
    const QByteArray path = QFile::encodeName(names.socketName);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path must leave room for a closing zero byte, which the zeroed address supplies: a
    // 108-byte sun_path takes at most 107 bytes. A longer path returns the initial outcome,
    // NoInstance.
    if (static_cast<std::size_t>(path.size()) >= sizeof address.sun_path) {
        return result;
    }
    std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    const Descriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (socket.Get() < 0) {
        return result;
    }
    // A full queue of connections (EAGAIN) is tried again until the deadline; nobody there ends it at once.
    while (::connect(socket.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // A refused connection or a vanished socket file leaves here with NoInstance, which
        // PassGate may try again.
        if (errno != EAGAIN && errno != EINTR) {
            return result;
        }
        if (Clock::now() >= deadline) {
            result.outcome = Outcome::NoAnswer;
            return result;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(socket.Get(), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) {
        result.outcome = Outcome::Unsafe;
        result.problem = QStringLiteral("cannot tell who runs the program at %1: %2")
                             .arg(names.socketName, QString::fromLocal8Bit(std::strerror(errno)));
        return result;
    }
    if (const QString foreign = SocketPlace::CheckPeerUser(peer.uid); !foreign.isEmpty()) {
        result.outcome = Outcome::Unsafe;
        result.problem = QStringLiteral("the program at %1 %2").arg(names.socketName, foreign);
        return result;
    }
    // Set before anything is sent, so a later NoAnswer or Failed also carries the pid; PassGate
    // names it in its message.
    result.peerPid = peer.pid;

    // Compact JSON escapes line breaks inside strings, so this newline is the only one and marks
    // the end of the request.
    const QByteArray bytes = QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n';
    for (qsizetype sent = 0; sent < bytes.size();) {
        if (!WaitFor(socket.Get(), POLLOUT, deadline)) {
            result.outcome = Outcome::NoAnswer;
            return result;
        }
        // A send may take only part: of 1000 bytes it may accept 600, and the next round offers
        // the other 400. MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE that
        // would end the process.
        const ssize_t written =
            ::send(socket.Get(), bytes.constData() + sent, static_cast<std::size_t>(bytes.size() - sent), MSG_NOSIGNAL);
        if (written < 0 && errno != EAGAIN && errno != EINTR) {
            result.outcome = Outcome::Failed;
            return result;
        }
        sent += std::max<ssize_t>(written, 0);
    }
    QByteArray received;
    while (!received.contains('\n')) {
        if (!WaitFor(socket.Get(), POLLIN, deadline)) {
            result.outcome = Outcome::NoAnswer;
            return result;
        }
        char buffer[4096];
        const ssize_t count = ::recv(socket.Get(), buffer, sizeof buffer, 0);
        // A hang-up only ends the reading; whether the answer was complete is decided below.
        if (count == 0 || (count < 0 && errno != EAGAIN && errno != EINTR)) {
            break;
        }
        received.append(buffer, std::max<ssize_t>(count, 0));
    }
    const QJsonDocument answer = QJsonDocument::fromJson(received.left(received.indexOf('\n')));
    // The newline is required even if the text parses, since without it the answer may be cut
    // short. Bytes after the first newline are ignored.
    if (!received.contains('\n') || !answer.isObject()) {
        result.outcome = Outcome::Failed;
        return result;
    }
    result.outcome = Outcome::Answered;
    result.answer = answer.object();
    return result;
}
