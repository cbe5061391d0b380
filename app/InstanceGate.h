#pragma once

#include "app/InstanceClient.h"

#include <QJsonObject>
#include <QString>

#include <chrono>

class InstanceLock;
struct InstanceNames;

// How a start of the program, or a command, meets the instance that may already run for the same settings store.
struct GateResult {
    enum class Outcome {
        First,         // the lock was free and is now held by the caller
        OtherAnswered, // a running instance holds the lock and answered the request
        Busy,          // the lock stayed held and nobody answered within the limit
        NoAnswer,      // the instance that holds the lock took the request and did not answer in time
        Unreachable,   // the socket to the instance is not safe to use
        LockUnusable,  // the lock file cannot be made: no instance can run on this store
    };
    Outcome outcome = Outcome::Busy;
    QJsonObject answer;
    // Every outcome but the first two: what stands in the way, in words that end no sentence ("the lock file ...
    // is held by process 4711, which does not answer").
    QString problem;
};

// Takes the lock when it is free; otherwise sends request to the instance that holds it. While the lock is held
// and nobody listens yet (an instance still starting, a command editing the store) it tries both again until
// limit; an instance that takes the request and does not answer within kAnswerLimit ends the wait at once.
GateResult PassGate(InstanceLock& lock, const InstanceNames& names, const QJsonObject& request,
                    std::chrono::milliseconds limit);
