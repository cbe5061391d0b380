/*
 * Settles whether the caller becomes the store's one instance or gets the running one's reply.
 * PassGate alternates between the lock and the socket, and repeats only while the lock is held and
 * the socket gives no usable answer.
 */
#include "app/InstanceGate.h"

#include "app/InstanceLock.h"
#include "app/InstanceNames.h"

#include <QDeadlineTimer>

#include <thread>

namespace {

QString HolderText(const InstanceLock& lock, qint64 pid) {
    return pid > 0 ? QStringLiteral("the lock file %1 is held by process %2").arg(lock.FileName()).arg(pid)
                   : QStringLiteral("the lock file %1 is held").arg(lock.FileName());
}

} // namespace

GateResult PassGate(InstanceLock& lock, const InstanceNames& names, const QJsonObject& request,
                    std::chrono::milliseconds limit) {
    using namespace std::chrono_literals;
    using Outcome = GateResult::Outcome;
    const QDeadlineTimer deadline(limit);
    while (true) {
        // Tried before the socket, so a caller that gets the lock sends no request.
        const InstanceLock::Attempt attempt = lock.TryLock();
        if (attempt == InstanceLock::Attempt::Taken) {
            return {Outcome::First, {}, {}};
        }
        // Runs under kAnswerLimit, not under what is left of limit: with a limit of 1 second, a
        // silent instance still takes about 5 seconds to be reported.
        const InstanceAnswer answer = AskInstance(names, request);
        switch (answer.outcome) {
        case InstanceAnswer::Outcome::Answered:
            return {Outcome::OtherAnswered, answer.answer, {}};
        case InstanceAnswer::Outcome::NoAnswer:
            // The connected peer's pid comes first; the lock file's is used when no connection was
            // made.
            return {Outcome::NoAnswer,
                    {},
                    HolderText(lock, answer.peerPid > 0 ? answer.peerPid : lock.HolderPid()) +
                        QStringLiteral(", which does not answer within %1 seconds")
                            .arg(std::chrono::duration_cast<std::chrono::seconds>(kAnswerLimit).count())};
        case InstanceAnswer::Outcome::Unsafe:
            return {Outcome::Unreachable, {}, answer.problem};
        case InstanceAnswer::Outcome::NoInstance:
        case InstanceAnswer::Outcome::Failed:
            break;
        }
        // Nobody answers on the socket: with a lock that cannot be made, no instance can be running on this store.
        if (attempt == InstanceLock::Attempt::Unusable) {
            return {Outcome::LockUnusable, {}, lock.Problem()};
        }
        // Checked after both attempts, so even a limit of zero tries each once.
        if (deadline.hasExpired()) {
            return {Outcome::Busy, {}, HolderText(lock, lock.HolderPid())};
        }
        std::this_thread::sleep_for(100ms);
    }
}
