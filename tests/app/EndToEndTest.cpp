// The whole program as a user runs it: the built executable, a prepared settings file, a loopback stream, and
// SIGTERM as a desktop logout sends it.

#include "model/Calendar.h"
#include "store/ProfileStore.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Eventually.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/TempDir.h"

#include <QSettings>
#include <QString>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;

// The program under test, built by the same build.
const char* const kExecutable = QUILLMOOR_EXECUTABLE;

std::vector<std::string> LogLines(const std::filesystem::path& log) {
    std::vector<std::string> lines;
    std::istringstream in(ReadFileBytes(log));
    for (std::string line; std::getline(in, line, '\n');) {
        lines.push_back(line);
    }
    return lines;
}

// The text after the "%Y-%m-%d %H:%M:%S " time stamp, without the line end.
std::string Message(const std::string& line) {
    static const std::regex kStamp(R"(^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2} (.*)\r$)");
    std::smatch match;
    return std::regex_match(line, match, kStamp) ? match[1].str() : "(malformed) " + line;
}

class EndToEndTest : public ::testing::Test {
protected:
    std::filesystem::path ConfigHome() const { return m_home.Path() / "config"; }
    std::filesystem::path SettingsFile() const { return ConfigHome() / "Vennacott" / "quillmoor.conf"; }

    // The settings the program finds at start: the log in the temporary folder and one Once recording whose
    // window is open now. "standard target directory" is left out, so the write-back at exit shows.
    void PrepareSettings(const std::string& url) {
        std::filesystem::create_directories(ConfigHome());
        std::filesystem::create_directories(m_destination);
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(ConfigHome()));
        ProfileStore store(QStringLiteral("Vennacott"), QStringLiteral("quillmoor"));
        const QString top;
        const QString section = QStringLiteral("recording 0");
        store.WriteProfileString(top, QStringLiteral("logfile"), QString::fromStdString(m_log.string()));
        store.WriteProfileInt(section, QStringLiteral("type"), 2);
        store.WriteProfileInt(section, QStringLiteral("start time 1"), 0);
        store.WriteProfileInt(section, QStringLiteral("start time 2"), static_cast<int>(CurrentMoment() - 60));
        store.WriteProfileInt(section, QStringLiteral("duration"), 60);
        store.WriteProfileInt(section, QStringLiteral("buffer size KB"), 8);
        store.WriteProfileString(section, QStringLiteral("url"), QString::fromStdString(url));
        store.WriteProfileString(section, QStringLiteral("recording name"), QStringLiteral("e2e"));
        store.WriteProfileString(section, QStringLiteral("destination dir"),
                                 QString::fromStdString(m_destination.string() + "/"));
        store.WriteProfileInt(top, QStringLiteral("recordings"), 1);
        store.Sync();
    }

    std::vector<std::string> ChildEnvironment() const {
        return {"HOME=" + m_home.Path().string(),
                "XDG_CONFIG_HOME=" + ConfigHome().string(),
                "XDG_RUNTIME_DIR=" + m_home.Path().string(),
                "QT_QPA_PLATFORM=offscreen",
                "TZ=UTC0",
                "LANG=C.UTF-8",
                "PATH=/usr/bin:/bin"};
    }

    TempDir m_home;
    std::filesystem::path m_log = m_home.Path() / "activity.log";
    std::filesystem::path m_destination = m_home.Path() / "recordings";
};

TEST_F(EndToEndTest, RecordsTheOpenWindowAndShutsDownCleanlyOnSigterm) {
    // An endless stream, 4 KiB every millisecond: an 8 KiB read never waits long, so the drain is short.
    HttpTestServer server(HttpTestScript{HttpTestStep::Raw(HttpOkHead()), HttpTestStep::Stream(4096, 1ms)});
    PrepareSettings(server.Url("/stream.ogg"));

    ChildProcess program(kExecutable, ChildEnvironment());
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(server.WaitForRequests(1));
    // Some data on disk before the signal: a few buffers' worth reached the file.
    ASSERT_TRUE(Eventually(
        [&] {
            for (const auto& file : std::filesystem::directory_iterator(m_destination)) {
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

    std::vector<std::string> messages;
    for (const auto& line : LogLines(m_log)) {
        messages.push_back(Message(line));
    }
    ASSERT_EQ(messages.size(), 5u) << ReadFileBytes(m_log);
    EXPECT_EQ(messages[0], "e2e: start by timer");
    EXPECT_EQ(messages[1], "e2e: starting recording");
    EXPECT_THAT(messages[2], ::testing::StartsWith("e2e: created output file "));
    EXPECT_EQ(messages[3], "e2e: stop by timer (or maybe closing the recorder)");
    EXPECT_EQ(messages[4], "e2e: finished recording");

    const std::string fileName = messages[2].substr(std::string("e2e: created output file ").size());
    EXPECT_TRUE(std::regex_match(fileName, std::regex(R"(e2e_\d{4}-\d{2}-\d{2}_001\.ogg)"))) << fileName;
    std::vector<std::filesystem::path> files;
    for (const auto& file : std::filesystem::directory_iterator(m_destination)) {
        files.push_back(file.path().filename());
    }
    EXPECT_THAT(files, ElementsAre(std::filesystem::path(fileName)));

    const std::string recorded = ReadFileBytes(m_destination / fileName);
    ASSERT_GE(recorded.size(), 64u * 1024u);
    EXPECT_LE(recorded.size(), server.BodyBytesSent(0));
    EXPECT_TRUE(recorded == HttpTestServer::BodyPattern(0, recorded.size()))
        << "the file is not a prefix of the stream";

    // Written back at exit: the value the prepared file lacked is there now, the recording is kept.
    ProfileStore store(QStringLiteral("Vennacott"), QStringLiteral("quillmoor"));
    EXPECT_EQ(store.GetProfileString(QString(), QStringLiteral("standard target directory"), QStringLiteral("?")),
              QString::fromStdString(m_home.Path().string() + "/"));
    EXPECT_EQ(store.GetProfileInt(QString(), QStringLiteral("recordings"), 0), 1);
    EXPECT_EQ(store.GetProfileString(QStringLiteral("recording 0"), QStringLiteral("recording name"), QString()),
              QStringLiteral("e2e"));
}

} // namespace
