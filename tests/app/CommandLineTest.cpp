// The built program without a window, as a server runs it: --headless with no display, and the list commands
// with and without a running instance. The store is compared key by key, as its file holds it.

#include "history/HistoryStore.h"
#include "model/Calendar.h"
#include "model/EntryId.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Eventually.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/LocalSocket.h"
#include "tests/support/LogMessages.h"
#include "tests/support/ProgramHome.h"
#include "tests/support/RecordingFaults.h"
#include "tests/support/StoredSettings.h"
#include "tests/support/TempDir.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <date/date.h>
#include <date/tz.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using ::testing::ContainsRegex;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

const char* const kExecutable = QUILLMOOR_EXECUTABLE;
constexpr uid_t kNobody = 65534;

// "2030-01-01 10:00" in the children's zone, UTC.
constexpr std::int64_t kStart2030 = 1'893'492'000;

// The settings file's values by "section/key", exactly as the file spells them.
using StoreKeys = std::map<std::string, std::string>;

StoreKeys ReadStoreKeys(const std::filesystem::path& file) {
    StoreKeys keys;
    std::istringstream lines(ReadFileBytes(file));
    std::string section;
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with('[') && line.ends_with(']')) {
            section = line.substr(1, line.size() - 2);
        } else if (const auto equals = line.find('='); equals != std::string::npos) {
            keys[section + "/" + line.substr(0, equals)] = line.substr(equals + 1);
        }
    }
    return keys;
}

struct ProgramRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

class CommandLineTest : public ::testing::Test {
protected:
    // No display of any kind, and no platform choice: the program must not need one.
    std::vector<std::string> ChildEnvironment() const {
        std::vector<std::string> environment{"HOME=" + m_home.Path().string(),
                                             "XDG_CONFIG_HOME=" + m_home.ConfigHome().string(), "TZ=" + m_tz,
                                             "LANG=C.UTF-8", "PATH=/usr/bin:/bin"};
        if (m_runtimeDir) {
            environment.push_back("XDG_RUNTIME_DIR=" + *m_runtimeDir);
        }
        environment.insert(environment.end(), m_extraEnvironment.begin(), m_extraEnvironment.end());
        return environment;
    }

    // Whether RunUnprivileged can make file modes bind: as the superuser it needs setpriv (util-linux).
    static bool FileModesCanBind() { return ::geteuid() != 0 || ::access("/usr/bin/setpriv", X_OK) == 0; }
    // From here on the program runs as user nobody when the test runs as the superuser, for whom file modes do not
    // bind; the temporary home becomes nobody's.
    void RunUnprivileged() {
        if (::geteuid() != 0) {
            return;
        }
        m_unprivileged = true;
        ::chown(m_home.Path().c_str(), kNobody, kNobody);
        for (const auto& item : std::filesystem::recursive_directory_iterator(m_home.Path())) {
            ::lchown(item.path().c_str(), kNobody, kNobody);
        }
    }
    // Makes a file the program cannot write: another user's, or read-only for its owner.
    void MakeUnwritable(const std::filesystem::path& file) const {
        if (m_unprivileged) {
            ASSERT_EQ(::chown(file.c_str(), 0, 0), 0);
            ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
        } else {
            ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
        }
    }

    std::unique_ptr<ChildProcess> Launch(const std::vector<std::string>& arguments, const std::string& out,
                                         const std::string& err) const {
        if (!m_unprivileged) {
            return std::make_unique<ChildProcess>(kExecutable, arguments, ChildEnvironment(), out, err);
        }
        std::vector<std::string> command{"--reuid=65534", "--regid=65534", "--clear-groups", "--", kExecutable};
        command.insert(command.end(), arguments.begin(), arguments.end());
        return std::make_unique<ChildProcess>("/usr/bin/setpriv", command, ChildEnvironment(), out, err);
    }

    ProgramRun Run(const std::vector<std::string>& arguments) {
        const std::string out = (m_home.Path() / "run.out").string();
        const std::string err = (m_home.Path() / "run.err").string();
        const std::unique_ptr<ChildProcess> started = Launch(arguments, out, err);
        ChildProcess& program = *started;
        const std::optional<int> status = program.WaitForExit(60s);
        ProgramRun run;
        if (status && WIFEXITED(*status)) {
            run.exitCode = WEXITSTATUS(*status);
        }
        run.out = ReadFileBytes(out);
        run.err = ReadFileBytes(err);
        return run;
    }

    std::unique_ptr<ChildProcess> StartHeadless() {
        auto program = Launch({"--headless"}, (m_home.Path() / "headless.out").string(), HeadlessErrors().string());
        EXPECT_TRUE(program->Started());
        // Ready once it answers a command: all well, or an entry that needs attention.
        EXPECT_TRUE(Eventually(
            [&] {
                const int exitCode = Run({"status"}).exitCode;
                return exitCode == 0 || exitCode == 4;
            },
            30s));
        return program;
    }
    std::filesystem::path HeadlessErrors() const { return m_home.Path() / "headless.err"; }

    static void EndOnSigterm(ChildProcess& program) {
        program.Signal(SIGTERM);
        const std::optional<int> status = program.WaitForExit(60s);
        ASSERT_TRUE(status.has_value()) << "the program did not end after SIGTERM";
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
    }

    // A stored recording into the temporary destination; its station (port 9) refuses unless a test sets url.
    StoredRecording Entry(const std::string& name, std::int64_t start) const {
        StoredRecording entry;
        entry.start = start;
        entry.url = "http://127.0.0.1:9/" + name + ".mp3";
        entry.name = name;
        entry.destDir = m_home.DestinationDir();
        return entry;
    }

    std::vector<std::string> AddArguments(const std::string& name) const {
        return {"add",
                "--name",
                name,
                "--url",
                "http://127.0.0.1:9/" + name + ".mp3",
                "--folder",
                m_home.DestinationDir(),
                "--start",
                "2030-01-01 10:00",
                "--duration",
                "30"};
    }

    ProgramHome m_home;
    std::filesystem::path m_log = m_home.Path() / "activity.log";
    bool m_unprivileged = false;
    std::string m_tz = "UTC0"; // the children's zone
    // The children's XDG_RUNTIME_DIR; empty: unset, as in an SSH session, cron or "sudo -u".
    std::optional<std::string> m_runtimeDir = m_home.Path().string();
    std::vector<std::string> m_extraEnvironment; // "NAME=value" for every child
};

TEST_F(CommandLineTest, CommandsWithoutAnInstanceChangeTheStoreExactly) {
    const StoredRecording first = Entry("first", kStart2030);
    ASSERT_TRUE(WriteStoredSettings(m_log, {first}));
    StoreKeys expected = ReadStoreKeys(m_home.SettingsFile());

    std::vector<std::string> add = AddArguments("second");
    add.insert(add.end(), {"--repeat", "weekly", "--buffer", "64"});
    const ProgramRun added = Run(add);
    ASSERT_EQ(added.exitCode, 0) << added.err;
    // The entry stored without an id got one on loading, and the new entry one of its own; the save keeps both.
    const StoreKeys afterAdd = ReadStoreKeys(m_home.SettingsFile());
    const std::string firstId = afterAdd.at("recording%200/id");
    const std::string secondId = afterAdd.at("recording%201/id");
    EXPECT_TRUE(IsEntryId(firstId)) << firstId;
    EXPECT_TRUE(IsEntryId(secondId)) << secondId;
    EXPECT_NE(firstId, secondId);
    expected["recording%200/id"] = firstId;
    expected["recording%201/id"] = secondId;
    // The save writes both settings, the new section and the count; nothing else changes.
    expected["General/standard%20target%20directory"] = m_home.Path().string() + "/";
    expected["recording%201/type"] = "1";
    expected["recording%201/start%20time%201"] = "0";
    expected["recording%201/start%20time%202"] = std::to_string(kStart2030);
    expected["recording%201/duration"] = "30";
    expected["recording%201/buffer%20size%20KB"] = "64";
    expected["recording%201/url"] = "http://127.0.0.1:9/second.mp3";
    expected["recording%201/recording%20name"] = "second";
    expected["recording%201/destination%20dir"] = m_home.DestinationDir();
    expected["General/recordings"] = "2";
    EXPECT_EQ(ReadStoreKeys(m_home.SettingsFile()), expected);

    const ProgramRun listed = Run({"list"});
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_THAT(listed.out, HasSubstr("1  first"));
    // A weekly entry starts on its weekday from now on, whatever the date of its start.
    EXPECT_THAT(listed.out, HasSubstr("2  second  "));
    EXPECT_THAT(listed.out, HasSubstr("  weekly   30  "));
    EXPECT_EQ(ReadStoreKeys(m_home.SettingsFile()), expected) << "list must not write";

    const ProgramRun json = Run({"list", "--json"});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    EXPECT_THAT(json.out, HasSubstr("\"name\": \"second\""));
    EXPECT_THAT(json.out, HasSubstr("\"id\": \"" + firstId + "\""));
    EXPECT_THAT(json.out, HasSubstr("\"id\": \"" + secondId + "\""));

    const ProgramRun edited = Run({"edit", "second", "--duration", "45", "--repeat", "daily"});
    ASSERT_EQ(edited.exitCode, 0) << edited.err;
    expected["recording%201/duration"] = "45";
    expected["recording%201/type"] = "0";
    EXPECT_EQ(ReadStoreKeys(m_home.SettingsFile()), expected);

    // The stable id names an entry as well as its number and name, and an edit keeps it.
    const ProgramRun editedById = Run({"edit", secondId, "--buffer", "32"});
    ASSERT_EQ(editedById.exitCode, 0) << editedById.err;
    expected["recording%201/buffer%20size%20KB"] = "32";
    EXPECT_EQ(ReadStoreKeys(m_home.SettingsFile()), expected);

    // The second moves into section 0, and section 1, behind the count, is gone.
    const ProgramRun removed = Run({"remove", firstId});
    ASSERT_EQ(removed.exitCode, 0) << removed.err;
    for (const char* key : {"type", "start%20time%201", "start%20time%202", "duration", "buffer%20size%20KB", "url",
                            "recording%20name", "destination%20dir", "id"}) {
        expected[std::string("recording%200/") + key] = expected[std::string("recording%201/") + key];
        expected.erase(std::string("recording%201/") + key);
    }
    expected["General/recordings"] = "1";
    EXPECT_EQ(ReadStoreKeys(m_home.SettingsFile()), expected);

    const ProgramRun missing = Run({"remove", "no such"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_THAT(missing.err, HasSubstr("No recording \"no such\""));
    EXPECT_EQ(ReadStoreKeys(m_home.SettingsFile()), expected);
}

// An entry whose window is open now records as soon as a program runs: the list says so rather than "never".
TEST_F(CommandLineTest, ListShowsAWindowOpenNowWithItsEnd) {
    StoredRecording open = Entry("open", CurrentMoment() - 60);
    open.duration = 30;
    StoredRecording over = Entry("over", CurrentMoment() - 3600);
    over.duration = 30;
    ASSERT_TRUE(WriteStoredSettings(m_log, {open, over}));
    // The program runs in UTC (see ChildEnvironment).
    const std::time_t end = static_cast<std::time_t>(open.start + 30 * 60);
    char until[8] = {};
    std::strftime(until, sizeof until, "%H:%M", std::gmtime(&end));

    const ProgramRun listed = Run({"list"});
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    // Without a running program nothing records yet: the open window waits for one.
    EXPECT_THAT(listed.out, ContainsRegex(std::string("1  open  waiting +now, until ") + until));
    EXPECT_THAT(listed.out, ContainsRegex("2  over  finished +never"));
    const ProgramRun json = Run({"list", "--json"});
    EXPECT_THAT(json.out, HasSubstr("\"window_open_until\": \""));
    EXPECT_THAT(json.out, HasSubstr("\"window_open_until\": null"));
    EXPECT_THAT(json.out, HasSubstr("\"state\": \"waiting\""));
    EXPECT_THAT(json.out, HasSubstr("\"state\": \"finished\""));
}

struct BadInput {
    const char* what;
    std::vector<std::string> replace; // option, value: replaces the option's value in a valid add
    const char* message;
};

void PrintTo(const BadInput& input, std::ostream* out) {
    *out << input.what;
}

class BadAddTest : public CommandLineTest, public ::testing::WithParamInterface<BadInput> {};

TEST_P(BadAddTest, ExitsWithStatus2AndItsMessageAndChangesNothing) {
    const StoredRecording first = Entry("first", kStart2030);
    ASSERT_TRUE(WriteStoredSettings(m_log, {first}));
    WriteFileBytes(m_home.Path() / "a-file", "x");
    const std::string before = ReadFileBytes(m_home.SettingsFile());

    std::vector<std::string> arguments = AddArguments("bad");
    const std::string option = GetParam().replace[0];
    const std::string value =
        GetParam().replace[1] == "<file>" ? (m_home.Path() / "a-file").string() : GetParam().replace[1];
    const auto at = std::find(arguments.begin(), arguments.end(), option);
    if (at == arguments.end()) {
        arguments.insert(arguments.end(), {option, value});
    } else if (value == "<omit>") {
        arguments.erase(at, at + 2);
    } else {
        *(at + 1) = value;
    }

    const ProgramRun run = Run(arguments);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_THAT(run.err, HasSubstr(GetParam().message));
    EXPECT_EQ(ReadFileBytes(m_home.SettingsFile()), before);
}

// The faults of the shared table (the editor's tests give it the same texts and expect the same messages), then
// the command line's own.
std::vector<BadInput> BadInputs() {
    std::vector<BadInput> inputs;
    for (const RecordingFault& fault : RecordingFaults()) {
        inputs.push_back(BadInput{fault.what, {std::string("--") + fault.option, fault.text}, fault.message.c_str()});
    }
    inputs.push_back(BadInput{"name omitted", {"--name", "<omit>"}, "Name: please enter a name"});
    inputs.push_back(BadInput{"window passed", {"--start", "2020-01-01 10:00"}, "This recording's time has passed"});
    inputs.push_back(BadInput{"unknown option", {"--colour", "red"}, "Unknown option 'colour'"});
    return inputs;
}

INSTANTIATE_TEST_SUITE_P(EachCheck, BadAddTest, ::testing::ValuesIn(BadInputs()), [](const auto& testInfo) {
    std::string name = testInfo.param.what;
    std::replace(name.begin(), name.end(), ' ', '_');
    return name;
});

// Over SSH, without any display: the window's start says how to record without one, before Qt could abort.
TEST_F(CommandLineTest, WithoutADisplayTheWindowsStartExits2AndNamesTheHeadlessRun) {
    const std::string out = (m_home.Path() / "window.out").string();
    const std::string err = (m_home.Path() / "window.err").string();
    ChildProcess window(kExecutable, {}, {}, out, err);
    const std::optional<int> status = window.WaitForExit(60s);
    ASSERT_TRUE(status.has_value());
    ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
    EXPECT_EQ(WEXITSTATUS(*status), 2);
    EXPECT_EQ(ReadFileBytes(err),
              "No display found. To record without a window: quillmoor --headless (see man quillmoor).\n");
    EXPECT_EQ(ReadFileBytes(out), "");
}

TEST_F(CommandLineTest, HelpAndVersionNeedNoList) {
    const ProgramRun version = Run({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_THAT(version.out, StartsWith("quillmoor 0."));
    const ProgramRun help = Run({"add", "--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_THAT(help.out, StartsWith("Usage: quillmoor add [options]\n"));
    EXPECT_THAT(help.out, HasSubstr("--duration <MIN>"));
    EXPECT_THAT(Run({"edit", "--help"}).out, StartsWith("Usage: quillmoor edit ID [options]\n"));
    EXPECT_THAT(Run({"history", "--help"}).out, StartsWith("Usage: quillmoor history [ID] [options]\n"));
    EXPECT_FALSE(std::filesystem::exists(m_home.SettingsFile()));
}

TEST_F(CommandLineTest, HeadlessTakesCommandsThatSurviveItsExitAndRefusesASecondHeadless) {
    const StoredRecording first = Entry("first", kStart2030);
    ASSERT_TRUE(WriteStoredSettings(m_log, {first}));
    const std::unique_ptr<ChildProcess> headless = StartHeadless();

    const ProgramRun second = Run({"--headless"});
    EXPECT_NE(second.exitCode, 0);
    EXPECT_THAT(second.err, HasSubstr("Quillmoor already runs"));
    EXPECT_THAT(second.err, HasSubstr("without a window"));

    ASSERT_EQ(Run(AddArguments("second")).exitCode, 0);
    ASSERT_EQ(Run(AddArguments("third")).exitCode, 0);
    ASSERT_EQ(Run({"edit", "third", "--duration", "90"}).exitCode, 0);
    ASSERT_EQ(Run({"remove", "first"}).exitCode, 0);
    const ProgramRun listed = Run({"list"});
    EXPECT_THAT(listed.out, HasSubstr("1  second"));
    EXPECT_THAT(listed.out, HasSubstr("2  third"));
    const ProgramRun stop = Run({"stop", "second"});
    EXPECT_EQ(stop.exitCode, 1);
    EXPECT_THAT(stop.err, HasSubstr("\"second\" is not recording."));

    EndOnSigterm(*headless);
    const StoreKeys keys = ReadStoreKeys(m_home.SettingsFile());
    EXPECT_EQ(keys.at("General/recordings"), "2");
    EXPECT_EQ(keys.at("recording%200/recording%20name"), "second");
    EXPECT_EQ(keys.at("recording%201/recording%20name"), "third");
    EXPECT_EQ(keys.at("recording%201/duration"), "90");
}

// A crash leaves the lock file and the socket behind; the next start takes both over.
TEST_F(CommandLineTest, HeadlessTakesOverWhatAKilledInstanceLeftBehind) {
    ASSERT_TRUE(WriteStoredSettings(m_log, {}));
    std::unique_ptr<ChildProcess> killed = StartHeadless();
    killed->Signal(SIGKILL);
    ASSERT_TRUE(killed->WaitForExit(30s).has_value());
    ASSERT_TRUE(std::filesystem::exists(m_home.SettingsFile().string() + ".instance-lock"));

    const std::unique_ptr<ChildProcess> next = StartHeadless();
    ASSERT_EQ(Run(AddArguments("after")).exitCode, 0);
    EXPECT_TRUE(next->Running());
    EndOnSigterm(*next);
    EXPECT_EQ(ReadStoreKeys(m_home.SettingsFile()).at("recording%200/recording%20name"), "after");
}

TEST_F(CommandLineTest, HeadlessRecordsWithoutADisplayShowsTheFileInStatusAndSavesOnSigterm) {
    HttpTestServer server(HttpTestScript{HttpTestStep::Raw(HttpOkHead()), HttpTestStep::Stream(4096, 1ms)});
    StoredRecording due = Entry("e2e", CurrentMoment() - 60);
    due.duration = 60;
    due.url = server.Url("/stream.ogg");
    ASSERT_TRUE(WriteStoredSettings(m_log, {due}));

    const std::unique_ptr<ChildProcess> headless = StartHeadless();
    ASSERT_TRUE(server.WaitForRequests(1));
    std::string fileName;
    ASSERT_TRUE(Eventually(
        [&] {
            for (const auto& file : std::filesystem::directory_iterator(m_home.Destination())) {
                fileName = file.path().filename().string();
                return file.file_size() >= 64 * 1024;
            }
            return false;
        },
        30s));

    const ProgramRun status = Run({"status"});
    EXPECT_EQ(status.exitCode, 0) << status.err;
    EXPECT_THAT(status.out, HasSubstr("e2e: " + (m_home.Destination() / fileName).string()));
    EXPECT_THAT(Run({"list"}).out, HasSubstr("1  e2e   recording"));
    // The running service is the windowless executable: no GUI library is mapped, not even unused.
    const std::string maps = ReadFileBytes("/proc/" + std::to_string(headless->Pid()) + "/maps");
    EXPECT_THAT(maps, HasSubstr("quillmoor-headless"));
    EXPECT_THAT(maps, Not(HasSubstr("libQt6Gui")));
    EXPECT_THAT(maps, Not(HasSubstr("libQt6Widgets")));

    EndOnSigterm(*headless);
    const std::vector<std::string> messages = LogMessages(m_log);
    ASSERT_GE(messages.size(), 6u) << ReadFileBytes(m_log);
    // The run's first line names its files; the scheduler's come after it.
    EXPECT_THAT(messages.front(), StartsWith("Quillmoor "));
    EXPECT_EQ(messages[1], "e2e: start by timer");
    EXPECT_EQ(messages.back(), "e2e: finished recording");
    // The same lines on standard error, for the journal.
    const std::string errors = ReadFileBytes(HeadlessErrors());
    EXPECT_THAT(errors, HasSubstr("e2e: start by timer\n"));
    EXPECT_THAT(errors, HasSubstr("e2e: finished recording\n"));
    const StoreKeys keys = ReadStoreKeys(m_home.SettingsFile());
    EXPECT_EQ(keys.at("General/recordings"), "1");
    EXPECT_EQ(keys.at("General/standard%20target%20directory"), m_home.Path().string() + "/");
}

// The "next_start" and "start" members of "list --json", as text.
std::string JsonTimes(const std::string& json) {
    std::string times;
    for (const char* member : {"\"start\": ", "\"next_start\": "}) {
        const auto at = json.find(member);
        times += at == std::string::npos ? std::string("-") : json.substr(at, json.find(',', at) - at);
        times += '\n';
    }
    return times;
}

TEST_F(CommandLineTest, AZoneIsReadTheSameByAnOfflineCommandAndTheRunningProgramWhateverTheirZones) {
    std::vector<std::string> add = AddArguments("berlin");
    add[add.size() - 3] = "2030-07-01 20:00";
    add.insert(add.end(), {"--zone", "Europe/Berlin", "--repeat", "daily"});
    m_tz = "America/New_York";
    const ProgramRun added = Run(add);
    ASSERT_EQ(added.exitCode, 0) << added.err;
    // 20:00 in Berlin in summer is 18:00 UTC, whatever the zone of the command that added it.
    EXPECT_EQ(ReadStoreKeys(m_home.SettingsFile()).at("recording%200/start%20time%202"), "1909159200");
    EXPECT_EQ(ReadStoreKeys(m_home.SettingsFile()).at("recording%200/time%20zone"), "Europe/Berlin");

    const ProgramRun offline = Run({"list", "--json"});
    ASSERT_EQ(offline.exitCode, 0) << offline.err;
    EXPECT_THAT(offline.out, HasSubstr("\"start\": \"2030-07-01T20:00:00+02:00\""));
    EXPECT_THAT(offline.out, HasSubstr("\"zone\": \"Europe/Berlin\""));
    EXPECT_THAT(Run({"list"}).out, ContainsRegex("20:00 CE(S)?T"));

    m_tz = "Asia/Kolkata";
    const std::unique_ptr<ChildProcess> headless = StartHeadless();
    m_tz = "Australia/Lord_Howe";
    const ProgramRun live = Run({"list", "--json"});
    ASSERT_EQ(live.exitCode, 0) << live.err;
    EXPECT_EQ(JsonTimes(live.out), JsonTimes(offline.out));
    EndOnSigterm(*headless);
}

// The switches of a recording are flags with a "no-" form: stored once they differ from the default, read back by
// list --json, and a flag given both ways is refused.
TEST_F(CommandLineTest, TitleSwitchesAreFlagsThatEditTurnsBothWays) {
    std::vector<std::string> add = AddArguments("show");
    add.insert(add.end(), {"--no-titles", "--split-titles"});
    const ProgramRun added = Run(add);
    ASSERT_EQ(added.exitCode, 0) << added.err;
    StoreKeys keys = ReadStoreKeys(m_home.SettingsFile());
    EXPECT_EQ(keys.at("recording%200/read%20track%20titles"), "0");
    EXPECT_EQ(keys.at("recording%200/split%20titles"), "1");
    const ProgramRun json = Run({"list", "--json"});
    EXPECT_THAT(json.out, HasSubstr("\"read_titles\": false"));
    EXPECT_THAT(json.out, HasSubstr("\"split_titles\": true"));

    const ProgramRun edited = Run({"edit", "show", "--titles", "--no-split-titles"});
    ASSERT_EQ(edited.exitCode, 0) << edited.err;
    keys = ReadStoreKeys(m_home.SettingsFile());
    EXPECT_EQ(keys.at("recording%200/read%20track%20titles"), "1");
    EXPECT_EQ(keys.at("recording%200/split%20titles"), "0");

    const ProgramRun untouched = Run({"edit", "show", "--duration", "20"});
    ASSERT_EQ(untouched.exitCode, 0) << untouched.err;
    EXPECT_EQ(ReadStoreKeys(m_home.SettingsFile()).at("recording%200/read%20track%20titles"), "1");

    const ProgramRun both = Run({"edit", "show", "--titles", "--no-titles"});
    EXPECT_EQ(both.exitCode, 2);
    EXPECT_THAT(both.err, HasSubstr("Read track titles must be on or off."));
    EXPECT_THAT(Run({"add", "--help"}).out, HasSubstr("--no-split-titles"));
}

TEST_F(CommandLineTest, AnUnknownZoneIsRefusedByName) {
    std::vector<std::string> add = AddArguments("mars");
    add.insert(add.end(), {"--zone", "Mars/Olympus_Mons"});
    const ProgramRun refused = Run(add);
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_THAT(refused.err, HasSubstr("\"Mars/Olympus_Mons\" is not a known time zone"));
    EXPECT_FALSE(std::filesystem::exists(m_home.SettingsFile()));
}

// The program runs in UTC, the entry in Berlin: it starts at the Berlin time given, an hour before the same digits in
// UTC would.
TEST_F(CommandLineTest, HeadlessInUtcStartsABerlinEntryAtItsBerlinTime) {
    HttpTestServer server(HttpTestScript{HttpTestStep::Raw(HttpOkHead()), HttpTestStep::Stream(4096, 1ms)});
    ASSERT_TRUE(WriteStoredSettings(m_log, {}));
    const auto berlinSoon =
        date::make_zoned("Europe/Berlin", date::floor<std::chrono::seconds>(std::chrono::system_clock::now() + 3s));
    const std::string start = date::format("%Y-%m-%d %H:%M:%S", berlinSoon.get_local_time());
    const ProgramRun added =
        Run({"add", "--name", "jazz", "--url", server.Url("/stream.ogg"), "--folder", m_home.DestinationDir(),
             "--start", start, "--duration", "1", "--zone", "Europe/Berlin"});
    ASSERT_EQ(added.exitCode, 0) << added.err;

    const std::unique_ptr<ChildProcess> headless = StartHeadless();
    EXPECT_TRUE(server.WaitForRequests(1));
    EXPECT_TRUE(
        Eventually([&] { return ReadFileBytes(m_log).find("jazz: start by timer") != std::string::npos; }, 30s));
    EndOnSigterm(*headless);
}

// How often text occurs in bytes.
std::size_t Occurrences(const std::string& bytes, const std::string& text) {
    std::size_t count = 0;
    for (auto at = bytes.find(text); at != std::string::npos; at = bytes.find(text, at + text.size())) {
        ++count;
    }
    return count;
}

QJsonObject JsonOf(const ProgramRun& run) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(run.out)).object();
}

// Under systemd standard error is the journal's stream (JOURNAL_STREAM names its device and inode): every line then
// carries its priority; the start-up line names the files and the socket. Any other standard error keeps plain lines.
TEST_F(CommandLineTest, InTheJournalEachLineCarriesItsPriority) {
    StoredRecording due = Entry("due", CurrentMoment() - 60);
    due.duration = 60;
    ASSERT_TRUE(WriteStoredSettings(m_log, {due}));
    ASSERT_TRUE(WriteFileBytes(HeadlessErrors(), ""));
    struct stat status {};
    ASSERT_EQ(::stat(HeadlessErrors().c_str(), &status), 0);
    m_extraEnvironment = {"JOURNAL_STREAM=" + std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino)};
    const std::unique_ptr<ChildProcess> headless = StartHeadless();
    EXPECT_TRUE(Eventually(
        [&] { return std::regex_search(ReadFileBytes(HeadlessErrors()), std::regex("due: http state|due: some")); },
        30s));
    EndOnSigterm(*headless);
    const std::string errors = ReadFileBytes(HeadlessErrors());
    EXPECT_THAT(errors, ContainsRegex("(^|\n)<6>[-0-9]+ [:0-9]+ Quillmoor [0-9.]+ started: settings file " +
                                      m_home.SettingsFile().string() + ", log " + m_log.string() +
                                      ", history .*history.sqlite, socket " + m_home.Path().string() +
                                      "/quillmoor-[0-9a-f]{16}\\.socket, 1 entry\n"));
    EXPECT_THAT(errors, ContainsRegex("\n<6>[-0-9]+ [:0-9]+ due: starting recording\n"));
    EXPECT_THAT(errors, ContainsRegex("\n<3>[-0-9]+ [:0-9]+ due: some exception -> stop. Waiting 15 seconds.\n"));
    std::istringstream lines(errors);
    for (std::string line; std::getline(lines, line);) {
        EXPECT_THAT(line, ContainsRegex("^<[3467]>")) << "a line without its priority";
    }

    // The same run with its standard error in a plain file.
    m_extraEnvironment = {"JOURNAL_STREAM=1:1"};
    const std::unique_ptr<ChildProcess> plain = StartHeadless();
    EndOnSigterm(*plain);
    EXPECT_THAT(ReadFileBytes(HeadlessErrors()), ContainsRegex("^[-0-9]+ [:0-9]+ Quillmoor [0-9.]+ started: "));
    EXPECT_THAT(ReadFileBytes(HeadlessErrors()), Not(HasSubstr("<")));
}

// A monitor's view: 4 while an entry retries (its station refuses), 3 once no program runs, the JSON alike.
TEST_F(CommandLineTest, StatusExits4WhileAnEntryRetriesAnd3WithoutAProgram) {
    StoredRecording due = Entry("due", CurrentMoment() - 60);
    due.duration = 60;
    ASSERT_TRUE(WriteStoredSettings(m_log, {due}));
    const std::unique_ptr<ChildProcess> headless = StartHeadless();
    ProgramRun status;
    EXPECT_TRUE(Eventually(
        [&] {
            status = Run({"status"});
            return status.exitCode == 4;
        },
        30s))
        << status.exitCode << "\n"
        << status.out;
    EXPECT_THAT(status.out, HasSubstr("Needs attention:\n  due: retrying\n"));
    const ProgramRun json = Run({"status", "--json"});
    EXPECT_EQ(json.exitCode, 4);
    const QJsonObject entry = JsonOf(json)[QStringLiteral("entries")].toArray().at(0).toObject();
    EXPECT_EQ(entry[QStringLiteral("state")].toString(), QStringLiteral("retrying"));
    EndOnSigterm(*headless);

    EXPECT_EQ(Run({"status"}).exitCode, 3);
    const ProgramRun offline = Run({"status", "--json"});
    EXPECT_EQ(offline.exitCode, 3);
    EXPECT_EQ(JsonOf(offline)[QStringLiteral("running")], QJsonValue(false));
}

// A stray quote in the log's path: the reader would run that line into every section below it.
void DamageSettingsFile(const std::filesystem::path& file) {
    std::string text = ReadFileBytes(file);
    const std::size_t at = text.find("logfile=");
    ASSERT_NE(at, std::string::npos);
    text.insert(at + 8, "\"");
    WriteFileBytes(file, text);
}

std::vector<std::string> DamagedCopiesBeside(const std::filesystem::path& file) {
    std::vector<std::string> copies;
    for (const auto& item : std::filesystem::directory_iterator(file.parent_path())) {
        if (item.path().filename().string().starts_with(file.filename().string() + ".damaged-")) {
            copies.push_back(item.path().string());
        }
    }
    return copies;
}

// Without a running program, each command reads the damaged file anew: one copy of it is made however many read
// it, and a change is refused, naming what its save would drop, until --force is given.
TEST_F(CommandLineTest, ADamagedFileIsCopiedOnceAndAChangeSavesItOnlyWhenForced) {
    ASSERT_TRUE(WriteStoredSettings(m_log, {Entry("first", kStart2030)}));
    DamageSettingsFile(m_home.SettingsFile());
    const std::string damaged = ReadFileBytes(m_home.SettingsFile());

    for (int run = 0; run < 3; ++run) {
        const ProgramRun listed = Run({"list"});
        EXPECT_EQ(listed.exitCode, 0) << listed.err;
        EXPECT_THAT(listed.out, HasSubstr("first"));
    }
    ASSERT_EQ(DamagedCopiesBeside(m_home.SettingsFile()).size(), 1u);
    EXPECT_EQ(ReadFileBytes(DamagedCopiesBeside(m_home.SettingsFile()).front()), damaged);

    const std::vector<std::vector<std::string>> changes = {
        AddArguments("second"), {"edit", "first", "--duration", "45"}, {"remove", "first"}};
    for (const auto& change : changes) {
        SCOPED_TRACE(change.front());
        const ProgramRun refused = Run(change);
        EXPECT_EQ(refused.exitCode, 1);
        EXPECT_THAT(refused.err, HasSubstr("could not be read whole; saving this change would write only the 1 "
                                           "recording read and drop 1 unreadable line."));
        EXPECT_THAT(refused.err, HasSubstr("give --force"));
        EXPECT_EQ(ReadFileBytes(m_home.SettingsFile()), damaged);
    }

    std::vector<std::string> forced = AddArguments("second");
    forced.push_back("--force");
    const ProgramRun added = Run(forced);
    EXPECT_EQ(added.exitCode, 0) << added.err;
    const StoreKeys keys = ReadStoreKeys(m_home.SettingsFile());
    EXPECT_EQ(keys.at("General/recordings"), "2");
    EXPECT_EQ(keys.at("recording%201/recording%20name"), "second");
    EXPECT_EQ(Run(AddArguments("third")).exitCode, 0); // the saved file is whole again
    EXPECT_EQ(DamagedCopiesBeside(m_home.SettingsFile()).size(), 1u);
}

// The headless program says it once at its start, and status says it while the program runs.
TEST_F(CommandLineTest, HeadlessReportsADamagedFileOnceAtStartAndInStatus) {
    ASSERT_TRUE(WriteStoredSettings(m_log, {Entry("first", kStart2030)}));
    DamageSettingsFile(m_home.SettingsFile());
    const std::unique_ptr<ChildProcess> headless = StartHeadless();

    const ProgramRun status = Run({"status"});
    EXPECT_EQ(status.exitCode, 4);
    EXPECT_THAT(status.out, HasSubstr("Settings:\n  The settings file " + m_home.SettingsFile().string() +
                                      " could not be read whole."));
    EXPECT_THAT(status.out, HasSubstr("Needs attention:\n  the settings file could not be read whole\n"));
    const QJsonObject json = JsonOf(Run({"status", "--json"}));
    EXPECT_THAT(json[QStringLiteral("settings_problem")].toString().toStdString(),
                HasSubstr("could not be read whole"));
    EndOnSigterm(*headless);

    EXPECT_EQ(Occurrences(ReadFileBytes(HeadlessErrors()), "could not be read whole"), 1u);
    EXPECT_EQ(DamagedCopiesBeside(m_home.SettingsFile()).size(), 1u);
}

// reload (the user unit's ExecReload): the running program takes the file as it is now. A recording still in the
// file goes on with the same file, one no longer there stops, a new one is listed, and the program keeps running.
TEST_F(CommandLineTest, ReloadTakesTheFileAsItIsNowAndKeepsRunningRecordingsRunning) {
    EXPECT_EQ(Run({"reload"}).exitCode, 3);

    HttpTestServer server(HttpTestScript{HttpTestStep::Raw(HttpOkHead()), HttpTestStep::Stream(4096, 1ms)});
    StoredRecording live = Entry("live", CurrentMoment() - 60);
    live.duration = 60;
    live.url = server.Url("/stream.ogg");
    live.id = "aaaa0001";
    StoredRecording gone = Entry("gone", kStart2030);
    gone.id = "aaaa0002";
    StoredRecording later = Entry("later", kStart2030);
    later.id = "aaaa0003";
    ASSERT_TRUE(WriteStoredSettings(m_log, {live, gone, later}));
    const std::unique_ptr<ChildProcess> headless = StartHeadless();
    ASSERT_TRUE(server.WaitForRequests(1));
    ASSERT_TRUE(Eventually([&] { return Run({"list"}).out.find("live   recording") != std::string::npos; }, 30s));

    later.duration = 45;
    StoredRecording added = Entry("added", kStart2030);
    ASSERT_TRUE(WriteStoredSettings(m_log, {live, later, added}));
    const ProgramRun reloaded = Run({"reload"});
    EXPECT_EQ(reloaded.exitCode, 0) << reloaded.err;
    EXPECT_THAT(reloaded.out, HasSubstr("added added; changed later; removed gone"));

    const ProgramRun listed = Run({"list"});
    EXPECT_THAT(listed.out, HasSubstr("1  live   recording"));
    EXPECT_THAT(listed.out, HasSubstr("2  later"));
    EXPECT_THAT(listed.out, HasSubstr("3  added"));
    EXPECT_THAT(listed.out, Not(HasSubstr("gone")));
    EXPECT_THAT(listed.out, ContainsRegex("later +waiting +[-0-9: ]+ +once +45"));
    EXPECT_EQ(server.ConnectionCount(), 1u); // the same run, not a new start
    EXPECT_TRUE(headless->Running());

    EndOnSigterm(*headless);
    const StoreKeys keys = ReadStoreKeys(m_home.SettingsFile());
    EXPECT_EQ(keys.at("General/recordings"), "3");
    EXPECT_EQ(keys.at("recording%202/recording%20name"), "added");
    EXPECT_TRUE(IsEntryId(keys.at("recording%202/id")));
    EXPECT_THAT(ReadFileBytes(HeadlessErrors()), HasSubstr("settings: read " + m_home.SettingsFile().string() +
                                                           " again: added added; changed later; removed gone\n"));
}

// The history is read from its file whether a program runs or not, and reading leaves the file as it was.
TEST_F(CommandLineTest, HistoryIsReadWithAndWithoutAProgramAndLeavesTheFileAsItIs) {
    StoredRecording jazz = Entry("jazz", kStart2030);
    jazz.id = "abcd0001";
    ASSERT_TRUE(WriteStoredSettings(m_log, {jazz}));
    const std::filesystem::path history = m_home.Path() / ".local/share/quillmoor/history.sqlite";
    const ProgramRun none = Run({"history"});
    EXPECT_EQ(none.exitCode, 0) << none.err;
    EXPECT_EQ(none.out, "No recording has a history yet.\n");
    EXPECT_FALSE(std::filesystem::exists(history.parent_path()));

    constexpr std::int64_t kShow = 1'796'500'800; // 2026-12-05 20:00 UTC
    {
        HistoryOpenResult opened = HistoryStore::Open(history, kShow);
        ASSERT_TRUE(opened.m_store);
        HistoryStore& store = *opened.m_store;
        const std::int64_t record = store.OpenWindow("abcd0001", "jazz", kShow, kShow + 3600);
        store.ExtendPart(store.AddPart(record, "/music/jazz_001.mp3", kShow), kShow + 3600, 54'000'000);
        store.CloseWindow(record, HistoryOutcome::Recorded, kShow + 3600);
        const std::int64_t missed = store.OpenWindow("abcd0001", "jazz", kShow + 86400, kShow + 90000);
        store.CloseWindow(missed, HistoryOutcome::Missed, kShow + 90000);
    }
    const std::string before = ReadFileBytes(history);

    const ProgramRun table = Run({"history", "1"});
    ASSERT_EQ(table.exitCode, 0) << table.err;
    EXPECT_THAT(table.out, ContainsRegex("2026-12-06 20:00.21:00 +jazz +missed +0 +1 h +0 bytes +Quillmoor was not "
                                         "running\n2026-12-05 20:00.21:00 +jazz +recorded +1 +- +54.0 MB +-\n$"));
    const ProgramRun offline = Run({"history", "--json", "abcd0001"});
    ASSERT_EQ(offline.exitCode, 0) << offline.err;
    const QJsonArray records = JsonOf(offline)[QStringLiteral("records")].toArray();
    ASSERT_EQ(records.size(), 2);
    EXPECT_EQ(records.at(1)[QStringLiteral("planned_start")].toString(), QStringLiteral("2026-12-05T20:00:00+00:00"));
    EXPECT_EQ(ReadFileBytes(history), before);
    // SQLite's reader may leave the file's shared-memory index and an empty log beside it; nothing else.
    for (const auto& item : std::filesystem::directory_iterator(history.parent_path())) {
        const std::string name = item.path().filename().string();
        EXPECT_TRUE(name == "history.sqlite" || name == "history.sqlite-shm" || name == "history.sqlite-wal") << name;
        if (name == "history.sqlite-wal") {
            EXPECT_EQ(item.file_size(), 0u);
        }
    }

    const std::unique_ptr<ChildProcess> headless = StartHeadless();
    const ProgramRun live = Run({"history", "--json", "abcd0001"});
    EXPECT_EQ(live.exitCode, 0) << live.err;
    EXPECT_EQ(JsonOf(live)[QStringLiteral("records")], QJsonValue(records));
    EndOnSigterm(*headless);

    WriteFileBytes(history, std::string(4096, 'x'));
    const ProgramRun damaged = Run({"history"});
    EXPECT_EQ(damaged.exitCode, 1);
    EXPECT_THAT(damaged.err, StartsWith("The history " + history.string() + " cannot be read: "));
    const ProgramRun badSince = Run({"history", "--since", "05/12/2026"});
    EXPECT_EQ(badSince.exitCode, 2);
    EXPECT_THAT(badSince.err, HasSubstr("--since: please give the day as \"YYYY-MM-DD\""));
}

// A program that holds the lock and takes the connection but never answers (stopped here) costs a command one
// deadline, and the command says who does not answer.
TEST_F(CommandLineTest, AStoppedProgramIsToldAsNotAnsweringAndNothingChanges) {
    ASSERT_TRUE(WriteStoredSettings(m_log, {}));
    const std::unique_ptr<ChildProcess> headless = StartHeadless();
    headless->Signal(SIGSTOP);
    const ProgramRun status = Run({"status"});
    const ProgramRun add = Run(AddArguments("late"));
    headless->Signal(SIGCONT);

    for (const ProgramRun& run : {status, add}) {
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_THAT(run.err, HasSubstr("Quillmoor does not answer: the lock file " + m_home.SettingsFile().string() +
                                       ".instance-lock is held by process " + std::to_string(headless->Pid()) +
                                       ", which does not answer within 5 seconds; nothing was changed."));
    }
    // Going on, it finds the given-up request in its socket and leaves it undone, as the command said.
    const ProgramRun list = Run({"list"});
    EXPECT_EQ(list.exitCode, 0) << list.err;
    EXPECT_THAT(list.out, Not(HasSubstr("late")));
    EndOnSigterm(*headless);
    EXPECT_THAT(ReadFileBytes(m_home.SettingsFile()), Not(HasSubstr("late")));
}

// A settings folder nobody can create the lock in is not a program that runs already.
TEST_F(CommandLineTest, AReadOnlySettingsFolderIsToldApartFromARunningProgram) {
    if (!FileModesCanBind()) {
        GTEST_SKIP() << "running as another user needs setpriv";
    }
    ASSERT_TRUE(WriteStoredSettings(m_log, {Entry("kept", kStart2030)}));
    RunUnprivileged();
    const std::filesystem::path folder = m_home.SettingsFile().parent_path();
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    const std::string problem = "cannot create the lock file in " + folder.string() + ": permission denied";

    const ProgramRun headless = Run({"--headless"});
    EXPECT_EQ(headless.exitCode, 1);
    EXPECT_THAT(headless.err, HasSubstr("Quillmoor cannot start: " + problem + "."));
    EXPECT_THAT(headless.err, Not(HasSubstr("already runs")));
    for (const auto& arguments : {std::vector<std::string>{"list"}, AddArguments("new")}) {
        const ProgramRun command = Run(arguments);
        EXPECT_EQ(command.exitCode, 1) << arguments[0];
        EXPECT_EQ(command.out, "") << arguments[0];
        EXPECT_THAT(command.err, HasSubstr("Quillmoor cannot use its settings: " + problem + "; nothing was changed."))
            << arguments[0];
    }
    ::chmod(folder.c_str(), 0755);
}

// Without a running program an unsaved change is lost with the command: it must not read as done.
TEST_F(CommandLineTest, AChangeThatCouldNotBeSavedIsNotReportedAsDone) {
    if (!FileModesCanBind()) {
        GTEST_SKIP() << "running as another user needs setpriv";
    }
    ASSERT_TRUE(WriteStoredSettings(m_log, {Entry("kept", kStart2030)}));
    RunUnprivileged();
    MakeUnwritable(m_home.SettingsFile());
    const std::string before = ReadFileBytes(m_home.SettingsFile());
    for (const auto& arguments : {AddArguments("new"), std::vector<std::string>{"edit", "kept", "--duration", "5"},
                                  std::vector<std::string>{"remove", "kept"}}) {
        const ProgramRun run = Run(arguments);
        EXPECT_EQ(run.exitCode, 1) << arguments[0];
        EXPECT_EQ(run.out, "") << arguments[0];
        EXPECT_EQ(run.err, "The settings file " + m_home.SettingsFile().string() +
                               " could not be written: Permission denied. Nothing was changed.\n")
            << arguments[0];
    }
    EXPECT_EQ(ReadFileBytes(m_home.SettingsFile()), before);
}

TEST_F(CommandLineTest, AFailedSaveAtExitIsToldOnStandardError) {
    if (!FileModesCanBind()) {
        GTEST_SKIP() << "running as another user needs setpriv";
    }
    ASSERT_TRUE(WriteStoredSettings(m_log, {Entry("kept", kStart2030)}));
    RunUnprivileged();
    const std::unique_ptr<ChildProcess> headless = StartHeadless();
    MakeUnwritable(m_home.SettingsFile());
    EndOnSigterm(*headless);
    const std::string line =
        "settings: the list could not be saved to " + m_home.SettingsFile().string() + ": Permission denied\n";
    EXPECT_EQ(Occurrences(ReadFileBytes(HeadlessErrors()), line), 1u) << ReadFileBytes(HeadlessErrors());
    EXPECT_THAT(LogMessages(m_log), ::testing::Contains(line.substr(0, line.size() - 1)));
}

struct LogPathCase {
    const char* name;
    std::function<std::filesystem::path(const std::filesystem::path& home)> prepare;
    const char* reason;
};

class UnusableLogTest : public CommandLineTest, public ::testing::WithParamInterface<LogPathCase> {};

// Without a window nobody looks at a status bar: a log that takes no lines is told once on standard error, where
// the lines themselves still go.
TEST_P(UnusableLogTest, IsToldOnceOnStandardErrorWhileTheLinesGoThere) {
    const std::filesystem::path log = GetParam().prepare(m_home.Path());
    StoredRecording due = Entry("due", CurrentMoment() - 60);
    due.duration = 60;
    ASSERT_TRUE(WriteStoredSettings(log, {due}));
    const std::unique_ptr<ChildProcess> headless = StartHeadless();
    ASSERT_TRUE(Eventually([&] { return Occurrences(ReadFileBytes(HeadlessErrors()), "due: ") >= 3; }, 30s));
    EndOnSigterm(*headless);
    const std::string errors = ReadFileBytes(HeadlessErrors());
    EXPECT_EQ(Occurrences(errors, "the activity log "), 1u) << errors;
    EXPECT_THAT(errors, HasSubstr("quillmoor: the activity log " + log.string() +
                                  " cannot be written: " + GetParam().reason + "\n"));
}

INSTANTIATE_TEST_SUITE_P(
    LogPaths, UnusableLogTest,
    ::testing::Values(LogPathCase{"FullDevice", [](const auto&) { return std::filesystem::path("/dev/full"); },
                                  "No space left on device"},
                      LogPathCase{"Folder",
                                  [](const auto& home) {
                                      std::filesystem::create_directory(home / "logs");
                                      return home / "logs";
                                  },
                                  "it is a folder"},
                      LogPathCase{"Fifo",
                                  [](const auto& home) {
                                      ::mkfifo((home / "log.fifo").c_str(), 0600);
                                      return home / "log.fifo";
                                  },
                                  "it is not a file"},
                      LogPathCase{"InAMissingFolder", [](const auto& home) { return home / "missing" / "a.log"; },
                                  "No such file or directory"}),
    [](const ::testing::TestParamInfo<LogPathCase>& caseInfo) { return std::string(caseInfo.param.name); });

// The one socket file in the program's runtime folder.
std::filesystem::path SocketIn(const std::filesystem::path& folder) {
    for (const auto& item : std::filesystem::directory_iterator(folder)) {
        if (item.is_socket()) {
            return item.path();
        }
    }
    return {};
}

// Thousands of connections that send half a request and wait, against a program with few file descriptors: it
// runs out of them, says so once, and takes commands again; the socket file stays, and one removed is made again.
TEST_F(CommandLineTest, HalfOpenConnectionsAndARemovedSocketFileDoNotTakeTheCommandsAway) {
    if (::access("/usr/bin/prlimit", X_OK) != 0) {
        GTEST_SKIP() << "lowering the program's descriptor limit needs prlimit";
    }
#if defined(__SANITIZE_ADDRESS__)
    // The undefined-behaviour checks of that build test whether memory is readable through a pipe of their own: with
    // every descriptor taken, as here on purpose, the pipe cannot be made and a sound call is reported as a fault.
    GTEST_SKIP() << "not with the sanitizers: their run-time needs a free descriptor, which this test takes away";
#endif
    ASSERT_TRUE(WriteStoredSettings(m_log, {Entry("kept", kStart2030)}));
    // The program raises its soft limit to the hard one: lower both.
    const std::string out = (m_home.Path() / "headless.out").string();
    std::vector<std::string> arguments{"--nofile=48:48", "--", kExecutable, "--headless"};
    ChildProcess headless("/usr/bin/prlimit", arguments, ChildEnvironment(), out, HeadlessErrors().string());
    ASSERT_TRUE(Eventually([&] { return Run({"status"}).exitCode == 0; }, 30s));
    const std::filesystem::path socket = SocketIn(m_home.Path());
    ASSERT_FALSE(socket.empty());

    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    const rlimit original = limit;
    limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, 8192);
    ::setrlimit(RLIMIT_NOFILE, &limit);
    std::vector<int> connections;
    for (int i = 0; i < 4000; ++i) {
        if (const int fd = ConnectLocalSocket(socket, "{\"request\":\"comm"); fd >= 0) {
            connections.push_back(fd);
        }
    }
    ASSERT_TRUE(Eventually(
        [&] { return Occurrences(ReadFileBytes(HeadlessErrors()), "commands: cannot take a connection") > 0; }, 30s))
        << connections.size() << " connections";
    // While they are still held, the program goes on taking the next ones as descriptors free up.
    EXPECT_TRUE(Eventually([&] { return Run({"status"}).exitCode == 0; }, 60s));
    for (const int fd : connections) {
        ::close(fd);
    }
    ::setrlimit(RLIMIT_NOFILE, &original);
    EXPECT_TRUE(std::filesystem::is_socket(socket));
    EXPECT_EQ(Run({"status"}).exitCode, 0);

    std::filesystem::remove(socket);
    EXPECT_TRUE(Eventually([&] { return Run({"status"}).exitCode == 0; }, 30s));
    EXPECT_TRUE(std::filesystem::is_socket(socket));

    EndOnSigterm(headless);
    const std::string errors = ReadFileBytes(HeadlessErrors());
    EXPECT_EQ(Occurrences(errors, "commands: cannot take a connection (Too many open files)"), 1u) << errors;
    EXPECT_EQ(Occurrences(errors, "commands: the socket " + socket.string() + " was removed; made it again"), 1u);
}

// Something else at the socket's path: the program runs on and says why commands cannot reach it, and so does
// every command, at once.
TEST_F(CommandLineTest, AFolderAtTheSocketPathIsNamedInTheLogAndInEveryCommand) {
    ASSERT_TRUE(WriteStoredSettings(m_log, {}));
    std::filesystem::path socket;
    {
        const std::unique_ptr<ChildProcess> first = StartHeadless();
        socket = SocketIn(m_home.Path());
        EndOnSigterm(*first);
    }
    ASSERT_FALSE(socket.empty());
    ASSERT_FALSE(std::filesystem::exists(socket));
    std::filesystem::create_directory(socket);

    ChildProcess headless(kExecutable, {"--headless"}, ChildEnvironment(), (m_home.Path() / "headless.out").string(),
                          HeadlessErrors().string());
    const std::string problem = socket.string() + " is a folder, not a socket";
    ASSERT_TRUE(Eventually([&] { return ReadFileBytes(HeadlessErrors()).find(problem) != std::string::npos; }, 30s));
    const ProgramRun status = Run({"status"});
    EXPECT_EQ(status.exitCode, 1);
    EXPECT_EQ(status.err, "Quillmoor runs, but its commands cannot reach it: " + problem + "; nothing was changed.\n");
    EndOnSigterm(headless);
    EXPECT_THAT(LogMessages(m_log), ::testing::Contains("commands cannot reach this program: " + problem));
    EXPECT_TRUE(std::filesystem::is_directory(socket));
}

// Without XDG_RUNTIME_DIR the program and its commands meet in /run/user/<uid> when that is the user's, else in a
// private folder in the cache folder; a change made without a program says where it looked and where the change went.
TEST_F(CommandLineTest, WithoutARuntimeFolderTheProgramAndItsCommandsStillMeet) {
    m_runtimeDir.reset();
    ASSERT_TRUE(WriteStoredSettings(m_log, {}));
    const std::filesystem::path runUser = "/run/user/" + std::to_string(::geteuid());
    struct stat status {};
    const bool runUserIsOwn = ::lstat(runUser.c_str(), &status) == 0 && S_ISDIR(status.st_mode) &&
                              status.st_uid == ::geteuid() && (status.st_mode & 0777) == 0700;
    const std::filesystem::path folder = runUserIsOwn ? runUser : m_home.Path() / ".cache" / "quillmoor" / "run";

    const ProgramRun offline = Run(AddArguments("first"));
    EXPECT_EQ(offline.exitCode, 0);
    EXPECT_THAT(offline.err, ContainsRegex("^no running Quillmoor found at " + folder.string() +
                                           "/quillmoor-[0-9a-f]{16}\\.socket; the list was changed in the settings "
                                           "file " +
                                           m_home.SettingsFile().string() + "\n$"));

    const ProgramRun notRunning = Run({"status"});
    EXPECT_EQ(notRunning.exitCode, 3);
    EXPECT_THAT(notRunning.err, ContainsRegex("^no running Quillmoor found at " + folder.string() +
                                              "/quillmoor-[0-9a-f]{16}\\.socket\n$"));

    const std::unique_ptr<ChildProcess> headless = StartHeadless();
    if (!runUserIsOwn) {
        ASSERT_EQ(::lstat(folder.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0700u);
        EXPECT_FALSE(SocketIn(folder).empty());
    }
    const ProgramRun added = Run(AddArguments("second"));
    EXPECT_EQ(added.exitCode, 0);
    EXPECT_EQ(added.out, "Added \"second\".\n");
    EXPECT_EQ(added.err, "") << "the command did not reach the program";
    EndOnSigterm(*headless);
}

// The program started in a session (XDG_RUNTIME_DIR=/run/user/<uid>) takes the commands of an SSH login, cron or
// "sudo -u", which have no XDG_RUNTIME_DIR.
TEST_F(CommandLineTest, ACommandWithoutARuntimeFolderFindsTheProgramOfASession) {
    const std::string runUser = "/run/user/" + std::to_string(::geteuid());
    struct stat status {};
    if (::lstat(runUser.c_str(), &status) != 0 || status.st_uid != ::geteuid() || (status.st_mode & 0777) != 0700) {
        GTEST_SKIP() << runUser << " is not this user's private folder here";
    }
    ASSERT_TRUE(WriteStoredSettings(m_log, {}));
    m_runtimeDir = runUser;
    const std::unique_ptr<ChildProcess> headless = StartHeadless();
    m_runtimeDir.reset();
    const ProgramRun added = Run(AddArguments("first"));
    EXPECT_EQ(added.exitCode, 0);
    EXPECT_EQ(added.err, "") << "the command did not reach the program";
    EndOnSigterm(*headless);
}

} // namespace
