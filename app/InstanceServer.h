#pragma once

#include <QJsonObject>
#include <QObject>
#include <QSocketNotifier>
#include <QString>
#include <QTimer>

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>

// How much the command socket takes on at once, and how long.
struct InstanceServerLimits {
    int connections = 64;
    std::chrono::milliseconds request = std::chrono::seconds(5);     // from connect to a complete request
    std::chrono::milliseconds acceptPause = std::chrono::seconds(1); // after running out of descriptors
    std::chrono::milliseconds fileCheck = std::chrono::seconds(2);   // how often the socket file is looked for
};

// The running instance's end of the local socket: each connection carries one request, a JSON object on one line,
// and gets one answer the same way. Requests are handled on the thread that owns the server (the main thread), one
// at a time. Only the user who runs the program can connect: the socket lives in the user's private folder
// (app/SocketPlace.h), and a peer of another user is hung up on.
//
// A flood of connections cannot take the socket away: at most InstanceServerLimits::connections are served at once
// (more are closed at once), a request not complete in time is dropped, running out of file descriptors refuses
// connections (or pauses accepting for a moment) instead of closing the socket, and a socket file removed by someone
// is made again.
class InstanceServer final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(InstanceServer)

public:
    using Handler = std::function<QJsonObject(const QJsonObject& request)>;
    // Receives one line for the activity log about the socket itself ("commands: ...").
    using Reporter = std::function<void(const QString& line)>;

    InstanceServer(QString socketFolder, QString socketName, Handler handler, Reporter report = {},
                   InstanceServerLimits limits = {}, QObject* parent = nullptr);
    ~InstanceServer() override;

    // Starts listening. Refuses a folder that is not the user's own with mode 0700, and anything at the socket's
    // path but the user's own socket; a socket left behind by a crashed instance is removed first, which is safe
    // only while the caller holds the instance lock. False with the reason in ErrorString() otherwise.
    bool Listen();
    // Stops taking requests and removes the socket file, if it is still the one this server made; connections
    // being answered are dropped.
    void Close();
    QString ErrorString() const { return m_error; }
    bool IsListening() const { return m_listenFd >= 0; }

private:
    bool Bind();
    void StopListening();
    void OnAcceptable();
    void OnFileCheck();
    void Serve(int fd);
    int Connections() const;
    void Report(const QString& line) const;

    QString m_socketFolder;
    QString m_socketName;
    Handler m_handler;
    Reporter m_report;
    InstanceServerLimits m_limits;
    QString m_error;
    int m_listenFd = -1;
    int m_spareFd = -1; // held in reserve, to refuse a connection when no descriptor is left
    // The socket file this server made: only that one is ever removed.
    dev_t m_fileDevice = 0;
    ino_t m_fileInode = 0;
    std::unique_ptr<QSocketNotifier> m_acceptNotifier;
    QTimer m_fileCheck;
    bool m_outOfDescriptorsReported = false;
};
