#include "app/CommandLine.h"

#include "app/InstanceGate.h"
#include "app/InstanceLock.h"
#include "app/InstanceNames.h"
#include "app/InstanceService.h"
#include "app/ListCommands.h"
#include "app/SettingsPlace.h"
#include "model/ListOperations.h"
#include "model/RecordingList.h"
#include "recorder/ActivityLog.h"
#include "store/ProfileStore.h"

#include <QCoreApplication>
#include <QJsonArray>

#include <chrono>
#include <cstdio>
#include <mutex>

namespace {

using namespace std::chrono_literals;

// The store as one command sees it: loaded once, saved only by the command's own change. The list's final save
// at its destruction belongs to a running program; here it would rewrite the file after a command that only read.
class CommandStore final : public RecordingListStorage {
public:
    explicit CommandStore(ProfileStore& store) : m_store(store) {}
    // From here on SaveRecordingList returns false without touching the store.
    void Finish() { m_finished = true; }

    SettingsLoadReport LoadRecordingList(CRecordingList& list, const std::function<std::int64_t()>& clock) override {
        return m_store.LoadRecordingList(list, clock);
    }
    bool SaveRecordingList(const CRecordingList& list) override {
        m_saved = !m_finished && m_store.SaveRecordingList(list);
        return m_saved;
    }
    bool Saved() const { return m_saved; }

private:
    ProfileStore& m_store;
    bool m_finished = false;
    bool m_saved = false;
};

// Runs the command on the store itself; the caller holds the instance lock. A change says where it went, and where
// no program was found, so that a user whose program runs elsewhere sees why it did not take the change.
CommandReply RunOnStore(const QStringList& arguments, const InstanceNames& names) {
    ProfileStore profile(kStoreVendor, QCoreApplication::applicationName());
    CommandStore store(profile);
    CRecordingList list(&store);
    std::mutex listLock;
    // A change made here is logged where the running program would log it.
    ActivityLog log(list.m_logFile);
    ListOperations operations(
        list, listLock, [&log](const std::string& line) { log.Log(line); }, CurrentMoment, ChangeSource::CommandLine);
    ListCommands commands(operations, false, profile.FileName());
    commands.SetLoadReport(list.LoadReport());
    CommandReply reply = commands.Run(arguments);
    store.Finish();
    if (store.Saved() && reply.exitCode == kExitOk) {
        reply.err += QStringLiteral("no running Quillmoor found at %1; the list was changed in the settings file %2\n")
                         .arg(names.socketName, profile.FileName());
    } else if (reply.exitCode == kExitNotRunning) {
        reply.err += QStringLiteral("no running Quillmoor found at %1\n").arg(names.socketName);
    }
    return reply;
}

CommandReply Failure(const QString& message) {
    return CommandReply{kExitFailed, QString(), message + u'\n'};
}

int Print(const CommandReply& reply) {
    std::fputs(reply.out.toLocal8Bit().constData(), stdout);
    std::fputs(reply.err.toLocal8Bit().constData(), stderr);
    return reply.exitCode;
}

} // namespace

int RunCommandLine(const QStringList& arguments) {
    if (const auto reply = ListCommands::AnswerWithoutList(arguments)) {
        return Print(*reply);
    }
    const InstanceNames names = CurrentInstanceNames();
    InstanceLock lock(names.lockFile);
    QJsonObject request{{kRequestKey, kCommandRequest},
                        {QStringLiteral("arguments"), QJsonArray::fromStringList(arguments)}};
    const GateResult gate = PassGate(lock, names, request, 15s);
    switch (gate.outcome) {
    case GateResult::Outcome::First:
        return Print(RunOnStore(arguments, names));
    case GateResult::Outcome::OtherAnswered:
        return Print(CommandReply::FromJson(gate.answer));
    case GateResult::Outcome::LockUnusable:
        return Print(
            Failure(QStringLiteral("Quillmoor cannot use its settings: %1; nothing was changed.").arg(gate.problem)));
    case GateResult::Outcome::Unreachable:
        return Print(
            Failure(QStringLiteral("Quillmoor runs, but its commands cannot reach it: %1; nothing was changed.")
                        .arg(gate.problem)));
    case GateResult::Outcome::NoAnswer:
        return Print(Failure(QStringLiteral("Quillmoor does not answer: %1; nothing was changed. It may be "
                                            "stopped or stuck.")
                                 .arg(gate.problem)));
    case GateResult::Outcome::Busy:
        break;
    }
    // Nobody answers where this command looks, yet someone holds the lock: a program that listens elsewhere (started
    // with another XDG_RUNTIME_DIR), or a command editing the file just now.
    return Print(Failure(QStringLiteral("no running Quillmoor found at %1; nothing was changed. Still, %2: if that is "
                                        "a Quillmoor started with another XDG_RUNTIME_DIR, run the command with that "
                                        "one; otherwise try again in a moment.")
                             .arg(names.socketName, gate.problem)));
}
