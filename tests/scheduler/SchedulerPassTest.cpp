#include "scheduler/SchedulerPass.h"

#include "model/Calendar.h"
#include "tests/support/TzGuard.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using testing::ElementsAre;
using testing::IsEmpty;

constexpr const char* kStartLine = ": start by timer";
constexpr const char* kStopLine = ": stop by timer (or maybe closing the recorder)";
constexpr const char* kEndLine = ": finished recording";

// Runs passes over a real list and lock, with a recorder stand-in that records what was started and the flags
// it found, and ends runs the way a recorder thread does.
class SchedulerPassTest : public testing::Test {
protected:
    CRecording& Add(const std::string& name, RecordingType type, std::int64_t start, std::uint32_t minutes) {
        auto entry = std::make_unique<CRecording>();
        entry->m_name = name;
        entry->m_type = type;
        entry->m_start = start;
        entry->m_duration = minutes;
        return m_list.Append(std::move(entry));
    }

    bool Pass(std::int64_t now) { return RunSchedulerPass(m_list, m_lock, now, m_exitRequested, m_starter, m_log); }

    std::vector<std::string> TakeLines() { return std::exchange(m_lines, {}); }

    // What a recorder does when it gives up by itself, and as its very last act.
    static void GiveUp(CRecording& entry) { entry.m_stopRequested = true; }
    static void Finish(CRecording& entry) { entry.m_isRecording = false; }

    static std::int64_t At(int hour, int minute, int second = 0) {
        return *MakeLocalTime(2024, 3, 15, hour, minute, second);
    }

    TzGuard m_zone{kZoneCentralEurope};
    CRecordingList m_list;
    std::mutex m_lock;
    std::atomic<bool> m_exitRequested{false};
    std::vector<std::string> m_lines;
    std::vector<std::string> m_started;
    bool m_startSucceeds = true;
    std::function<void(CRecording&)> m_onStart;
    RecorderStarter m_starter = [this](CRecording& entry) {
        // The new recorder must find its entry marked as recording, not asked to stop, and the lock held.
        EXPECT_TRUE(entry.m_isRecording);
        EXPECT_FALSE(entry.m_stopRequested);
        EXPECT_FALSE(m_lock.try_lock());
        m_started.push_back(entry.m_name);
        if (m_onStart) {
            m_onStart(entry);
        }
        return m_startSucceeds;
    };
    LogWriter m_log = [this](const std::string& text) { m_lines.push_back(text); };
};

TEST_F(SchedulerPassTest, RunsOneRecordingThroughItsWindow) {
    CRecording& news = Add("news", RecordingType::Daily, *MakeLocalTime(2024, 1, 10, 10, 0, 0), 60);
    news.m_stopRequested = true; // left over from an earlier run; the start clears it

    EXPECT_FALSE(Pass(At(9, 59, 59)));
    EXPECT_THAT(TakeLines(), IsEmpty());

    EXPECT_TRUE(Pass(At(10, 0)));
    EXPECT_THAT(m_started, ElementsAre("news"));
    EXPECT_THAT(TakeLines(), ElementsAre(std::string("news") + kStartLine));
    EXPECT_TRUE(news.m_isRecording);
    EXPECT_FALSE(news.m_stopRequested);

    EXPECT_TRUE(Pass(At(11, 0, 0)));
    EXPECT_THAT(TakeLines(), IsEmpty());

    EXPECT_TRUE(Pass(At(11, 0, 1)));
    EXPECT_THAT(TakeLines(), ElementsAre(std::string("news") + kStopLine));
    EXPECT_TRUE(news.m_stopRequested);

    // Stopping: left alone, but still counted.
    EXPECT_TRUE(Pass(At(11, 0, 2)));
    EXPECT_TRUE(Pass(At(11, 0, 3)));
    EXPECT_THAT(TakeLines(), IsEmpty());

    Finish(news);
    EXPECT_FALSE(Pass(At(11, 0, 4)));
    EXPECT_THAT(TakeLines(), IsEmpty());
    EXPECT_THAT(m_started, ElementsAre("news"));
}

TEST_F(SchedulerPassTest, ExitStopsEveryRecordingOnceAndStartsNothing) {
    const std::int64_t start = *MakeLocalTime(2024, 1, 10, 10, 0, 0);
    CRecording& first = Add("first", RecordingType::Daily, start, 60);
    CRecording& second = Add("second", RecordingType::Weekly, *MakeLocalTime(2024, 3, 1, 9, 0, 0), 120);
    ASSERT_TRUE(Pass(At(10, 0)));
    Add("late", RecordingType::Daily, start, 60); // due, but added only now
    TakeLines();

    m_exitRequested = true;
    EXPECT_TRUE(Pass(At(10, 0, 1)));
    EXPECT_THAT(TakeLines(), ElementsAre(std::string("first") + kStopLine, std::string("second") + kStopLine));
    EXPECT_THAT(m_started, ElementsAre("first", "second"));

    // The recorders wind down in their own time; the passes meanwhile write nothing.
    EXPECT_TRUE(Pass(At(10, 0, 2)));
    Finish(first);
    EXPECT_TRUE(Pass(At(10, 0, 3)));
    Finish(second);
    EXPECT_FALSE(Pass(At(10, 0, 4)));
    EXPECT_THAT(TakeLines(), IsEmpty());
    EXPECT_THAT(m_started, ElementsAre("first", "second"));
}

TEST_F(SchedulerPassTest, ExitSetDuringPassAppliesToTheEntriesThatFollow) {
    const std::int64_t start = *MakeLocalTime(2024, 1, 10, 10, 0, 0);
    Add("first", RecordingType::Daily, start, 60);
    CRecording& second = Add("second", RecordingType::Daily, start, 60);
    m_onStart = [this](CRecording&) { m_exitRequested = true; };

    EXPECT_TRUE(Pass(At(10, 30)));
    // The entry started before the flag was set is asked to stop in the same pass; the next is not started.
    EXPECT_THAT(TakeLines(), ElementsAre(std::string("first") + kStartLine, std::string("first") + kStopLine));
    EXPECT_THAT(m_started, ElementsAre("first"));
    EXPECT_FALSE(second.m_isRecording);
}

TEST_F(SchedulerPassTest, RemovedEntryIsStoppedAtOnceAndNeverStarted) {
    const std::int64_t start = *MakeLocalTime(2024, 1, 10, 10, 0, 0);
    CRecording& running = Add("running", RecordingType::Daily, start, 60);
    ASSERT_TRUE(Pass(At(10, 0)));
    CRecording& removedIdle = Add("removed idle", RecordingType::Daily, start, 60);
    removedIdle.m_isRemoved = true;
    // The main window only removes idle entries; a damaged state still must not keep a removed one running.
    running.m_isRemoved = true;
    TakeLines();

    EXPECT_TRUE(Pass(At(10, 10)));
    EXPECT_THAT(TakeLines(), ElementsAre(std::string("running") + kStopLine));
    EXPECT_THAT(m_started, ElementsAre("running"));
    EXPECT_TRUE(running.m_stopRequested);
}

TEST_F(SchedulerPassTest, RecorderThatEndedInsideItsWindowIsStartedAgain) {
    CRecording& news = Add("news", RecordingType::Daily, *MakeLocalTime(2024, 1, 10, 10, 0, 0), 60);
    ASSERT_TRUE(Pass(At(10, 0)));

    // The recorder gives up (say, a refused request): no stop line from the scheduler for that.
    GiveUp(news);
    EXPECT_TRUE(Pass(At(10, 19, 59)));
    Finish(news);
    EXPECT_TRUE(Pass(At(10, 20)));
    EXPECT_THAT(TakeLines(), ElementsAre(std::string("news") + kStartLine, std::string("news") + kStartLine));
    EXPECT_THAT(m_started, ElementsAre("news", "news"));
    EXPECT_FALSE(news.m_stopRequested);
}

TEST_F(SchedulerPassTest, EntryWhoseStartHasNoLocalDateIsSkippedAndOthersServed) {
    const std::int64_t damagedStart = -3600;
    Add("damaged", RecordingType::Daily, damagedStart, 1440);
    CRecording& damagedRunning = Add("damaged running", RecordingType::Weekly, damagedStart, 60);
    damagedRunning.m_isRecording = true; // started before its start was damaged
    Add("good", RecordingType::Daily, *MakeLocalTime(2024, 1, 10, 10, 0, 0), 60);

    EXPECT_TRUE(Pass(At(10, 30)));
    EXPECT_THAT(TakeLines(), ElementsAre(std::string("good") + kStartLine));
    EXPECT_THAT(m_started, ElementsAre("good"));
    EXPECT_FALSE(damagedRunning.m_stopRequested);

    // The exit still winds it down.
    m_exitRequested = true;
    EXPECT_TRUE(Pass(At(10, 31)));
    EXPECT_THAT(TakeLines(), ElementsAre(std::string("damaged running") + kStopLine, std::string("good") + kStopLine));
}

TEST_F(SchedulerPassTest, FailedStartLeavesTheEntryIdleWithAPairedLog) {
    CRecording& news = Add("news", RecordingType::Daily, *MakeLocalTime(2024, 1, 10, 10, 0, 0), 60);
    m_startSucceeds = false;
    EXPECT_FALSE(Pass(At(10, 0)));
    EXPECT_THAT(TakeLines(), ElementsAre(std::string("news") + kStartLine, std::string("news") + kEndLine));
    EXPECT_FALSE(news.m_isRecording);

    // A starter that throws counts as a failed start, and the pass goes on.
    Add("other", RecordingType::Daily, *MakeLocalTime(2024, 1, 10, 10, 0, 0), 60);
    m_onStart = [](CRecording& entry) {
        if (entry.m_name == "news") {
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        }
    };
    m_startSucceeds = true;
    EXPECT_TRUE(Pass(At(10, 1)));
    EXPECT_THAT(TakeLines(), ElementsAre(std::string("news") + kStartLine, std::string("news") + kEndLine,
                                         std::string("other") + kStartLine));
    EXPECT_FALSE(news.m_isRecording);
    EXPECT_TRUE(m_lock.try_lock());
    m_lock.unlock();
}

TEST_F(SchedulerPassTest, RunStoppedByTheUserWaitsForItsNextWindow) {
    // 23:30 for 60 minutes: the window crosses midnight, so both halves of it count as the same window.
    CRecording& late = Add("late", RecordingType::Daily, *MakeLocalTime(2024, 1, 10, 23, 30, 0), 60);
    EXPECT_TRUE(Pass(At(23, 40)));
    late.m_userStoppedAt = At(23, 45);
    late.m_stopRequested = true;
    Finish(late);

    EXPECT_FALSE(Pass(At(23, 46)));
    EXPECT_FALSE(Pass(At(23, 59, 59) + 30 * 60)); // 00:29:59, the window's other half
    EXPECT_THAT(m_started, ElementsAre("late"));

    // The next evening's window starts it again.
    EXPECT_TRUE(Pass(At(23, 30) + kSecondsPerDay));
    EXPECT_THAT(m_started, ElementsAre("late", "late"));
}

TEST_F(SchedulerPassTest, StartBeginsARunInTheStatusAndAFailedStartEndsIt) {
    CRecording& news = Add("news", RecordingType::Daily, *MakeLocalTime(2024, 1, 10, 10, 0, 0), 60);
    Pass(At(10, 0));
    EXPECT_EQ(news.m_runStatus.Snapshot().m_state, RunState::Connecting);
    EXPECT_EQ(news.m_runStatus.Snapshot().m_runStarted, At(10, 0));
    Finish(news);

    m_startSucceeds = false;
    Pass(At(10, 1));
    const RunStatusSnapshot status = news.m_runStatus.Snapshot();
    EXPECT_EQ(status.m_state, RunState::Finished);
    EXPECT_TRUE(status.IsFailing());
    EXPECT_EQ(status.m_lastReason, "no recorder thread could be started");
}

} // namespace
