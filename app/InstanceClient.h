#pragma once

#include <QJsonObject>
#include <QString>

#include <chrono>

// The asking end of the running instance's socket (app/InstanceServer.h): one request, one answer, blocking.
struct InstanceAnswer {
    enum class Outcome {
        NoInstance, // nobody listens on the socket
        Answered,
        Failed, // connected, but no complete answer came
    };
    Outcome outcome = Outcome::NoInstance;
    QJsonObject answer;
};

InstanceAnswer AskInstance(const QString& socketName, const QJsonObject& request, std::chrono::milliseconds limit);
