// The login entry over real files in a temporary folder, read back the way a desktop session reads it.

#include "ui/AutostartEntry.h"

#include "tests/support/EnvironmentGuard.h"
#include "tests/support/QStringPrinter.h"
#include "tests/support/TempDir.h"

#include <QCoreApplication>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

namespace {

// A file that cannot be opened reads as empty text, which then fails the header check in
// EntryKeys.
QString ReadText(const std::filesystem::path& path) {
    QFile file(QString::fromStdString(path.string()));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The keys of the desktop entry group, as a session reads them; the group header must open the file.
QMap<QString, QString> EntryKeys(const QString& text) {
    QMap<QString, QString> keys;
    // Empty parts are skipped, so blank lines and the final line break do not count as entries.
    const QStringList lines = text.split(u'\n', Qt::SkipEmptyParts);
    // value(0) yields an empty string for an empty list, so a missing file fails the expectation
    // instead of reading out of range.
    EXPECT_EQ(lines.value(0), QStringLiteral("[Desktop Entry]"));
    for (const QString& line : lines.mid(1)) {
        const qsizetype equals = line.indexOf(u'=');
        // A line without "=" gives -1 and one with an empty key gives 0; both fail, and so does a
        // second group header without "=".
        EXPECT_GT(equals, 0) << line.toStdString();
        EXPECT_FALSE(keys.contains(line.left(equals))) << "key twice: " << line.toStdString();
        // The split is at the first "=", so a value may contain further ones.
        keys.insert(line.left(equals), line.mid(equals + 1));
    }
    return keys;
}

// The arguments an Exec value stands for, by the desktop entry rules: the string escapes first, then the quoting,
// then "%%" as a literal "%".
QStringList ExecArguments(const QString& value) {
    // First pass, the escapes of the string type. Two backslashes and a "$" in the file become one
    // backslash and "$", which the second pass then reads as a quoted "$".
    QString unescaped;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == u'\\' && i + 1 < value.size()) {
            const QChar next = value[++i];
            if (next == u's') {
                unescaped += u' ';
            } else if (next == u'\\') {
                unescaped += u'\\';
            } else {
                // Other pairs keep their backslash, because it may belong to the quoting that the
                // second pass resolves.
                unescaped += u'\\';
                unescaped += next;
            }
            continue;
        }
        unescaped += value[i];
    }
    QStringList arguments;
    QString current;
    bool quoted = false;
    // Tells an empty quoted argument from no argument: "" sets started and yields an empty string,
    // while a run of blanks yields nothing.
    bool started = false;
    for (qsizetype i = 0; i < unescaped.size(); ++i) {
        const QChar c = unescaped[i];
        // The backslash escapes only inside quotes; outside it is an ordinary character.
        if (quoted && c == u'\\' && i + 1 < unescaped.size()) {
            current += unescaped[++i];
        } else if (c == u'"') {
            quoted = !quoted;
            started = true;
        } else if (c == u' ' && !quoted) {
            if (started) {
                arguments << current;
            }
            current.clear();
            started = false;
        } else {
            current += c;
            started = true;
        }
    }
    EXPECT_FALSE(quoted) << "unbalanced quotes in " << value.toStdString();
    // The last argument has no blank after it that would have added it to the list.
    if (started) {
        arguments << current;
    }
    // Percent signs come last, on the finished arguments: "/opt/100%%/quillmoor" turns back into
    // "/opt/100%/quillmoor".
    for (QString& argument : arguments) {
        argument.replace(QStringLiteral("%%"), QStringLiteral("%"));
    }
    return arguments;
}

// A program path paired with the exact Exec text expected for it. The test also parses that text
// back, so a mistake in the expected escaping shows up as a different program path.
struct ProgramCase {
    const char* name;
    QString program;
    QString exec; // the Exec value expected in the file
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in messages instead
// of the raw bytes of the struct.
void PrintTo(const ProgramCase& value, std::ostream* out) {
    *out << value.name;
}

// Neither folder above the file exists at the start, so Enable has to create both. m_dir is
// declared before m_file because members are initialised in that order and the path is built from
// it.
class AutostartEntryProgramTest : public ::testing::TestWithParam<ProgramCase> {
protected:
    TempDir m_dir;
    std::filesystem::path m_file = m_dir / "config" / "autostart" / "quillmoor.desktop";
};

// Checks the written entry three ways: key by key against the expected text, by splitting Exec
// into the arguments a session would start, and with the desktop's own validator where it is
// installed.
TEST_P(AutostartEntryProgramTest, EntryStartsThisProgramHiddenAndIsValid) {
    const AutostartEntry entry(QString::fromStdString(m_file.string()), GetParam().program);
    EXPECT_FALSE(entry.IsEnabled());
    ASSERT_EQ(entry.Enable(), std::nullopt);
    EXPECT_TRUE(entry.IsEnabled());

    const QMap<QString, QString> keys = EntryKeys(ReadText(m_file));
    EXPECT_EQ(keys.value(QStringLiteral("Type")), QStringLiteral("Application"));
    EXPECT_EQ(keys.value(QStringLiteral("Name")), QStringLiteral("Quillmoor"));
    EXPECT_EQ(keys.value(QStringLiteral("Exec")), GetParam().exec);
    EXPECT_EQ(keys.value(QStringLiteral("Icon")), QStringLiteral("quillmoor"));
    EXPECT_EQ(keys.value(QStringLiteral("X-GNOME-Autostart-enabled")), QStringLiteral("true"));
    // Hidden=true would make a session treat the entry as deleted, so a fresh entry must not carry
    // the key.
    EXPECT_FALSE(keys.contains(QStringLiteral("Hidden")));
    // What the session runs: the program, whole, and the option that keeps its window out of sight.
    EXPECT_EQ(ExecArguments(keys.value(QStringLiteral("Exec"))),
              (QStringList{GetParam().program, AutostartEntry::kStartHiddenOption}));

    const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    // The skip comes after the other checks, so those have run on machines without the validator
    // too.
    if (validator.isEmpty()) {
        GTEST_SKIP() << "desktop-file-validate is not installed (package desktop-file-utils)";
    }
    QProcess validate;
    // Merging the channels brings messages from standard output and standard error into the one
    // text checked below.
    validate.setProcessChannelMode(QProcess::MergedChannels);
    validate.start(validator, {QString::fromStdString(m_file.string())});
    ASSERT_TRUE(validate.waitForFinished(30000));
    const QString output = QString::fromUtf8(validate.readAll());
    EXPECT_EQ(validate.exitCode(), 0) << output.toStdString();
    // Output is a failure even with exit code 0, so that warnings are noticed as well.
    EXPECT_TRUE(output.trimmed().isEmpty()) << output.toStdString();
}

// The last argument names the tests after their case, so those names must be unique and made of
// letters and digits. In ReservedCharacters the single backslash in "d\e" is doubled for the
// quoting and doubled again for the string, which makes four in the file.
INSTANTIATE_TEST_SUITE_P(
    Programs, AutostartEntryProgramTest,
    ::testing::Values(
        ProgramCase{"PlainPath", QStringLiteral("/opt/quillmoor/bin/quillmoor"),
                    QStringLiteral("/opt/quillmoor/bin/quillmoor --hidden")},
        ProgramCase{"PathWithBlanks", QStringLiteral("/home/ann/My Programs/quillmoor"),
                    QStringLiteral("\"/home/ann/My Programs/quillmoor\" --hidden")},
        // Quoted, with ", `, $ and \ escaped inside the quotes, then every \ doubled for the string; % doubled.
        ProgramCase{"ReservedCharacters", QStringLiteral("/tmp/a \"b\" $HOME `c` d\\e 100%"),
                    QStringLiteral("\"/tmp/a \\\\\"b\\\\\" \\\\$HOME \\\\`c\\\\` d\\\\\\\\e 100%%\" --hidden")},
        ProgramCase{"PercentOnly", QStringLiteral("/opt/100%/quillmoor"),
                    QStringLiteral("/opt/100%%/quillmoor --hidden")}),
    [](const ::testing::TestParamInfo<ProgramCase>& caseInfo) { return std::string(caseInfo.param.name); });

// Entry() builds a new object for each call, so what one call wrote reaches the next through the
// file and not through state kept in an object.
class AutostartEntryTest : public ::testing::Test {
protected:
    AutostartEntry Entry() const { return AutostartEntry(QString::fromStdString(m_file.string()), kProgram); }

    const QString kProgram = QStringLiteral("/usr/bin/quillmoor");
    TempDir m_dir;
    std::filesystem::path m_file = m_dir / "autostart" / "quillmoor.desktop";
};

// With a umask of 0 nothing is masked from the mode a file is created with, so 0644 has to come
// from the code under test and not from the environment.
TEST_F(AutostartEntryTest, NoOneButTheUserCanChangeTheEntryWhateverTheUmask) {
    const mode_t previous = ::umask(0);
    // The result is kept and the umask put back before the first assertion, because a failed
    // ASSERT leaves the test at once and the umask belongs to the whole process.
    const auto failure = Entry().Enable();
    ::umask(previous);
    ASSERT_EQ(failure, std::nullopt);
    struct stat status {};
    ASSERT_EQ(::stat(m_file.c_str(), &status), 0);
    // The mask drops the file type bits that st_mode also holds.
    EXPECT_EQ(status.st_mode & 0777, 0644u);
}

// Takes one file through its states: an old, hidden entry, the new one replacing it, then no file.
TEST_F(AutostartEntryTest, EnableReplacesAnOldEntryAndDisableRemovesIt) {
    std::filesystem::create_directories(m_file.parent_path());
    // Hidden=true makes the old entry count as off and is also the key that must be gone later,
    // which shows that Enable replaces the text instead of adding to it.
    WriteFileBytes(m_file, "[Desktop Entry]\nType=Application\nName=Old\nExec=/old/quillmoor\nHidden=true\n");
    EXPECT_FALSE(Entry().IsEnabled());

    ASSERT_EQ(Entry().Enable(), std::nullopt);
    const QMap<QString, QString> keys = EntryKeys(ReadText(m_file));
    EXPECT_EQ(keys.value(QStringLiteral("Exec")), QStringLiteral("/usr/bin/quillmoor --hidden"));
    EXPECT_FALSE(keys.contains(QStringLiteral("Hidden")));
    EXPECT_TRUE(Entry().IsEnabled());
    // No temporary file is left beside it.
    EXPECT_EQ(
        std::distance(std::filesystem::directory_iterator(m_file.parent_path()), std::filesystem::directory_iterator()),
        1);

    ASSERT_EQ(Entry().Disable(), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(m_file));
    EXPECT_FALSE(Entry().IsEnabled());
    // Disabling twice succeeds, so a caller need not ask first whether the entry exists.
    EXPECT_EQ(Entry().Disable(), std::nullopt) << "a missing entry is no failure";
}

// An entry file can exist and still be switched off, so IsEnabled has to read the keys and not
// just look for the file.
TEST_F(AutostartEntryTest, EntrySwitchedOffInTheSessionCountsAsOff) {
    struct Case {
        const char* text;
        bool enabled;
    };
    // An entry with neither key counts as on. The case with blanks around "=" expects them to be
    // ignored, and Hidden=false expects the value to be read, not just the key's presence.
    const Case cases[] = {
        {"[Desktop Entry]\nExec=quillmoor\n", true},
        {"[Desktop Entry]\nExec=quillmoor\nHidden=true\n", false},
        {"[Desktop Entry]\nExec=quillmoor\nX-GNOME-Autostart-enabled=false\n", false},
        {"[Desktop Entry]\nExec=quillmoor\nX-GNOME-Autostart-enabled = false\n", false},
        {"[Desktop Entry]\nExec=quillmoor\nHidden=false\n", true},
        // Only the entry's own group counts.
        {"[Desktop Entry]\nExec=quillmoor\n[Desktop Action x]\nHidden=true\n", true},
    };
    std::filesystem::create_directories(m_file.parent_path());
    for (const Case& c : cases) {
        WriteFileBytes(m_file, c.text);
        EXPECT_EQ(Entry().IsEnabled(), c.enabled) << c.text;
    }
}

// Covers two kinds of failure: a folder that cannot be created, and a program path that the format
// cannot hold.
TEST_F(AutostartEntryTest, FailuresNameTheFileAndChangeNothing) {
    // The autostart folder's place is taken by a plain file.
    WriteFileBytes(m_dir / "autostart", "x");
    // The entry's parent path names a plain file here, so no folder can be made there and no entry
    // written in it.
    const auto failure = Entry().Enable();
    ASSERT_TRUE(failure.has_value());
    EXPECT_TRUE(failure->contains(QString::fromStdString(m_dir.Path().string()))) << failure->toStdString();
    EXPECT_FALSE(Entry().IsEnabled());

    // A line break cannot be written in an Exec line.
    const AutostartEntry broken(QString::fromStdString((m_dir / "other.desktop").string()),
                                QStringLiteral("/tmp/a\nb/quillmoor"));
    const auto refused = broken.Enable();
    ASSERT_TRUE(refused.has_value());
    EXPECT_TRUE(refused->contains(QStringLiteral("cannot be written in a desktop entry"))) << refused->toStdString();
    // The refusal must come without leaving a file behind, not even a partial one.
    EXPECT_FALSE(std::filesystem::exists(m_dir / "other.desktop"));
}

// HOME points into the temporary folder for the whole test, so the expected fallback path does not
// depend on the user running it.
TEST_F(AutostartEntryTest, DefaultPlaceFollowsXdgConfigHome) {
    const EnvironmentGuard home("HOME", m_dir.Path().string());
    {
        // The inner block ends this guard before the loop below sets its own values.
        const EnvironmentGuard config("XDG_CONFIG_HOME", (m_dir / "xdg").string());
        EXPECT_EQ(AutostartEntry::DefaultFile(),
                  QString::fromStdString((m_dir / "xdg" / "autostart" / "quillmoor.desktop").string()));
    }
    // No value and an empty value must give the same result: the .config folder under HOME.
    for (const std::optional<std::string>& unusable : {std::optional<std::string>(), std::optional<std::string>("")}) {
        const EnvironmentGuard config("XDG_CONFIG_HOME", unusable);
        EXPECT_EQ(AutostartEntry::DefaultFile(),
                  QString::fromStdString((m_dir / ".config" / "autostart" / "quillmoor.desktop").string()));
    }
    // Without a program given, the entry starts the running one, by its absolute path.
    const AutostartEntry running(QString::fromStdString(m_file.string()));
    ASSERT_EQ(running.Enable(), std::nullopt);
    // Reading the path back through ExecArguments undoes the quoting, so the comparison also holds
    // when the build folder has blanks in its name.
    const QStringList arguments = ExecArguments(EntryKeys(ReadText(m_file)).value(QStringLiteral("Exec")));
    // front() on an empty list is undefined, so this has to stop the test first.
    ASSERT_FALSE(arguments.isEmpty());
    EXPECT_TRUE(arguments.front().startsWith(u'/'));
    EXPECT_EQ(arguments.front(), QCoreApplication::applicationFilePath());
}

} // namespace
