#include "scheduler/SchedulerThread.h"

#include "model/Calendar.h"
#include "recorder/ActivityLog.h"
#include "tests/support/Eventually.h"
#include "tests/support/LogMessages.h"
#include "tests/support/TempDir.h"
#include "tests/support/TzGuard.h"

#include <filesystem>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using testing::ElementsAre;
using testing::UnorderedElementsAre;

// A list, its lock, the exit flag and an activity log in a temporary folder.
class SchedulerThreadTest : public testing::Test {
protected:
    int Run(const SchedulerHooks& hooks) {
        const LogWriter log = [this](const std::string& text) { m_log.Log(text); };
        return SchedulerThreadProc(m_list, m_listLock, m_exitRequested, log, hooks);
    }

    CRecording& Add(const std::string& name) {
        auto entry = std::make_unique<CRecording>();
        entry->m_name = name;
        entry->m_type = RecordingType::Daily;
        entry->m_start = *MakeLocalTime(2024, 1, 10, 10, 0, 0);
        entry->m_duration = 60;
        return m_list.Append(std::move(entry));
    }

    std::vector<std::string> LogLines() const { return LogMessages(m_dir / "activity.log"); }

    TzGuard m_zone{kZoneCentralEurope};
    const std::int64_t m_inWindow = *MakeLocalTime(2024, 3, 15, 10, 30, 0);
    TempDir m_dir;
    CRecordingList m_list;
    std::mutex m_listLock;
    std::atomic<bool> m_exitRequested{false};
    ActivityLog m_log{(m_dir / "activity.log").string()};
};

TEST_F(SchedulerThreadTest, ReturnsAtOnceWhenExitIsAlreadyRequested) {
    Add("news");
    m_exitRequested = true;
    int calls = 0;
    SchedulerHooks hooks;
    hooks.clock = [&] { return ++calls, m_inWindow; };
    hooks.pause = [&] { ++calls; };
    hooks.startRecorder = [&](CRecording&) { return ++calls, true; };

    EXPECT_EQ(Run(hooks), 0);
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(m_list.At(0).m_isRecording);
}

// Single-threaded: the pause hook plays the other threads between passes.
TEST_F(SchedulerThreadTest, EndsOnePauseAfterTheFirstPassWithNothingRecordingOnceExitIsSet) {
    CRecording& first = Add("first");
    CRecording& second = Add("second");
    std::vector<std::string> events;
    int pauses = 0;
    SchedulerHooks hooks;
    hooks.clock = [&] {
        events.push_back("pass");
        return m_inWindow;
    };
    hooks.startRecorder = [&](CRecording& entry) {
        events.push_back("start " + entry.m_name);
        return true;
    };
    hooks.pause = [&] {
        events.push_back("pause");
        switch (++pauses) {
        case 1:
            m_exitRequested = true;
            break;
        case 2:
            first.m_isRecording = false;
            break; // the recorders end one after the other
        case 3:
            second.m_isRecording = false;
            break;
        default:
            break;
        }
    };

    EXPECT_EQ(Run(hooks), 0);
    EXPECT_THAT(events, ElementsAre("pass", "start first", "start second", "pause", //
                                    "pass", "pause",                                // stop requests
                                    "pass", "pause",                                // second still recording
                                    "pass", "pause"));                              // nothing left
    EXPECT_THAT(LogLines(), ElementsAre("first: start by timer", "second: start by timer",
                                        "first: stop by timer (or maybe closing the recorder)",
                                        "second: stop by timer (or maybe closing the recorder)"));
}

// The pass runs under the list lock: its lines are queued and written only after the lock is let go, and a recorder
// started in the pass, which logs once it got that lock, still follows its start line.
TEST_F(SchedulerThreadTest, PassLinesAreWrittenWithoutTheListLockAndBeforeTheRecordersLines) {
    CRecording& news = Add("news");
    std::thread recorder;
    SchedulerHooks hooks;
    hooks.clock = [&] { return m_inWindow; };
    hooks.pause = [&] {
        // The recorder has started (its line is in) before the exit asks it to stop.
        EXPECT_TRUE(Eventually([&] { return LogLines().size() >= 2; }));
        m_exitRequested = true;
    };
    hooks.flushLog = [&] {
        EXPECT_TRUE(m_listLock.try_lock());
        m_listLock.unlock();
        m_log.Flush();
    };
    hooks.startRecorder = [&](CRecording& entry) {
        EXPECT_FALSE(std::filesystem::exists(m_dir / "activity.log"));
        recorder = std::thread([this, &entry] {
            { const std::lock_guard lock(m_listLock); }
            m_log.Log(entry.m_name + ": starting recording");
            while (!entry.m_stopRequested) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            // Past the pass that asked for the stop, so its line is queued.
            { const std::lock_guard lock(m_listLock); }
            m_log.Log(entry.m_name + ": finished recording");
            entry.m_isRecording = false;
        });
        return true;
    };
    const LogWriter queue = [this](const std::string& text) { m_log.Queue(text); };
    EXPECT_EQ(SchedulerThreadProc(m_list, m_listLock, m_exitRequested, queue, hooks), 0);
    recorder.join();
    EXPECT_FALSE(news.m_isRecording);
    EXPECT_THAT(LogLines(),
                ElementsAre("news: start by timer", "news: starting recording",
                            "news: stop by timer (or maybe closing the recorder)", "news: finished recording"));
}

// Real threads: recorder stand-ins that run until asked to stop, the way the recorder ends a run.
TEST_F(SchedulerThreadTest, ExitWindsDownRecordersRunningOnTheirOwnThreads) {
    CRecording& first = Add("first");
    CRecording& second = Add("second");
    std::vector<std::thread> recorders; // touched only by the scheduler thread until it has been joined
    std::atomic<int> started{0};
    SchedulerHooks hooks;
    hooks.clock = [&] { return m_inWindow; };
    hooks.pause = [] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); };
    hooks.startRecorder = [&](CRecording& entry) {
        recorders.emplace_back([this, &entry] {
            while (!entry.m_stopRequested) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            m_log.Log(entry.m_name + ": finished recording");
            entry.m_isRecording = false;
        });
        ++started;
        started.notify_all();
        return true;
    };

    std::thread scheduler([&] { EXPECT_EQ(Run(hooks), 0); });
    for (int seen = started; seen < 2; seen = started) {
        started.wait(seen);
    }
    m_exitRequested = true;
    scheduler.join();

    // The scheduler has ended, so neither entry may still be marked as recording.
    EXPECT_FALSE(first.m_isRecording);
    EXPECT_FALSE(second.m_isRecording);
    for (auto& recorder : recorders) {
        recorder.join();
    }
    const auto lines = LogLines();
    ASSERT_EQ(lines.size(), 6U);
    EXPECT_THAT(std::vector<std::string>(lines.begin(), lines.begin() + 2),
                ElementsAre("first: start by timer", "second: start by timer"));
    EXPECT_THAT(std::vector<std::string>(lines.begin() + 2, lines.end()),
                UnorderedElementsAre("first: stop by timer (or maybe closing the recorder)",
                                     "second: stop by timer (or maybe closing the recorder)",
                                     "first: finished recording", "second: finished recording"));
}

} // namespace
