// Start-up and shutdown around the main window, in-process, with the scheduler's clock and pause and the
// recorder's waits injected.

#include "app/Engine.h"

#include "app/RecorderApp.h"
#include "store/ProfileStore.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/TempDir.h"

#include <QCoreApplication>
#include <QSettings>
#include <QString>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <sstream>
#include <thread>

namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::EndsWith;

constexpr std::int64_t kNow = 1'700'000'000; // a fixed moment inside the test recording's window

template <typename Predicate> bool WaitUntil(Predicate predicate, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!predicate()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// Each line's text after its time stamp.
std::vector<std::string> LogMessages(const std::filesystem::path& log) {
    std::vector<std::string> messages;
    std::istringstream in(ReadFileBytes(log));
    for (std::string line; std::getline(in, line, '\n');) {
        constexpr std::size_t kStampLength = 20; // "%Y-%m-%d %H:%M:%S "
        messages.push_back(line.size() > kStampLength ? line.substr(kStampLength) : line);
        if (!messages.back().empty() && messages.back().back() == '\r') {
            messages.back().pop_back();
        }
    }
    return messages;
}

class EngineTest : public ::testing::Test {
protected:
    EngineTest() {
        m_store.WriteProfileString(QString(), QStringLiteral("logfile"), QString::fromStdString(m_log.string()));
    }

    void AddOnceRecording(const std::string& url) {
        const QString section = QStringLiteral("recording 0");
        m_store.WriteProfileInt(section, QStringLiteral("type"), 2);
        m_store.WriteProfileInt(section, QStringLiteral("start time 1"), 0);
        m_store.WriteProfileInt(section, QStringLiteral("start time 2"), static_cast<int>(kNow - 60));
        m_store.WriteProfileInt(section, QStringLiteral("duration"), 10);
        m_store.WriteProfileInt(section, QStringLiteral("buffer size KB"), 8);
        m_store.WriteProfileString(section, QStringLiteral("url"), QString::fromStdString(url));
        m_store.WriteProfileString(section, QStringLiteral("recording name"), QStringLiteral("news"));
        m_store.WriteProfileString(section, QStringLiteral("destination dir"),
                                   QString::fromStdString(m_dir.DirWithSeparator()));
        m_store.WriteProfileInt(QString(), QStringLiteral("recordings"), 1);
        m_store.Sync();
    }

    // The stored value as a fresh reader sees it.
    int StoredInt(const QString& section, const QString& name) {
        ProfileStore reader(QStringLiteral("Vennacott"), QStringLiteral("quillmoor"));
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

    // Points the user's settings folder into the temporary one; runs before any store is opened.
    static bool RedirectSettings(const TempDir& dir) {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(dir.Path().string()));
        QCoreApplication::setApplicationName(QStringLiteral("quillmoor"));
        return true;
    }

    TempDir m_dir;
    bool m_redirected = RedirectSettings(m_dir);
    std::filesystem::path m_log = m_dir / "activity.log";
    ProfileStore m_store{QStringLiteral("Vennacott"), QStringLiteral("quillmoor")};
    std::atomic<int> m_passes{0};
    CRecorderApp m_app;
};

TEST_F(EngineTest, RunWithoutChangesStillWritesTheSettingsAndReleasesEverything) {
    {
        Engine engine(m_app, FastOptions());
        engine.Start();
        ASSERT_NE(m_app.m_list, nullptr);
        ASSERT_NE(m_app.m_listLock, nullptr);
        ASSERT_NE(m_app.m_log, nullptr);
        ASSERT_TRUE(WaitUntil([this] { return m_passes > 0; }, 10s));
        engine.Stop();
    }
    EXPECT_TRUE(m_app.m_exitRequested);
    EXPECT_EQ(m_app.m_list, nullptr);
    EXPECT_EQ(m_app.m_listLock, nullptr);
    EXPECT_EQ(m_app.m_log, nullptr);
    EXPECT_EQ(StoredInt(QString(), QStringLiteral("recordings")), 0);
    ProfileStore reader(QStringLiteral("Vennacott"), QStringLiteral("quillmoor"));
    EXPECT_FALSE(reader.GetProfileString(QString(), QStringLiteral("standard target directory"), QString()).isEmpty());
}

TEST_F(EngineTest, StopEndsOnlyAfterARecorderHasWaitedOutItsFailurePause) {
    HttpTestServer server(HttpTestScript{HttpTestStep::Raw(HttpStatusHead(404, "Not Found"))});
    AddOnceRecording(server.Url("/missing.ogg"));
    EngineOptions options = FastOptions();
    // Long enough for Stop to begin inside the pause, so the recording is not started again after it.
    options.recorder.failureWait = 2s;

    Engine engine(m_app, std::move(options));
    engine.Start();
    ASSERT_TRUE(WaitUntil(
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
                            "news: http state != 200 -> stop. Waiting 15 seconds.", "news: finished recording"));
    EXPECT_EQ(StoredInt(QString(), QStringLiteral("recordings")), 1);
}

} // namespace
