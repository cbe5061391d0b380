#pragma once

#include <QJsonObject>
#include <QString>

#include <sys/types.h>

#include <chrono>

struct InstanceNames;

// The asking end of the running instance's socket (app/InstanceServer.h): one request, one answer, all within one
// deadline. Before it sends a byte it makes sure the socket and its folder belong to the user and that the program
// at the other end runs as the user, so a request (which may carry a station's password) never reaches anyone else.
struct InstanceAnswer {
    enum class Outcome {
        NoInstance, // nobody listens on the socket
        Answered,
        Failed,   // connected, but the other end hung up without a complete answer
        NoAnswer, // the deadline passed first: the program is there but does not answer
        Unsafe,   // the socket, its folder or the peer is not the user's own: problem says which
    };
    Outcome outcome = Outcome::NoInstance;
    QJsonObject answer;
    qint64 peerPid = 0; // the process at the other end, once connected
    QString problem;
};

// The time a running program has to answer a request, from connecting to the last byte of the answer.
inline constexpr std::chrono::milliseconds kAnswerLimit = std::chrono::seconds(5);

InstanceAnswer AskInstance(const InstanceNames& names, const QJsonObject& request,
                           std::chrono::milliseconds limit = kAnswerLimit);
