// The whole program as a user runs it: the built executable, a prepared settings file, a loopback stream, and
// SIGTERM as a desktop logout sends it.

#include "model/Calendar.h"
#include "store/ProfileStore.h"
#include "tests/support/BodyPattern.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Eventually.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/LogMessages.h"
#include "tests/support/ProgramHome.h"
#include "tests/support/StoredSettings.h"
#include "tests/support/TempDir.h"

#include <QString>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <regex>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;

// The program under test, built by the same build.
const char* const kExecutable = QUILLMOOR_EXECUTABLE;

class EndToEndTest : public ::testing::Test {
protected:
    // The settings the program finds at start: the log in the temporary folder and one Once recording whose
    // window is open now. "standard target directory" is left out, so the write-back at exit shows.
    void PrepareSettings(const std::string& url) {
        StoredRecording recording;
        recording.start = CurrentMoment() - 60;
        recording.duration = 60;
        recording.url = url;
        recording.name = "e2e";
        recording.destDir = m_home.DestinationDir();
        ASSERT_TRUE(WriteStoredSettings(m_log, {recording}));
    }

    ProgramHome m_home;
    std::filesystem::path m_log = m_home.Path() / "activity.log";
};

TEST_F(EndToEndTest, RecordsTheOpenWindowAndShutsDownCleanlyOnSigterm) {
    // An endless stream, 4 KiB every millisecond: an 8 KiB read never waits long, so the drain is short.
    HttpTestServer server(HttpTestScript{HttpTestStep::Raw(HttpOkHead()), HttpTestStep::Stream(4096, 1ms)});
    PrepareSettings(server.Url("/stream.ogg"));

    ChildProcess program(kExecutable, m_home.Environment());
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(server.WaitForRequests(1));
    // Some data on disk before the signal: a few buffers' worth reached the file.
    ASSERT_TRUE(Eventually(
        [&] {
            for (const auto& file : std::filesystem::directory_iterator(m_home.Destination())) {
                if (file.file_size() >= 64 * 1024) {
                    return true;
                }
            }
            return false;
        },
        30s));
    ASSERT_TRUE(program.Running());

    program.Signal(SIGTERM);
    // Generous: only proves that the program does not hang; the real drain is one 8 KiB read.
    const std::optional<int> status = program.WaitForExit(30s);
    ASSERT_TRUE(status.has_value()) << "the program did not end after SIGTERM";
    EXPECT_TRUE(WIFEXITED(*status));

    const std::vector<std::string> messages = LogMessages(m_log);
    ASSERT_EQ(messages.size(), 5u) << ReadFileBytes(m_log);
    EXPECT_EQ(messages[0], "e2e: start by timer");
    EXPECT_EQ(messages[1], "e2e: starting recording");
    EXPECT_THAT(messages[2], ::testing::StartsWith("e2e: created output file "));
    EXPECT_EQ(messages[3], "e2e: stop by timer (or maybe closing the recorder)");
    EXPECT_EQ(messages[4], "e2e: finished recording");

    const std::string fileName = messages[2].substr(std::string("e2e: created output file ").size());
    EXPECT_TRUE(std::regex_match(fileName, std::regex(R"(e2e_\d{4}-\d{2}-\d{2}_001\.ogg)"))) << fileName;
    std::vector<std::filesystem::path> files;
    for (const auto& file : std::filesystem::directory_iterator(m_home.Destination())) {
        files.push_back(file.path().filename());
    }
    EXPECT_THAT(files, ElementsAre(std::filesystem::path(fileName)));

    const std::string recorded = ReadFileBytes(m_home.Destination() / fileName);
    ASSERT_GE(recorded.size(), 64u * 1024u);
    EXPECT_LE(recorded.size(), server.BodyBytesSent(0));
    EXPECT_TRUE(recorded == BodyPattern::Bytes(0, recorded.size())) << "the file is not a prefix of the stream";

    // Written back at exit: the value the prepared file lacked is there now, the recording is kept.
    ProfileStore store(kSettingsVendor, kSettingsApplication);
    EXPECT_EQ(store.GetProfileString(QString(), QStringLiteral("standard target directory"), QStringLiteral("?")),
              QString::fromStdString(m_home.Path().string() + "/"));
    EXPECT_EQ(store.GetProfileInt(QString(), QStringLiteral("recordings"), 0), 1);
    EXPECT_EQ(store.GetProfileString(QStringLiteral("recording 0"), QStringLiteral("recording name"), QString()),
              QStringLiteral("e2e"));
}

// The files in the destination folder, by name.
std::vector<std::filesystem::path> FilesIn(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    for (const auto& file : std::filesystem::directory_iterator(folder)) {
        files.push_back(file.path().filename());
    }
    return files;
}

// A second start (a second click on the menu entry) hands over to the running window and records nothing itself.
TEST_F(EndToEndTest, ASecondStartBringsTheFirstWindowForwardAndEndsSoOneSetOfFilesIsWritten) {
    HttpTestServer server(std::vector<HttpTestScript>(
        2, HttpTestScript{HttpTestStep::Raw(HttpOkHead()), HttpTestStep::Stream(4096, 1ms)}));
    PrepareSettings(server.Url("/stream.ogg"));
    const std::vector<std::string> environment = m_home.Environment();

    ChildProcess first(kExecutable, environment);
    ASSERT_TRUE(server.WaitForRequests(1));
    const std::string secondErrors = (m_home.Path() / "second.err").string();
    ChildProcess second(kExecutable, {}, environment, {}, secondErrors);
    const std::optional<int> secondStatus = second.WaitForExit(30s);
    ASSERT_TRUE(secondStatus.has_value()) << "the second start did not end";
    EXPECT_TRUE(WIFEXITED(*secondStatus) && WEXITSTATUS(*secondStatus) == 0) << *secondStatus;
    EXPECT_THAT(ReadFileBytes(secondErrors), HasSubstr("already runs; its window was brought to the front"));
    EXPECT_TRUE(first.Running());
    // A start at login (--hidden) ends the same way, without bringing the window forward.
    ChildProcess atLogin(kExecutable, {"--hidden"}, environment, {}, secondErrors);
    const std::optional<int> atLoginStatus = atLogin.WaitForExit(30s);
    ASSERT_TRUE(atLoginStatus.has_value()) << "the start at login did not end";
    EXPECT_TRUE(WIFEXITED(*atLoginStatus) && WEXITSTATUS(*atLoginStatus) == 0) << *atLoginStatus;
    EXPECT_THAT(ReadFileBytes(secondErrors), HasSubstr("Quillmoor already runs."));
    EXPECT_TRUE(first.Running());

    first.Signal(SIGTERM);
    ASSERT_TRUE(first.WaitForExit(30s).has_value());
    EXPECT_EQ(server.ConnectionCount(), 1u);
    EXPECT_EQ(FilesIn(m_home.Destination()).size(), 1u);
    const std::vector<std::string> messages = LogMessages(m_log);
    EXPECT_EQ(std::count(messages.begin(), messages.end(), "e2e: start by timer"), 1) << ReadFileBytes(m_log);
}

// The same program under another name keeps its own settings file, so it is an instance of its own.
TEST_F(EndToEndTest, TheProgramUnderAnotherNameRunsBesideTheFirst) {
    HttpTestServer server(HttpTestScript{HttpTestStep::Raw(HttpOkHead()), HttpTestStep::Stream(4096, 1ms)});
    PrepareSettings(server.Url("/stream.ogg"));
    const std::vector<std::string> environment = m_home.Environment();
    const std::filesystem::path renamed = m_home.Path() / "radio-two";
    std::filesystem::create_symlink(kExecutable, renamed);

    ChildProcess first(kExecutable, environment);
    ASSERT_TRUE(server.WaitForRequests(1));
    ChildProcess other(renamed.string(), environment);
    const std::filesystem::path otherLock = m_home.ConfigHome() / "Vennacott" / "radio-two.conf.instance-lock";
    ASSERT_TRUE(Eventually([&] { return std::filesystem::exists(otherLock) || !other.Running(); }, 30s));
    EXPECT_TRUE(other.Running());
    EXPECT_TRUE(first.Running());

    for (ChildProcess* program : {&first, &other}) {
        program->Signal(SIGTERM);
        const std::optional<int> status = program->WaitForExit(30s);
        ASSERT_TRUE(status.has_value());
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
    }
    // Each wrote its own store at its end; the other one's list is empty, the first keeps its recording.
    EXPECT_TRUE(std::filesystem::exists(m_home.ConfigHome() / "Vennacott" / "radio-two.conf"));
    ProfileStore store(kSettingsVendor, kSettingsApplication);
    EXPECT_EQ(store.GetProfileInt(QString(), QStringLiteral("recordings"), 0), 1);
}

// The window cannot share the store with a headless run: it says so, and a logout (SIGTERM) while its message is up
// ends it at once; the headless run goes on recording.
TEST_F(EndToEndTest, AWindowStartWhileTheHeadlessProgramRunsSaysSoAndEndsOnSigterm) {
    HttpTestServer server(HttpTestScript{HttpTestStep::Raw(HttpOkHead()), HttpTestStep::Stream(4096, 1ms)});
    PrepareSettings(server.Url("/stream.ogg"));
    const std::vector<std::string> environment = m_home.Environment();
    ChildProcess headless(kExecutable, {"--headless"}, environment, {}, (m_home.Path() / "headless.err").string());
    ASSERT_TRUE(server.WaitForRequests(1));

    const std::string windowErrors = (m_home.Path() / "window.err").string();
    ChildProcess window(kExecutable, {}, environment, {}, windowErrors);
    ASSERT_TRUE(Eventually(
        [&] { return ReadFileBytes(windowErrors).find("already runs without a window") != std::string::npos; }, 30s))
        << ReadFileBytes(windowErrors);
    window.Signal(SIGTERM);
    const std::optional<int> windowStatus = window.WaitForExit(30s);
    ASSERT_TRUE(windowStatus.has_value()) << "the window start waited for its message box after SIGTERM";
    EXPECT_TRUE(WIFEXITED(*windowStatus) && WEXITSTATUS(*windowStatus) == 1) << *windowStatus;
    EXPECT_TRUE(headless.Running());

    headless.Signal(SIGTERM);
    ASSERT_TRUE(headless.WaitForExit(30s).has_value());
    EXPECT_EQ(server.ConnectionCount(), 1u);
    EXPECT_EQ(FilesIn(m_home.Destination()).size(), 1u);
}

} // namespace
