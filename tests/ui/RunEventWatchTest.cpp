// The notifications derived from run-status snapshots, in a fixed time zone.

#include "ui/RunEventWatch.h"

#include "model/Calendar.h"
#include "tests/support/QStringPrinter.h"
#include "tests/support/TzGuard.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

namespace {

using ::testing::IsEmpty;
using ::testing::SizeIs;

// Feeds hand-built recording snapshots to a watcher and checks which notifications come back. The
// fixture keeps one entry and one watcher per test; its helpers overwrite the entry's run status
// and pass it on as a one-element list. What the watcher has already seen carries over from call
// to call, so the order of calls within a test matters. Times are seconds built from local
// calendar fields, which ties them to the zone the fixture sets.
std::int64_t Local(int year, int month, int day, int hour, int minute) {
    return MakeLocalTime(year, month, day, hour, minute, 0).value();
}

class RunEventWatchTest : public ::testing::Test {
protected:
    RunEventWatchTest() {
        m_entry.m_index = 0;
        m_entry.m_settings.m_name = "Jazz Hour";
        m_entry.m_settings.m_type = RecordingType::Daily;
        // The date lies two weeks before the runs in the tests. With a daily type it is the time
        // of day, 20:00, that places each window.
        m_entry.m_settings.m_start = Local(2026, 12, 1, 20, 0);
        m_entry.m_settings.m_duration = 60;
        m_entry.m_settings.m_destDir = "/music/jazz/";
    }

    // A run that began at runStarted failed at failedAt and waits to try again.
    std::vector<Notification> FailAt(std::int64_t runStarted, std::int64_t failedAt, const char* reason) {
        // Stays true between attempts: an entry waiting to retry still counts as recording.
        m_entry.m_isRecording = true;
        m_entry.m_status.m_state = RunState::WaitingAfterFailure;
        m_entry.m_status.m_runStarted = runStarted;
        m_entry.m_status.m_lastFailure = failedAt;
        m_entry.m_status.m_lastReason = reason;
        return m_watch.Observe({m_entry});
    }

    // Only the result varies between calls. The file name and the 57,600,000 bytes are fixed, so
    // every finished body ends with the same "57.6 MB" (a megabyte here is 1,000,000 bytes) and
    // the same file.
    std::vector<Notification> FinishRun(std::int64_t started, std::int64_t ended, bool failed, bool byUser) {
        m_entry.m_isRecording = false;
        m_entry.m_status.m_state = RunState::Finished;
        m_entry.m_status.m_currentFile = "Jazz Hour_2026-12-16_001.mp3";
        m_entry.m_status.m_lastResult = RunResult{.m_valid = true,
                                                  .m_failed = failed,
                                                  .m_stoppedByUser = byUser,
                                                  .m_started = started,
                                                  .m_ended = ended,
                                                  .m_bytes = 57'600'000};
        return m_watch.Observe({m_entry});
    }

    // Must stay ahead of the other members: it is then in force before the constructor body calls
    // Local, and is released last.
    const TzGuard m_zone{kZoneCentralEurope};
    RecordingSnapshot m_entry;
    RunEventWatch m_watch;
};

TEST_F(RunEventWatchTest, AFailureNotifiesOncePerRecordingWindow) {
    const std::int64_t evening = Local(2026, 12, 16, 20, 0);
    const auto first = FailAt(evening, evening + 60, "connection refused by 127.0.0.1:9");
    // An assertion that ends the test, because indexing an empty vector below would be undefined.
    ASSERT_THAT(first, SizeIs(1));
    EXPECT_EQ(first[0].summary, QStringLiteral("Recording failed: Jazz Hour"));
    EXPECT_EQ(first[0].body, QStringLiteral("connection refused by 127.0.0.1:9"));
    EXPECT_TRUE(first[0].folder.isEmpty());

    // The same failure seen again by the next refresh, then the retries later in the same window.
    EXPECT_THAT(m_watch.Observe({m_entry}), IsEmpty());
    // This attempt has its own start time, 75 seconds in, and still stays silent: the window
    // decides, not the run.
    EXPECT_THAT(FailAt(evening + 75, evening + 80, "connection refused by 127.0.0.1:9"), IsEmpty());
    // The window lasts 60 minutes, or 3600 seconds, so a failure at 3590 is just inside it. A
    // changed reason does not earn a second notification either.
    EXPECT_THAT(FailAt(evening + 1800, evening + 3590, "HTTP 503 Service Unavailable"), IsEmpty());

    // The next day's window fails again: a new notification, with the new reason.
    const std::int64_t nextEvening = Local(2026, 12, 17, 20, 0);
    const auto next = FailAt(nextEvening, nextEvening + 5, "HTTP 404 Not Found");
    ASSERT_THAT(next, SizeIs(1));
    EXPECT_EQ(next[0].body, QStringLiteral("HTTP 404 Not Found"));
}

TEST_F(RunEventWatchTest, AFailureInAWindowAcrossMidnightBelongsToThatWindow) {
    // With the 60-minute duration the window now runs from 23:30 to 00:30.
    m_entry.m_settings.m_start = Local(2026, 12, 1, 23, 30);
    const std::int64_t late = Local(2026, 12, 16, 23, 30);
    EXPECT_THAT(FailAt(late, late + 60, "disk full"), SizeIs(1));
    // The retry starts at 23:50 and fails at 00:20 on the 17th. Grouping failures by calendar date
    // would notify twice here.
    EXPECT_THAT(FailAt(late + 1200, Local(2026, 12, 17, 0, 20), "disk full"), IsEmpty());
}

TEST_F(RunEventWatchTest, AFinishedRunNotifiesWithItsLengthSizeFileAndFolder) {
    const std::int64_t evening = Local(2026, 12, 16, 20, 0);
    const auto finished = FinishRun(evening, evening + 3600, false, false);
    ASSERT_THAT(finished, SizeIs(1));
    EXPECT_EQ(finished[0].summary, QStringLiteral("Recording finished: Jazz Hour"));
    EXPECT_EQ(finished[0].body, QStringLiteral("1 h, 57.6 MB\nJazz Hour_2026-12-16_001.mp3"));
    EXPECT_EQ(finished[0].folder, QStringLiteral("/music/jazz/"));
    EXPECT_THAT(m_watch.Observe({m_entry}), IsEmpty()) << "the same end reported twice";

    // Adding 86400 seconds lands on 20:00 the next day, as no clock change falls in these December
    // days. The run lasts 720 seconds, hence "12 min" in the body.
    const auto stopped = FinishRun(evening + 86400, evening + 86400 + 720, false, true);
    ASSERT_THAT(stopped, SizeIs(1));
    EXPECT_EQ(stopped[0].body, QStringLiteral("stopped by you after 12 min, 57.6 MB\nJazz Hour_2026-12-16_001.mp3"));
    // Stopped in its first minute: seconds, not "0 min".
    const auto early = FinishRun(evening + 4 * 86400, evening + 4 * 86400 + 14, false, true);
    ASSERT_THAT(early, SizeIs(1));
    EXPECT_EQ(early[0].body, QStringLiteral("stopped by you after 14 s, 57.6 MB\nJazz Hour_2026-12-16_001.mp3"));

    // A run that ended failing was reported as a failure; a removed entry's end is the user's doing.
    EXPECT_THAT(FinishRun(evening + 2 * 86400, evening + 2 * 86400 + 3600, true, false), IsEmpty());
    // The flag stays set on the shared entry, so a check added after this point would also see a
    // removed entry.
    m_entry.m_isRemoved = true;
    EXPECT_THAT(FinishRun(evening + 3 * 86400, evening + 3 * 86400 + 60, false, true), IsEmpty());
}

} // namespace
