// The words for an entry's state and run, in a fixed time zone: one situation, one set of words.

#include "present/StatusText.h"
#include "present/AmountText.h"
#include "present/DisplayUrl.h"
#include "present/MomentText.h"

#include "model/Calendar.h"
#include "tests/support/QStringPrinter.h"
#include "tests/support/TzGuard.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

std::int64_t Local(int year, int month, int day, int hour, int minute, int second = 0) {
    return MakeLocalTime(year, month, day, hour, minute, second).value();
}

struct Situation {
    const char* what;
    RecordingType type;
    std::function<void(CRunStatus&, std::int64_t now)> run; // what the run did, told at now
    bool recording;                                         // the run is marked as running
    std::optional<std::int64_t> stoppedAgo;                 // the user's stop, seconds before now
    bool stopRequested;
    // What the window, its state and the command line say.
    const char* state;
    const char* kind;
    const char* when;
    const char* status;
};

TEST(StatusTextTest, EveryStateReadsTheSameInTheWindowAndItsName) {
    const TzGuard zone(kZoneCentralEurope);
    const std::int64_t start = Local(2026, 12, 16, 9, 0);
    const std::int64_t now = Local(2026, 12, 16, 9, 10);
    const auto writing = [](CRunStatus& status, std::int64_t at) {
        status.BeginRun(at - 302);
        status.Recording("news.mp3");
        status.AddBytes(12'345'678);
    };
    const auto failingAndWaiting = [](CRunStatus& status, std::int64_t at) {
        status.BeginRun(at - 60);
        status.RecordFailure("connection refused", at - 5);
        status.WaitUntil(at + 10);
    };
    const Situation situations[] = {
        {"not yet, daily",
         RecordingType::Daily,
         {},
         false,
         {},
         false,
         "waiting",
         "idle",
         "tomorrow 09:00",
         "not run yet"},
        {"window open, the scheduler has yet to start it",
         RecordingType::Once,
         {},
         false,
         {},
         false,
         "waiting",
         "idle",
         "now, until 09:30",
         "not run yet"},
        {"connecting",
         RecordingType::Once,
         [](CRunStatus& s, std::int64_t at) { s.BeginRun(at - 3); },
         true,
         {},
         false,
         "recording",
         "starting",
         "trying since 09:09",
         "connecting"},
        {"writing",
         RecordingType::Once,
         writing,
         true,
         {},
         false,
         "recording",
         "recording",
         "recording since 09:04",
         "news.mp3, 12.3 MB, 5:02"},
        {"failed, waiting for the next try",
         RecordingType::Once,
         failingAndWaiting,
         true,
         {},
         false,
         "retrying",
         "failing",
         "trying since 09:09",
         "failed: connection refused; retrying at 09:10"},
        {"failed run ended, the next pass tries again",
         RecordingType::Once,
         [](CRunStatus& s, std::int64_t at) {
             s.BeginRun(at - 60);
             s.RecordFailure("connection refused", at - 30);
             s.EndRun(at - 10);
         },
         false,
         {},
         false,
         "retrying",
         "failing",
         "now, until 09:30",
         "failed: connection refused; retrying now"},
        {"recording a station that names its tracks",
         RecordingType::Once,
         [&](CRunStatus& s, std::int64_t at) {
             writing(s, at);
             s.AddTitle({.m_title = "Miles Davis - So What"});
         },
         true,
         {},
         false,
         "recording",
         "recording",
         "recording since 09:04",
         "news.mp3, 12.3 MB, 5:02 \u2014 now: Miles Davis - So What"},
        {"stopped by the user, the recorder still ending", RecordingType::Once,
         [&](CRunStatus& s, std::int64_t at) {
             writing(s, at);
             s.MarkStoppedByUser();
         },
         true, 0, true, "stopped", "recording", "recording since 09:04", "stopping: news.mp3, 12.3 MB, 5:02"},
        {"stopped by the user", RecordingType::Once,
         [&](CRunStatus& s, std::int64_t at) {
             writing(s, at - 60);
             s.MarkStoppedByUser();
             s.EndRun(at - 60);
         },
         false, 60, false, "stopped", "idle", "stopped", "stopped by you after 5 min, 12.3 MB"},
        {"a failing run stopped by the user", RecordingType::Once,
         [&](CRunStatus& s, std::int64_t at) {
             failingAndWaiting(s, at - 10);
             s.MarkStoppedByUser();
             s.EndRun(at - 5);
         },
         false, 5, false, "stopped", "idle", "stopped", "stopped by you after 1 min, 0 bytes"},
        {"daily, stopped today", RecordingType::Daily,
         [&](CRunStatus& s, std::int64_t at) {
             writing(s, at - 60);
             s.MarkStoppedByUser();
             s.EndRun(at - 60);
         },
         false, 60, false, "stopped", "idle", "tomorrow 09:00", "stopped by you after 5 min, 12.3 MB"},
    };
    for (const Situation& s : situations) {
        SCOPED_TRACE(s.what);
        RecordingSnapshot entry;
        entry.m_settings.m_type = s.type;
        entry.m_settings.m_start = s.type == RecordingType::Daily ? start - 14 * kSecondsPerDay : start;
        entry.m_settings.m_duration = 30;
        entry.m_isRecording = s.recording;
        entry.m_stopRequested = s.stopRequested;
        if (s.stoppedAgo) {
            entry.m_userStoppedAt = now - *s.stoppedAgo;
        }
        CRunStatus status;
        if (s.run) {
            s.run(status, now);
        }
        entry.m_status = status.Snapshot();
        // "not yet": a daily show seen before its window.
        const std::int64_t at = s.type == RecordingType::Daily && !s.run ? now + 30 * 60 : now;
        EXPECT_EQ(StateName(StateOf(entry, at)), QString::fromLatin1(s.state));
        EXPECT_EQ(KindName(KindOf(entry, at)), QString::fromLatin1(s.kind));
        EXPECT_EQ(WhenText(entry, at), QString::fromLatin1(s.when));
        EXPECT_EQ(StatusText(entry, at), QString::fromUtf8(s.status));
    }
}

TEST(StatusTextTest, AWindowOverReadsOverAndAFailureAfterItStaysFailing) {
    const TzGuard zone(kZoneCentralEurope);
    RecordingSnapshot entry;
    entry.m_settings.m_type = RecordingType::Once;
    entry.m_settings.m_start = Local(2026, 12, 16, 9, 0);
    entry.m_settings.m_duration = 30;
    const std::int64_t later = Local(2026, 12, 16, 10, 0);
    EXPECT_EQ(StateOf(entry, later), EntryState::Finished);
    EXPECT_EQ(WhenText(entry, later), QStringLiteral("over"));

    // The last run failed in a window that has closed: the entry is finished, and its cell says how it went.
    CRunStatus status;
    status.BeginRun(Local(2026, 12, 16, 9, 0));
    status.RecordFailure("connection refused", Local(2026, 12, 16, 9, 20));
    status.EndRun(Local(2026, 12, 16, 9, 30));
    entry.m_status = status.Snapshot();
    EXPECT_EQ(StateOf(entry, later), EntryState::Finished);
    EXPECT_EQ(KindOf(entry, later), StatusKind::Failing);
    EXPECT_EQ(StatusText(entry, later), QStringLiteral("failed: connection refused"));
}

TEST(MomentTextTest, SaysTodayTomorrowOrTheDate) {
    const TzGuard zone(kZoneCentralEurope);
    const std::int64_t now = Local(2026, 12, 31, 23, 0);
    EXPECT_EQ(MomentText(Local(2026, 12, 31, 23, 30), now), QStringLiteral("today 23:30"));
    EXPECT_EQ(MomentText(Local(2027, 1, 1, 7, 30), now), QStringLiteral("tomorrow 07:30"));
    EXPECT_EQ(MomentText(Local(2027, 1, 4, 14, 0), now), QStringLiteral("Mon 4 Jan 2027 14:00"));
    EXPECT_EQ(ComingMomentText(Local(2026, 12, 31, 23, 30), now), QStringLiteral("23:30"));
    EXPECT_EQ(ComingMomentText(Local(2027, 1, 1, 7, 30), now), QStringLiteral("tomorrow 07:30"));
    EXPECT_EQ(OpenUntilText(Local(2027, 1, 1, 0, 30)), QStringLiteral("now, until 00:30"));
    EXPECT_EQ(ClockText(-1), QStringLiteral("?"));
    EXPECT_EQ(ElapsedText(302), QStringLiteral("5:02"));
    EXPECT_EQ(ElapsedText(3902), QStringLiteral("1:05:02"));
    EXPECT_EQ(ElapsedText(-5), QStringLiteral("0:00"));
    EXPECT_EQ(LocalTimeText(Local(2027, 1, 1, 7, 30), QStringLiteral("yyyy-MM-dd HH:mm")),
              QStringLiteral("2027-01-01 07:30"));
}

TEST(AmountTextTest, LengthsAndSizesInTheirUnits) {
    EXPECT_EQ(LengthText(45), QStringLiteral("45 min"));
    EXPECT_EQ(LengthText(60), QStringLiteral("1 h"));
    EXPECT_EQ(LengthText(150), QStringLiteral("2 h 30 min"));
    EXPECT_EQ(RunLengthText(59), QStringLiteral("59 s"));
    EXPECT_EQ(RunLengthText(90), QStringLiteral("2 min"));
    EXPECT_EQ(RunLengthText(-3), QStringLiteral("0 s"));
    EXPECT_EQ(SizeText(999), QStringLiteral("999 bytes"));
    EXPECT_EQ(SizeText(1'000), QStringLiteral("1.0 kB"));
    EXPECT_EQ(SizeText(57'600'000), QStringLiteral("57.6 MB"));
    EXPECT_EQ(SizeText(1'500'000'000), QStringLiteral("1.50 GB"));
}

TEST(RepeatTextTest, StoredWordsAndTheWindowsWords) {
    const TzGuard zone(kZoneCentralEurope);
    RecordingSettings settings;
    settings.m_start = Local(2026, 12, 16, 9, 0); // a Wednesday
    const struct {
        RecordingType type;
        const char* name;
        const char* text;
    } cases[] = {
        {RecordingType::Once, "once", "once"},
        {RecordingType::Daily, "daily", "daily"},
        {RecordingType::Weekly, "weekly", "every Wednesday"},
        {static_cast<RecordingType>(7), "type 7", "type 7 (never runs)"},
    };
    for (const auto& c : cases) {
        settings.m_type = c.type;
        EXPECT_EQ(RepeatName(c.type), QString::fromLatin1(c.name));
        EXPECT_EQ(RepeatsText(settings), QString::fromLatin1(c.text));
    }
}

TEST(DisplayUrlTest, LeavesOutTheUserAndPassword) {
    EXPECT_EQ(DisplayUrl("http://user:secret@radio.example:8000/live.mp3"),
              QStringLiteral("http://radio.example:8000/live.mp3"));
    EXPECT_FALSE(DisplayUrl("http://user:secret@radio.example/live.mp3").contains(QStringLiteral("secret")));
}

} // namespace
