// The notifications derived from run-status snapshots, in a fixed time zone.

#include "ui/RunEventWatch.h"

#include "model/Calendar.h"
#include "model/RunStatus.h"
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

// The story of a show as the engine keeps it when its window closes.
ShowResult Show(HistoryOutcome outcome, std::int64_t plannedStart, const char* lastFile = "", int parts = 1) {
    return ShowResult{.m_outcome = outcome,
                      .m_plannedStart = plannedStart,
                      .m_plannedEnd = plannedStart + 3600,
                      .m_closedAt = plannedStart + 3600,
                      .m_parts = parts,
                      .m_bytes = 54'000'000,
                      .m_recordedSeconds = 3480,
                      .m_gapSeconds = outcome == HistoryOutcome::Partial ? 120 : 0,
                      .m_lateSeconds = 0,
                      .m_reason = outcome == HistoryOutcome::Failed ? "connection refused" : "",
                      .m_lastFile = lastFile};
}

// A stream that drops twice in one window, over the real run status the recorder and the engine fill.
class ShowEndTest : public RunEventWatchTest {
protected:
    std::vector<Notification> Look() {
        m_entry.m_status = m_status.Snapshot();
        return m_watch.Observe({m_entry});
    }
    // One run from start to end that wrote file; dropped: it ended with a failure.
    std::vector<Notification> Run(std::int64_t start, std::int64_t end, const char* file, bool dropped) {
        m_status.BeginRun(start);
        std::vector<Notification> due = Look();
        m_status.Recording(file);
        m_status.AddBytes(18'000'000);
        if (dropped) {
            m_status.RecordFailure("connection closed by the station", end);
        }
        m_status.EndRun(end);
        const std::vector<Notification> more = Look();
        due.insert(due.end(), more.begin(), more.end());
        return due;
    }

    CRunStatus m_status;
};

TEST_F(ShowEndTest, OneNoticePerShowHoweverManyRunsAndNoneForTheShowLoadedAtStart) {
    const std::int64_t evening = Local(2026, 12, 16, 20, 0);
    // Yesterday's show, loaded from the history before the window's first look.
    m_status.SetLastShow(Show(HistoryOutcome::Recorded, evening - 86400, "/music/jazz/Jazz Hour_2026-12-15_001.mp3"),
                         false);
    EXPECT_THAT(Look(), IsEmpty());

    // Three runs, two of them dropped: one failure notice at the first drop, nothing at each run's end.
    const auto first = Run(evening, evening + 1200, "Jazz Hour_2026-12-16_001.mp3", true);
    ASSERT_THAT(first, SizeIs(1));
    EXPECT_EQ(first[0].summary, QStringLiteral("Recording failed: Jazz Hour"));
    EXPECT_THAT(Run(evening + 1260, evening + 2400, "Jazz Hour_2026-12-16_002.mp3", true), IsEmpty());
    EXPECT_THAT(Run(evening + 2460, evening + 3600, "Jazz Hour_2026-12-16_003.mp3", false), IsEmpty());
    EXPECT_THAT(Look(), IsEmpty());

    // The window closes: one notice with the show's outcome, its last file and folder.
    m_status.SetLastShow(Show(HistoryOutcome::Partial, evening, "/music/jazz/Jazz Hour_2026-12-16_003.mp3", 3), true);
    const auto end = Look();
    ASSERT_THAT(end, SizeIs(1));
    EXPECT_EQ(end[0].summary, QStringLiteral("Jazz Hour recorded in 3 parts; 2 min missing, 54.0 MB"));
    EXPECT_EQ(end[0].body, QStringLiteral("Jazz Hour_2026-12-16_003.mp3"));
    EXPECT_EQ(end[0].folder, QStringLiteral("/music/jazz/"));
    EXPECT_THAT(Look(), IsEmpty()) << "the same show told twice";

    // The next evening fails throughout: one failure notice, then the show's end.
    const std::int64_t next = evening + 86400;
    m_status.BeginRun(next);
    m_status.RecordFailure("connection refused", next + 1);
    m_status.WaitUntil(next + 16);
    EXPECT_THAT(Look(), SizeIs(1));
    m_status.EndRun(next + 16);
    m_status.BeginRun(next + 20);
    m_status.RecordFailure("connection refused", next + 21);
    EXPECT_THAT(Look(), IsEmpty());
    m_status.EndRun(next + 3600);
    m_status.SetLastShow(Show(HistoryOutcome::Failed, next, "", 0), true);
    const auto failed = Look();
    ASSERT_THAT(failed, SizeIs(1));
    EXPECT_EQ(failed[0].summary, QStringLiteral("Jazz Hour failed: connection refused"));
    EXPECT_TRUE(failed[0].body.isEmpty());
    EXPECT_TRUE(failed[0].folder.isEmpty()) << "no file, no folder to open";
}

TEST_F(ShowEndTest, EachOutcomeToldOnceExceptMissedOnesAndARemovedEntrys) {
    const std::int64_t evening = Local(2026, 12, 16, 20, 0);
    struct Case {
        ShowResult show;
        bool removed;
        const char* summary; // nullptr: no notice
        const char* folder;
    };
    const Case cases[] = {
        {Show(HistoryOutcome::Recorded, evening, "/music/jazz/Jazz Hour_001.mp3"), false,
         "Jazz Hour recorded, 58 min, 54.0 MB", "/music/jazz/"},
        // A bare name lies in the entry's folder.
        {Show(HistoryOutcome::Stopped, evening + 86400, "Jazz Hour_002.mp3"), false,
         "Jazz Hour stopped by you after 58 min, 54.0 MB", "/music/jazz/"},
        // The start announces missed windows together.
        {Show(HistoryOutcome::Missed, evening + 2 * 86400, "", 0), false, nullptr, ""},
        {Show(HistoryOutcome::Recorded, evening + 3 * 86400, "/music/jazz/Jazz Hour_003.mp3"), true, nullptr, ""},
    };
    EXPECT_THAT(Look(), IsEmpty());
    for (const Case& c : cases) {
        SCOPED_TRACE(OutcomeWord(c.show.m_outcome));
        m_entry.m_isRemoved = c.removed;
        m_status.SetLastShow(c.show, true);
        const auto due = Look();
        if (c.summary == nullptr) {
            EXPECT_THAT(due, IsEmpty());
            continue;
        }
        ASSERT_THAT(due, SizeIs(1));
        EXPECT_EQ(due[0].summary, QString::fromUtf8(c.summary));
        EXPECT_EQ(due[0].folder, QString::fromUtf8(c.folder));
    }
}

TEST_F(ShowEndTest, AnEntryAddedLaterHasItsFirstShowTold) {
    RecordingSnapshot other = m_entry;
    other.m_index = 1;
    other.m_settings.m_name = "News";
    EXPECT_THAT(m_watch.Observe({m_entry}), IsEmpty());
    EXPECT_THAT(m_watch.Observe({m_entry, other}), IsEmpty());
    other.m_status.m_lastShow = Show(HistoryOutcome::Recorded, Local(2026, 12, 16, 7, 0), "/news/News_001.mp3");
    const auto due = m_watch.Observe({m_entry, other});
    ASSERT_THAT(due, SizeIs(1));
    EXPECT_EQ(due[0].summary, QStringLiteral("News recorded, 58 min, 54.0 MB"));
}

TEST(RunEventWatchMissedTest, OneNoticeForAllMissedWindows) {
    EXPECT_EQ(RunEventWatch::MissedNotice(3).summary,
              QStringLiteral("3 recordings were missed while Quillmoor was not running"));
    EXPECT_EQ(RunEventWatch::MissedNotice(1).summary,
              QStringLiteral("1 recording was missed while Quillmoor was not running"));
}

} // namespace
