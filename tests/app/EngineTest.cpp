// Start-up and shutdown around the main window, in-process, with the scheduler's clock and pause and the
// recorder's waits injected.

#include "app/Engine.h"

#include "app/InstanceService.h"
#include "app/RecorderApp.h"
#include "store/ProfileStore.h"
#include "tests/support/EnvironmentGuard.h"
#include "tests/support/Eventually.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/LogMessages.h"
#include "tests/support/StoredSettings.h"
#include "tests/support/TempDir.h"

#include <QCoreApplication>
#include <QString>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::EndsWith;

constexpr std::int64_t kNow = 1'700'000'000; // a fixed moment inside the test recording's window

class EngineTest : public ::testing::Test {
protected:
    EngineTest() { WriteStoredSettings(m_log, {}); }

    void AddOnceRecording(const std::string& url) {
        StoredRecording recording;
        recording.start = kNow - 60;
        recording.url = url;
        recording.name = "news";
        recording.destDir = m_dir.DirWithSeparator();
        WriteStoredSettings(m_log, {recording});
    }

    // The stored value as a fresh reader sees it.
    int StoredInt(const QString& section, const QString& name) {
        ProfileStore reader(kSettingsVendor, kSettingsApplication);
        return reader.GetProfileInt(section, name, -1);
    }

    // Fast passes, with the clock standing inside the recording's window.
    EngineOptions FastOptions() {
        EngineOptions options;
        options.scheduler.clock = [this] {
            ++m_passes;
            return kNow;
        };
        options.scheduler.pause = [] { std::this_thread::sleep_for(5ms); };
        return options;
    }

    TempDir m_dir;
    UserSettingsRedirect m_redirect{m_dir.Path(), kSettingsApplication};
    std::filesystem::path m_log = m_dir / "activity.log";
    std::atomic<int> m_passes{0};
    CRecorderApp m_app;
};

TEST_F(EngineTest, RunWithoutChangesStillWritesTheSettingsAndReleasesEverything) {
    // A home of the test's own, so the standard target directory's default is known.
    const EnvironmentGuard home("HOME", (m_dir / "home").string());
    {
        Engine engine(m_app, FastOptions());
        engine.Start();
        ASSERT_NE(m_app.m_list, nullptr);
        ASSERT_NE(m_app.m_listLock, nullptr);
        ASSERT_NE(m_app.m_log, nullptr);
        ASSERT_TRUE(Eventually([this] { return m_passes > 0; }, 10s));
        engine.Stop();
    }
    EXPECT_TRUE(m_app.m_exitRequested);
    EXPECT_EQ(m_app.m_list, nullptr);
    EXPECT_EQ(m_app.m_listLock, nullptr);
    EXPECT_EQ(m_app.m_log, nullptr);
    EXPECT_EQ(StoredInt(QString(), QStringLiteral("recordings")), 0);
    ProfileStore reader(kSettingsVendor, kSettingsApplication);
    EXPECT_EQ(reader.GetProfileString(QString(), QStringLiteral("standard target directory"), QString()),
              QString::fromStdString((m_dir / "home").string() + "/"));
}

TEST_F(EngineTest, StopEndsOnlyAfterARecorderHasWaitedOutItsFailurePause) {
    HttpTestServer server(HttpTestScript{HttpTestStep::Raw(HttpStatusHead(404, "Not Found"))});
    AddOnceRecording(server.Url("/missing.ogg"));
    EngineOptions options = FastOptions();
    // Long enough for Stop to begin inside the pause, so the recording is not started again after it.
    options.recorder.failureWait = 2s;

    Engine engine(m_app, std::move(options));
    engine.Start();
    ASSERT_TRUE(Eventually(
        [this] {
            const auto messages = LogMessages(m_log);
            return !messages.empty() && messages.back() == "news: http state != 200 -> stop. Waiting 15 seconds.";
        },
        30s))
        << ReadFileBytes(m_log);
    engine.Stop();

    // The recorder's last line is in the log once Stop returns, and the list was saved after it.
    EXPECT_THAT(LogMessages(m_log),
                ElementsAre("news: start by timer", "news: starting recording",
                            "news: 127.0.0.1:" + std::to_string(server.Port()) + " answered 404 Not Found",
                            "news: http state != 200 -> stop. Waiting 15 seconds.", "news: finished recording"));
    EXPECT_EQ(StoredInt(QString(), QStringLiteral("recordings")), 1);
}

TEST_F(EngineTest, DamagedCountInTheSettingsIsLoggedOnceAndTheTrueCountIsSaved) {
    ProfileStore store(kSettingsVendor, kSettingsApplication);
    const QString section = QStringLiteral("recording 0");
    store.WriteProfileInt(section, QStringLiteral("type"), 2);
    store.WriteProfileInt(section, QStringLiteral("start time 2"), 0); // long over, never started
    store.WriteProfileString(section, QStringLiteral("recording name"), QStringLiteral("old"));
    store.WriteProfileInt(QString(), QStringLiteral("recordings"), -1); // 4294967295 as stored
    store.Sync();
    {
        Engine engine(m_app, FastOptions());
        engine.Start();
        ASSERT_TRUE(Eventually([this] { return m_passes > 2; }, 10s));
        engine.Stop();
    }
    EXPECT_THAT(LogMessages(m_log),
                ElementsAre("settings: the count of recordings in " + store.FileName().toStdString() +
                            " is damaged (\"-1\"); every recording section found was read "
                            "instead: 1 entry"));
    EXPECT_EQ(StoredInt(QString(), QStringLiteral("recordings")), 1);
}

// The instance lock comes first: a second engine on the same store asks the one that runs, and opens nothing.
TEST_F(EngineTest, ASecondEngineOnTheSameStoreHearsFromTheFirstAndStartsNothing) {
    Engine first(m_app, FastOptions());
    ASSERT_EQ(first.Start().outcome, GateResult::Outcome::First);

    CRecorderApp secondApp;
    GateResult second;
    std::atomic<bool> done{false};
    // The first answers on this thread's event loop while the second waits for it.
    std::thread starting([&] {
        Engine engine(secondApp, FastOptions());
        second = engine.Start();
        done = true;
    });
    while (!done) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    starting.join();
    EXPECT_EQ(second.outcome, GateResult::Outcome::OtherAnswered);
    EXPECT_TRUE(second.answer.value(kHeadlessKey).toBool());
    EXPECT_EQ(secondApp.m_list, nullptr);
    EXPECT_EQ(secondApp.m_log, nullptr);
    EXPECT_FALSE(secondApp.m_exitRequested);
    first.Stop();
}

// A buffer size no run could use and a name that would write control characters to terminals and file names are put
// right at start-up and said in the log once: the save at exit stores the repair, so the next start is silent.
TEST_F(EngineTest, RepairedSettingsAreLoggedOnceAndSavedRepaired) {
    StoredRecording recording; // a once window long over: nothing records
    recording.name = "\x1b[2Jnews";
    recording.bufferKB = 0;
    recording.destDir = m_dir.DirWithSeparator();
    WriteStoredSettings(m_log, {recording});
    for (int run = 0; run < 2; ++run) {
        CRecorderApp app;
        Engine engine(app, FastOptions());
        engine.Start();
        const int passes = m_passes;
        ASSERT_TRUE(Eventually([&] { return m_passes > passes + 2; }, 10s));
        engine.Stop();
    }
    const std::string name = "\xEF\xBF\xBD[2Jnews";
    EXPECT_THAT(LogMessages(m_log),
                ElementsAre("settings: recording 0 (\"" + name +
                                "\"): the name held control characters; each is now shown as \xEF\xBF\xBD",
                            "settings: recording 0 (\"" + name +
                                "\"): buffer size 0 KB lies outside 8 to 1024 KB; it is now 8 KB"));
    EXPECT_EQ(StoredInt(QStringLiteral("recording 0"), QStringLiteral("buffer size KB")), 8);
}

} // namespace
