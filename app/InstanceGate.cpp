#include "app/InstanceGate.h"

#include "app/InstanceLock.h"

#include <QDeadlineTimer>

#include <thread>

GateResult PassGate(InstanceLock& lock, const QString& socketName, const QJsonObject& request,
                    std::chrono::milliseconds limit) {
    using namespace std::chrono_literals;
    const QDeadlineTimer deadline(limit);
    while (true) {
        if (lock.TryLock()) {
            return {GateResult::Outcome::First, {}};
        }
        const InstanceAnswer answer = AskInstance(socketName, request, 30s);
        if (answer.outcome == InstanceAnswer::Outcome::Answered) {
            return {GateResult::Outcome::OtherAnswered, answer.answer};
        }
        if (deadline.hasExpired()) {
            return {};
        }
        std::this_thread::sleep_for(100ms);
    }
}
