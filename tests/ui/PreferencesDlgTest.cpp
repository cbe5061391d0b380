// The Preferences dialog, reached from the main window, over a real settings file, a real activity log and a real
// autostart folder in a temporary home.

#include "ui/PreferencesDlg.h"

#include "model/RecordingList.h"
#include "recorder/ActivityLog.h"
#include "store/ProfileStore.h"
#include "tests/support/EnvironmentGuard.h"
#include "tests/support/LogMessages.h"
#include "tests/support/StoredSettings.h"
#include "tests/support/TempDir.h"
#include "tests/support/TempDirText.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/FilePicker.h"
#include "ui/RecorderDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The dialog's controls, found as a test finds them: by name.
struct Controls {
    // Lookup is by object name and type, and findChild gives null when nothing matches, so these
    // strings must stay equal to the names the dialog sets. The pointers are borrowed from the
    // dialog and must not be used once it is gone.
    explicit Controls(QWidget& dialog)
        : startAtLogin(dialog.findChild<QCheckBox*>(QStringLiteral("IDC_START_AT_LOGIN"))),
          targetDir(dialog.findChild<QLineEdit*>(QStringLiteral("IDC_STANDARD_TARGET_DIR"))),
          logFile(dialog.findChild<QLineEdit*>(QStringLiteral("IDC_LOG_FILE"))),
          browseTargetDir(dialog.findChild<QPushButton*>(QStringLiteral("IDC_BROWSE_TARGET_DIR"))),
          browseLogFile(dialog.findChild<QPushButton*>(QStringLiteral("IDC_BROWSE_LOG_FILE"))),
          ok(dialog.findChild<QPushButton*>(QStringLiteral("IDOK"))) {}

    QCheckBox* startAtLogin;
    QLineEdit* targetDir;
    QLineEdit* logFile;
    QPushButton* browseTargetDir;
    QPushButton* browseLogFile;
    QPushButton* ok;
};

// Runs whileOpen inside the Preferences dialog once it is open (see WhenModalOpens), with its controls.
void WhenPreferencesOpen(const std::function<void(PreferencesDlg&, const Controls&)>& whileOpen) {
    // The inner lambda holds its own copy of whileOpen because it runs later, when OnPreferences
    // opens the dialog. By then the std::function made from a test's lambda has been destroyed, so
    // capturing it by reference would dangle. A test must therefore call this first and open the
    // dialog afterwards.
    WhenModalOpens<PreferencesDlg>([whileOpen](PreferencesDlg& dialog) { whileOpen(dialog, Controls(dialog)); });
}

// A temporary home: the settings file, the autostart folder ($XDG_CONFIG_HOME) and the files the fields name.
class PreferencesDlgTest : public ::testing::Test {
protected:
    // The body runs after all members are built, m_window included. The two settings thus reach
    // the list after the window exists, and the tests rely on the dialog reading them from the
    // list each time it opens.
    PreferencesDlgTest() {
        // The folder, the plain file and the FIFO are fixed props for the refusal cases: one good
        // target, one path that is no folder, and one that exists but cannot serve as a log.
        std::filesystem::create_directory(m_dir / "radio");
        WriteFileBytes(m_dir / "notes.txt", "x");
        ::mkfifo((m_dir / "fifo").c_str(), 0600);
        m_list.m_standardTargetDir = Home().toStdString() + "/radio/";
        // The same path m_log was built with, so the setting and the running log agree before a
        // test changes either.
        m_list.m_logFile = m_oldLog.string();
    }

    QString Home() const { return QString::fromStdString(m_dir.Path().string()); }

    // The file first appears with a save, so its absence is the tests' proof that nothing was
    // written. Ask before anything else in the test, StoredSettings included, has had a chance to
    // save.
    bool SettingsFileExists() const { return std::filesystem::exists(m_dir / "Vennacott" / "quillmoor.conf"); }
    // Follows from m_config: the autostart folder lies directly under $XDG_CONFIG_HOME, which
    // points at the "config" folder of the temporary home. The folder itself is not created here.
    std::filesystem::path AutostartFile() const { return m_dir / "config" / "autostart" / "quillmoor.desktop"; }
    // The two settings as a fresh start of the program reads them.
    std::pair<std::string, std::string> StoredSettings() const {
        // A second store and list are built so that the values come from the file and not from the
        // memory of m_store or m_list. The store is declared first, since the list still uses it
        // when it is destroyed.
        ProfileStore store(kSettingsVendor, kSettingsApplication);
        const CRecordingList loaded(&store);
        return {loaded.m_standardTargetDir, loaded.m_logFile};
    }

    // The order of these members matters. The directory comes first because the initialisers below
    // use its path, and it is destroyed last, after everything that may still write into it.
    TempDir m_dir;
    EnvironmentGuard m_config{"XDG_CONFIG_HOME", (m_dir / "config").string()};
    // Answers Yes to questions and keeps their texts. A test that needs another answer puts a
    // second ScopedMessageBoxes in an inner scope.
    ScopedMessageBoxes m_boxes{QMessageBox::Yes};
    // Must precede m_store, which would otherwise be opened before the settings location points
    // into the temporary home.
    UserSettingsRedirect m_redirect{m_dir.Path()};
    std::unique_ptr<ProfileStore> m_store = std::make_unique<ProfileStore>(kSettingsVendor, kSettingsApplication);
    CRecordingList m_list{m_store.get()}; // after the store: the list's destruction saves to it
    std::mutex m_listLock;
    // The lambda runs during member initialisation, so the logs folder exists before m_log is
    // built from this path. It may use m_dir only because that is declared earlier. The log file
    // itself is not created.
    std::filesystem::path m_oldLog = [this] {
        std::filesystem::create_directory(m_dir / "logs");
        return m_dir / "logs" / "old.log";
    }();
    ActivityLog m_log{m_oldLog.string()};
    // Last, so it is destroyed first: it holds references to the list and the lock and pointers to
    // the log and the store.
    CRecorderDlg m_window{m_list, m_listLock, MainWindowServices{.log = &m_log, .settings = m_store.get()}};
};

// One refused input: what is typed into the two fields ({tmp}: the temporary home), the message and the field.
struct RefusalCase {
    // Used as the suffix of the test's name, so it must be unique among the cases and consist of
    // letters and digits.
    const char* name;
    const char* targetDir;
    const char* logFile;
    // The complete text, compared for equality after {tmp} has been replaced, not just a fragment
    // of it.
    const char* message;
    // The object name of the field that must hold the focus after the refusal.
    const char* focused;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// RefusalCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const RefusalCase& value, std::ostream* out) {
    *out << value.name;
}

// WithParamInterface only adds the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the one the fixture already has.
class PreferencesDlgRefusalTest : public PreferencesDlgTest, public ::testing::WithParamInterface<RefusalCase> {};

// Types one case's input, presses OK and checks the refusal from inside the open dialog. What must
// not have changed, on disk and in memory, is checked after OnPreferences has returned.
TEST_P(PreferencesDlgRefusalTest, BadFieldIsRefusedByNameAndFocusedAndNothingIsSaved) {
    // Puts the real directory in for {tmp}: "{tmp}/notes.txt" becomes the path of notes.txt in
    // this test's own home. Inputs and expected messages go through the same function, so they
    // match whatever the directory is called.
    const auto fill = [this](const char* text) { return WithTempDir(QString::fromUtf8(text), m_dir.Path()); };
    WhenPreferencesOpen([&](PreferencesDlg& dialog, const Controls& controls) {
        // Ticked on purpose: the missing autostart file below then shows that a bad field is
        // refused before the login entry is made, or at least leaves none behind.
        controls.startAtLogin->setChecked(true);
        controls.targetDir->setText(fill(GetParam().targetDir));
        controls.logFile->setText(fill(GetParam().logFile));
        controls.ok->click();
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(FocusName(dialog), QString::fromLatin1(GetParam().focused));
        auto* edit = qobject_cast<QLineEdit*>(dialog.focusWidget());
        // Inside the lambda an ASSERT leaves only the lambda, so the checks after OnPreferences
        // still run.
        ASSERT_NE(edit, nullptr);
        // The whole text is selected, so typing replaces the bad value. In the EmptyFolder case
        // both sides are empty, and the comparison holds without showing anything.
        EXPECT_EQ(edit->selectedText(), edit->text());
    });
    m_window.OnPreferences();

    // Comparing the whole list also shows that a single message came up, even though several
    // values were changed before OK.
    EXPECT_EQ(m_boxes.Texts(), QStringList{fill(GetParam().message)});
    EXPECT_FALSE(SettingsFileExists());
    EXPECT_FALSE(std::filesystem::exists(AutostartFile()));
    // The settings in memory are checked as well as the file: a refused dialog must not leave the
    // list or the running log half changed.
    EXPECT_EQ(m_list.m_standardTargetDir, Home().toStdString() + "/radio/");
    EXPECT_EQ(m_log.Path(), Home().toStdString() + "/logs/old.log");
}

// Each case has one bad field and a good value in the other, so there is no doubt which field must
// be named. The good log path, {tmp}/logs/q.log, names a file that does not exist yet in a folder
// that does, which is accepted.
INSTANTIATE_TEST_SUITE_P(
    Inputs, PreferencesDlgRefusalTest,
    ::testing::Values(
        RefusalCase{"EmptyFolder", "", "{tmp}/logs/q.log",
                    "Standard target directory: please choose the folder new recordings go to.",
                    "IDC_STANDARD_TARGET_DIR"},
        RefusalCase{"RelativeFolder", "radio", "{tmp}/logs/q.log",
                    "Standard target directory must be a full path beginning with \"/\".", "IDC_STANDARD_TARGET_DIR"},
        RefusalCase{"FileAsFolder", "{tmp}/notes.txt", "{tmp}/logs/q.log",
                    "Standard target directory \"{tmp}/notes.txt\" is not a folder. Please choose a folder.",
                    "IDC_STANDARD_TARGET_DIR"},
        RefusalCase{"RelativeLogFile", "{tmp}/radio", "q.log", "Log file must be a full path beginning with \"/\".",
                    "IDC_LOG_FILE"},
        RefusalCase{"FolderAsLogFile", "{tmp}/radio", "{tmp}/logs",
                    "Log file \"{tmp}/logs\" is a folder. Please enter the path of a file in it.", "IDC_LOG_FILE"},
        RefusalCase{"LogFileInAMissingFolder", "{tmp}/radio", "{tmp}/nowhere/q.log",
                    "Log file: the folder \"{tmp}/nowhere\" does not exist. Please choose an existing folder.",
                    "IDC_LOG_FILE"},
        RefusalCase{"FifoAsLogFile", "{tmp}/radio", "{tmp}/fifo",
                    "Log file \"{tmp}/fifo\" is not a regular file (a FIFO, a socket or a block device), so no line "
                    "would reach it. Please choose another file.",
                    "IDC_LOG_FILE"}),
    [](const ::testing::TestParamInfo<RefusalCase>& caseInfo) { return std::string(caseInfo.param.name); });

// Covers the full round trip: the dialog shows the settings in use, OK writes them to the file and
// makes the login entry, and a second opening shows the saved values.
TEST_F(PreferencesDlgTest, GoodChangeIsSavedAndShownWhenTheDialogOpensAgain) {
    WhenPreferencesOpen([&](PreferencesDlg&, const Controls& controls) {
        // What the dialog opens with: the settings in use and no login entry.
        EXPECT_FALSE(controls.startAtLogin->isChecked());
        EXPECT_EQ(controls.targetDir->text(), Home() + QStringLiteral("/radio/"));
        EXPECT_EQ(controls.logFile->text(), Home() + QStringLiteral("/logs/old.log"));
        controls.startAtLogin->setChecked(true);
        controls.targetDir->setText(Home() + QStringLiteral("/logs"));
        controls.logFile->setText(Home() + QStringLiteral("/logs/new.log"));
        controls.ok->click();
    });
    m_window.OnPreferences();

    EXPECT_THAT(m_boxes.Texts(), IsEmpty());
    // The folder was typed as ".../logs" and is stored as ".../logs/": the dialog adds the closing
    // slash. The log file's path is stored as typed.
    EXPECT_EQ(StoredSettings(),
              std::make_pair(Home().toStdString() + "/logs/", Home().toStdString() + "/logs/new.log"));
    EXPECT_TRUE(std::filesystem::exists(AutostartFile()));

    // Opened again, it shows what was saved; switching the login start off removes the entry.
    WhenPreferencesOpen([&](PreferencesDlg&, const Controls& controls) {
        // The tick is back because the entry written by the first OK is still there. The boxes are
        // checked once more at the end, so neither OK may have raised a message.
        EXPECT_TRUE(controls.startAtLogin->isChecked());
        EXPECT_EQ(controls.targetDir->text(), Home() + QStringLiteral("/logs/"));
        EXPECT_EQ(controls.logFile->text(), Home() + QStringLiteral("/logs/new.log"));
        controls.startAtLogin->setChecked(false);
        controls.ok->click();
    });
    m_window.OnPreferences();
    EXPECT_FALSE(std::filesystem::exists(AutostartFile()));
    EXPECT_THAT(m_boxes.Texts(), IsEmpty());
}

// The opened flag matters here, because every other check would also pass if no dialog had come up
// at all.
TEST_F(PreferencesDlgTest, CancelChangesNothing) {
    bool opened = false;
    WhenPreferencesOpen([&](PreferencesDlg& dialog, const Controls& controls) {
        opened = true;
        controls.startAtLogin->setChecked(true);
        controls.logFile->setText(Home() + QStringLiteral("/logs/new.log"));
        dialog.reject();
    });
    m_window.OnPreferences();
    EXPECT_TRUE(opened) << "no Preferences dialog opened";
    EXPECT_FALSE(SettingsFileExists());
    EXPECT_FALSE(std::filesystem::exists(AutostartFile()));
    EXPECT_EQ(m_log.Path(), Home().toStdString() + "/logs/old.log");
}

// Writes one line before the change and one after it through the same ActivityLog object, so the
// new path must reach the running log and not just the settings file.
TEST_F(PreferencesDlgTest, ChangedLogFileTakesTheNextLineWithoutARestart) {
    const std::filesystem::path oldLog = m_oldLog;
    const std::filesystem::path newLog = m_dir / "new.log";
    m_log.Log("news: start by timer");
    WhenPreferencesOpen([&](PreferencesDlg&, const Controls& controls) {
        controls.logFile->setText(QString::fromStdString(newLog.string()));
        controls.ok->click();
    });
    m_window.OnPreferences();

    m_log.Log("news: finished recording");
    // Each file must hold exactly its own line. A log that wrote to both files, or moved its old
    // lines along, would fail one of the two checks.
    EXPECT_THAT(LogMessages(oldLog), ElementsAre("news: start by timer"));
    EXPECT_THAT(LogMessages(newLog), ElementsAre("news: finished recording"));
}

// An empty log path is a valid choice, unlike an empty target folder, which is refused.
TEST_F(PreferencesDlgTest, EmptyLogFileSwitchesTheLogOff) {
    WhenPreferencesOpen([&](PreferencesDlg&, const Controls& controls) {
        controls.logFile->clear();
        controls.ok->click();
    });
    m_window.OnPreferences();
    m_log.Log("news: start by timer");
    EXPECT_EQ(StoredSettings().second, "");
    // Nothing was logged before the change, so the old file was never made. Had the log kept its
    // old path, the line written above would have created it.
    EXPECT_FALSE(std::filesystem::exists(m_dir / "logs" / "old.log"));
}

TEST_F(PreferencesDlgTest, MissingFolderIsCreatedOnlyWhenTheUserAgrees) {
    const QString folder = Home() + QStringLiteral("/new/radio");
    // No has to come first. Once the Yes round has created the folder, the question would not come
    // up again, and the settings file would exist from then on.
    for (const bool agree : {false, true}) {
        // Takes over from m_boxes for one round, so each round sees its own question and gives its
        // own answer.
        const ScopedMessageBoxes answers(agree ? QMessageBox::Yes : QMessageBox::No);
        bool stayedOpen = false;
        WhenPreferencesOpen([&](PreferencesDlg& dialog, const Controls& controls) {
            controls.targetDir->setText(folder);
            controls.ok->click();
            // Read right after the click, while the dialog can still be inspected. After No the
            // user stays in the dialog with the folder field focused and can correct the path.
            stayedOpen = dialog.isVisible();
            if (stayedOpen) {
                EXPECT_EQ(FocusName(dialog), QStringLiteral("IDC_STANDARD_TARGET_DIR"));
            }
        });
        m_window.OnPreferences();
        EXPECT_EQ(answers.Texts(),
                  QStringList{QStringLiteral("The folder \"%1\" does not exist. Create it?").arg(folder)});
        EXPECT_EQ(stayedOpen, !agree);
        // Both "new" and "radio" are missing at the start, so agreeing must create the parent
        // folder too.
        EXPECT_EQ(std::filesystem::is_directory(m_dir / "new" / "radio"), agree);
        EXPECT_EQ(SettingsFileExists(), agree);
    }
    EXPECT_EQ(StoredSettings().first, folder.toStdString() + "/");
}

TEST_F(PreferencesDlgTest, LoginEntryThatCannotBeWrittenKeepsTheDialogOpenAndSavesNothing) {
    // The autostart folder's place is taken by a plain file.
    std::filesystem::create_directories(m_dir / "config");
    // A folder cannot be created where a file of that name stands, so writing the entry fails
    // whatever rights the user running the tests has.
    WriteFileBytes(m_dir / "config" / "autostart", "x");
    WhenPreferencesOpen([&](PreferencesDlg& dialog, const Controls& controls) {
        controls.startAtLogin->setChecked(true);
        // A second, valid change is made along with the tick, so the missing settings file shows
        // that a failed login entry holds back the other settings too.
        controls.logFile->setText(Home() + QStringLiteral("/logs/new.log"));
        controls.ok->click();
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(FocusName(dialog), QStringLiteral("IDC_START_AT_LOGIN"));
    });
    m_window.OnPreferences();
    // Fatal, because front() below needs an element. Only the start of the text is compared there,
    // as the reason after the colon comes from the failure itself.
    ASSERT_EQ(m_boxes.Texts().size(), 1);
    EXPECT_TRUE(
        m_boxes.Texts().front().startsWith(QStringLiteral("Start Quillmoor at login could not be switched on: ")))
        << m_boxes.Texts().front().toStdString();
    EXPECT_FALSE(SettingsFileExists());
}

// Writes the entry by hand, so the box is tested against a file the dialog did not make. In a
// desktop entry Hidden=true means the entry counts as deleted, so the file exists in both rounds
// but the box is ticked only in the first.
TEST_F(PreferencesDlgTest, CheckboxShowsTheEntryAlreadyThere) {
    std::filesystem::create_directories(AutostartFile().parent_path());
    for (const bool hidden : {false, true}) {
        WriteFileBytes(AutostartFile(),
                       hidden ? "[Desktop Entry]\nExec=quillmoor\nHidden=true\n" : "[Desktop Entry]\nExec=quillmoor\n");
        // Empty until the dialog has opened, which keeps "no dialog" apart from "box not ticked".
        std::optional<bool> checked;
        WhenPreferencesOpen(
            [&](PreferencesDlg&, const Controls& controls) { checked = controls.startAtLogin->isChecked(); });
        m_window.OnPreferences();
        ASSERT_TRUE(checked.has_value()) << "no Preferences dialog opened";
        EXPECT_EQ(*checked, !hidden);
    }
}

TEST_F(PreferencesDlgTest, BrowseButtonsFillTheirFields) {
    const ScopedFolderPicker folders(Home() + QStringLiteral("/logs"));
    // The picker is replaced for the whole process, so the previous one is kept and put back. The
    // restore stands before the ASSERT below, which could otherwise leave the test early with this
    // lambda and its captured fixture still installed.
    CFilePicker::Picker previous = CFilePicker::SetPicker(
        [this](QWidget*, const QString&, const QString&) { return Home() + QStringLiteral("/logs/picked.log"); });
    QStringList shown;
    WhenPreferencesOpen([&](PreferencesDlg&, const Controls& controls) {
        controls.browseTargetDir->click();
        controls.browseLogFile->click();
        // The texts are copied out because the controls belong to the dialog and cannot be read
        // once it has gone.
        shown = {controls.targetDir->text(), controls.logFile->text()};
    });
    m_window.OnPreferences();
    CFilePicker::SetPicker(std::move(previous));
    // The folder picker answers ".../logs" and the field shows ".../logs/", while the picked
    // file's path is shown unchanged.
    EXPECT_EQ(shown, (QStringList{Home() + QStringLiteral("/logs/"), Home() + QStringLiteral("/logs/picked.log")}));
    ASSERT_EQ(folders.Requests().size(), 1u);
    // The folder picker must start at what the field held when Browse was pressed, here the target
    // directory set by the fixture.
    EXPECT_EQ(folders.Requests().front().startDir, Home() + QStringLiteral("/radio/"));
}

// The save of the settings fails: the settings file's folder is a plain file.
using PreferencesDlgSaveFailureTest = UnwritableSettingsTest;

TEST_F(PreferencesDlgSaveFailureTest, AFailedSaveIsShownWithThePathAndTheReason) {
    // An existing folder and an empty log path are valid, so nothing but the save itself can fail.
    // The window gets no activity log, so the dialog also has to cope without one.
    m_list.m_standardTargetDir = m_dir.Path().string() + "/";
    m_list.m_logFile = "";
    CRecorderDlg window(m_list, m_listLock, MainWindowServices{.settings = &m_store});
    WhenPreferencesOpen([&](PreferencesDlg&, const Controls& controls) {
        controls.logFile->setText(QString::fromStdString((m_dir / "q.log").string()));
        controls.ok->click();
    });
    window.OnPreferences();
    ASSERT_EQ(m_boxes.All().size(), 1u);
    const QString text = m_boxes.All().front().text;
    EXPECT_TRUE(text.startsWith(QStringLiteral("The preferences could not be saved to ") +
                                QString::fromStdString(m_settingsFile.string())))
        << text.toStdString();
    // The system's wording for a path that leads through a plain file, so the reason shown is the
    // real one.
    EXPECT_TRUE(text.contains(QStringLiteral("Not a directory"))) << text.toStdString();
}

// Drives the dialog by keyboard from the main window. The checks inside the lambda run while the
// key click near the end of the test is still being handled.
TEST_F(PreferencesDlgTest, KeyboardReachesEveryFieldAndTheLayoutIsTidy) {
    // Ctrl+, in the main window opens the dialog.
    m_window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_window));
    QApplication::setActiveWindow(&m_window);
    // Shortcuts work only in the active window, so the Ctrl+comma below would be lost if the test
    // went on before activation.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&m_window));
    ASSERT_NE(m_window.findChild<QPushButton*>(QStringLiteral("IDC_PREFERENCES")), nullptr);
    bool opened = false;
    WhenPreferencesOpen([&](PreferencesDlg& dialog, const Controls& controls) {
        opened = true;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        EXPECT_EQ(FocusName(dialog), QStringLiteral("IDC_START_AT_LOGIN"));
        EXPECT_EQ(LayoutFaults(dialog), std::vector<std::string>());
        SaveScreenshot(dialog, QStringLiteral("preferences-dialog.png"));

        // Tab order: top to bottom, each field before its browse button, then OK and Cancel.
        QStringList stops;
        QWidget* widget = controls.startAtLogin;
        // Follows Qt's focus chain, a ring that also contains widgets Tab never stops at, such as
        // labels. The inner loop steps over those. The limit of 20 ends the walk if the ring does
        // not lead back to the checkbox.
        do {
            stops << widget->objectName();
            widget = widget->nextInFocusChain();
            while (widget->focusPolicy() == Qt::NoFocus || !widget->isVisibleTo(&dialog)) {
                widget = widget->nextInFocusChain();
            }
        } while (widget != controls.startAtLogin && stops.size() < 20);
        EXPECT_EQ(stops, (QStringList{QStringLiteral("IDC_START_AT_LOGIN"), QStringLiteral("IDC_STANDARD_TARGET_DIR"),
                                      QStringLiteral("IDC_BROWSE_TARGET_DIR"), QStringLiteral("IDC_LOG_FILE"),
                                      QStringLiteral("IDC_BROWSE_LOG_FILE"), QStringLiteral("IDOK"),
                                      QStringLiteral("IDCANCEL")}));

        // Each label's mnemonic leads to its field.
        const std::pair<const char*, QWidget*> labels[] = {{"Standard &target directory:", controls.targetDir},
                                                           {"&Log file:", controls.logFile}};
        // QLabel returns its text with the ampersand, so the mnemonic letter is compared too. The
        // buddy is the widget that gets the focus when Alt and that letter are pressed.
        for (const auto& [text, field] : labels) {
            QLabel* found = nullptr;
            for (QLabel* label : dialog.findChildren<QLabel*>()) {
                found = label->text() == QString::fromLatin1(text) ? label : found;
            }
            ASSERT_NE(found, nullptr) << text;
            EXPECT_EQ(found->buddy(), field) << text;
        }
        EXPECT_EQ(controls.startAtLogin->text(), QStringLiteral("&Start Quillmoor at login"));

        // Enter in a field is OK.
        controls.logFile->setText(Home() + QStringLiteral("/logs/new.log"));
        controls.logFile->setFocus();
        // Sent to the line edit, not to the OK button, so the dialog has to turn Enter into OK
        // itself. The settings file checked at the end shows that it saved and did not merely
        // close.
        QTest::keyClick(controls.logFile, Qt::Key_Return);
        EXPECT_FALSE(dialog.isVisible());
    });
    QTest::keyClick(&m_window, Qt::Key_Comma, Qt::ControlModifier);
    EXPECT_TRUE(opened);
    EXPECT_TRUE(SettingsFileExists()) << "Enter did not save";
}

} // namespace
