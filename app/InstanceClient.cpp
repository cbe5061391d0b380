#include "app/InstanceClient.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QLocalSocket>

InstanceAnswer AskInstance(const QString& socketName, const QJsonObject& request, std::chrono::milliseconds limit) {
    using Outcome = InstanceAnswer::Outcome;
    QLocalSocket socket;
    socket.connectToServer(socketName);
    if (!socket.waitForConnected(1000)) {
        return {};
    }
    const QDeadlineTimer deadline(limit);
    socket.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
    socket.flush();
    QByteArray received;
    while (!received.contains('\n')) {
        if (!socket.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
            received += socket.readAll();
            if (received.contains('\n') || deadline.hasExpired() || socket.state() != QLocalSocket::ConnectedState) {
                break;
            }
            continue;
        }
        received += socket.readAll();
    }
    const QJsonDocument answer = QJsonDocument::fromJson(received.left(received.indexOf('\n')));
    if (!received.contains('\n') || !answer.isObject()) {
        return {Outcome::Failed, {}};
    }
    return {Outcome::Answered, answer.object()};
}
