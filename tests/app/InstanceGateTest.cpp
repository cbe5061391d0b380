// How starts of the program meet on one settings store, in-process: the first takes the lock and answers on its
// socket; a second start of the same store is answered (the window is asked to show) and gets no lock; a store
// under another name is an instance of its own.

#include "app/InstanceGate.h"
#include "app/InstanceLock.h"
#include "app/InstanceNames.h"
#include "app/InstanceService.h"
#include "model/RecordingList.h"
#include "recorder/ActivityLog.h"
#include "tests/support/TempDir.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;

// A running instance: holds the lock of its store and answers on its socket; counts show requests.
class RunningInstance {
public:
    explicit RunningInstance(const InstanceNames& names)
        : m_lock(names.lockFile), m_log(std::string()),
          m_service(names, m_list, m_listLock, m_log, [this] { ++m_showRequests; }) {
        m_gate = PassGate(m_lock, names, {{kRequestKey, kShowRequest}}, 5s);
        if (m_gate.outcome == GateResult::Outcome::First) {
            m_listening = m_service.Listen();
        }
    }

    bool Running() const { return m_gate.outcome == GateResult::Outcome::First && m_listening; }
    int ShowRequests() const { return m_showRequests; }

private:
    InstanceLock m_lock;
    CRecordingList m_list;
    std::mutex m_listLock;
    ActivityLog m_log;
    InstanceService m_service;
    GateResult m_gate;
    bool m_listening = false;
    int m_showRequests = 0;
};

// A second start on its own thread (it blocks on the socket), while this thread serves the running instance.
GateResult SecondStart(const InstanceNames& names, const QString& request = kShowRequest) {
    GateResult result;
    std::atomic<bool> done{false};
    std::thread second([&] {
        InstanceLock lock(names.lockFile);
        result = PassGate(lock, names, {{kRequestKey, request}}, 10s);
        done = true;
    });
    while (!done) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    second.join();
    return result;
}

TEST(InstanceGateTest, ASecondStartOfTheSameStoreAsksTheFirstToShowAndGetsNoLock) {
    TempDir folder;
    const InstanceNames names = InstanceNamesFor(QString::fromStdString((folder / "quillmoor.conf").string()));
    RunningInstance first(names);
    ASSERT_TRUE(first.Running());

    const GateResult second = SecondStart(names);
    EXPECT_EQ(second.outcome, GateResult::Outcome::OtherAnswered);
    EXPECT_FALSE(second.answer.value(kHeadlessKey).toBool());
    EXPECT_EQ(first.ShowRequests(), 1);
}

// A start at login only knocks: the running window stays where it is.
TEST(InstanceGateTest, AKnockIsAnsweredWithoutShowingTheWindow) {
    TempDir folder;
    const InstanceNames names = InstanceNamesFor(QString::fromStdString((folder / "quillmoor.conf").string()));
    RunningInstance first(names);
    ASSERT_TRUE(first.Running());

    EXPECT_EQ(SecondStart(names, kHelloRequest).outcome, GateResult::Outcome::OtherAnswered);
    EXPECT_EQ(first.ShowRequests(), 0);
}

TEST(InstanceGateTest, AStoreUnderAnotherNameIsAnInstanceOfItsOwn) {
    TempDir folder;
    const InstanceNames names = InstanceNamesFor(QString::fromStdString((folder / "quillmoor.conf").string()));
    const InstanceNames other = InstanceNamesFor(QString::fromStdString((folder / "quillmoor-two.conf").string()));
    ASSERT_NE(names.lockFile, other.lockFile);
    ASSERT_NE(names.socketName, other.socketName);

    RunningInstance first(names);
    ASSERT_TRUE(first.Running());
    RunningInstance second(other);
    EXPECT_TRUE(second.Running());
    EXPECT_EQ(first.ShowRequests(), 0);
}

TEST(InstanceGateTest, TheLockIsFreeAgainOnceTheFirstHasEnded) {
    TempDir folder;
    const InstanceNames names = InstanceNamesFor(QString::fromStdString((folder / "quillmoor.conf").string()));
    {
        RunningInstance first(names);
        ASSERT_TRUE(first.Running());
    }
    RunningInstance next(names);
    EXPECT_TRUE(next.Running());
}

} // namespace
