// Faults met by the built program as a user runs it (offscreen, a temporary home, loopback streams): a damaged
// settings file, a kill in the middle of the save at exit, and SIGTERM while recordings run or wait out a failure.

#include "history/HistoryStore.h"
#include "store/ProfileStore.h"
#include "store/StoreLayout.h"
#include "tests/faults/FaultFixture.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Eventually.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/ProgramHome.h"
#include "tests/support/TempDir.h"

#include <QSettings>
#include <QString>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using namespace faults;
using ::testing::ElementsAre;
using ::testing::MatchesRegex;

// The program under test, built by the same build.
const char* const kExecutable = QUILLMOOR_EXECUTABLE;
// Covers the program's own 15-second failure wait during the drain, with room to spare.
constexpr auto kExitLimit = 60s;
constexpr auto kLimit = 30s;

std::int64_t Now() {
    return static_cast<std::int64_t>(std::time(nullptr));
}

// The number of threads of a running process; 0 once it is gone.
std::uint64_t ThreadsOf(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("Threads:")) {
            return std::stoull(line.substr(8));
        }
    }
    return 0;
}

class ProgramFaultTest : public ::testing::Test {
protected:
    ProgramFaultTest() { std::filesystem::create_directories(m_home.SettingsFile().parent_path()); }

    StoredRecording Recording(const std::string& name, const std::string& url) const {
        StoredRecording recording;
        recording.start = Now() - 60;
        recording.duration = 60;
        recording.url = url;
        recording.name = name;
        recording.destDir = m_home.DestinationDir();
        return recording;
    }

    // The program's environment: everything in the temporary home. Plain http goes through a proxy that refuses,
    // except for loopback, so an entry with the built-in default URL fails at once instead of asking the network.
    std::vector<std::string> Environment() const {
        const std::string proxy = "http://127.0.0.1:" + std::to_string(m_refusingPort);
        std::vector<std::string> environment = m_home.Environment();
        environment.insert(environment.end(), {"http_proxy=" + proxy, "https_proxy=" + proxy, "no_proxy=127.0.0.1"});
        return environment;
    }

    bool WaitForLog(const std::function<bool(const std::vector<std::string>&)>& condition) {
        return Eventually([&] { return condition(LogMessages(m_log)); }, kLimit);
    }

    // Ends the program the way a desktop logout does and waits for it; true when it ended normally.
    ::testing::AssertionResult Terminate(ChildProcess& program) {
        program.Signal(SIGTERM);
        const std::optional<int> status = program.WaitForExit(kExitLimit);
        if (!status) {
            return ::testing::AssertionFailure() << "the program did not end after SIGTERM";
        }
        if (!WIFEXITED(*status)) {
            return ::testing::AssertionFailure() << "the program ended abnormally, wait status " << *status;
        }
        return ::testing::AssertionSuccess();
    }

    ProgramHome m_home;
    std::filesystem::path m_log = m_home.Path() / "activity.log";
    std::uint16_t m_refusingPort = RefusingLoopbackPort();
};

HttpTestScript EndlessStream() {
    return {HttpTestStep::Raw(HttpOkHead()), HttpTestStep::Stream(4096, 1ms)};
}

std::string StartHigh(std::int64_t start) {
    return std::to_string(static_cast<std::int32_t>(start >> 32));
}
std::string StartLow(std::int64_t start) {
    return std::to_string(static_cast<std::int32_t>(static_cast<std::uint32_t>(start)));
}

TEST_F(ProgramFaultTest, DamagedSettingsFileStartsShowsWhatItCanAndIsSavedSoundAtExit) {
    HttpTestServer server(EndlessStream());
    const std::int64_t start = Now() - 60;
    // Written by hand, as a damaged file would be: QSettings' INI escapes spaces in names as %20.
    std::string conf = "[General]\n"
                       "recordings=4294967295\n"
                       "logfile=" +
                       m_log.string() +
                       "\n"
                       "\x01\x02 garbage without an equals sign\n"
                       "=a value without a name\n"
                       "[recording%200]\n"
                       "type=2\n"
                       "start%20time%201=" +
                       StartHigh(start) +
                       "\n"
                       "start%20time%202=" +
                       StartLow(start) +
                       "\n"
                       "duration=60\n"
                       "buffer%20size%20KB=8\n"
                       "url=" +
                       server.Url("/good.mp3") +
                       "\n"
                       "recording%20name=good\n"
                       "destination%20dir=" +
                       m_home.DestinationDir() +
                       "\n"
                       "[recording%201]\n"
                       "type=5\n"
                       "start%20time%201=" +
                       StartHigh(start) +
                       "\n"
                       "start%20time%202=" +
                       StartLow(start) +
                       "\n"
                       "url=" +
                       server.Url("/five.mp3") +
                       "\n"
                       "recording%20name=five\n"
                       "destination%20dir=" +
                       m_home.DestinationDir() +
                       "\n"
                       "[recording%202]\n"
                       "type=0\n"
                       "start%20time%201=-1\n"
                       "start%20time%202=0\n"
                       "url=" +
                       server.Url("/negative.mp3") +
                       "\n"
                       "recording%20name=negative\n"
                       "destination%20dir=" +
                       m_home.DestinationDir() +
                       "\n"
                       "[recording%203]\n"
                       "type=Daily\n"
                       "start%20time%201=@ByteArray(\\0\\x1)\n"
                       "start%20time%202=yesterday\n"
                       "duration=forever\n"
                       "buffer%20size%20KB=big\n"
                       "url=" +
                       server.Url("/kinds.mp3") +
                       "\n"
                       "recording%20name=kinds\n"
                       "destination%20dir=" +
                       m_home.DestinationDir() +
                       "\n"
                       "[[[ a broken section header\n"
                       "\xff\xfe=\x80\x81\n"
                       "[recording%204\n";
    WriteFileBytes(m_home.SettingsFile(), conf);

    ChildProcess program(kExecutable, Environment());
    ASSERT_TRUE(program.Started());
    // Both readable entries record: the good one as stored, the one of wrong kinds from its defaults (Weekly,
    // starting at the time of loading).
    ASSERT_TRUE(WaitForLog([](const auto& messages) {
        return !CreatedFiles(messages, "good").empty() && !CreatedFiles(messages, "kinds").empty();
    })) << ReadFileBytes(m_log);
    // However large the stored count, the program does not start a thread per imaginary entry.
    for (int sample = 0; sample < 10 && program.Running(); ++sample) {
        EXPECT_LE(ThreadsOf(program.Pid()), 100u) << "sample " << sample;
        std::this_thread::sleep_for(50ms);
    }
    ASSERT_TRUE(program.Running());
    ASSERT_TRUE(Terminate(program));

    const auto messages = LogMessages(m_log);
    for (const char* name : {"good", "kinds"}) {
        EXPECT_TRUE(StartsAndEndsPair(messages, name)) << name;
        EXPECT_EQ(MessagesOf(messages, name).back(), std::string(name) + ": finished recording");
    }
    EXPECT_TRUE(MessagesOf(messages, "five").empty()) << "type 5 is never started";
    EXPECT_TRUE(MessagesOf(messages, "negative").empty()) << "a start before 1970 is never due";

    // A sound store: it parses, holds every entry it counts with all its values, and kept what it could read.
    QSettings settings(QString::fromStdString(m_home.SettingsFile().string()), QSettings::IniFormat);
    ASSERT_EQ(settings.status(), QSettings::NoError);
    const std::string saved = ReadFileBytes(m_home.SettingsFile());
    EXPECT_EQ(saved.find("garbage"), std::string::npos);
    ProfileStore store(kSettingsVendor, kSettingsApplication);
    // The four stored sections, and no entry for a counted section that the file does not hold.
    const int count = store.GetProfileInt(QString(), QStringLiteral("recordings"), -1);
    ASSERT_EQ(count, 4);
    const QStringList names{QStringLiteral("type"),           QStringLiteral("start time 1"),
                            QStringLiteral("start time 2"),   QStringLiteral("duration"),
                            QStringLiteral("buffer size KB"), QStringLiteral("url"),
                            QStringLiteral("recording name"), QStringLiteral("destination dir")};
    for (int number = 0; number < count; ++number) {
        settings.beginGroup(QStringLiteral("recording %1").arg(number));
        for (const QString& name : names) {
            EXPECT_TRUE(settings.contains(name)) << number << " " << name.toStdString();
        }
        settings.endGroup();
    }
    const auto value = [&](int number, const char* name) {
        return store.GetProfileString(QStringLiteral("recording %1").arg(number), QString::fromLatin1(name),
                                      QStringLiteral("(missing)"));
    };
    EXPECT_EQ(value(0, "recording name"), QStringLiteral("good"));
    EXPECT_EQ(value(1, "type"), QStringLiteral("5"));
    EXPECT_EQ(value(2, "start time 1"), QStringLiteral("-1"));
    EXPECT_EQ(value(2, "start time 2"), QStringLiteral("0"));
    EXPECT_EQ(value(3, "type"), QStringLiteral("1"));
    EXPECT_EQ(value(3, "duration"), QStringLiteral("3600"));
    EXPECT_EQ(value(3, "buffer size KB"), QStringLiteral("256"));
    EXPECT_EQ(value(3, "recording name"), QStringLiteral("kinds"));
    EXPECT_EQ(value(4, "recording name"), QStringLiteral("(missing)"));
    EXPECT_THAT(LogMessages(m_log),
                ::testing::Contains("settings: the count of recordings in " + m_home.SettingsFile().string() +
                                    " is damaged (\"4294967295\"); every recording section found was read instead: "
                                    "4 entries"));
}

TEST_F(ProgramFaultTest, StrayQuoteInTheLogPathLosesNoRecordingAndKeepsTheDamagedFile) {
    HttpTestServer stream(EndlessStream());
    WriteStoredSettings(m_log, {Recording("one", stream.Url("/one.mp3")), Recording("two", stream.Url("/two.mp3"))});
    // A quote opened by hand and never closed: the INI reader would take the rest of the file as the log path.
    std::string damaged = ReadFileBytes(m_home.SettingsFile());
    damaged.insert(damaged.find("logfile=") + 8, "\"");
    WriteFileBytes(m_home.SettingsFile(), damaged);

    ChildProcess program(kExecutable, Environment());
    ASSERT_TRUE(program.Started());
    // The damaged line is left out, so the log is at its default place.
    const std::filesystem::path log = m_home.Path() / "Wendlow.log";
    ASSERT_TRUE(Eventually(
        [&] {
            const auto messages = LogMessages(log);
            return !CreatedFiles(messages, "one").empty() && !CreatedFiles(messages, "two").empty();
        },
        kLimit))
        << ReadFileBytes(log);
    // The message about the damaged file is up over the window; the program still ends at once.
    ASSERT_TRUE(Terminate(program));
    const auto messages = LogMessages(log);
    EXPECT_TRUE(StartsAndEndsPair(messages, "one"));
    EXPECT_TRUE(StartsAndEndsPair(messages, "two"));

    ProfileStore store(kSettingsVendor, kSettingsApplication);
    EXPECT_EQ(store.GetProfileInt(QString(), QStringLiteral("recordings"), -1), 2);
    EXPECT_EQ(store.GetProfileString(QStringLiteral("recording 1"), QStringLiteral("recording name"), {}),
              QStringLiteral("two"));
    std::vector<std::filesystem::path> copies;
    for (const auto& file : std::filesystem::directory_iterator(m_home.SettingsFile().parent_path())) {
        if (file.path().filename().string().starts_with("quillmoor.conf.damaged-")) {
            copies.push_back(file.path());
        }
    }
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(ReadFileBytes(copies[0]), damaged);
    EXPECT_EQ(std::filesystem::status(copies[0]).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // The damaged file never becomes the backup. (The entries had no ids, so the list was saved once at start too:
    // a backup may be that sound save.)
    const std::filesystem::path backup = m_home.SettingsFile().string() + ".bak";
    if (std::filesystem::exists(backup)) {
        EXPECT_NE(ReadFileBytes(backup), damaged);
        EXPECT_NE(ReadFileBytes(backup).find("recording%201"), std::string::npos) << "the backup is the whole list";
    }
}

TEST_F(ProgramFaultTest, SigtermWhileRecordingsRunAndOneWaitsOutAFailureEndsEveryRecordingAndSavesTheList) {
    HttpTestServer stream(EndlessStream());
    HttpTestServer refusing(HttpTestScript{HttpTestStep::Raw(HttpStatusHead(404, "Not Found"))});
    WriteStoredSettings(m_log, {Recording("one", stream.Url("/one.mp3")), Recording("two", stream.Url("/two.ogg")),
                                Recording("refused", refusing.Url("/refused.mp3"))});

    ChildProcess program(kExecutable, Environment());
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(WaitForLog([](const auto& messages) {
        return !CreatedFiles(messages, "one").empty() && !CreatedFiles(messages, "two").empty() &&
               Contains(messages, "refused: http state != 200 -> stop. Waiting 15 seconds.");
    })) << ReadFileBytes(m_log);
    ASSERT_TRUE(Terminate(program));

    const auto messages = LogMessages(m_log);
    for (const char* name : {"one", "two"}) {
        const auto own = MessagesOf(messages, name);
        EXPECT_THAT(own, ElementsAre(std::string(name) + ": start by timer", std::string(name) + ": starting recording",
                                     std::string(name) + ": created output file " + CreatedFiles(messages, name)[0],
                                     std::string(name) + ": stop by timer (or maybe closing the recorder)",
                                     std::string(name) + ": finished recording"));
        const std::string recorded = ReadFileBytes(m_home.Destination() / CreatedFiles(messages, name)[0]);
        EXPECT_FALSE(recorded.empty());
        EXPECT_TRUE(IsStreamPrefix(recorded)) << name;
    }
    // The exit cut the refused one's pause short; it asks nothing more of it, since it had already given up.
    EXPECT_THAT(MessagesOf(messages, "refused"),
                ElementsAre("refused: start by timer", "refused: starting recording",
                            MatchesRegex("refused: 127\\.0\\.0\\.1:[0-9]+ answered 404 Not Found"),
                            "refused: http state != 200 -> stop. Waiting 15 seconds.", "refused: finished recording"));

    ProfileStore store(kSettingsVendor, kSettingsApplication);
    EXPECT_EQ(store.GetProfileInt(QString(), QStringLiteral("recordings"), 0), 3);
    EXPECT_EQ(store.GetProfileString(QString(), QStringLiteral("standard target directory"), QString()),
              QString::fromStdString(m_home.Path().string() + "/"));
    EXPECT_EQ(store.GetProfileString(QStringLiteral("recording 2"), QStringLiteral("recording name"), QString()),
              QStringLiteral("refused"));
}

// Whether anything besides the settings file itself is in its folder: the lock and the temporary file of a save.
bool SaveUnderWay(const std::filesystem::path& settingsFile) {
    std::error_code error;
    for (const auto& item : std::filesystem::directory_iterator(settingsFile.parent_path(), error)) {
        if (item.path() != settingsFile) {
            return true;
        }
    }
    return false;
}

// Waits, polling closely, until the program's save has begun or the program has ended.
void WaitForSaveToBegin(ChildProcess& program, const std::filesystem::path& settingsFile) {
    const auto deadline = std::chrono::steady_clock::now() + kExitLimit;
    while (!SaveUnderWay(settingsFile) && program.Running() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(100us);
    }
}

// A save at exit killed at any moment leaves the old file or the new one, each complete.
TEST_F(ProgramFaultTest, SigkillDuringTheSaveAtExitLeavesTheOldOrTheNewCompleteFile) {
    HttpTestServer server(EndlessStream());
    // Many idle entries make the save long enough to be hit; one running entry tells when the program is up.
    std::vector<StoredRecording> recordings{Recording("up", server.Url("/up.mp3"))};
    for (int i = 0; i < 900; ++i) {
        StoredRecording idle = Recording("idle " + std::to_string(i), "http://127.0.0.1:9/idle.mp3");
        idle.start = 1'000'000'000;
        recordings.push_back(idle);
    }
    // Stored ids, so every run saves the same file (an entry without one gets a random id on loading).
    for (std::size_t i = 0; i < recordings.size(); ++i) {
        char id[24];
        std::snprintf(id, sizeof id, "a%07zx", i);
        recordings[i].id = id;
    }
    WriteStoredSettings(m_log, recordings);
    // Without "standard target directory" the save at exit writes a file that differs from this one.
    const std::string oldVersion = ReadFileBytes(m_home.SettingsFile());
    ASSERT_EQ(oldVersion.find("standard"), std::string::npos);
    ASSERT_FALSE(SaveUnderWay(m_home.SettingsFile()));

    std::size_t requests = 0;
    const auto runUntilUp = [&](ChildProcess& program) {
        ++requests;
        return program.Started() && server.WaitForRequests(requests);
    };

    // One undisturbed run gives the new version and how long its save takes, to spread the kills over it.
    std::string newVersion;
    std::chrono::nanoseconds saving{};
    {
        ChildProcess program(kExecutable, Environment());
        ASSERT_TRUE(runUntilUp(program));
        program.Signal(SIGTERM);
        WaitForSaveToBegin(program, m_home.SettingsFile());
        const auto began = std::chrono::steady_clock::now();
        ASSERT_TRUE(program.WaitForExit(kExitLimit).has_value());
        saving = std::chrono::steady_clock::now() - began;
        newVersion = ReadFileBytes(m_home.SettingsFile());
    }
    ASSERT_NE(newVersion, oldVersion);
    ASSERT_NE(newVersion.find("standard"), std::string::npos);

    constexpr int kRounds = 6;
    int oldSeen = 0;
    int newSeen = 0;
    std::set<std::string> leftovers;
    for (int round = 0; round < kRounds; ++round) {
        // A killed save leaves its lock and temporary file behind; the next save copes with them (the store's own
        // tests show it), but here they would hide the start of the next save from the watch.
        std::error_code error;
        for (const auto& item : std::filesystem::directory_iterator(m_home.SettingsFile().parent_path(), error)) {
            if (item.path() != m_home.SettingsFile()) {
                leftovers.insert(item.path().filename().string());
                std::filesystem::remove(item.path(), error);
            }
        }
        WriteFileBytes(m_home.SettingsFile(), oldVersion);
        ChildProcess program(kExecutable, Environment());
        ASSERT_TRUE(runUntilUp(program)) << round;
        program.Signal(SIGTERM);
        WaitForSaveToBegin(program, m_home.SettingsFile());
        // The last rounds reach past the rename that ends the save.
        std::this_thread::sleep_for(saving * round / (kRounds - 3));
        program.Signal(SIGKILL);
        ASSERT_TRUE(program.WaitForExit(kExitLimit).has_value());

        const std::string after = ReadFileBytes(m_home.SettingsFile());
        EXPECT_TRUE(after == oldVersion || after == newVersion) << "round " << round << ":\n" << after;
        oldSeen += after == oldVersion ? 1 : 0;
        newSeen += after == newVersion ? 1 : 0;
    }
    // Not a requirement, only what the rounds happened to hit.
    std::printf("save of %lld us; kills leaving the old file: %d, the new file: %d; left beside it:",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(saving).count()), oldSeen,
                newSeen);
    for (const std::string& leftover : leftovers) {
        std::printf(" %s", leftover.c_str());
    }
    std::printf("\n");
}

// A kill inside a recording window leaves its record open; the next start goes on with the same record, so the
// window's story holds both parts and the time between them. The entry is stored without an id, as an older
// version wrote it: the id made at the first start must be the one the second start finds.
TEST_F(ProgramFaultTest, SigkillInsideAWindowLeavesARecordThatTheNextStartContinues) {
    HttpTestServer server(EndlessStream());
    WriteStoredSettings(m_log, {Recording("show", server.Url("/live.mp3"))});
    const std::filesystem::path history = m_home.Path() / ".local/share/quillmoor/history.sqlite";
    const auto records = [&] {
        try {
            return HistoryStore::OpenForReading(history)->Records();
        } catch (const std::exception&) {
            return std::vector<HistoryRecord>{};
        }
    };
    const auto partsWithBytes = [&](std::size_t count) {
        return Eventually(
            [&] {
                const auto found = records();
                return found.size() == 1 && found[0].m_parts.size() == count && found[0].m_parts.back().m_bytes > 0;
            },
            kLimit);
    };
    {
        ChildProcess program(kExecutable, Environment());
        ASSERT_TRUE(program.Started());
        ASSERT_TRUE(partsWithBytes(1)) << ReadFileBytes(m_log);
        program.Signal(SIGKILL);
        ASSERT_TRUE(program.WaitForExit(kExitLimit).has_value());
    }
    ChildProcess program(kExecutable, Environment());
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(partsWithBytes(2)) << ReadFileBytes(m_log);
    ASSERT_TRUE(Terminate(program));

    const auto found = records();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_FALSE(found[0].m_outcome.has_value()) << "the window is still open";
    const auto files = CreatedFiles(LogMessages(m_log), "show");
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(std::filesystem::path(found[0].m_parts[0].m_file).filename(), files[0]);
    EXPECT_EQ(std::filesystem::path(found[0].m_parts[1].m_file).filename(), files[1]);
    for (const std::string& message : LogMessages(m_log)) {
        EXPECT_FALSE(message.starts_with("Missed recording")) << message;
    }
}

// A settings folder the lock file cannot be made in is said to be one, with the window too: not "already runs".
TEST_F(ProgramFaultTest, AReadOnlySettingsFolderIsNamedInsteadOfAnotherInstance) {
    const bool asSuperuser = ::geteuid() == 0;
    if (asSuperuser && ::access("/usr/bin/setpriv", X_OK) != 0) {
        GTEST_SKIP() << "file modes do not bind the superuser, and setpriv is missing to run as another user";
    }
    WriteStoredSettings(m_log, {});
    const std::filesystem::path folder = m_home.SettingsFile().parent_path();
    std::vector<std::string> arguments;
    std::string program = kExecutable;
    if (asSuperuser) {
        constexpr uid_t kNobody = 65534;
        ::chown(m_home.Path().c_str(), kNobody, kNobody);
        for (const auto& item : std::filesystem::recursive_directory_iterator(m_home.Path())) {
            ::lchown(item.path().c_str(), kNobody, kNobody);
        }
        arguments = {"--reuid=65534", "--regid=65534", "--clear-groups", "--", kExecutable};
        program = "/usr/bin/setpriv";
    }
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    const std::filesystem::path errors = m_home.Path() / "window.err";
    ChildProcess window(program, arguments, Environment(), {}, errors.string());
    ASSERT_TRUE(window.Started());
    const std::string message =
        "Quillmoor cannot start: cannot create the lock file in " + folder.string() + ": permission denied.";
    // The same words are in the message box, which a logout (SIGTERM) closes.
    ASSERT_TRUE(Eventually([&] { return ReadFileBytes(errors).find(message) != std::string::npos; }, kLimit))
        << ReadFileBytes(errors);
    window.Signal(SIGTERM);
    const std::optional<int> status = window.WaitForExit(kExitLimit);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << *status;
    EXPECT_EQ(ReadFileBytes(errors).find("already runs"), std::string::npos);
    ::chmod(folder.c_str(), 0755);
}

} // namespace
