/*
 * Checks which recorded files a retention rule picks for removal and what then happens to them on
 * disk. The tests build history records together with real files in a temporary folder, let
 * PlanRetention sort the files beyond the limits into remove, keep and already gone, and in many
 * cases pass that plan to ApplyRetention and compare its report with the folder and the trash.
 * Each record must match its file's size and modification time, because the plan compares the two.
 * The current time is a fixed number handed to both calls, so ages do not depend on the clock.
 */
#include "after/RetentionPlan.h"
#include "after/RetentionReport.h"

#include "tests/support/EnvironmentGuard.h"
#include "tests/support/TempDir.h"
#include "tests/support/TzGuard.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <functional>

namespace {

namespace fs = std::filesystem;
using testing::ElementsAre;
using testing::ElementsAreArray;

constexpr std::int64_t kNow = 1'800'000'000;
constexpr std::int64_t kDay = 86400;
constexpr std::int64_t kFileBytes = 1000;

// Turns a byte count into the unit of m_keepGiB. Dividing by a power of two loses no digits in a
// double, so a limit such as GiB(4000) can equal a sum of file sizes exactly.
double GiB(double bytes) {
    return bytes / (1024.0 * 1024.0 * 1024.0);
}

// Sets access and modification time alike. AT_SYMLINK_NOFOLLOW dates a link itself and not its
// target, which the ReplacedByALink case needs. A failed ASSERT here only leaves this helper; the
// calling test goes on.
void SetModified(const fs::path& path, std::int64_t moment) {
    const timespec times[2] = {{moment, 0}, {moment, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// Reduces the paths to file names, in the plan's order, since the temporary folder's path is not
// known when the expected lists are written.
std::vector<std::string> Names(const std::vector<RetentionFile>& files) {
    std::vector<std::string> names;
    for (const RetentionFile& file : files) {
        names.push_back(fs::path(file.m_path).filename().string());
    }
    return names;
}

class RetentionTest : public testing::Test {
protected:
    // Must be declared before m_dataHome, whose initializer reads its path. Pointing XDG_DATA_HOME
    // here keeps the tests out of the user's real trash.
    TempDir m_data;
    TempDir m_folder;
    EnvironmentGuard m_dataHome{"XDG_DATA_HOME", m_data.Path().string()};
    TzGuard m_zone{kZoneNoDst};

    // A recorded file as the recorder leaves it: its size the part's bytes, modified at its last byte.
    HistoryPart Part(const std::string& name, std::int64_t lastByte, std::int64_t bytes = kFileBytes) {
        const fs::path path = m_folder / name;
        EXPECT_TRUE(WriteFileBytes(path, std::string(static_cast<std::size_t>(bytes), 'a')));
        // Has to follow the write, which would otherwise leave the present time as the
        // modification time and make the file look changed since its record.
        SetModified(path, lastByte);
        return {.m_file = path.string(), .m_firstByte = lastByte - 3000, .m_lastByte = lastByte, .m_bytes = bytes};
    }

    // Builds the record of one window. An outcome of nullopt stands for a window that is still
    // open.
    static HistoryRecord Window(std::int64_t plannedStart, std::vector<HistoryPart> parts,
                                std::optional<HistoryOutcome> outcome = HistoryOutcome::Recorded) {
        HistoryRecord record;
        record.m_entryId = "entry";
        record.m_plannedStart = plannedStart;
        record.m_outcome = outcome;
        record.m_parts = std::move(parts);
        return record;
    }

    // Newest first: w0 a day ago (2000 bytes), w1 in two parts, a missed window without a file, then w2 to w4 a
    // day apart. Window i ends (i + 1) days less an hour before now.
    std::vector<HistoryRecord> FiveWindows() {
        const auto start = [](int i) { return kNow - (i + 1) * kDay; };
        return {Window(start(0), {Part("w0.mp3", start(0) + 3600, 2000)}),
                Window(start(1), {Part("w1a.mp3", start(1) + 1800), Part("w1b.mp3", start(1) + 3600)}),
                Window(start(1) - kDay / 2, {}, HistoryOutcome::Missed),
                Window(start(2), {Part("w2.mp3", start(2) + 3600)}),
                Window(start(3), {Part("w3.mp3", start(3) + 3600)}),
                Window(start(4), {Part("w4.mp3", start(4) + 3600)})};
    }
};

struct LimitCase {
    const char* name;
    RetentionRule rule;
    std::vector<std::string> removed; // oldest first
};

class RetentionLimitTest : public RetentionTest, public testing::WithParamInterface<LimitCase> {};

// The files are untouched since their records, so whatever is beyond a limit must land in m_remove
// and the other two lists stay empty.
TEST_P(RetentionLimitTest, RemovesTheOldestFilesBeyondTheLimits) {
    const RetentionPlan plan = PlanRetention(GetParam().rule, FiveWindows(), kNow);
    EXPECT_THAT(Names(plan.m_remove), ElementsAreArray(GetParam().removed));
    EXPECT_TRUE(plan.m_keep.empty());
    EXPECT_TRUE(plan.m_alreadyGone.empty());
}

// When several limits are set, a file goes as soon as one of them excludes it. With 3 windows, w0,
// w1 and w2 stay; were the missed window counted, w2 would go too. With 2 days (48 hours), w1a at
// 47.5 hours stays and w2 at 71 goes. By size the sum runs from the newest file: 2000 for w0, 3000
// with w1b, 4000 with w1a. So 3500 drops w1a, while 4000 and 7000 show that a sum equal to the
// limit still fits.
INSTANTIATE_TEST_SUITE_P(
    Limits, RetentionLimitTest,
    testing::Values(
        LimitCase{"Nothing", {}, {}},
        // Windows, not files, count; a window that wrote nothing takes no place.
        LimitCase{"LastWindows", {.m_keepLastWindows = 3}, {"w4.mp3", "w3.mp3"}},
        LimitCase{"AllWindows", {.m_keepLastWindows = 5}, {}},
        LimitCase{"Days", {.m_keepDays = 2}, {"w4.mp3", "w3.mp3", "w2.mp3"}},
        // The size limit may part a window: w1b fits in 3500 bytes beside w0, w1a no longer does.
        LimitCase{"Size", {.m_keepGiB = GiB(3500)}, {"w4.mp3", "w3.mp3", "w2.mp3", "w1a.mp3"}},
        LimitCase{"SizeAll", {.m_keepGiB = GiB(7000)}, {}},
        LimitCase{"DaysStricterThanCount", {.m_keepLastWindows = 4, .m_keepDays = 3}, {"w4.mp3", "w3.mp3"}},
        LimitCase{"CountStricterThanDays", {.m_keepLastWindows = 2, .m_keepDays = 4}, {"w4.mp3", "w3.mp3", "w2.mp3"}},
        LimitCase{
            "SizeStricterThanCount", {.m_keepLastWindows = 4, .m_keepGiB = GiB(4000)}, {"w4.mp3", "w3.mp3", "w2.mp3"}}),
    [](const testing::TestParamInfo<LimitCase>& given) { return std::string(given.param.name); });

// The reasons are joined in the order windows, days, size. w4 is beyond all three limits. The last
// entry, w1b, is within 2 windows and 4 days, but with w0 it makes 3000 bytes against 2500. The
// limit prints as 0.000002 because 2500 bytes are about 0.0000023 GiB.
TEST_F(RetentionTest, SaysEveryLimitAFileIsBeyond) {
    const RetentionPlan plan =
        PlanRetention({.m_keepLastWindows = 2, .m_keepDays = 4, .m_keepGiB = GiB(2500)}, FiveWindows(), kNow);
    ASSERT_EQ(Names(plan.m_remove).front(), "w4.mp3");
    EXPECT_EQ(plan.m_remove.front().m_why, "beyond the last 2 windows, older than 4 days, beyond 0.000002 GiB");
    EXPECT_EQ(plan.m_remove.back().m_why, "beyond 0.000002 GiB");
}

TEST_F(RetentionTest, MovesOnlyTheRecordedFilesToTheTrash) {
    // These share the folder, and some nearly share the name of a recorded file. At 30 days they
    // are older than any recording, so only the missing record protects them.
    const std::vector<std::string> foreign{"foreign.mp3", "notes.txt", "w4.cue", "w4.mp3.part"};
    for (const std::string& name : foreign) {
        ASSERT_TRUE(WriteFileBytes(m_folder / name, "not ours"));
        SetModified(m_folder / name, kNow - 30 * kDay);
    }
    const RetentionRule rule{.m_keepLastWindows = 1};
    const RetentionReport report = ApplyRetention(rule, PlanRetention(rule, FiveWindows(), kNow), kNow);

    for (const std::string& name : foreign) {
        EXPECT_EQ(ReadFileBytes(m_folder / name), "not ours") << name;
    }
    EXPECT_TRUE(fs::exists(m_folder / "w0.mp3"));
    // The name is a std::string, not a const char*, so that ".trashinfo" can be appended to it
    // below.
    for (const std::string name : {"w1a.mp3", "w1b.mp3", "w2.mp3", "w3.mp3", "w4.mp3"}) {
        EXPECT_FALSE(fs::exists(m_folder / name)) << name;
        EXPECT_EQ(ReadFileBytes(m_data / "Trash" / "files" / name).size(), static_cast<std::size_t>(kFileBytes));
        EXPECT_TRUE(fs::exists(m_data / "Trash" / "info" / (name + ".trashinfo"))) << name;
    }
    // Stops the test before front() would read an empty list.
    ASSERT_EQ(report.m_removed.size(), 5u);
    EXPECT_EQ(report.m_removed.front(),
              "moved old file " + (m_folder / "w4.mp3").string() + " to the trash (beyond the last 1 window)");
    EXPECT_TRUE(report.m_kept.empty());
    // With nothing kept and nothing already gone, the removals are all that Lines() has to tell.
    EXPECT_EQ(report.Lines(), report.m_removed);
}

TEST_F(RetentionTest, DeletesInsteadWhenTheRuleSaysSo) {
    const RetentionRule rule{.m_keepLastWindows = 3, .m_delete = true};
    const RetentionReport report = ApplyRetention(rule, PlanRetention(rule, FiveWindows(), kNow), kNow);
    EXPECT_FALSE(fs::exists(m_folder / "w3.mp3"));
    EXPECT_FALSE(fs::exists(m_folder / "w4.mp3"));
    EXPECT_TRUE(fs::exists(m_folder / "w2.mp3"));
    // Deleting must not even create the trash folder.
    EXPECT_FALSE(fs::exists(m_data / "Trash"));
    EXPECT_THAT(report.m_removed,
                ElementsAre("deleted old file " + (m_folder / "w4.mp3").string() + " (beyond the last 3 windows)",
                            "deleted old file " + (m_folder / "w3.mp3").string() + " (beyond the last 3 windows)"));
}

struct ChangeCase {
    const char* name;
    // Runs after the file is recorded and before the plan is made. It gets lastByte so that a case
    // can put the old modification time back and leave size or kind as the only difference.
    std::function<void(const fs::path& file, const fs::path& folder, std::int64_t lastByte)> change;
    const char* why; // null: unchanged enough to remove
};

class RetentionChangeTest : public RetentionTest, public testing::WithParamInterface<ChangeCase> {};

TEST_P(RetentionChangeTest, KeepsAFileChangedAfterItsRecord) {
    // Ten days against a limit of one: age alone would remove the file, so only the change can
    // keep it.
    const std::int64_t lastByte = kNow - 10 * kDay;
    const HistoryPart part = Part("old.mp3", lastByte);
    // The target for the ReplacedByALink case, as long as the recording but with other bytes, so a
    // size check through the link would not notice the swap.
    ASSERT_TRUE(WriteFileBytes(m_folder / "foreign.mp3", std::string(kFileBytes, 'f')));
    GetParam().change(part.m_file, m_folder.Path(), lastByte);

    const RetentionRule rule{.m_keepDays = 1};
    const RetentionPlan plan = PlanRetention(rule, {Window(lastByte - 3600, {part})}, kNow);
    const RetentionReport report = ApplyRetention(rule, plan, kNow);

    // Checked in every case, before the early return: neither planning nor applying may reach
    // through a link to this file.
    EXPECT_EQ(ReadFileBytes(m_folder / "foreign.mp3"), std::string(kFileBytes, 'f'));
    if (GetParam().why == nullptr) {
        EXPECT_THAT(Names(plan.m_remove), ElementsAre("old.mp3"));
        EXPECT_FALSE(fs::exists(part.m_file));
        return;
    }
    EXPECT_TRUE(plan.m_remove.empty());
    ASSERT_EQ(plan.m_keep.size(), 1u);
    EXPECT_EQ(plan.m_keep.front().m_why, GetParam().why);
    // Looks at the entry itself, so a link counts as present whatever it points to.
    EXPECT_TRUE(fs::exists(fs::symlink_status(part.m_file)));
    EXPECT_THAT(report.m_kept, ElementsAre("kept old file " + part.m_file + ": " + GetParam().why));
}

// The slack bound is inclusive: modified at exactly lastByte + kModifiedSlackSeconds the file
// still goes, one second later it is kept. Grown and Shrunk restore the modification time after
// writing, so the size is what gives them away, by one byte in the first case (1001 against 1000).
INSTANTIATE_TEST_SUITE_P(
    Changes, RetentionChangeTest,
    testing::Values(ChangeCase{"Untouched", [](const fs::path&, const fs::path&, std::int64_t) {}, nullptr},
                    ChangeCase{"ModifiedWithinTheSlack",
                               [](const fs::path& file, const fs::path&, std::int64_t lastByte) {
                                   SetModified(file, lastByte + kModifiedSlackSeconds);
                               },
                               nullptr},
                    ChangeCase{"ModifiedLater",
                               [](const fs::path& file, const fs::path&, std::int64_t lastByte) {
                                   SetModified(file, lastByte + kModifiedSlackSeconds + 1);
                               },
                               "changed since it was recorded (modified after its last recorded byte)"},
                    ChangeCase{"Grown",
                               [](const fs::path& file, const fs::path&, std::int64_t lastByte) {
                                   WriteFileBytes(file, std::string(kFileBytes + 1, 'a'));
                                   SetModified(file, lastByte);
                               },
                               "changed since it was recorded (1001 bytes, recorded 1000)"},
                    ChangeCase{"Shrunk",
                               [](const fs::path& file, const fs::path&, std::int64_t lastByte) {
                                   WriteFileBytes(file, "a");
                                   SetModified(file, lastByte);
                               },
                               "changed since it was recorded (1 bytes, recorded 1000)"},
                    // Someone put a link to another file of the same size in its place: neither goes.
                    ChangeCase{"ReplacedByALink",
                               [](const fs::path& file, const fs::path& folder, std::int64_t lastByte) {
                                   // The name must be free before a link can be created there.
                                   fs::remove(file);
                                   fs::create_symlink(folder / "foreign.mp3", file);
                                   SetModified(file, lastByte);
                               },
                               "not a plain file"},
                    ChangeCase{"ReplacedByAFolder",
                               [](const fs::path& file, const fs::path&, std::int64_t) {
                                   fs::remove(file);
                                   fs::create_directory(file);
                               },
                               "not a plain file"}),
    [](const testing::TestParamInfo<ChangeCase>& given) { return std::string(given.param.name); });

// The file is missing before the plan is made, so it goes into a list of its own and does not
// count as a failed removal.
TEST_F(RetentionTest, SkipsAFileAlreadyGone) {
    auto records = FiveWindows();
    fs::remove(m_folder / "w3.mp3");
    const RetentionRule rule{.m_keepLastWindows = 3};
    const RetentionPlan plan = PlanRetention(rule, records, kNow);
    EXPECT_THAT(Names(plan.m_remove), ElementsAre("w4.mp3"));
    EXPECT_THAT(Names(plan.m_alreadyGone), ElementsAre("w3.mp3"));

    const RetentionReport report = ApplyRetention(rule, plan, kNow);
    EXPECT_THAT(report.m_gone, ElementsAre("old file " + (m_folder / "w3.mp3").string() + " is already gone"));
    // One line for w4, which was moved, and one for w3, which was gone.
    EXPECT_EQ(report.Lines().size(), 2u);
}

TEST_F(RetentionTest, AFileGoneBeforeItsTurnIsKeptWithTheReason) {
    const RetentionRule rule{.m_keepLastWindows = 4};
    const RetentionPlan plan = PlanRetention(rule, FiveWindows(), kNow);
    // Removed between planning and applying, so the plan still lists it. The move then fails, and
    // the report has it under m_kept with the system's error text, not under m_gone.
    fs::remove(m_folder / "w4.mp3");
    const RetentionReport report = ApplyRetention(rule, plan, kNow);
    EXPECT_TRUE(report.m_removed.empty());
    EXPECT_THAT(report.m_kept, ElementsAre("kept old file " + (m_folder / "w4.mp3").string() +
                                           ": could not move it to the trash: No such file or directory"));
}

TEST_F(RetentionTest, NeverRemovesTheFilesOfAnOpenWindow) {
    // Ended five days ago under a limit of one day, so only the missing outcome holds the file
    // back.
    const HistoryPart part = Part("now.mp3", kNow - 5 * kDay);
    const RetentionPlan plan = PlanRetention({.m_keepDays = 1}, {Window(kNow - 6 * kDay, {part}, std::nullopt)}, kNow);
    EXPECT_TRUE(plan.m_remove.empty());
    ASSERT_EQ(plan.m_keep.size(), 1u);
    EXPECT_EQ(plan.m_keep.front().m_why, "its window is still open");
}

TEST_F(RetentionTest, AFileANewerWindowListsAgainCountsAsNew) {
    auto records = FiveWindows();
    // The file is now listed by both the oldest and the newest window. The newer listing decides:
    // with one window kept, w4.mp3 stays beside w0.mp3 although its own window is beyond the
    // limit.
    records.front().m_parts.push_back(records.back().m_parts.front()); // w4.mp3, as if moved on into w0
    const RetentionPlan plan = PlanRetention({.m_keepLastWindows = 1}, records, kNow);
    EXPECT_THAT(Names(plan.m_remove), ElementsAre("w3.mp3", "w2.mp3", "w1a.mp3", "w1b.mp3"));
}

} // namespace
