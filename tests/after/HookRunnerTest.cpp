/*
 * Runs real programs, mostly small shell scripts, through the hook runner and checks what the
 * child receives, what is kept of its output and how it ends. A script is written into a temporary
 * folder, which is also its working folder, so the marker files it creates can be seen by the
 * test. Run only accepts a hook; the result comes later through a callback that adds it to a list
 * guarded by a mutex. Tests therefore wait for results or marker files before they check them,
 * except after Stop, which returns with the results already reported.
 */
#include "after/HookRunner.h"

#include "after/CommandWords.h"
#include "after/HookArguments.h"
#include "tests/support/Eventually.h"
#include "tests/support/TempDir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using testing::ElementsAre;

// Limits short enough for a test; each test that needs the time limit sets its own.
HookLimits QuickLimits() {
    // The time limit is far longer than the scripts need, so a hook that times out under these
    // limits points to a real error. At most two hooks run at once, which the tests on waiting
    // hooks rely on.
    return {.m_timeLimit = 30s, .m_killAfter = 100ms, .m_atOnce = 2};
}

// The destination folder, helper scripts in it, and the results the runner reports.
class HookRunnerTest : public testing::Test {
protected:
    // Writes an executable shell script into the folder and returns its full path, to be used as
    // the first argument. The same name again overwrites the earlier script.
    std::string Script(const std::string& name, const std::string& body) const {
        const std::filesystem::path path = m_folder / name;
        WriteFileBytes(path, "#!/bin/sh\n" + body);
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        return path.string();
    }

    // The callback captures the fixture and takes the lock, so it may run on another thread than
    // the test. The runners are locals of the test bodies and go out of scope before the list and
    // the mutex do.
    HookRunner::Finished Collect() {
        return [this](const HookResult& result) {
            const std::lock_guard lock(m_mutex);
            m_results.push_back(result);
        };
    }

    // For tests that do not look at the QUILLMOOR values: the record and settings behind the
    // environment are empty. Returns whether the runner took the hook, not whether it started.
    bool Run(HookRunner& runner, const std::vector<std::string>& arguments) {
        return runner.Run(arguments, HookEnvironment({}, {}), m_folder.Path().string(), Collect());
    }

    std::vector<HookResult> WaitForResults(std::size_t count) {
        // EXPECT and not ASSERT, since an ASSERT cannot be used in a function that returns a
        // value.
        EXPECT_TRUE(Eventually([&] { return Results().size() >= count; })) << "hooks reported: " << Results().size();
        return Results();
    }

    // Returns a copy made under the lock, so the caller can go through it while more results
    // arrive.
    std::vector<HookResult> Results() {
        const std::lock_guard lock(m_mutex);
        return m_results;
    }

    bool Exists(const std::string& name) const { return std::filesystem::exists(m_folder / name); }

    TempDir m_folder;
    std::mutex m_mutex;
    std::vector<HookResult> m_results;
};

TEST_F(HookRunnerTest, TheChildSeesThePlaceholdersItsEnvironmentAndTheDestinationFolder) {
    HistoryRecord record;
    record.m_entryId = "e-7";
    record.m_entryName = "Morning news";
    record.m_plannedStart = 1806256800;
    record.m_plannedEnd = 1806262200;
    record.m_outcome = HistoryOutcome::Failed;
    record.m_parts = {{.m_file = (m_folder / "a 1.mp3").string(), .m_bytes = 10},
                      {.m_file = (m_folder / "b 2.mp3").string(), .m_bytes = 5}};
    record.m_failures = {{.m_reason = "HTTP 404"}};
    RecordingSettings settings;
    settings.m_zone = "Europe/Berlin";
    // printf repeats its format for each argument, so every argument and variable gets a prefix of
    // its own. The script prints 20 lines for this record, just as many as the runner keeps; one
    // more would push out the first.
    const std::string report = Script("report", R"sh(printf 'arg:%s\n' "$@"
printf 'cwd:%s\n' "$(pwd)"
printf 'stdin:%s\n' "$(readlink /proc/self/fd/0)"
printf 'env:%s\n' "$QUILLMOOR_FILE" "$QUILLMOOR_FILES" "$QUILLMOOR_NAME" "$QUILLMOOR_ID" "$QUILLMOOR_OUTCOME" \
    "$QUILLMOOR_START" "$QUILLMOOR_END" "$QUILLMOOR_BYTES" "$QUILLMOOR_REASON" "$PATH"
echo to stderr >&2
)sh");
    // The quotes around the script's path keep it one word even if the folder's name holds a
    // space. {files} stands alone and gives two arguments, while the quoted outcome and times stay
    // together in one.
    const std::vector<std::string> words =
        SplitCommandLine("'" + report + "' {name}:{id} {files} '{outcome} at {start}-{end}' {bytes} {reason}").m_words;

    HookRunner runner(QuickLimits());
    ASSERT_TRUE(runner.Run(ExpandHookArguments(words, record, settings), HookEnvironment(record, settings),
                           m_folder.Path().string(), Collect()));
    // A copy, because the list it is taken from is a temporary.
    const HookResult result = WaitForResults(1).front();

    EXPECT_EQ(result.m_startError, "");
    EXPECT_EQ(result.m_exitStatus, 0);
    EXPECT_FALSE(result.m_timedOut);
    const std::string a = (m_folder / "a 1.mp3").string();
    const std::string b = (m_folder / "b 2.mp3").string();
    // The variable with both files holds a line break, so its second file appears as a line
    // without a prefix. Standard error ends up in the same lines as standard output.
    EXPECT_THAT(result.m_lastLines,
                ElementsAre("arg:Morning news:e-7", "arg:" + a, "arg:" + b,
                            "arg:failed at 2027-03-28T20:00:00+02:00-2027-03-28T21:30:00+02:00", "arg:15",
                            "arg:HTTP 404", "cwd:" + m_folder.Path().string(), "stdin:/dev/null", "env:" + a,
                            "env:" + a, b, "env:Morning news", "env:e-7", "env:failed", "env:2027-03-28T20:00:00+02:00",
                            "env:2027-03-28T21:30:00+02:00", "env:15", "env:HTTP 404",
                            "env:" + std::string(std::getenv("PATH")), "to stderr"));
}

TEST_F(HookRunnerTest, AFileNameWithQuotesSpacesAndACommandIsOneArgumentAndRunsNothing) {
    // If a shell read the name, its commands would create x, y and z.mp3 in the working folder.
    // The command is split before the name is put in, so the quotes in the name are plain
    // characters.
    const std::string name = (m_folder / "it's a \"show\" $(touch x) `touch y`; touch z.mp3").string();
    HistoryRecord record;
    record.m_parts = {{.m_file = name}};
    // Prints the number of arguments and then the first one, so a name that was split would show
    // up as a count above 1.
    const std::string count = Script("count", "printf '%s\\n' \"$#\" \"$1\"\n");
    const std::vector<std::string> words = SplitCommandLine("'" + count + "' {file}").m_words;

    HookRunner runner(QuickLimits());
    ASSERT_TRUE(Run(runner, ExpandHookArguments(words, record, {})));
    EXPECT_THAT(WaitForResults(1).front().m_lastLines, ElementsAre("1", name));
    EXPECT_FALSE(Exists("x"));
    EXPECT_FALSE(Exists("y"));
    EXPECT_FALSE(Exists("z.mp3"));
}

TEST_F(HookRunnerTest, KeepsTheLastLinesOfTheOutputAndTheExitStatus) {
    const std::string hundred = Script("hundred", "i=1; while [ $i -le 100 ]; do echo \"line $i\"; i=$((i+1)); done\n"
                                                  "printf 'no newline'; exit 3\n");
    HookRunner runner(QuickLimits());
    ASSERT_TRUE(Run(runner, {hundred}));
    const HookResult result = WaitForResults(1).front();
    EXPECT_EQ(result.m_exitStatus, 3);
    std::vector<std::string> expected;
    // Of the 101 lines printed the last 20 are kept: 82 to 100 are 19, and the unfinished last
    // line is the twentieth.
    for (int i = 82; i <= 100; ++i) {
        expected.push_back("line " + std::to_string(i));
    }
    expected.push_back("no newline");
    EXPECT_EQ(result.m_lastLines, expected);
}

TEST_F(HookRunnerTest, AProgramThatCannotStartSaysWhy) {
    HookRunner runner(QuickLimits());
    // Both hooks are accepted, and the failure comes through the callback. The first names a
    // missing program, the second a missing working folder, and both give the same system message.
    ASSERT_TRUE(Run(runner, {(m_folder / "no such hook").string()}));
    ASSERT_TRUE(runner.Run({"printf", "x"}, {}, (m_folder / "gone").string(), Collect()));
    const std::vector<HookResult> results = WaitForResults(2);
    for (const HookResult& result : results) {
        EXPECT_EQ(result.m_startError, "No such file or directory");
        EXPECT_FALSE(result.m_exitStatus.has_value());
    }
}

TEST_F(HookRunnerTest, AHookPastItsTimeLimitIsEndedWithTermThenKill) {
    struct Case {
        std::string m_body;
        int m_signal;
    };
    // The first script ends on SIGTERM at 500 ms. The second ignores it and is killed 100 ms
    // later.
    const std::vector<Case> cases = {
        {"echo waiting; sleep 30\n", SIGTERM},
        {"trap '' TERM; echo ignoring; while :; do sleep 0.05; done\n", SIGKILL},
    };
    HookRunner runner({.m_timeLimit = 500ms, .m_killAfter = 100ms, .m_atOnce = 2});
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // The number keeps the scripts apart and makes the order of their paths the order of the
        // cases.
        ASSERT_TRUE(Run(runner, {Script("hang" + std::to_string(i), cases[i].m_body)}));
    }
    std::vector<HookResult> results = WaitForResults(cases.size());
    // Both hooks run at the same time and may report in either order, so the results are sorted
    // before they are matched with the cases.
    std::sort(results.begin(), results.end(),
              [](const HookResult& a, const HookResult& b) { return a.m_arguments < b.m_arguments; });
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_TRUE(results[i].m_timedOut) << cases[i].m_body;
        EXPECT_EQ(results[i].m_signal, cases[i].m_signal) << cases[i].m_body;
        EXPECT_FALSE(results[i].m_exitStatus.has_value()) << cases[i].m_body;
        // The line printed before the end is kept even though the hook was cut short.
        EXPECT_EQ(results[i].m_lastLines.size(), 1U) << cases[i].m_body;
    }
}

TEST_F(HookRunnerTest, RunsAtMostTwoAtOnceAndTheRestInTurn) {
    // Each hook marks its start and then holds its place until the file "release" appears, so the
    // test decides when a place becomes free.
    const std::string wait = Script("wait", "touch \"started-$1\"\nwhile [ ! -e release ]; do sleep 0.01; done\n");
    HookRunner runner(QuickLimits());
    for (const char* n : {"1", "2", "3"}) {
        ASSERT_TRUE(Run(runner, {wait, n}));
    }
    ASSERT_TRUE(Eventually([&] { return Exists("started-1") && Exists("started-2"); }));
    EXPECT_FALSE(Exists("started-3"));
    EXPECT_THAT(Results(), testing::IsEmpty());

    WriteFileBytes(m_folder / "release", "");
    const std::vector<HookResult> results = WaitForResults(3);
    EXPECT_TRUE(Exists("started-3"));
    for (const HookResult& result : results) {
        EXPECT_EQ(result.m_exitStatus, 0);
    }
}

TEST_F(HookRunnerTest, StopWaitsForAHookThatEndsInTime) {
    const std::string brief = Script("brief", "touch started; sleep 0.2; echo done\n");
    HookRunner runner(QuickLimits());
    ASSERT_TRUE(Run(runner, {brief}));
    // Without this wait Stop could find the hook still waiting and count it as not started.
    ASSERT_TRUE(Eventually([&] { return Exists("started"); }));

    const HookStopReport report = runner.Stop(30s);
    EXPECT_EQ(report.m_cutOff, 0);
    EXPECT_EQ(report.m_notStarted, 0);
    const std::vector<HookResult> results = Results();
    ASSERT_EQ(results.size(), 1U);
    EXPECT_EQ(results[0].m_exitStatus, 0);
    EXPECT_THAT(results[0].m_lastLines, ElementsAre("done"));
}

TEST_F(HookRunnerTest, StopEndsHooksStillRunningAtItsLimitAndDropsTheWaitingOnes) {
    const std::string hang = Script("hang", "touch \"started-$1\"; trap '' TERM; sleep 30\n");
    HookRunner runner(QuickLimits());
    // The third hook is accepted too, but has to wait because the first two fill both places.
    for (const char* n : {"1", "2", "3"}) {
        ASSERT_TRUE(Run(runner, {hang, n}));
    }
    ASSERT_TRUE(Eventually([&] { return Exists("started-1") && Exists("started-2"); }));

    const HookStopReport report = runner.Stop(50ms);
    EXPECT_EQ(report.m_cutOff, 2);
    EXPECT_EQ(report.m_notStarted, 1);
    const std::vector<HookResult> results = Results();
    // The dropped hook is only counted in the report; it gives no result of its own. A hook ended
    // by Stop is marked as cut off, not as timed out.
    ASSERT_EQ(results.size(), 2U);
    for (const HookResult& result : results) {
        EXPECT_TRUE(result.m_cutOff);
        EXPECT_FALSE(result.m_timedOut);
        EXPECT_EQ(result.m_signal, SIGKILL);
    }
    EXPECT_FALSE(Exists("started-3"));
    // A stopped runner takes no new hooks, and stopping it again finds nothing left to end.
    EXPECT_FALSE(Run(runner, {hang, "4"}));
    EXPECT_EQ(runner.Stop(0ms).m_cutOff, 0);
}

} // namespace
