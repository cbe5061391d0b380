#include "model/RecorderApp.h"

#include "tests/support/LogMessages.h"
#include "tests/support/TempDir.h"
#include "tests/support/TzGuard.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <thread>
#include <vector>

namespace {

using testing::ElementsAre;

class ActivityLogTest : public testing::Test {
protected:
    ActivityLogTest() {
        m_app.m_list = std::make_unique<CRecordingList>();
        m_app.m_list->m_logFile = (m_dir / "Wendlow.log").string();
    }
    ~ActivityLogTest() override { m_app.CloseLog(); }

    std::string LogContent() const { return ReadFileBytes(m_app.m_list->m_logFile); }

    std::vector<std::string> Messages() const { return LogMessages(m_app.m_list->m_logFile); }

    TzGuard m_zone{kZoneCentralEurope};
    TempDir m_dir;
    CRecorderApp m_app;
};

TEST_F(ActivityLogTest, FirstLineCreatesTheFileAndLaterLinesAppend) {
    EXPECT_FALSE(std::filesystem::exists(m_app.m_list->m_logFile));
    m_app.Log("Morning Show: starting recording");
    m_app.Log(": finished recording"); // an empty name leaves the text right after the stamp
    EXPECT_THAT(Messages(), ElementsAre("Morning Show: starting recording", ": finished recording"));
}

TEST_F(ActivityLogTest, ExistingLogKeepsItsContentEvenWithoutAFinalLineEnd) {
    WriteFileBytes(m_app.m_list->m_logFile, "old line\r\nunfinished");
    m_app.Log("a: start by timer");
    const std::string content = LogContent();
    ASSERT_EQ(content.rfind("old line\r\nunfinished", 0), 0u);
    // Nothing is inserted before the new stamp: it continues the unfinished line.
    EXPECT_TRUE(std::regex_match(content.substr(10),
                                 std::regex(R"(unfinished\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2} a: start by timer\r\n)")))
        << content;
}

TEST_F(ActivityLogTest, EmptyPathSwitchesTheLogOff) {
    m_app.m_list->m_logFile.clear();
    m_app.Log("a: starting recording");
    EXPECT_EQ(m_app.m_logHandle, CRecorderApp::kNoLogHandle);
    EXPECT_TRUE(std::filesystem::is_empty(m_dir.Path()));
}

TEST_F(ActivityLogTest, MissingDirectoryLosesLinesUntilTheOpenSucceeds) {
    m_app.m_list->m_logFile = (m_dir / "later" / "Wendlow.log").string();
    m_app.Log("lost: starting recording");
    EXPECT_EQ(m_app.m_logHandle, CRecorderApp::kNoLogHandle);
    std::filesystem::create_directory(m_dir / "later");
    m_app.Log("kept: finished recording");
    EXPECT_THAT(Messages(), ElementsAre("kept: finished recording"));
}

TEST_F(ActivityLogTest, AnotherWriterHoldingTheLockKeepsTheLogClosed) {
    const int other = ::open(m_app.m_list->m_logFile.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX), 0);
    m_app.Log("lost: starting recording");
    EXPECT_EQ(m_app.m_logHandle, CRecorderApp::kNoLogHandle);
    ::close(other);
    m_app.Log("kept: finished recording");
    EXPECT_THAT(Messages(), ElementsAre("kept: finished recording"));
}

TEST_F(ActivityLogTest, ReadersSeeEachLineAtOnce) {
    m_app.Log("a: starting recording");
    EXPECT_THAT(Messages(), ElementsAre("a: starting recording")); // no buffering in the program
}

TEST_F(ActivityLogTest, ConcurrentLinesNeverInterleave) {
    constexpr int kThreads = 8;
    constexpr int kLinesEach = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([this, t] {
            for (int i = 0; i < kLinesEach; ++i) {
                m_app.Log("thread " + std::to_string(t) + ": line " + std::to_string(i));
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    const auto messages = Messages();
    ASSERT_EQ(messages.size(), static_cast<std::size_t>(kThreads * kLinesEach));
    for (const auto& message : messages) {
        EXPECT_TRUE(std::regex_match(message, std::regex(R"(thread \d: line \d+)"))) << message;
    }
}

TEST_F(ActivityLogTest, CloseAtExitReleasesTheFile) {
    m_app.Log("a: finished recording");
    ASSERT_NE(m_app.m_logHandle, CRecorderApp::kNoLogHandle);
    m_app.CloseLog();
    EXPECT_EQ(m_app.m_logHandle, CRecorderApp::kNoLogHandle);
    // The lock went with the file: another writer can take it now.
    const int other = ::open(m_app.m_list->m_logFile.c_str(), O_WRONLY);
    ASSERT_GE(other, 0);
    EXPECT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    ::close(other);
}

} // namespace
