// The main window over a real recording list and a real settings file in a temporary folder.

#include "ui/RecorderDlg.h"

#include "model/RecordingList.h"
#include "store/ProfileStore.h"
#include "tests/support/StoredSettings.h"
#include "tests/support/TempDir.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/RecordingDlg.h"

#include <QApplication>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Runs whileOpen inside the next modal dialog that opens (the editor), from that dialog's own event loop.
void WhenEditorOpens(const std::function<void(CRecordingDlg&)>& whileOpen) {
    QTimer::singleShot(0, [whileOpen] {
        auto* editor = qobject_cast<CRecordingDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(editor, nullptr) << "no editor is open";
        whileOpen(*editor);
        if (editor->isVisible()) {
            editor->reject();
        }
    });
}

// Types the values a user would and presses OK. The start lies ahead, so no question comes up.
void FillAndConfirm(CRecordingDlg& editor, const QString& name) {
    editor.findChild<QLineEdit*>(QStringLiteral("IDC_NAME"))->setText(name);
    editor.findChild<QDateEdit*>(QStringLiteral("IDC_DATE"))->setDate(QDate::currentDate().addDays(2));
    editor.findChild<QLineEdit*>(QStringLiteral("IDC_URL"))->setText(QStringLiteral("http://127.0.0.1:9/live.ogg"));
    editor.findChild<QLineEdit*>(QStringLiteral("IDC_DEST_DIR"))->setText(QStringLiteral("/tmp/"));
    editor.findChild<QLineEdit*>(QStringLiteral("IDC_DURATION"))->setText(QStringLiteral("30"));
    QTest::mouseClick(editor.findChild<QPushButton*>(QStringLiteral("IDOK")), Qt::LeftButton);
}

class RecorderDlgTest : public ::testing::Test {
protected:
    CRecording& AddEntry(const std::string& name, bool recording = false, bool removed = false) {
        auto entry = std::make_unique<CRecording>();
        entry->m_name = name;
        entry->m_type = RecordingType::Once;
        entry->m_isRecording = recording;
        entry->m_isRemoved = removed;
        return m_list.Append(std::move(entry));
    }

    // The window's controls, found as a test finds them: by name.
    QListWidget* List(CRecorderDlg& dialog) { return dialog.findChild<QListWidget*>(QStringLiteral("IDC_RECORDINGS")); }
    QPushButton* Button(CRecorderDlg& dialog, const char* name) {
        return dialog.findChild<QPushButton*>(QString::fromLatin1(name));
    }
    // The lines top to bottom.
    std::vector<std::string> Lines(CRecorderDlg& dialog) {
        std::vector<std::string> lines;
        for (int row = 0; row < List(dialog)->count(); ++row) {
            lines.push_back(List(dialog)->item(row)->text().toStdString());
        }
        return lines;
    }
    void Select(CRecorderDlg& dialog, const QString& line) {
        const auto found = List(dialog)->findItems(line, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << line.toStdString();
        found.front()->setSelected(true);
    }

    // Nothing has been saved yet: the list only loads when it is made.
    bool SettingsFileExists() const { return std::filesystem::exists(SettingsFile()); }
    std::filesystem::path SettingsFile() const { return m_dir.Path() / "Vennacott" / "quillmoor.conf"; }
    // A value as a fresh reader of the file sees it.
    int StoredCount() const {
        return ProfileStore(kSettingsVendor, kSettingsApplication)
            .GetProfileInt(QString(), QStringLiteral("recordings"), -1);
    }
    QString StoredName(int number) const {
        return ProfileStore(kSettingsVendor, kSettingsApplication)
            .GetProfileString(QStringLiteral("recording %1").arg(number), QStringLiteral("recording name"), QString());
    }

    TempDir m_dir;
    ScopedMessageBoxes m_boxes;
    UserSettingsRedirect m_redirect{m_dir.Path()};
    std::unique_ptr<ProfileStore> m_store = std::make_unique<ProfileStore>(kSettingsVendor, kSettingsApplication);
    CRecordingList m_list{m_store.get()}; // after the store: the list's destruction saves to it
    std::mutex m_listLock;
};

TEST(RecorderDlgOrderTest, LinesSortWithoutCaseAndPunctuationFirst) {
    struct Case {
        const char* left;
        const char* right;
        bool before;
    };
    const Case cases[] = {
        {"a", "B", true},           {"B", "a", false},         {"abc", "ABD", true},      {"ab", "abc", true},
        {"!z", "0", true},          {"(b)", "A", true},        {"!c", "(b)", true},       {"9 news", "a", true},
        {"news 2", "news10", true}, {"Zebra", "zebra", false}, {"zebra", "Zebra", false}, {"", "a", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CRecorderDlg::LineSortsBefore(QString::fromUtf8(c.left), QString::fromUtf8(c.right)), c.before)
            << c.left << " vs " << c.right;
    }
}

TEST_F(RecorderDlgTest, MarksRunningAndRemovedEntriesAndSortsTheLines) {
    AddEntry("b", false, true);
    AddEntry("A");
    AddEntry("c", true);
    AddEntry("both", true, true);

    CRecorderDlg dialog(m_list, m_listLock);

    EXPECT_THAT(Lines(dialog), ElementsAre("!c", "(b)", "(both)", "A"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Quillmoor v0.9"));
    SaveScreenshot(dialog, QStringLiteral("RecorderDlg.png"));
    EXPECT_THAT(LayoutFaults(dialog), IsEmpty());
}

TEST_F(RecorderDlgTest, SelectionEnablesEditAndRemoveByTheEntrysState) {
    struct Case {
        const char* line;
        bool editEnabled;
        bool removeEnabled;
    };
    AddEntry("running", true);
    AddEntry("removed", false, true);
    AddEntry("idle");
    CRecorderDlg dialog(m_list, m_listLock);

    for (const Case& c : {Case{"!running", false, false}, Case{"(removed)", true, false}, Case{"idle", true, true}}) {
        Select(dialog, QString::fromLatin1(c.line));
        EXPECT_EQ(Button(dialog, "IDC_EDIT")->isEnabled(), c.editEnabled) << c.line;
        EXPECT_EQ(Button(dialog, "IDC_REMOVE")->isEnabled(), c.removeEnabled) << c.line;
    }

    // A refresh drops the selection and leaves the buttons as the last selection set them.
    Select(dialog, QStringLiteral("!running"));
    dialog.RefreshList();
    EXPECT_TRUE(List(dialog)->selectedItems().isEmpty());
    EXPECT_FALSE(Button(dialog, "IDC_EDIT")->isEnabled());
    EXPECT_FALSE(Button(dialog, "IDC_REMOVE")->isEnabled());
}

TEST_F(RecorderDlgTest, RemoveMarksAnIdleEntryAndSavesButLeavesARunningOneAlone) {
    CRecording& running = AddEntry("running", true);
    CRecording& idle = AddEntry("idle");
    CRecorderDlg dialog(m_list, m_listLock);

    Select(dialog, QStringLiteral("!running"));
    dialog.OnRemove();
    EXPECT_FALSE(running.m_isRemoved);
    EXPECT_FALSE(SettingsFileExists()) << "a refused remove saved the list";
    EXPECT_THAT(Lines(dialog), ElementsAre("!running", "idle"));

    Select(dialog, QStringLiteral("idle"));
    dialog.OnRemove();
    EXPECT_TRUE(idle.m_isRemoved);
    EXPECT_EQ(m_list.Count(), 2u);
    EXPECT_EQ(StoredCount(), 1) << "only the running entry is saved";
    EXPECT_THAT(Lines(dialog), ElementsAre("!running", "(idle)"));
}

TEST_F(RecorderDlgTest, AddWithCancelChangesAndSavesNothing) {
    AddEntry("kept");
    CRecorderDlg dialog(m_list, m_listLock);

    WhenEditorOpens([](CRecordingDlg& editor) { editor.reject(); });
    dialog.OnAdd();

    EXPECT_EQ(m_list.Count(), 1u);
    EXPECT_THAT(Lines(dialog), ElementsAre("kept"));
    EXPECT_FALSE(SettingsFileExists());
}

TEST_F(RecorderDlgTest, AddWithOkAppendsTheEntryAndSaves) {
    AddEntry("zulu");
    CRecorderDlg dialog(m_list, m_listLock);

    WhenEditorOpens([](CRecordingDlg& editor) { FillAndConfirm(editor, QStringLiteral("alpha")); });
    dialog.OnAdd();

    ASSERT_EQ(m_list.Count(), 2u);
    const CRecording& added = m_list.At(1);
    EXPECT_EQ(added.m_name, "alpha");
    EXPECT_EQ(added.m_duration, 30u);
    EXPECT_EQ(added.m_type, RecordingType::Once);
    EXPECT_THAT(Lines(dialog), ElementsAre("alpha", "zulu"));
    EXPECT_EQ(StoredCount(), 2);
    EXPECT_EQ(StoredName(1), QStringLiteral("alpha"));
    EXPECT_TRUE(m_boxes.All().empty()) << m_boxes.Texts().join(u'|').toStdString();
}

TEST_F(RecorderDlgTest, AddOffersTheStandardTargetDirectory) {
    m_list.m_standardTargetDir = "/srv/radio/";
    CRecorderDlg dialog(m_list, m_listLock);
    QString shown;
    WhenEditorOpens(
        [&](CRecordingDlg& editor) { shown = editor.findChild<QLineEdit*>(QStringLiteral("IDC_DEST_DIR"))->text(); });
    dialog.OnAdd();
    EXPECT_EQ(shown, QStringLiteral("/srv/radio/"));
}

TEST_F(RecorderDlgTest, CreditLinkShowsItsWholeTextInsideTheWindow) {
    CRecorderDlg dialog(m_list, m_listLock);
    const auto* link = dialog.findChild<QLabel*>(QStringLiteral("IDC_LINK"));
    ASSERT_NE(link, nullptr);
    const QRect text = link->fontMetrics().boundingRect(link->text());
    EXPECT_GE(link->contentsRect().width(), text.width()) << "the link's text is cut off";
    EXPECT_GE(link->contentsRect().height(), link->fontMetrics().height());
    EXPECT_TRUE(dialog.rect().contains(link->geometry()));
    for (const QWidget* other : dialog.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (other != link) {
            EXPECT_FALSE(other->geometry().intersects(link->geometry())) << other->objectName().toStdString();
        }
    }
}

TEST_F(RecorderDlgTest, ConfirmedEditOfARemovedEntryRestoresIt) {
    CRecording& entry = AddEntry("old", false, true);
    CRecorderDlg dialog(m_list, m_listLock);

    Select(dialog, QStringLiteral("(old)"));
    WhenEditorOpens([](CRecordingDlg& editor) {
        // The editor shows the entry it edits.
        EXPECT_EQ(editor.findChild<QLineEdit*>(QStringLiteral("IDC_NAME"))->text(), QStringLiteral("old"));
        FillAndConfirm(editor, QStringLiteral("renewed"));
    });
    dialog.OnEdit();

    EXPECT_FALSE(entry.m_isRemoved);
    EXPECT_EQ(entry.m_name, "renewed");
    EXPECT_THAT(Lines(dialog), ElementsAre("renewed"));
    EXPECT_EQ(StoredCount(), 1);
    EXPECT_EQ(StoredName(0), QStringLiteral("renewed"));
}

TEST_F(RecorderDlgTest, DoubleClickEditsAnIdleEntryButNotARunningOne) {
    AddEntry("running", true);
    AddEntry("idle");
    CRecorderDlg dialog(m_list, m_listLock);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));

    int editorsOpened = 0;
    const auto doubleClick = [&](const QString& line) {
        QListWidget* list = List(dialog);
        QListWidgetItem* item = list->findItems(line, Qt::MatchExactly).front();
        const QPoint where = list->visualItemRect(item).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, where);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, where);
    };
    // Closes an editor should one open for the running entry; stopped unfired when none does.
    QTimer guard;
    guard.setSingleShot(true);
    guard.callOnTimeout([&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            ++editorsOpened;
            modal->close();
        }
    });
    guard.start(0);
    doubleClick(QStringLiteral("!running"));
    guard.stop();
    EXPECT_EQ(editorsOpened, 0);

    WhenEditorOpens([&](CRecordingDlg& editor) {
        ++editorsOpened;
        EXPECT_EQ(editor.findChild<QLineEdit*>(QStringLiteral("IDC_NAME"))->text(), QStringLiteral("idle"));
    });
    doubleClick(QStringLiteral("idle"));
    EXPECT_EQ(editorsOpened, 1);
}

TEST_F(RecorderDlgTest, CloseHasTheFocusFirstAndTabFollowsTheCreationOrder) {
    CRecorderDlg dialog(m_list, m_listLock);
    std::vector<std::string> visited;
    ExecWhile(dialog, [&] {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        QApplication::setActiveWindow(&dialog);
        visited.push_back(QApplication::focusWidget()->objectName().toStdString());
        for (int step = 0; step < 5; ++step) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            visited.push_back(QApplication::focusWidget()->objectName().toStdString());
        }
    });
    EXPECT_THAT(visited, ElementsAre("IDOK", "IDC_ADD", "IDC_RECORDINGS", "IDC_EDIT", "IDC_REMOVE", "IDOK"));
}

TEST_F(RecorderDlgTest, EnterOnTheListEndsTheWindow) {
    AddEntry("a");
    CRecorderDlg dialog(m_list, m_listLock);

    const int result = ExecWhile(dialog, [&] {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        List(dialog)->setFocus();
        List(dialog)->item(0)->setSelected(true);
        QTest::keyClick(List(dialog), Qt::Key_Return);
    });

    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_FALSE(dialog.isVisible());
}

TEST_F(RecorderDlgTest, CloseButtonEscapeAndCloseBoxEachEndTheWindow) {
    struct Way {
        const char* name;
        std::function<void(CRecorderDlg&)> end;
        int result;
    };
    const Way ways[] = {
        {"Close button",
         [](CRecorderDlg& d) { QTest::mouseClick(d.findChild<QPushButton*>(QStringLiteral("IDOK")), Qt::LeftButton); },
         QDialog::Accepted},
        {"Escape", [](CRecorderDlg& d) { QTest::keyClick(&d, Qt::Key_Escape); }, QDialog::Rejected},
        {"close box", [](CRecorderDlg& d) { d.close(); }, QDialog::Rejected},
    };
    for (const Way& way : ways) {
        CRecorderDlg dialog(m_list, m_listLock);
        // A window still open after the action is cancelled by ExecWhile, so only Close's result tells.
        const int result = ExecWhile(dialog, [&] {
            way.end(dialog);
            EXPECT_FALSE(dialog.isVisible()) << way.name;
        });
        EXPECT_EQ(result, way.result) << way.name;
    }
}

TEST_F(RecorderDlgTest, EndingFromOutsideCancelsAnOpenEditorFirst) {
    AddEntry("a");
    CRecorderDlg dialog(m_list, m_listLock);

    const int result = ExecWhile(dialog, [&] {
        WhenEditorOpens([&](CRecordingDlg&) { dialog.CloseFromOutside(); });
        dialog.OnAdd();
    });

    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(m_list.Count(), 1u);
    EXPECT_FALSE(SettingsFileExists());
}

} // namespace
