/*
 * Checks the two path settings, the log file and the standard target directory, against a real
 * folder tree built anew for each test. The parameterised cases write {tmp} in input and message
 * alike; the fixture resolves both, and the test compares the refusal's text and field with the
 * case. Two plain tests at the end build folders of their own. One takes write permission away,
 * and the other asks for a target directory that is not there yet: the check only reports it
 * missing, and a second call creates it.
 */
#include "checks/SettingChecks.h"

#include "tests/checks/ExpectRefusal.h"
#include "tests/support/QStringPrinter.h"
#include "tests/support/TempDir.h"
#include "tests/support/TempDirText.h"

#include <QString>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <ostream>

namespace {

// One path and what the check makes of it: refused with message (with {tmp} for the test's folder), or accepted.
struct PathCase {
    // Becomes the last part of the test's name, so it must be unique in its suite and hold only
    // letters, digits and underscores.
    const char* name;
    QString input;
    // Left empty in the cases that expect acceptance.
    QString message;
};

// GoogleTest finds this overload through the namespace of PathCase and prints the case's name when
// a test fails.
void PrintTo(const PathCase& value, std::ostream* out) {
    *out << value.name;
}

class SettingChecksTest : public ::testing::TestWithParam<PathCase> {
protected:
    // m_dir is already constructed when this body runs, so the tree can be laid out in it.
    SettingChecksTest() {
        std::filesystem::create_directory(m_dir / "logs");
        WriteFileBytes(m_dir / "old.log", "2024-03-15 10:00:00 a: start by timer\r\n");
        ::mkfifo((m_dir / "fifo").c_str(), 0600);
        // The target exists by now, so following the link ends at a regular file.
        std::filesystem::create_symlink(m_dir / "old.log", m_dir / "link.log");
    }
    // Input and message go through the same replacement, so a path quoted in a refusal equals the
    // one that was checked.
    QString Resolve(const QString& text) const { return WithTempDir(text, m_dir.Path()); }
    // The case's expected outcome, with its {tmp} resolved.
    void ExpectRefusal(const std::optional<SettingRefusal>& refusal, SettingField field) const {
        ::ExpectRefusal(refusal, Resolve(GetParam().message), field);
    }
    TempDir m_dir;
};

class LogFileCheckTest : public SettingChecksTest {};

TEST_P(LogFileCheckTest, TakesOnlyWhatTheLogCanAppendTo) {
    ExpectRefusal(CheckLogFile(Resolve(GetParam().input)), SettingField::LogFile);
}

// A trailing slash alone marks a folder: "{tmp}/new/" does not exist and is still refused as one,
// while "{tmp}/logs" is refused because a folder is there. In BelowAFile the parent is a regular
// file, which counts as a folder that does not exist.
INSTANTIATE_TEST_SUITE_P(
    Paths, LogFileCheckTest,
    ::testing::Values(
        PathCase{"EmptySwitchesTheLogOff", QString(), {}},
        PathCase{"ExistingFile", QStringLiteral("{tmp}/old.log"), {}},
        PathCase{"LinkToAFile", QStringLiteral("{tmp}/link.log"), {}},
        PathCase{"NewFileInAFolder", QStringLiteral("{tmp}/logs/quillmoor.log"), {}},
        PathCase{"DevNull", QStringLiteral("/dev/null"), {}},
        PathCase{"Relative", QStringLiteral("quillmoor.log"),
                 QStringLiteral("Log file must be a full path beginning with \"/\".")},
        PathCase{"AFolder", QStringLiteral("{tmp}/logs"),
                 QStringLiteral("Log file \"{tmp}/logs\" is a folder. Please enter the path of a file in it.")},
        PathCase{"ANewFolder", QStringLiteral("{tmp}/new/"),
                 QStringLiteral("Log file \"{tmp}/new/\" is a folder. Please enter the path of a file in it.")},
        PathCase{"AFifo", QStringLiteral("{tmp}/fifo"),
                 QStringLiteral("Log file \"{tmp}/fifo\" is not a regular file (a FIFO, a socket or a block device), "
                                "so no line would reach it. Please choose another file.")},
        PathCase{"MissingFolder", QStringLiteral("{tmp}/nowhere/quillmoor.log"),
                 QStringLiteral("Log file: the folder \"{tmp}/nowhere\" does not exist. Please choose an existing "
                                "folder.")},
        PathCase{"BelowAFile", QStringLiteral("{tmp}/old.log/quillmoor.log"),
                 QStringLiteral("Log file: the folder \"{tmp}/old.log\" does not exist. Please choose an existing "
                                "folder.")}),
    [](const ::testing::TestParamInfo<PathCase>& caseInfo) { return caseInfo.param.name; });

class TargetDirCheckTest : public SettingChecksTest {};

TEST_P(TargetDirCheckTest, TakesAWritableFolderAndNamesItsField) {
    // Needed for the call only; the flag's value is tested in
    // MissingTargetDirIsReportedAndCreated.
    bool missing = false;
    ExpectRefusal(CheckStandardTargetDir(Resolve(GetParam().input), missing), SettingField::StandardTargetDir);
}

// Two answers are the reverse of the log file's: a folder is what is wanted here, and an empty
// path is refused instead of switching something off.
INSTANTIATE_TEST_SUITE_P(
    Folders, TargetDirCheckTest,
    ::testing::Values(
        PathCase{"Folder", QStringLiteral("{tmp}/logs/"), {}},
        PathCase{"Empty", QString(),
                 QStringLiteral("Standard target directory: please choose the folder new recordings go to.")},
        PathCase{"Relative", QStringLiteral("radio"),
                 QStringLiteral("Standard target directory must be a full path beginning with \"/\".")},
        PathCase{"AFile", QStringLiteral("{tmp}/old.log"),
                 QStringLiteral("Standard target directory \"{tmp}/old.log\" is not a folder. Please choose a "
                                "folder.")}),
    [](const ::testing::TestParamInfo<PathCase>& caseInfo) { return caseInfo.param.name; });

TEST(SettingChecksPermissionTest, RefusesWhatThisUserCannotWrite) {
    // Permission bits do not bind the superuser, so the refusals below would not come.
    if (::geteuid() == 0) {
        GTEST_SKIP() << "the superuser can write everywhere";
    }
    const TempDir dir;
    const std::filesystem::path locked = dir / "locked";
    std::filesystem::create_directory(locked);
    // Written before the folder loses its write permission; afterwards no file could be created in
    // it.
    WriteFileBytes(locked / "read-only.log", "");
    ::chmod((locked / "read-only.log").c_str(), 0444);
    ::chmod(locked.c_str(), 0555);
    const QString folder = QString::fromStdString(locked.string());

    // For a new file the folder's permission decides, for an existing one the file's own, and each
    // has its own message.
    const auto newFile = CheckLogFile(folder + QStringLiteral("/new.log"));
    ASSERT_TRUE(newFile.has_value());
    EXPECT_EQ(newFile->m_message,
              QStringLiteral("Log file: you cannot create files in \"%1\". Please choose another folder.").arg(folder));
    const auto readOnly = CheckLogFile(folder + QStringLiteral("/read-only.log"));
    ASSERT_TRUE(readOnly.has_value());
    EXPECT_EQ(
        readOnly->m_message,
        QStringLiteral("Log file: you cannot write to \"%1/read-only.log\". Please choose another file.").arg(folder));
    bool missing = false;
    const auto target = CheckStandardTargetDir(folder, missing);
    ASSERT_TRUE(target.has_value());
    EXPECT_EQ(target->m_field, SettingField::StandardTargetDir);
    ::chmod(locked.c_str(), 0755);
}

TEST(SettingChecksCreateTest, MissingTargetDirIsReportedAndCreated) {
    const TempDir dir;
    // Two levels are missing, "radio" and "new" in it.
    const QString folder = QString::fromStdString((dir / "radio" / "new").string());
    bool missing = false;
    // A missing folder is no refusal: the result is empty and only the flag tells of it.
    EXPECT_FALSE(CheckStandardTargetDir(folder, missing).has_value());
    EXPECT_TRUE(missing);
    EXPECT_FALSE(CreateStandardTargetDir(folder).has_value());
    EXPECT_TRUE(std::filesystem::is_directory(dir / "radio" / "new"));
}

} // namespace
