#pragma once

#include "app/InstanceNames.h"
#include "app/InstanceServer.h"
#include "app/ListCommands.h"
#include "model/ListOperations.h"

#include <QJsonObject>
#include <QObject>
#include <QString>

#include <functional>
#include <mutex>

class ActivityLog;
class CRecordingList;

// Request names on the instance socket.
inline const QString kRequestKey = QStringLiteral("request");
inline const QString kShowRequest = QStringLiteral("show");       // a second window start
inline const QString kHelloRequest = QStringLiteral("hello");     // a second headless start
inline const QString kCommandRequest = QStringLiteral("command"); // a command line, in "arguments"
inline const QString kHeadlessKey = QStringLiteral("headless");   // in every answer: the instance has no window

// What a running program (window or headless) answers on its socket: commands on its live list, through
// ListOperations, and a second start's knock.
class InstanceService final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(InstanceService)

public:
    // show brings the window to the front; empty for a program without one. Lines about the socket itself go to
    // log as well.
    InstanceService(const InstanceNames& names, CRecordingList& list, std::mutex& listLock, ActivityLog& log,
                    std::function<void()> show, InstanceServerLimits limits = {}, QObject* parent = nullptr);

    // What "reload" does: read the settings file again into the running list.
    void SetReload(std::function<CommandReply()> reload) { m_commands.SetReload(std::move(reload)); }

    bool Listen() { return m_server.Listen(); }
    void Close() { m_server.Close(); }
    QString ErrorString() const { return m_server.ErrorString(); }

private:
    QJsonObject Handle(const QJsonObject& request);

    ListOperations m_operations;
    ListCommands m_commands;
    std::function<void()> m_show;
    InstanceServer m_server;
};
