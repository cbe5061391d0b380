#pragma once

#include <QJsonObject>
#include <QLocalServer>
#include <QObject>
#include <QString>

#include <functional>

// The running instance's end of the local socket: each connection carries one request, a JSON object on one line,
// and gets one answer the same way. Requests are handled on the thread that owns the server (the main thread), one
// at a time. Only the user who runs the program can connect.
class InstanceServer final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(InstanceServer)

public:
    using Handler = std::function<QJsonObject(const QJsonObject& request)>;

    InstanceServer(QString socketName, Handler handler, QObject* parent = nullptr);
    ~InstanceServer() override;

    // Starts listening; a socket left behind by a crashed instance is removed first, which is safe only while the
    // caller holds the instance lock. False with the reason in ErrorString() when the socket cannot be made.
    bool Listen();
    // Stops taking requests; connections being answered are dropped.
    void Close();
    QString ErrorString() const { return m_server.errorString(); }

private:
    void OnNewConnection();

    QString m_socketName;
    Handler m_handler;
    QLocalServer m_server;
};
