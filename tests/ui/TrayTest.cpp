// The main window with a tray icon: closing hides it, the tray's menu shows, stops and quits, and the run status
// becomes desktop notifications. Over a real recording list and a real settings file in a temporary folder.

#include "ui/Tray.h"

#include "model/RecordingList.h"
#include "store/ProfileStore.h"
#include "tests/support/StoredSettings.h"
#include "tests/support/TempDir.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/PreferencesDlg.h"
#include "ui/RecorderDlg.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Finds the first entry whose text matches exactly, so a stop entry has to be asked for with its
// quotation marks. ADD_FAILURE is used because gtest's ASSERT macros do not compile in a function
// that returns a value. Tests look the entry up anew each time, since the menu changes with the
// running recordings.
QAction* MenuAction(Tray& tray, const QString& text) {
    for (QAction* action : tray.Menu()->actions()) {
        if (action->text() == text) {
            return action;
        }
    }
    ADD_FAILURE() << "no menu entry " << text.toStdString();
    return nullptr;
}

// Separators are entries of the menu too and are left out, so expected lists need only name what
// the user can choose.
QStringList MenuTexts(Tray& tray) {
    QStringList texts;
    for (QAction* action : tray.Menu()->actions()) {
        if (!action->isSeparator()) {
            texts << action->text();
        }
    }
    return texts;
}

class TrayTest : public ::testing::Test {
protected:
    // Puts an entry straight into the list, which takes ownership. No recorder is started: an
    // entry marked as recording stays so until the test clears the flag. The folder ends in a
    // slash, so "news" gives "/music/news/".
    CRecording& AddEntry(const std::string& name, bool recording = false) {
        auto entry = std::make_unique<CRecording>();
        entry->m_name = name;
        entry->m_type = RecordingType::Once;
        entry->m_destDir = "/music/" + name + "/";
        entry->m_isRecording = recording;
        return m_list.Append(std::move(entry));
    }

    // A null tray gives a window without one, which is how the tests compare the two ways of
    // closing. Services not named here keep their defaults.
    MainWindowServices Services(Tray* tray) { return MainWindowServices{.settings = m_store.get(), .tray = tray}; }

    // The order of these members matters, as they are built from top to bottom. The folder must
    // exist before the redirect points the settings at it, the redirect must be in force before
    // the store opens them, and the list takes a pointer to the store. Destruction runs the other
    // way, so the list goes before its store.
    TempDir m_dir;
    // Answers questions for which a test sets up no boxes of its own, so that no modal box waits
    // for a user.
    ScopedMessageBoxes m_boxes{QMessageBox::Yes};
    ScopedNotifications m_notifications;
    UserSettingsRedirect m_redirect{m_dir.Path()};
    std::unique_ptr<ProfileStore> m_store = std::make_unique<ProfileStore>(kSettingsVendor, kSettingsApplication);
    CRecordingList m_list{m_store.get()};
    std::mutex m_listLock;
};

TEST_F(TrayTest, ClosingHidesTheWindowWithATrayAndQuitsWithoutOne) {
    // A running recording is what makes quitting ask a question. With it in the list, the absence
    // of a question shows that the window merely hid.
    AddEntry("live", true);
    struct Way {
        const char* name;
        std::function<void(CRecorderDlg&)> close;
    };
    // QDialog by itself ends on Escape just as on its close box, so each way has to be turned into
    // hiding separately and is tried separately.
    const Way ways[] = {
        {"close box", [](CRecorderDlg& d) { d.close(); }},
        {"Close button",
         [](CRecorderDlg& d) { QTest::mouseClick(d.findChild<QPushButton*>(QStringLiteral("IDOK")), Qt::LeftButton); }},
        {"Escape", [](CRecorderDlg& d) { QTest::keyClick(&d, Qt::Key_Escape); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        {
            ScopedMessageBoxes boxes(QMessageBox::Yes);
            // Declared before the dialog so that it outlives it, since the dialog is handed a
            // pointer to it.
            Tray tray;
            CRecorderDlg dialog(m_list, m_listLock, Services(&tray));
            // An invisible window may be hidden or ended, and only the finished signal tells the
            // two apart.
            QSignalSpy finished(&dialog, &QDialog::finished);
            ExecWhile(dialog, [&] {
                // A failed ASSERT leaves only this lambda, so the closing step is skipped while
                // the checks after ExecWhile still run.
                ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
                QApplication::setActiveWindow(&dialog);
                way.close(dialog);
            });
            EXPECT_FALSE(dialog.isVisible());
            EXPECT_EQ(finished.count(), 0) << "the window ended instead of hiding";
            EXPECT_THAT(boxes.Texts(), IsEmpty()) << "hiding asked about the running recording";
            EXPECT_FALSE(m_list.At(0).m_stopRequested);

            // The tray's Show brings it back.
            MenuAction(tray, QStringLiteral("Show Quillmoor"))->trigger();
            EXPECT_TRUE(dialog.isVisible());
            EXPECT_FALSE(dialog.isMinimized());
        }
        {
            ScopedMessageBoxes boxes(QMessageBox::Yes);
            CRecorderDlg dialog(m_list, m_listLock, Services(nullptr));
            QSignalSpy finished(&dialog, &QDialog::finished);
            ExecWhile(dialog, [&] {
                ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
                QApplication::setActiveWindow(&dialog);
                way.close(dialog);
            });
            EXPECT_EQ(finished.count(), 1) << "without a tray closing quits";
            // One recording takes the singular wording. The plural is checked in the test for
            // quitting from the tray.
            EXPECT_THAT(boxes.Texts(), ElementsAre(QStringLiteral("1 recording is running. Stop it and quit?")));
        }
    }
}

TEST_F(TrayTest, TheFirstHidingEverSaysWhereTheProgramWent) {
    // m_notifications lives through both sessions below, so comparing with this one-entry list
    // each time shows that the notice came once in total, not once per session.
    const QStringList notice{CRecorderDlg::kTrayNoticeSummary};
    {
        Tray tray;
        CRecorderDlg dialog(m_list, m_listLock, Services(&tray));
        dialog.show();
        dialog.close();
        ASSERT_EQ(m_notifications.Summaries(), notice);
        EXPECT_THAT(m_notifications.All()[0].body.toStdString(), testing::HasSubstr("Ctrl+Q"));
        // The window has to be visible again, or the second close would not be another hiding.
        dialog.BringToFront();
        dialog.close();
        EXPECT_EQ(m_notifications.Summaries(), notice) << "said again in the same session";
    }
    // The next session reads the settings file afresh: nothing is said again.
    ASSERT_TRUE(m_store->Sync());
    // A second store on the same file plays the program's next start. The Sync before it is needed
    // so that the fact that the notice was given is in the file by the time this store reads it.
    ProfileStore nextSession(kSettingsVendor, kSettingsApplication);
    Tray tray;
    CRecorderDlg dialog(m_list, m_listLock, MainWindowServices{.settings = &nextSession, .tray = &tray});
    dialog.show();
    dialog.close();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(m_notifications.Summaries(), notice);
}

TEST_F(TrayTest, QuitFromTheTrayAsksWhileRecordingsRun) {
    AddEntry("one", true);
    AddEntry("two", true);
    Tray tray;
    CRecorderDlg dialog(m_list, m_listLock, Services(&tray));
    QSignalSpy finished(&dialog, &QDialog::finished);
    dialog.show();
    dialog.close(); // into the tray
    const QString question = QStringLiteral("2 recordings are running. Stop them and quit?");
    {
        // Limited to this block, so that the refusal applies to the first Quit only and the box
        // answering Yes takes over afterwards.
        ScopedMessageBoxes no(QMessageBox::No);
        MenuAction(tray, QStringLiteral("Quit"))->trigger();
        EXPECT_THAT(no.Texts(), ElementsAre(question));
        EXPECT_EQ(finished.count(), 0);
        // A later close still hides rather than quits.
        dialog.BringToFront();
        dialog.close();
        EXPECT_EQ(finished.count(), 0);
    }
    ScopedMessageBoxes yes(QMessageBox::Yes);
    MenuAction(tray, QStringLiteral("Quit"))->trigger();
    EXPECT_THAT(yes.Texts(), ElementsAre(question));
    EXPECT_EQ(finished.count(), 1);

    // Ctrl+Q in the window quits as well; the system's signals quit without the question.
    for (const bool fromOutside : {false, true}) {
        // Both entries are still marked as recording, because no recorder is there to clear them.
        // Each round therefore has something to ask about, and the missing question in the second
        // is down to the way of quitting.
        CRecorderDlg other(m_list, m_listLock, Services(&tray));
        QSignalSpy otherFinished(&other, &QDialog::finished);
        ScopedMessageBoxes answers(QMessageBox::Yes);
        other.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
        QApplication::setActiveWindow(&other);
        if (fromOutside) {
            other.close(); // hidden first
            // Has to end a window that is already hidden. The close before it only hides, so the
            // single finished signal counted below comes from this call.
            other.CloseFromOutside();
            EXPECT_THAT(answers.Texts(), IsEmpty());
        } else {
            QTest::keyClick(&other, Qt::Key_Q, Qt::ControlModifier);
            EXPECT_THAT(answers.Texts(), ElementsAre(question));
        }
        EXPECT_EQ(otherFinished.count(), 1) << (fromOutside ? "signal" : "Ctrl+Q");
    }
}

TEST_F(TrayTest, MenuListsTheRunningRecordingsAndStopEndsThatOne) {
    // The idle entry takes index 0 and does not appear in the menu, so positions in the menu and
    // in the list differ. A stop entry that used its menu position as list index would hit the
    // wrong recording.
    AddEntry("idle");
    AddEntry("one", true);
    AddEntry("two", true);
    Tray tray;
    CRecorderDlg dialog(m_list, m_listLock, Services(&tray));
    // Nothing has called RefreshList yet, so building the window is enough to bring badge, tooltip
    // and menu up to date.
    EXPECT_TRUE(tray.ShowsRecording());
    EXPECT_EQ(tray.ToolTip(), QStringLiteral("Quillmoor: 2 recording, nothing scheduled"));
    EXPECT_EQ(MenuTexts(tray),
              (QStringList{QStringLiteral("Show Quillmoor"), QStringLiteral("Stop \"one\""),
                           QStringLiteral("Stop \"two\""), QStringLiteral("Preferences…"), QStringLiteral("Quit")}));
    // Preferences opens its dialog over the window, which comes forward for it.
    dialog.hide();
    bool preferencesOpened = false;
    // Registered before the menu entry is triggered, because a modal dialog holds up trigger()
    // until it is closed. reject() closes it again and lets the test go on.
    WhenModalOpens<PreferencesDlg>([&preferencesOpened](PreferencesDlg& preferences) {
        preferencesOpened = true;
        preferences.reject();
    });
    MenuAction(tray, QStringLiteral("Preferences…"))->trigger();
    EXPECT_TRUE(preferencesOpened);
    EXPECT_TRUE(dialog.isVisible());

    // Stopping is a request: it sets m_stopRequested and notes the time of the user's stop on that
    // entry alone. Clearing m_isRecording is left to the recorder, whose part the test plays
    // below.
    MenuAction(tray, QStringLiteral("Stop \"two\""))->trigger();
    EXPECT_FALSE(m_list.At(1).m_stopRequested);
    EXPECT_TRUE(m_list.At(2).m_stopRequested);
    EXPECT_TRUE(m_list.At(2).m_userStoppedAt.has_value());

    // Once its recorder has ended, the entry leaves the menu and the badge goes with the last one.
    m_list.At(2).m_isRecording = false;
    // The flag was changed behind the window's back, so the menu follows only with this refresh.
    dialog.RefreshList();
    EXPECT_EQ(MenuTexts(tray), (QStringList{QStringLiteral("Show Quillmoor"), QStringLiteral("Stop \"one\""),
                                            QStringLiteral("Preferences…"), QStringLiteral("Quit")}));
    m_list.At(1).m_isRecording = false;
    dialog.RefreshList();
    EXPECT_FALSE(tray.ShowsRecording());
    EXPECT_EQ(tray.ToolTip(), QStringLiteral("Quillmoor: idle, nothing scheduled"));
}

TEST_F(TrayTest, RunStatusBecomesNotificationsUnlessSwitchedOff) {
    CRecording& entry = AddEntry("news");
    Tray tray;
    CRecorderDlg dialog(m_list, m_listLock, Services(&tray));

    // A failure, then a finished run, as the recorder thread reports them.
    entry.m_runStatus.BeginRun(1000);
    entry.m_runStatus.RecordFailure("connection refused by 127.0.0.1:9", 1001);
    entry.m_runStatus.WaitUntil(1016);
    dialog.RefreshList();
    // The status has not changed since the refresh before, so the failure must not be announced
    // again. The check for exactly one summary depends on this second call.
    dialog.RefreshList();
    ASSERT_THAT(m_notifications.Summaries(), ElementsAre(QStringLiteral("Recording failed: news")));
    EXPECT_EQ(m_notifications.All()[0].body, QStringLiteral("connection refused by 127.0.0.1:9"));
    entry.m_runStatus.EndRun(1016);
    // A new run after the failed one, still within the same show. It records 2,500,000 bytes,
    // which the later message gives as 2.5 MB, counted in millions.
    entry.m_runStatus.BeginRun(1020);
    entry.m_runStatus.Recording("news_2026-12-16_001.mp3");
    entry.m_runStatus.AddBytes(2'500'000);
    entry.m_runStatus.EndRun(1620);
    dialog.RefreshList();
    // A run's end is no news: the show's end is.
    ASSERT_THAT(m_notifications.Summaries(), ElementsAre(QStringLiteral("Recording failed: news")));
    // The planned time from 1000 to 1620 is 620 seconds, of which 600 were recorded and 20 are a
    // gap. The message takes its "20 s missing" from such a partial result.
    entry.m_runStatus.SetLastShow(ShowResult{.m_outcome = HistoryOutcome::Partial,
                                             .m_plannedStart = 1000,
                                             .m_plannedEnd = 1620,
                                             .m_closedAt = 1620,
                                             .m_parts = 1,
                                             .m_bytes = 2'500'000,
                                             .m_recordedSeconds = 600,
                                             .m_gapSeconds = 20,
                                             .m_lateSeconds = 0,
                                             .m_reason = {},
                                             .m_lastFile = "/music/news/news_2026-12-16_001.mp3"},
                                  true);
    dialog.RefreshList();
    ASSERT_THAT(m_notifications.Summaries(), ElementsAre(QStringLiteral("Recording failed: news"),
                                                         QStringLiteral("news recorded; 20 s missing, 2.5 MB")));
    // Index 1, because the failure is still the first entry of the list. The body carries only the
    // file name, and the folder travels in a field of its own.
    EXPECT_EQ(m_notifications.All()[1].body, QStringLiteral("news_2026-12-16_001.mp3"));
    EXPECT_EQ(m_notifications.All()[1].folder, QStringLiteral("/music/news/"));

    // "notifications" = "0" in the settings file silences them.
    m_notifications.Clear();
    m_store->WriteProfileString(QString(), QStringLiteral("notifications"), QStringLiteral("0"));
    ASSERT_TRUE(m_store->Sync());
    // Opened after the Sync, so that it reads the switched-off value from the file. The earlier
    // window keeps its own store and is not refreshed again, so it adds nothing to the list
    // checked at the end.
    ProfileStore switchedOff(kSettingsVendor, kSettingsApplication);
    CRecorderDlg silent(m_list, m_listLock, MainWindowServices{.settings = &switchedOff, .tray = &tray});
    entry.m_runStatus.BeginRun(2000);
    entry.m_runStatus.RecordFailure("disk full", 2001);
    entry.m_runStatus.EndRun(2001);
    entry.m_runStatus.BeginRun(3000);
    entry.m_runStatus.EndRun(3600);
    // Together with the failure above and the missed shows below, this covers three occasions for
    // a notification. Each must stay silent, not just the first.
    ShowResult failed;
    failed.m_outcome = HistoryOutcome::Failed;
    failed.m_plannedStart = 2000;
    failed.m_closedAt = 3600;
    entry.m_runStatus.SetLastShow(failed, true);
    silent.RefreshList();
    silent.AnnounceMissed(2);
    EXPECT_THAT(m_notifications.Summaries(), IsEmpty());
}

} // namespace
