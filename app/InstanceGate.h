#pragma once

#include "app/InstanceClient.h"

#include <QJsonObject>
#include <QString>

#include <chrono>

class InstanceLock;

// How a start of the program, or a command, meets the instance that may already run for the same settings store.
struct GateResult {
    enum class Outcome {
        First,         // the lock was free and is now held by the caller
        OtherAnswered, // a running instance holds the lock and answered the request
        Busy,          // the lock stayed held and nobody answered within the limit
    };
    Outcome outcome = Outcome::Busy;
    QJsonObject answer;
};

// Takes the lock when it is free; otherwise sends request to the instance that holds it. While the lock is held
// and nobody answers (an instance still starting, a command editing the store) it tries both again until limit.
GateResult PassGate(InstanceLock& lock, const QString& socketName, const QJsonObject& request,
                    std::chrono::milliseconds limit);
