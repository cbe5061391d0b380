#include "app/InstanceServer.h"

#include <QJsonDocument>
#include <QLocalSocket>

#include <utility>

namespace {

// A request is a command line; anything longer is not one of ours.
constexpr qint64 kMaxRequestBytes = 256 * 1024;

} // namespace

InstanceServer::InstanceServer(QString socketName, Handler handler, QObject* parent)
    : QObject(parent), m_socketName(std::move(socketName)), m_handler(std::move(handler)) {
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, &InstanceServer::OnNewConnection);
}

InstanceServer::~InstanceServer() {
    Close();
}

bool InstanceServer::Listen() {
    QLocalServer::removeServer(m_socketName);
    return m_server.listen(m_socketName);
}

void InstanceServer::Close() {
    if (m_server.isListening()) {
        m_server.close();
    }
}

void InstanceServer::OnNewConnection() {
    while (QLocalSocket* socket = m_server.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > kMaxRequestBytes) {
                    socket->abort();
                }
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
            socket->disconnectFromServer();
        });
    }
}
