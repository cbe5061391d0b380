#include "recorder/ActivityLog.h"

#include "tests/support/LogMessages.h"
#include "tests/support/TempDir.h"
#include "tests/support/TzGuard.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using testing::ElementsAre;

class ActivityLogTest : public testing::Test {
protected:
    std::string LogContent() const { return ReadFileBytes(m_path); }

    std::vector<std::string> Messages() const { return LogMessages(m_path); }

    TzGuard m_zone{kZoneCentralEurope};
    TempDir m_dir;
    const std::string m_path = (m_dir / "Wendlow.log").string();
    ActivityLog m_log{m_path};
};

TEST_F(ActivityLogTest, FirstLineCreatesTheFileAndLaterLinesAppend) {
    EXPECT_FALSE(std::filesystem::exists(m_path));
    m_log.Log("Morning Show: starting recording");
    m_log.Log(": finished recording"); // an empty name leaves the text right after the stamp
    EXPECT_THAT(Messages(), ElementsAre("Morning Show: starting recording", ": finished recording"));
}

TEST_F(ActivityLogTest, ExistingLogKeepsItsContentEvenWithoutAFinalLineEnd) {
    WriteFileBytes(m_path, "old line\r\nunfinished");
    m_log.Log("a: start by timer");
    const std::string content = LogContent();
    ASSERT_EQ(content.rfind("old line\r\nunfinished", 0), 0u);
    // Nothing is inserted before the new stamp: it continues the unfinished line.
    EXPECT_TRUE(std::regex_match(content.substr(10),
                                 std::regex(R"(unfinished\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2} a: start by timer\r\n)")))
        << content;
}

TEST_F(ActivityLogTest, EmptyPathSwitchesTheLogOff) {
    ActivityLog off{std::string()};
    off.Log("a: starting recording");
    EXPECT_FALSE(off.IsOpen());
    EXPECT_TRUE(std::filesystem::is_empty(m_dir.Path()));
}

TEST_F(ActivityLogTest, MissingDirectoryLosesLinesUntilTheOpenSucceeds) {
    const std::string path = (m_dir / "later" / "Wendlow.log").string();
    ActivityLog later(path);
    later.Log("lost: starting recording");
    EXPECT_FALSE(later.IsOpen());
    std::filesystem::create_directory(m_dir / "later");
    later.Log("kept: finished recording");
    EXPECT_THAT(LogMessages(path), ElementsAre("kept: finished recording"));
}

// Without a window the lines go to standard error too, for the journal: the same stamp and text, LF-ended, also
// while the file cannot be written.
TEST_F(ActivityLogTest, EchoGetsTheSameLinesEvenWhenTheFileCannotBeOpened) {
    int pipe[2] = {-1, -1};
    ASSERT_EQ(::pipe2(pipe, O_CLOEXEC | O_NONBLOCK), 0);
    const std::string missing = (m_dir / "missing" / "Wendlow.log").string();
    for (const std::string& path : {m_path, missing}) {
        ActivityLog echoed(path, pipe[1]);
        echoed.Log("Night Jazz: start by timer");
    }
    std::string echo(4096, '\0');
    const ssize_t count = ::read(pipe[0], echo.data(), echo.size());
    ::close(pipe[0]);
    ::close(pipe[1]);
    ASSERT_GT(count, 0);
    echo.resize(static_cast<std::size_t>(count));
    const std::string line = LogContent();
    ASSERT_TRUE(line.ends_with("\r\n")) << line;
    const std::string expectedEcho = line.substr(0, line.size() - 2) + "\n";
    // The second line's stamp may differ by a second; its text may not.
    ASSERT_EQ(echo.substr(0, expectedEcho.size()), expectedEcho);
    EXPECT_TRUE(std::regex_match(echo.substr(expectedEcho.size()),
                                 std::regex(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2} Night Jazz: start by timer\n)")))
        << echo;
}

// For the journal each echoed line begins with its priority: the table's for the fixed lines, the caller's where it
// gives one; the file keeps plain lines.
TEST_F(ActivityLogTest, AJournalEchoCarriesEachLinesPriorityAndTheFileDoesNot) {
    const std::filesystem::path echoFile = m_dir / "stderr";
    const int echoFd = ::open(echoFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(echoFd, 0);
    {
        ActivityLog journal(m_path, echoFd, true);
        journal.Log("Jazz Hour: starting recording");
        journal.Log("Jazz Hour: connection refused", LogPriority::Failure);
        journal.Log("Jazz Hour: http state != 200 -> stop. Waiting 15 seconds.");
        journal.Log("Jazz Hour: starting recording", LogPriority::Retry);
        journal.Queue("Missed recording Jazz Hour, 2026-12-24 20:00\u201321:00: Quillmoor was not running");
        journal.Log("Jazz Hour: 240 tries failed from 20:00 to 21:00: connection refused");
        journal.Log("settings: the list could not be saved to /x.conf: Permission denied");
        journal.Log("Added Jazz Hour (id 7f3a) from the command line");
    }
    ::close(echoFd);
    std::vector<std::string> priorities;
    std::istringstream echoed(ReadFileBytes(echoFile));
    for (std::string line; std::getline(echoed, line);) {
        priorities.push_back(line.substr(0, line.find('>') + 1));
    }
    EXPECT_THAT(priorities, ElementsAre("<6>", "<3>", "<3>", "<7>", "<4>", "<4>", "<3>", "<6>"));
    EXPECT_EQ(LogContent().find('<'), std::string::npos) << LogContent();
    EXPECT_THAT(Messages(), testing::Contains("Jazz Hour: connection refused"));
}

TEST(LogPriorityTest, ALineTheTableDoesNotKnowIsInformation) {
    EXPECT_EQ(PriorityOfLine("Jazz Hour: created output file jazz_001.mp3"), LogPriority::Info);
    EXPECT_EQ(PriorityOfLine(""), LogPriority::Info);
    EXPECT_EQ(PriorityOfLine("commands: refused process 12, which runs as user 65534, not as this user (0)"),
              LogPriority::Warning);
    EXPECT_EQ(PriorityOfLine("commands cannot reach this program: /run/x is a folder, not a socket"),
              LogPriority::Failure);
}

TEST_F(ActivityLogTest, AnotherWriterHoldingTheLockKeepsTheLogClosed) {
    const int other = ::open(m_path.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX), 0);
    m_log.Log("lost: starting recording");
    EXPECT_FALSE(m_log.IsOpen());
    ::close(other);
    m_log.Log("kept: finished recording");
    EXPECT_THAT(Messages(), ElementsAre("kept: finished recording"));
}

TEST_F(ActivityLogTest, ReadersSeeEachLineAtOnce) {
    m_log.Log("a: starting recording");
    EXPECT_THAT(Messages(), ElementsAre("a: starting recording")); // no buffering in the program
}

TEST_F(ActivityLogTest, ConcurrentLinesNeverInterleave) {
    constexpr int kThreads = 8;
    constexpr int kLinesEach = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([this, t] {
            for (int i = 0; i < kLinesEach; ++i) {
                m_log.Log("thread " + std::to_string(t) + ": line " + std::to_string(i));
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

// Another writer can take the file's lock once the log has let go of it.
bool LockIsFree(const std::string& path) {
    const int other = ::open(path.c_str(), O_WRONLY);
    const bool free = other >= 0 && ::flock(other, LOCK_EX | LOCK_NB) == 0;
    if (other >= 0) {
        ::close(other);
    }
    return free;
}

TEST_F(ActivityLogTest, CloseAtExitReleasesTheFile) {
    m_log.Log("a: finished recording");
    ASSERT_TRUE(m_log.IsOpen());
    ASSERT_FALSE(LockIsFree(m_path));
    m_log.Close();
    EXPECT_FALSE(m_log.IsOpen());
    EXPECT_TRUE(LockIsFree(m_path));
}

TEST_F(ActivityLogTest, DestructionClosesTheFile) {
    const std::string path = (m_dir / "other.log").string();
    {
        ActivityLog log(path);
        log.Log("a: finished recording");
        ASSERT_FALSE(LockIsFree(path));
    }
    EXPECT_TRUE(LockIsFree(path));
}

TEST_F(ActivityLogTest, ChangedPathTakesTheNextLineAndLetsGoOfTheOldFile) {
    const std::string moved = (m_dir / "moved.log").string();
    m_log.Log("a: starting recording");
    m_log.Queue("a: stop by timer"); // stamped before the change: stays with the old file

    m_log.SetPath(moved);
    EXPECT_FALSE(m_log.IsOpen());
    EXPECT_TRUE(LockIsFree(m_path));
    m_log.Log("a: finished recording");

    EXPECT_THAT(Messages(), ElementsAre("a: starting recording", "a: stop by timer"));
    EXPECT_THAT(LogMessages(moved), ElementsAre("a: finished recording"));
    EXPECT_EQ(m_log.Path(), moved);
}

TEST_F(ActivityLogTest, ChangedPathForgetsTheOldFailureAndCanSwitchTheLogOff) {
    m_log.SetPath((m_dir / "no-such-folder" / "x.log").string());
    m_log.Log("a: starting recording");
    ASSERT_TRUE(m_log.OpenFailed());

    m_log.SetPath(m_path);
    EXPECT_FALSE(m_log.OpenFailed());
    m_log.Log("a: finished recording");
    EXPECT_THAT(Messages(), ElementsAre("a: finished recording"));

    m_log.SetPath(std::string());
    m_log.Log("b: starting recording");
    EXPECT_FALSE(m_log.IsOpen());
    EXPECT_THAT(Messages(), ElementsAre("a: finished recording"));
}

// Lines that stop reaching the file are reported once, and once more only after the file took a line again.
TEST_F(ActivityLogTest, LinesThatCannotBeWrittenAreReportedOncePerEpisode) {
    std::vector<std::string> reports;
    m_log.SetProblemReport([&reports](const std::string& report) { reports.push_back(report); });
    const std::string missing = (m_dir / "later" / "x.log").string();
    m_log.SetPath(missing);
    m_log.Log("a: starting recording");
    m_log.Log("a: created output file a.mp3");
    ASSERT_THAT(reports, ElementsAre("the activity log " + missing + " cannot be written: No such file or directory"));

    std::filesystem::create_directory(m_dir / "later");
    m_log.Log("a: stop by timer");
    EXPECT_THAT(LogMessages(missing), ElementsAre("a: stop by timer"));
    m_log.SetPath("/dev/full");
    m_log.Log("a: finished recording");
    m_log.Log("b: starting recording");
    EXPECT_THAT(reports, ElementsAre(reports[0], "the activity log /dev/full cannot be written: No space left on "
                                                 "device"));
}

TEST_F(ActivityLogTest, LinesLoggedWhileThePathChangesLandWholeInExactlyOneFile) {
    constexpr int kThreads = 4;
    constexpr int kLinesEach = 300;
    const std::string other = (m_dir / "other.log").string();
    std::atomic<int> running{kThreads};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([this, t, &running] {
            for (int i = 0; i < kLinesEach; ++i) {
                m_log.Log("thread " + std::to_string(t) + ": line " + std::to_string(i));
            }
            --running;
        });
    }
    // Switch back and forth for as long as the writers run.
    for (int round = 0; running > 0; ++round) {
        m_log.SetPath(round % 2 == 0 ? other : m_path);
    }
    for (auto& thread : threads) {
        thread.join();
    }
    std::multiset<std::string> all;
    for (const std::string& path : {m_path, other}) {
        for (const std::string& message : LogMessages(path)) {
            all.insert(message);
        }
    }
    ASSERT_EQ(all.size(), static_cast<std::size_t>(kThreads * kLinesEach));
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kLinesEach; ++i) {
            EXPECT_EQ(all.count("thread " + std::to_string(t) + ": line " + std::to_string(i)), 1u);
        }
    }
}

TEST_F(ActivityLogTest, ControlCharactersInTheTextCannotStartALineOfTheirOwn) {
    m_log.Log("Evil\r\n2024-01-01 00:00:00 Morning Show: finished recording\x1b[2J\t\x7f: starting recording");
    EXPECT_THAT(Messages(), ElementsAre("Evil\\r\\n2024-01-01 00:00:00 Morning Show: finished recording\\x1b[2J\\t"
                                        "\\x7f: starting recording"));
}

TEST_F(ActivityLogTest, QueuedLinesTouchNoFileAndAreWrittenInTheirOrder) {
    m_log.Queue("a: start by timer");
    m_log.Queue("b: stop by timer (or maybe closing the recorder)");
    EXPECT_FALSE(std::filesystem::exists(m_path));
    EXPECT_FALSE(m_log.IsOpen());
    m_log.Log("a: starting recording"); // after the queued lines, never before them
    m_log.Queue("a: finished recording");
    m_log.Flush();
    EXPECT_THAT(Messages(), ElementsAre("a: start by timer", "b: stop by timer (or maybe closing the recorder)",
                                        "a: starting recording", "a: finished recording"));
}

TEST_F(ActivityLogTest, OnlyARegularFileOrACharacterDeviceIsWrittenAndNothingBlocks) {
    const std::filesystem::path fifo = m_dir / "fifo.log";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::filesystem::path folder = m_dir / "folder.log";
    std::filesystem::create_directory(folder);
    {
        // Without a reader, a blocking open of the FIFO would never return.
        ActivityLog log(fifo.string());
        log.Log("a: starting recording");
        EXPECT_FALSE(log.IsOpen());
        ActivityLog toFolder(folder.string());
        toFolder.Log("a: starting recording");
        EXPECT_FALSE(toFolder.IsOpen());
    }
    {
        // With a reader, the open succeeds but a FIFO is still no log: nothing reaches the reader.
        const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(reader, 0);
        ActivityLog log(fifo.string());
        log.Log("a: starting recording");
        EXPECT_FALSE(log.IsOpen());
        char byte = 0;
        EXPECT_LE(::read(reader, &byte, 1), 0);
        ::close(reader);
    }
    {
        ActivityLog devNull("/dev/null");
        devNull.Log("a: starting recording");
        EXPECT_TRUE(devNull.IsOpen());
    }
    // A link to a regular file is followed.
    const std::filesystem::path link = m_dir / "link.log";
    std::filesystem::create_symlink(m_path, link);
    {
        ActivityLog viaLink(link.string());
        viaLink.Log("a: finished recording");
        EXPECT_TRUE(viaLink.IsOpen());
    }
    EXPECT_THAT(Messages(), ElementsAre("a: finished recording"));
    EXPECT_TRUE(std::filesystem::is_empty(folder));
}

} // namespace
