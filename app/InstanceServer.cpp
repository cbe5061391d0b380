#include "app/InstanceServer.h"

#include "app/SocketPlace.h"

#include <QFile>
#include <QJsonDocument>
#include <QLocalSocket>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace {

// A request is a command line; anything longer is not one of ours.
constexpr qint64 kMaxRequestBytes = 256 * 1024;

QString ErrorText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// Why the peer on fd may not be served: another user's process, or one the kernel cannot name; empty for the
// user's own.
QString ForeignPeer(int fd) {
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) {
        return QStringLiteral("refused a connection whose user cannot be told: %1").arg(ErrorText(errno));
    }
    const QString foreign = SocketPlace::CheckPeerUser(peer.uid);
    return foreign.isEmpty() ? foreign : QStringLiteral("refused process %1, which %2").arg(peer.pid).arg(foreign);
}

// Errors of accept that say the process (or the system) has no room for one more descriptor now.
bool OutOfDescriptors(int error) {
    return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM;
}

// The other end has closed the connection: a request still in the buffer was given up by its sender.
bool AskerHasGone(qintptr fd) {
    // The timeout of 0 makes poll report the present state without waiting. POLLRDHUP also covers
    // a peer that has only shut down its writing side, so an asker must keep both directions open
    // until it has the answer.
    pollfd entry{static_cast<int>(fd), POLLRDHUP, 0};
    return ::poll(&entry, 1, 0) > 0 && (entry.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

} // namespace

InstanceServer::InstanceServer(QString socketFolder, QString socketName, Handler handler, Reporter report,
                               InstanceServerLimits limits, QObject* parent)
    : QObject(parent), m_socketFolder(std::move(socketFolder)), m_socketName(std::move(socketName)),
      m_handler(std::move(handler)), m_report(std::move(report)), m_limits(limits) {
    m_fileCheck.setInterval(m_limits.fileCheck);
    connect(&m_fileCheck, &QTimer::timeout, this, &InstanceServer::OnFileCheck);
}

InstanceServer::~InstanceServer() {
    Close();
}

// The checks come before the unlink, so a path that is refused is left untouched. The unlink is
// needed because bind fails on an existing path, even when nobody listens there any more.
bool InstanceServer::Listen() {
    m_error = SocketPlace::PrepareFolder(m_socketFolder);
    if (m_error.isEmpty()) {
        m_error = SocketPlace::CheckSocketFile(m_socketName);
    }
    if (!m_error.isEmpty()) {
        return false;
    }
    // Only this user's socket is there, if anything: one left by a crashed instance of this store.
    ::unlink(QFile::encodeName(m_socketName).constData());
    if (!Bind()) {
        return false;
    }
    m_fileCheck.start();
    return true;
}

// Used by Listen and again by OnFileCheck. It does not remove an existing file, and the members
// describing the socket are set only once each system call has succeeded.
bool InstanceServer::Bind() {
    const QByteArray path = QFile::encodeName(m_socketName);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The comparison is >= to leave room for the ending zero byte: with the 108 bytes Linux gives
    // sun_path, a path of 107 bytes fits and one of 108 is refused. The zeroed address supplies
    // that byte.
    if (static_cast<std::size_t>(path.size()) >= sizeof address.sun_path) {
        m_error = QStringLiteral("the socket path %1 is longer than a socket address can hold").arg(m_socketName);
        return false;
    }
    std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        m_error = QStringLiteral("cannot make a socket: %1").arg(ErrorText(errno));
        return false;
    }
    struct stat made {};
    // Nobody can connect before listen, so the mode 0600 is in place by then. The lstat comes last
    // to note the device and inode by which StopListening recognises this file.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(path.constData(), 0600) != 0 || ::listen(fd, SOMAXCONN) != 0 || ::lstat(path.constData(), &made) != 0) {
        m_error = QStringLiteral("cannot listen on %1: %2").arg(m_socketName, ErrorText(errno));
        ::close(fd);
        return false;
    }
    m_listenFd = fd;
    if (m_spareFd < 0) {
        m_spareFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    }
    m_fileDevice = made.st_dev;
    m_fileInode = made.st_ino;
    m_acceptNotifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    connect(m_acceptNotifier.get(), &QSocketNotifier::activated, this, &InstanceServer::OnAcceptable);
    m_error.clear();
    return true;
}

void InstanceServer::Close() {
    m_fileCheck.stop();
    StopListening();
    for (QLocalSocket* connection : findChildren<QLocalSocket*>(Qt::FindDirectChildrenOnly)) {
        delete connection;
    }
}

// Does nothing when already stopped, so Close may follow OnFileCheck or an earlier Close. The
// notifier goes before the descriptor it watches, since a closed number can soon belong to another
// file.
void InstanceServer::StopListening() {
    if (m_listenFd < 0) {
        return;
    }
    m_acceptNotifier.reset();
    ::close(m_listenFd);
    m_listenFd = -1;
    if (m_spareFd >= 0) {
        ::close(m_spareFd);
        m_spareFd = -1;
    }
    const QByteArray path = QFile::encodeName(m_socketName);
    struct stat status {};
    // The path may by now hold a socket made by someone else; another device or inode means it is
    // left alone.
    if (::lstat(path.constData(), &status) == 0 && status.st_dev == m_fileDevice && status.st_ino == m_fileInode) {
        ::unlink(path.constData());
    }
}

void InstanceServer::OnAcceptable() {
    while (m_listenFd >= 0) {
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            const int error = errno;
            if (error == EINTR || error == ECONNABORTED) {
                continue;
            }
            if (!OutOfDescriptors(error)) {
                return;
            }
            if (!std::exchange(m_outOfDescriptorsReported, true)) {
                Report(QStringLiteral("commands: cannot take a connection (%1); refusing them until there is room")
                           .arg(ErrorText(error)));
            }
            // The descriptor kept in reserve makes room to take the waiting connection and close it at once, so
            // the queue does not fill with connections nobody will serve.
            if (m_spareFd >= 0) {
                ::close(m_spareFd);
                const int refused = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
                if (refused >= 0) {
                    ::close(refused);
                }
                m_spareFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
                if (refused >= 0) {
                    continue;
                }
            }
            // No room even for that: the connection stays queued and the socket readable, so pause instead of
            // spinning.
            m_acceptNotifier->setEnabled(false);
            QTimer::singleShot(m_limits.acceptPause, this, [this] {
                if (m_acceptNotifier) {
                    m_acceptNotifier->setEnabled(true);
                }
            });
            return;
        }
        if (Connections() >= m_limits.connections) {
            ::close(fd);
            continue;
        }
        if (const QString foreign = ForeignPeer(fd); !foreign.isEmpty()) {
            ::close(fd);
            Report(QStringLiteral("commands: ") + foreign);
            continue;
        }
        Serve(fd);
    }
}

void InstanceServer::OnFileCheck() {
    if (m_listenFd < 0) {
        return;
    }
    struct stat status {};
    // Only a missing path leads to a new socket. Another file in its place, or a different lstat
    // error, changes nothing here.
    if (::lstat(QFile::encodeName(m_socketName).constData(), &status) == 0 || errno != ENOENT) {
        return;
    }
    StopListening();
    if (SocketPlace::PrepareFolder(m_socketFolder).isEmpty() && Bind()) {
        Report(QStringLiteral("commands: the socket %1 was removed; made it again").arg(m_socketName));
    } else {
        // The last successful Bind cleared m_error, so an empty one here means the folder was
        // refused before Bind ran; the folder is then asked again for its reason.
        Report(QStringLiteral("commands: the socket %1 was removed and cannot be made again: %2")
                   .arg(m_socketName, m_error.isEmpty() ? SocketPlace::PrepareFolder(m_socketFolder) : m_error));
        m_fileCheck.stop();
    }
}

// Sockets waiting for deleteLater are still children and count until the event loop deletes them.
int InstanceServer::Connections() const {
    return static_cast<int>(findChildren<QLocalSocket*>(Qt::FindDirectChildrenOnly).size());
}

void InstanceServer::Report(const QString& line) const {
    if (m_report) {
        m_report(line);
    }
}

void InstanceServer::Serve(int fd) {
    auto* socket = new QLocalSocket(this);
    // On success the QLocalSocket owns the descriptor; on failure it is still ours to close.
    if (!socket->setSocketDescriptor(fd)) {
        ::close(fd);
        delete socket;
        return;
    }
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    // Whatever it is still doing by then, a connection has had its time.
    QTimer::singleShot(m_limits.request, socket, [socket] {
        socket->abort();
        socket->deleteLater();
    });
    connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
        // A request may arrive in pieces: without a newline yet, wait for the next readyRead
        // unless more than 262144 bytes have piled up.
        if (!socket->canReadLine()) {
            if (socket->bytesAvailable() > kMaxRequestBytes) {
                socket->abort();
                socket->deleteLater();
            }
            return;
        }
        if (AskerHasGone(socket->socketDescriptor())) {
            // It gave up waiting (this program was stopped or slow) and was told nothing was changed.
            socket->abort();
            socket->deleteLater();
            return;
        }
        const QJsonDocument request = QJsonDocument::fromJson(socket->readLine(kMaxRequestBytes).trimmed());
        QJsonObject answer;
        if (request.isObject()) {
            answer = m_handler(request.object());
        } else {
            answer.insert(QStringLiteral("exit"), 1);
            answer.insert(QStringLiteral("err"), QStringLiteral("The request was not understood.\n"));
        }
        socket->write(QJsonDocument(answer).toJson(QJsonDocument::Compact) + '\n');
        // QLocalSocket sends what is still buffered before it disconnects, so the answer is not
        // cut off; disconnected then deletes the socket.
        socket->disconnectFromServer();
    });
}
