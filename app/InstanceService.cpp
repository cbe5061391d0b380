/*
 * Answers one JSON request at a time for the running program: a command line runs on its live
 * list, a show request calls the window callback, and a hello changes nothing.
 */
#include "app/InstanceService.h"

#include "recorder/ActivityLog.h"

#include <QJsonArray>

#include <utility>

// Members are built in the order the class declares them, so m_operations exists before m_commands
// takes it, and the server, whose handler uses both, goes first on destruction.
InstanceService::InstanceService(const InstanceNames& names, CRecordingList& list, std::mutex& listLock,
                                 ActivityLog& log, std::function<void()> show, InstanceServerLimits limits,
                                 QObject* parent)
    : QObject(parent),
      m_operations(
          list, listLock, [&log](const std::string& line) { log.Log(line); }, CurrentMoment, ChangeSource::CommandLine),
      m_commands(m_operations, true, names.settingsFile), m_show(std::move(show)),
      m_server(
          names.socketFolder, names.socketName, [this](const QJsonObject& request) { return Handle(request); },
          [&log](const QString& line) { log.Log(line.toStdString()); }, limits) {
    m_commands.SetLoadReport(list.LoadReport());
}

QJsonObject InstanceService::Handle(const QJsonObject& request) {
    const QString kind = request.value(kRequestKey).toString();
    CommandReply reply;
    if (kind == kCommandRequest) {
        QStringList arguments;
        // A missing "arguments" gives an empty list, which Run answers with the general help.
        for (const QJsonValue& argument : request.value(QStringLiteral("arguments")).toArray()) {
            arguments.append(argument.toString());
        }
        reply = m_commands.Run(arguments);
    } else if (kind == kShowRequest && m_show) {
        m_show();
    } else if (kind != kHelloRequest && kind != kShowRequest) {
        reply = CommandReply{kExitFailed, QString(), QStringLiteral("Unknown request \"%1\".\n").arg(kind)};
    }
    QJsonObject answer = reply.ToJson();
    answer.insert(kHeadlessKey, !m_show);
    return answer;
}
