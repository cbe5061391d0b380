// The main window over a real recording list and a real settings file in a temporary folder.

#include "ui/RecorderDlg.h"

#include "history/HistoryStore.h"
#include "model/Calendar.h"
#include "model/RecordingList.h"
#include "model/SettingsLoadReport.h"
#include "recorder/ActivityLog.h"
#include "store/ProfileStore.h"
#include "tests/support/StoredSettings.h"
#include "tests/support/TempDir.h"
#include "tests/support/TzGuard.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/HistoryDlg.h"
#include "ui/LogWindow.h"
#include "ui/RecordingDlg.h"
#include "ui/RecordingTableModel.h"

#include <QApplication>
#include <QBrush>
#include <QDateEdit>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTableView>
#include <QTest>
#include <QTextDocument>
#include <QTreeWidget>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Types the values a user would and presses OK. The start lies ahead, so no question comes up.
void FillAndConfirm(CRecordingDlg& editor, const QString& name) {
    // Each control is looked up by its Qt object name. findChild returns null when no child of
    // that type has the name, so a renamed control crashes here instead of failing an expectation.
    editor.findChild<QLineEdit*>(QStringLiteral("IDC_NAME"))->setText(name);
    // The date is taken from the real clock, not from a test clock, so it stays ahead on whatever
    // day the test runs. Two days leave room for a run that crosses midnight.
    editor.findChild<QDateEdit*>(QStringLiteral("IDC_DATE"))->setDate(QDate::currentDate().addDays(2));
    editor.findChild<QLineEdit*>(QStringLiteral("IDC_URL"))->setText(QStringLiteral("http://127.0.0.1:9/live.ogg"));
    editor.findChild<QLineEdit*>(QStringLiteral("IDC_DEST_DIR"))->setText(QStringLiteral("/tmp/"));
    editor.findChild<QLineEdit*>(QStringLiteral("IDC_DURATION"))->setText(QStringLiteral("30"));
    // A real click goes through the button's own handling, so the editor's checks run as they
    // would for a user. Every field must be filled before it.
    QTest::mouseClick(editor.findChild<QPushButton*>(QStringLiteral("IDOK")), Qt::LeftButton);
}

// Gives each test its own list, store and temporary settings folder. The members are built from
// top to bottom and destroyed in reverse, and several of them depend on that order. A test usually
// adds its entries first and then builds a local CRecorderDlg, which is destroyed before the list
// and the lock it refers to.
class RecorderDlgTest : public ::testing::Test {
protected:
    // Appends an entry to the list in memory and writes nothing to disk. The returned reference is
    // to the entry inside the list, so a test can go on changing it or check it after a command.
    // Give entries different names, because rows are later found by their text.
    CRecording& AddEntry(const std::string& name, bool recording = false, bool removed = false) {
        auto entry = std::make_unique<CRecording>();
        entry->m_name = name;
        entry->m_type = RecordingType::Once;
        entry->m_isRecording = recording;
        entry->m_isRemoved = removed;
        return m_list.Append(std::move(entry));
    }

    // The window's controls, found as a test finds them: by name.
    static QTableView* Table(CRecorderDlg& dialog) {
        // The name must match the object name set on the table. A mismatch gives null, which
        // callers dereference without a check.
        return dialog.findChild<QTableView*>(QStringLiteral("IDC_RECORDINGS"));
    }
    static QPushButton* Button(CRecorderDlg& dialog, const char* name) {
        return dialog.findChild<QPushButton*>(QString::fromLatin1(name));
    }
    // The name column top to bottom.
    static std::vector<std::string> Lines(CRecorderDlg& dialog) {
        // The texts are read through the table's model, so they come in displayed order and carry
        // the marks for running and removed entries, such as "!c" or "(b)".
        std::vector<std::string> lines;
        const QAbstractItemModel* model = Table(dialog)->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            lines.push_back(model->index(row, RecordingTableModel::NameColumn).data().toString().toStdString());
        }
        return lines;
    }
    // Finds a row by its displayed text, so a running entry must be asked for as "!name" and a
    // removed one as "(name)". If two rows show the same text, the upper one is returned.
    static int RowOf(CRecorderDlg& dialog, const QString& line) {
        const QAbstractItemModel* model = Table(dialog)->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            if (model->index(row, RecordingTableModel::NameColumn).data().toString() == line) {
                return row;
            }
        }
        // ADD_FAILURE records the failure and carries on. The ASSERT macros return without a
        // value, so they cannot be used in a function that returns an int.
        ADD_FAILURE() << "no row " << line.toStdString();
        return -1;
    }
    // The row is searched afresh on each call, because a refresh may have moved the entry.
    static QModelIndex Cell(CRecorderDlg& dialog, const QString& line, int column) {
        return Table(dialog)->model()->index(RowOf(dialog, line), column);
    }
    static void Select(CRecorderDlg& dialog, const QString& line) {
        // A row number is not a position in the list, since the rows are sorted. The model hands
        // out the entry's list index under its own role, and that is what SelectIndex takes. With
        // entries b, A, c, both, the text "A" is in row 3 but has list index 1.
        dialog.SelectIndex(Cell(dialog, line, 0).data(RecordingTableModel::kEntryIndexRole).toULongLong());
    }

    // Nothing has been saved yet: the list only loads when it is made.
    bool SettingsFileExists() const { return std::filesystem::exists(SettingsFile()); }
    // The folder and file name are written out here and must keep step with the vendor and
    // application constants used by the store. Otherwise a check that no file exists would look in
    // the wrong place and pass for the wrong reason.
    std::filesystem::path SettingsFile() const { return m_dir.Path() / "Vennacott" / "quillmoor.conf"; }
    // A value as a fresh reader of the file sees it.
    int StoredCount() const {
        // A new store is opened for each call, so the answer doesn't come from values held by
        // m_store. The default of -1 tells a missing count from a saved count of 0, which is what
        // remains once every entry has been removed.
        return ProfileStore(kSettingsVendor, kSettingsApplication)
            .GetProfileInt(QString(), QStringLiteral("recordings"), -1);
    }
    // The number is the zero-based position in the saved list, not the row in the table. A missing
    // section or key gives an empty string.
    QString StoredName(int number) const {
        return ProfileStore(kSettingsVendor, kSettingsApplication)
            .GetProfileString(QStringLiteral("recording %1").arg(number), QStringLiteral("recording name"), QString());
    }

    // Declared first, so it is destroyed last: the list still saves into this folder while the
    // fixture is being torn down.
    TempDir m_dir;
    // Every question is answered Yes unless a test answers otherwise.
    ScopedMessageBoxes m_boxes{QMessageBox::Yes};
    // Must come after m_dir, whose path it uses, and before m_store, so that the store is opened
    // in the temporary folder and not in the user's real settings.
    UserSettingsRedirect m_redirect{m_dir.Path()};
    std::unique_ptr<ProfileStore> m_store = std::make_unique<ProfileStore>(kSettingsVendor, kSettingsApplication);
    CRecordingList m_list{m_store.get()}; // after the store: the list's destruction saves to it
    // The window takes this lock by reference along with the list, so it must outlive every dialog
    // a test creates.
    std::mutex m_listLock;
};

// Checks the sort rule by itself, without a window. Sorting needs a strict order, so the test
// covers both directions of a pair as well as texts that count as equal.
TEST(RecorderDlgOrderTest, LinesSortWithoutCaseAndPunctuationFirst) {
    struct Case {
        const char* left;
        const char* right;
        bool before;
    };
    // "Zebra" and "zebra" give false both ways round, which makes them equal to the sort. "abc"
    // comes before "ABD" because c precedes d once case is ignored, a shorter text comes before a
    // longer one that starts with it, and an empty text comes first.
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

// The marks are part of the text being sorted, which is what brings running entries to the top,
// removed ones next and idle ones last.
TEST_F(RecorderDlgTest, MarksRunningAndRemovedEntriesAndSortsTheLines) {
    AddEntry("b", false, true);
    AddEntry("A");
    AddEntry("c", true);
    // An entry that is both running and removed shows the brackets and no exclamation mark, so the
    // removed state wins.
    AddEntry("both", true, true);

    CRecorderDlg dialog(m_list, m_listLock);

    // "(b)" precedes "(both)" because the two first differ at the third character, where a closing
    // bracket sorts before a letter.
    EXPECT_THAT(Lines(dialog), ElementsAre("!c", "(b)", "(both)", "A"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Quillmoor v0.9"));
    EXPECT_EQ(Table(dialog)->horizontalHeader()->sortIndicatorSection(), RecordingTableModel::NameColumn);
}

// The words a cell's tooltip shows, as Qt renders it.
QString ToolTipWords(const QModelIndex& cell) {
    // The tooltip is parsed as rich text, as Qt does when it shows one. Markup that was not
    // escaped would vanish from the plain text or turn into an object, so comparing the result
    // with the original words reveals it.
    QTextDocument shown;
    shown.setHtml(cell.data(Qt::ToolTipRole).toString());
    // Non-breaking spaces become ordinary ones, so the expected texts can be typed with plain
    // spaces.
    return shown.toPlainText().replace(QChar::Nbsp, u' ');
}

// A failure's reason may quote a server; its tooltip shows those words as written, never as markup.
TEST_F(RecorderDlgTest, AFailureTooltipShowsAServersWordsAsWritten) {
    // A fixed moment is used both for the run's times and for the window's clock, so the expected
    // texts do not depend on when the test runs.
    const std::int64_t now = *MakeLocalTime(2024, 3, 15, 14, 10, 0);
    CRecording& failing = AddEntry("failing", true);
    // The calls follow the course of a real run: it begins, fails and then waits for its next try.
    // Here it begins at 14:09:00, fails at 14:09:55 and waits until 14:10:10.
    failing.m_runStatus.BeginRun(now - 60);
    failing.m_runStatus.RecordFailure("radio.example answered 503 <b>Busy</b> & <img src=\"x.png\">", now - 5);
    failing.m_runStatus.WaitUntil(now + 10);
    CRecorderDlg dialog(m_list, m_listLock, MainWindowServices{.clock = [now] { return now; }});

    // The failure lies five seconds before 14:10:00, at 14:09:55. The tooltip drops the seconds
    // and does not round up, hence 14:09.
    EXPECT_EQ(ToolTipWords(Cell(dialog, QStringLiteral("!failing"), RecordingTableModel::StatusColumn)),
              QStringLiteral("radio.example answered 503 <b>Busy</b> & <img src=\"x.png\">\n(failed at 14:09)"));
}

// The status cell of each kind of entry: its state, its words, its tooltip, and a look of its own.
TEST_F(RecorderDlgTest, FailingRecordingAndIdleEntriesLookDifferent) {
    const std::int64_t now = *MakeLocalTime(2024, 3, 15, 14, 10, 0);
    CRecording& failing = AddEntry("failing", true);
    failing.m_runStatus.BeginRun(now - 60);
    failing.m_runStatus.RecordFailure("connection refused by 127.0.0.1 port 9", now - 5);
    // Ten seconds after 14:10:00 is still 14:10 once the seconds are dropped, which is the retry
    // time expected in the status text.
    failing.m_runStatus.WaitUntil(now + 10);
    CRecording& recording = AddEntry("recording", true);
    // 302 seconds are 5 minutes and 2 seconds, shown as 5:02. The same start, 14:04:58, appears as
    // 14:04 in the when column.
    recording.m_runStatus.BeginRun(now - 302);
    recording.m_runStatus.Recording("recording_2024-03-15_001.mp3");
    // Sizes are shown in decimal megabytes with one digit after the point: 12,345,678 bytes become
    // 12.3 MB.
    recording.m_runStatus.AddBytes(12'345'678);
    CRecording& idle = AddEntry("idle");
    // This run lasts from 3660 to 60 seconds before now, which is 3600 seconds and gives "recorded
    // 1 h".
    idle.m_runStatus.BeginRun(now - 3600 - 60);
    idle.m_runStatus.AddBytes(57'600'000);
    idle.m_runStatus.EndRun(now - 60);
    AddEntry("new");
    // AddEntry leaves the duration alone, so it is set here for all four entries before the window
    // reads them.
    for (std::size_t i = 0; i < m_list.Count(); ++i) {
        m_list.At(i).m_duration = 60;
    }
    CRecorderDlg dialog(m_list, m_listLock, MainWindowServices{.clock = [now] { return now; }});
    dialog.show();
    // The window must really be on screen before it is drawn into a picture. ASSERT ends the test
    // here if it never appears.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // Run once more with QT_SCALE_FACTOR=2 for the picture at twice the scale.
    SaveScreenshot(dialog, QStringLiteral("RecorderDlg-states@%1x.png").arg(dialog.devicePixelRatio()));

    struct Case {
        const char* line;
        const char* kind;
        const char* text;
        bool hasIcon;
        bool tooltipHasReason;
    };
    // The order of the cases matters, because the colours collected below are compared by
    // position. An entry that has not run yet has the same kind as one that ran well, and neither
    // has an icon.
    const Case cases[] = {
        {"!failing", "failing", "failed: connection refused by 127.0.0.1 port 9; retrying at 14:10", true, true},
        {"!recording", "recording", "recording_2024-03-15_001.mp3, 12.3 MB, 5:02", true, false},
        {"idle", "idle", "recorded 1 h, 57.6 MB", false, false},
        {"new", "idle", "not run yet", false, false},
    };
    std::vector<QRgb> backgrounds;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const QModelIndex status = Cell(dialog, QString::fromLatin1(c.line), RecordingTableModel::StatusColumn);
        EXPECT_EQ(status.data(RecordingTableModel::kKindRole).toString(), QString::fromLatin1(c.kind));
        EXPECT_EQ(status.data().toString(), QString::fromLatin1(c.text));
        EXPECT_EQ(!status.data(Qt::DecorationRole).value<QIcon>().isNull(), c.hasIcon);
        EXPECT_EQ(ToolTipWords(status).contains(QStringLiteral("connection refused")), c.tooltipHasReason);
        // A cell without a background gives a default brush here, so the lack of a colour also has
        // a value that can be compared with the others.
        backgrounds.push_back(status.data(Qt::BackgroundRole).value<QBrush>().color().rgb());
    }
    // Failing, recording and idle each have their own colour.
    EXPECT_NE(backgrounds[0], backgrounds[1]);
    // Index 0 is failing, 1 is recording and 2 is idle, as in the case table. The fourth value,
    // from the entry that has not run, is not compared, since it has the idle kind too.
    EXPECT_NE(backgrounds[0], backgrounds[2]);
    EXPECT_NE(backgrounds[1], backgrounds[2]);
    // QIcon has no equality operator, so the cache key stands in for the icon. It shows that the
    // two states do not share one icon.
    const auto icon = [&dialog](const char* line) {
        return Cell(dialog, QString::fromLatin1(line), RecordingTableModel::StatusColumn)
            .data(Qt::DecorationRole)
            .value<QIcon>()
            .cacheKey();
    };
    EXPECT_NE(icon("!failing"), icon("!recording"));
    EXPECT_EQ(Cell(dialog, QStringLiteral("!recording"), RecordingTableModel::WhenColumn).data().toString(),
              QStringLiteral("recording since 14:04"));
}

// After a restart the run status knows no run, only each entry's last show from the history; once a window has
// closed, its show is what the row tells, until a run of a later window has more to say.
TEST_F(RecorderDlgTest, ARowTellsItsLastShowAndAFailedOrMissedOneStandsOut) {
    const std::int64_t now = *MakeLocalTime(2026, 12, 17, 9, 0, 0);
    const std::int64_t evening = *MakeLocalTime(2026, 12, 16, 20, 0, 0);
    // Builds the result of one show planned from 20:00 to 21:00 the evening before. 3480 recorded
    // seconds are 58 minutes, and for a partial show the gap of 120 seconds fills up the hour.
    // Bytes and reason are set for every outcome, so the row itself must pick what fits: a missed
    // or failed show does not mention the 54 MB.
    const auto show = [evening](HistoryOutcome outcome) {
        ShowResult result;
        result.m_outcome = outcome;
        result.m_plannedStart = evening;
        result.m_plannedEnd = evening + 3600;
        result.m_closedAt = evening + 3600;
        result.m_parts = outcome == HistoryOutcome::Partial ? 3 : 1;
        result.m_bytes = 54'000'000;
        result.m_recordedSeconds = 3480;
        result.m_gapSeconds = outcome == HistoryOutcome::Partial ? 120 : 0;
        result.m_reason = "connection refused";
        return result;
    };
    AddEntry("recorded").m_runStatus.SetLastShow(show(HistoryOutcome::Recorded), false);
    AddEntry("missed").m_runStatus.SetLastShow(show(HistoryOutcome::Missed), true);
    AddEntry("failed").m_runStatus.SetLastShow(show(HistoryOutcome::Failed), false);
    // Its last run went well, but the window it was part of came out in pieces.
    CRecording& pieces = AddEntry("pieces");
    // The last run covers 20:41 to 21:00 and ends at the very second the window closes. In such a
    // tie the show wins: the row tells 3 parts and 54.0 MB, not the 18 MB of this one run.
    pieces.m_runStatus.BeginRun(evening + 2460);
    pieces.m_runStatus.AddBytes(18'000'000);
    pieces.m_runStatus.EndRun(evening + 3600);
    pieces.m_runStatus.SetLastShow(show(HistoryOutcome::Partial), true);
    // A failed show, then a run of a later window that was stopped: the run is newer.
    CRecording& later = AddEntry("later");
    later.m_runStatus.SetLastShow(show(HistoryOutcome::Failed), false);
    // This run began at 08:50 and ended at 08:55, long after the failed show closed at 21:00 the
    // evening before. The row therefore tells the run: 300 seconds give "after 5 min".
    later.m_runStatus.BeginRun(now - 600);
    later.m_runStatus.AddBytes(5'000'000);
    // The mark must be set before the run ends, while there is still a run to belong to. The row
    // then says who stopped it and counts as idle, not as failing.
    later.m_runStatus.MarkStoppedByUser();
    later.m_runStatus.EndRun(now - 300);
    // The daily schedule starts a week before the show, so the show of last evening is one that
    // the entry really planned.
    for (std::size_t i = 0; i < m_list.Count(); ++i) {
        m_list.At(i).m_type = RecordingType::Daily;
        m_list.At(i).m_start = evening - 7 * 86400;
        m_list.At(i).m_duration = 60;
    }
    CRecorderDlg dialog(m_list, m_listLock, MainWindowServices{.clock = [now] { return now; }});
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    SaveScreenshot(dialog, QStringLiteral("RecorderDlg-last-shows.png"));

    struct Case {
        const char* line;
        const char* kind;
        const char* text;
    };
    const Case cases[] = {
        {"recorded", "idle", "recorded, 58 min, 54.0 MB"},
        {"missed", "failing", "missed: Quillmoor was not running"},
        {"failed", "failing", "failed: connection refused"},
        {"pieces", "idle", "recorded in 3 parts; 2 min missing, 54.0 MB"},
        {"later", "idle", "stopped by you after 5 min, 5.0 MB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const QModelIndex status = Cell(dialog, QString::fromLatin1(c.line), RecordingTableModel::StatusColumn);
        EXPECT_EQ(status.data(RecordingTableModel::kKindRole).toString(), QString::fromLatin1(c.kind));
        EXPECT_EQ(status.data().toString(), QString::fromLatin1(c.text));
        // Icon and background go together: both are present for the failing kind and both are
        // absent for idle. The kind alone decides, so a show with gaps or a run stopped by the
        // user doesn't stand out.
        const bool standsOut = std::string_view(c.kind) == "failing";
        EXPECT_EQ(!status.data(Qt::DecorationRole).value<QIcon>().isNull(), standsOut);
        EXPECT_EQ(status.data(Qt::BackgroundRole).isValid(), standsOut);
    }
    // The tooltip adds which show is meant, with its weekday, date and planned times, because the
    // cell's text gives no time.
    EXPECT_EQ(ToolTipWords(Cell(dialog, QStringLiteral("missed"), RecordingTableModel::StatusColumn)),
              QStringLiteral("missed: Quillmoor was not running\n(the show of Wed 16 Dec 2026 20:00\u201321:00)"));
}

TEST_F(RecorderDlgTest, HistoryOpensBesideTheLogOnTheSelectedEntrysWindows) {
    const std::filesystem::path file = m_dir.Path() / "history.sqlite";
    {
        // The store lives in its own block, so it is closed before the window reads the same file.
        const auto store = std::move(HistoryStore::Open(file, 0).m_store);
        // Each window is opened first and then closed under the number that OpenWindow returned.
        // The two belong to different entries, so that a view limited to one of them can be told
        // from a view of both.
        const std::int64_t jazz = store->OpenWindow("jazz01", "Jazz Hour", 3600, 7200);
        store->CloseWindow(jazz, HistoryOutcome::Missed, 9000);
        const std::int64_t news = store->OpenWindow("news02", "News", 86400, 90000);
        store->CloseWindow(news, HistoryOutcome::Failed, 90000);
    }
    // The id links an entry to its windows in the history. It must equal the id the windows were
    // opened under.
    AddEntry("Jazz Hour").m_id = "jazz01";
    AddEntry("News").m_id = "news02";
    // The lambda keeps its own copy of the path and reads the file again for each query, so the
    // window holds no open history store.
    CRecorderDlg dialog(m_list, m_listLock, MainWindowServices{.history = [file](const HistoryQuery& query) {
                            return ReadHistoryFile(file, query);
                        }});
    EXPECT_EQ(Button(dialog, "IDC_HISTORY")->text(), QStringLiteral("History..."));

    Select(dialog, QStringLiteral("News"));
    QTest::mouseClick(Button(dialog, "IDC_HISTORY"), Qt::LeftButton);
    auto* history = dialog.findChild<HistoryDlg*>();
    ASSERT_NE(history, nullptr);
    EXPECT_TRUE(history->isVisible());
    // The history is not modal, so the main window stays usable beside it.
    EXPECT_FALSE(history->isModal());
    // One row out of the two stored windows shows that the query was limited to the selected
    // entry. ASSERT guards the access to row 0 below.
    ASSERT_EQ(history->Tree()->topLevelItemCount(), 1);
    EXPECT_EQ(history->Tree()->topLevelItem(0)->text(HistoryDlg::NameColumn), QStringLiteral("News"));

    // Ctrl+H brings the same view forward; without a selection it shows every window.
    history->close();
    dialog.findChild<QTableView*>()->clearSelection();
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // Qt delivers window shortcuts to the active window, so the dialog is made active before the
    // keys are sent.
    QApplication::setActiveWindow(&dialog);
    QTest::keyClick(&dialog, Qt::Key_H, Qt::ControlModifier);
    // The count is still one, so the shortcut reused the existing view and did not create a second
    // one beside it.
    EXPECT_EQ(dialog.findChildren<HistoryDlg*>().size(), 1);
    ASSERT_NE(dialog.findChild<HistoryDlg*>(), nullptr);
    EXPECT_TRUE(dialog.findChild<HistoryDlg*>()->isVisible());
}

TEST_F(RecorderDlgTest, MissedWindowsAreAnnouncedOnceInOneNotice) {
    // Created before the window, so notifications are caught from the start and the desktop shows
    // none.
    const ScopedNotifications notifications;
    CRecorderDlg dialog(m_list, m_listLock);
    // With nothing missed there must be no notice at all. This is checked before the next call,
    // because the collected list would no longer show which call added what.
    dialog.AnnounceMissed(0);
    EXPECT_THAT(notifications.Summaries(), IsEmpty());
    dialog.AnnounceMissed(3);
    // Three missed windows give one notice with a count, not three notices. The same sentence
    // stays readable in the status bar.
    EXPECT_THAT(notifications.Summaries(),
                ElementsAre(QStringLiteral("3 recordings were missed while Quillmoor was not running")));
    EXPECT_EQ(dialog.findChild<QStatusBar*>(QStringLiteral("StatusBar"))->currentMessage(),
              QStringLiteral("3 recordings were missed while Quillmoor was not running"));
}

TEST_F(RecorderDlgTest, SelectionAndScrollPositionSurviveEveryRefresh) {
    // Numbers from 100 to 159 all have three digits, so the sorted order equals the list order and
    // entry 140 has both row and list index 40.
    for (int i = 0; i < 60; ++i) {
        AddEntry("entry " + std::to_string(100 + i));
    }
    CRecording& picked = m_list.At(40);
    CRecorderDlg dialog(m_list, m_listLock);
    // At a height of 200 the 60 rows cannot all fit, so selecting row 40 has to scroll. The ASSERT
    // below makes sure it did, since a position of 0 would prove nothing.
    dialog.resize(600, 200);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    Select(dialog, QStringLiteral("entry 140"));
    QScrollBar* scroll = Table(dialog)->verticalScrollBar();
    ASSERT_GT(scroll->value(), 0) << "the selected row was not scrolled into view";
    const int position = scroll->value();

    // Another entry starts recording and moves to the top; ours grows bytes.
    m_list.At(3).m_isRecording = true;
    picked.m_runStatus.AddBytes(10);
    // The first refresh has to reorder the rows, the second finds them in order already. Neither
    // may lose the selection or let the view drift.
    dialog.RefreshList();
    dialog.RefreshList();

    // This is the index in the list, not the row, so it holds however the rows are sorted.
    EXPECT_EQ(dialog.SelectedIndex(), 40U);
    EXPECT_EQ(Lines(dialog).front(), "!entry 103");
    EXPECT_EQ(scroll->value(), position);
    EXPECT_TRUE(Button(dialog, "IDC_EDIT")->isEnabled());
}

TEST_F(RecorderDlgTest, CommandsAreEnabledExactlyWhenTheyActOnTheSelection) {
    struct Case {
        const char* line; // empty: nothing selected
        bool edit;
        bool remove;
        bool stop;
    };
    AddEntry("running", true);
    AddEntry("removed", false, true);
    AddEntry("idle");
    CRecorderDlg dialog(m_list, m_listLock);

    // A removed entry can still be edited, because confirming the editor brings it back, but it
    // cannot be removed again. Stop needs a running entry, while Duplicate needs no more than a
    // selection.
    for (const Case& c : {Case{"", false, false, false}, Case{"!running", true, true, true},
                          Case{"(removed)", true, false, false}, Case{"idle", true, true, false}}) {
        SCOPED_TRACE(c.line);
        // An empty text has no row to look up, so this case clears the table's own selection. That
        // also checks that the buttons follow the table's selection when it changes without
        // SelectIndex.
        if (*c.line == 0) {
            Table(dialog)->clearSelection();
        } else {
            Select(dialog, QString::fromLatin1(c.line));
        }
        EXPECT_EQ(Button(dialog, "IDC_EDIT")->isEnabled(), c.edit);
        EXPECT_EQ(Button(dialog, "IDC_REMOVE")->isEnabled(), c.remove);
        EXPECT_EQ(Button(dialog, "IDC_STOP")->isEnabled(), c.stop);
        EXPECT_EQ(Button(dialog, "IDC_DUPLICATE")->isEnabled(), *c.line != 0);
    }
}

TEST_F(RecorderDlgTest, RemoveAsksFirstAndARunningEntryIsStoppedAndRemoved) {
    CRecording& running = AddEntry("running", true);
    CRecording& idle = AddEntry("idle");
    CRecorderDlg dialog(m_list, m_listLock);

    {
        // While this object lives, it answers and records the questions in place of m_boxes. That
        // is why the check of m_boxes further down doesn't include the question that was answered
        // No.
        ScopedMessageBoxes no(QMessageBox::No);
        Select(dialog, QStringLiteral("idle"));
        dialog.OnRemove();
        EXPECT_THAT(no.Texts(), ElementsAre(QStringLiteral("Remove \"idle\"?")));
    }
    EXPECT_FALSE(idle.m_isRemoved);
    EXPECT_FALSE(SettingsFileExists()) << "a cancelled remove saved the list";

    Select(dialog, QStringLiteral("idle"));
    dialog.OnRemove();
    // Removing marks the entry and leaves it in the list, so the reference stays valid and the row
    // remains visible in brackets.
    EXPECT_TRUE(idle.m_isRemoved);
    EXPECT_EQ(StoredCount(), 1) << "only the running entry is saved";

    Select(dialog, QStringLiteral("!running"));
    dialog.OnRemove();
    EXPECT_THAT(m_boxes.Texts(), ElementsAre(QStringLiteral("Remove \"idle\"?"),
                                             QStringLiteral("\"running\" is recording. Stop it and remove it?")));
    EXPECT_TRUE(running.m_isRemoved);
    // A running entry is asked to stop through a flag. Nothing in this test carries out the stop,
    // so the entry is still recording when the lines are read, and yet it shows as "(running)".
    EXPECT_TRUE(running.m_stopRequested);
    // The count is written as 0, so the settings file agrees with a list in which every entry is
    // removed. Both still appear as rows.
    EXPECT_EQ(StoredCount(), 0);
    EXPECT_THAT(Lines(dialog), ElementsAre("(idle)", "(running)"));
}

TEST_F(RecorderDlgTest, StopEndsTheSelectedRunAndDuplicateCopiesTheEntry) {
    CRecording& running = AddEntry("running", true);
    CRecorderDlg dialog(m_list, m_listLock);

    Select(dialog, QStringLiteral("!running"));
    QTest::mouseClick(Button(dialog, "IDC_STOP"), Qt::LeftButton);
    EXPECT_TRUE(running.m_stopRequested);
    // Besides the stop request, the time of the user's own stop is kept, so it can be told from a
    // stop with another cause.
    EXPECT_TRUE(running.m_userStoppedAt.has_value());

    // Nothing is selected anew: the running entry must still be selected after Stop, and that is
    // the one to be copied.
    QTest::mouseClick(Button(dialog, "IDC_DUPLICATE"), Qt::LeftButton);
    ASSERT_EQ(m_list.Count(), 2U);
    // The copy goes to the end of the list under the name of the original with " copy" added, and
    // the list is saved at once.
    EXPECT_EQ(m_list.At(1).m_name, "running copy");
    EXPECT_EQ(dialog.SelectedIndex(), 1U) << "the copy is selected";
    EXPECT_EQ(StoredCount(), 2);
}

// Enter, F2 and a double click edit; Delete removes (asking); Insert and Ctrl+N add.
TEST_F(RecorderDlgTest, KeysDoWhatPeopleExpect) {
    struct Case {
        const char* name;
        std::function<void(CRecorderDlg&)> press;
        const char* editorName; // the name the editor opens with; empty for Add
    };
    // Returns a ready action for the case table. The inner lambda captures by value, because it
    // runs long after the parameters of this call are gone. The key goes to the table, which has
    // the focus and could otherwise swallow Enter or F2.
    const auto key = [](Qt::Key pressed, Qt::KeyboardModifiers modifiers = {}) {
        return [pressed, modifiers](CRecorderDlg& dialog) { QTest::keyClick(Table(dialog), pressed, modifiers); };
    };
    const auto doubleClick = [](CRecorderDlg& dialog) {
        QTableView* table = Table(dialog);
        // visualRect gives coordinates inside the viewport, so the mouse events below must be sent
        // to the viewport and not to the table itself.
        const QPoint where = table->visualRect(Cell(dialog, QStringLiteral("!live"), 0)).center();
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, where);
        QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, where);
    };
    const Case cases[] = {
        {"Enter", key(Qt::Key_Return), "live"}, {"keypad Enter", key(Qt::Key_Enter), "live"},
        {"F2", key(Qt::Key_F2), "live"},        {"double click", doubleClick, "live"},
        {"Insert", key(Qt::Key_Insert), ""},    {"Ctrl+N", key(Qt::Key_N, Qt::ControlModifier), ""},
    };
    // The entry is running, so its row reads "!live" while the editor must show the bare name
    // "live".
    AddEntry("live", true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CRecorderDlg dialog(m_list, m_listLock);
        std::vector<QString> opened;
        // Runs the steps while the window is in its own exec loop, as in the program. An ASSERT in
        // this lambda leaves just the lambda, so the checks after it still run.
        ExecWhile(dialog, [&] {
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
            QApplication::setActiveWindow(&dialog);
            Select(dialog, QStringLiteral("!live"));
            Table(dialog)->setFocus();
            // Must be set up before the key is pressed. The editor is modal and runs its own event
            // loop, so press does not return until the editor has ended.
            WhenModalOpens<CRecordingDlg>([&](CRecordingDlg& editor) {
                opened.push_back(editor.findChild<QLineEdit*>(QStringLiteral("IDC_NAME"))->text());
            });
            c.press(dialog);
            // In a QDialog, Enter normally presses the default button. If the table let the key
            // through, it would close the main window.
            EXPECT_TRUE(dialog.isVisible()) << "the key ended the window";
        });
        // Exactly one editor must have opened. This also catches a double click that is handled
        // twice, and a key that did nothing.
        ASSERT_EQ(opened.size(), 1U);
        if (*c.editorName != 0) {
            EXPECT_EQ(opened.front(), QString::fromLatin1(c.editorName));
        } else {
            EXPECT_NE(opened.front(), QStringLiteral("live")) << "Add opened the selected entry";
        }
    }

    // Delete asks before it removes.
    CRecorderDlg dialog(m_list, m_listLock);
    ExecWhile(dialog, [&] {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        QApplication::setActiveWindow(&dialog);
        Select(dialog, QStringLiteral("!live"));
        // The fixture's boxes answer Yes, so the key leads to a real removal. The question uses
        // the bare name, without the exclamation mark of the row.
        QTest::keyClick(Table(dialog), Qt::Key_Delete);
    });
    EXPECT_THAT(m_boxes.Texts(), testing::Contains(QStringLiteral("\"live\" is recording. Stop it and remove it?")));
    EXPECT_TRUE(m_list.At(0).m_isRemoved);
}

TEST_F(RecorderDlgTest, QuittingWhileRecordingsRunAsksFirst) {
    AddEntry("one", true);
    AddEntry("two", true);
    // The idle entry must not be counted: three entries are in the list, but the question speaks
    // of two.
    AddEntry("idle");
    const QString question = QStringLiteral("2 recordings are running. Stop them and quit?");
    struct Way {
        const char* name;
        std::function<void(CRecorderDlg&)> quit;
    };
    const Way ways[] = {
        {"close box", [](CRecorderDlg& d) { d.close(); }},
        {"Close button", [](CRecorderDlg& d) { QTest::mouseClick(Button(d, "IDOK"), Qt::LeftButton); }},
        {"Ctrl+Q", [](CRecorderDlg& d) { QTest::keyClick(&d, Qt::Key_Q, Qt::ControlModifier); }},
        {"Escape", [](CRecorderDlg& d) { QTest::keyClick(&d, Qt::Key_Escape); }},
    };
    // Each way gets a window of its own, because the Yes at the end closes it. The entries stay
    // marked as running, since nothing here ends them, so every round asks about two again.
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        CRecorderDlg dialog(m_list, m_listLock);
        ExecWhile(dialog, [&] {
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
            QApplication::setActiveWindow(&dialog);
            {
                // The block ends before the Yes answers are installed, so the two sets of answers
                // do not overlap and each records one question.
                ScopedMessageBoxes no(QMessageBox::No);
                way.quit(dialog);
                EXPECT_THAT(no.Texts(), ElementsAre(question));
                EXPECT_TRUE(dialog.isVisible()) << "No did not keep the window";
            }
            ScopedMessageBoxes yes(QMessageBox::Yes);
            way.quit(dialog);
            EXPECT_THAT(yes.Texts(), ElementsAre(question));
            EXPECT_FALSE(dialog.isVisible());
        });
    }

    // The system's signals end it without a question.
    CRecorderDlg dialog(m_list, m_listLock);
    // Answers No on purpose: if a question did come up, it would keep the window open and its text
    // would be recorded, so both checks below would notice.
    ScopedMessageBoxes none(QMessageBox::No);
    ExecWhile(dialog, [&] {
        dialog.CloseFromOutside();
        EXPECT_FALSE(dialog.isVisible());
    });
    EXPECT_TRUE(none.Texts().isEmpty());
    // A single recording takes the singular throughout: "is" and "it" instead of "are" and "them".
    EXPECT_EQ(CRecorderDlg::QuitQuestion(1), QStringLiteral("1 recording is running. Stop it and quit?"));
}

TEST_F(RecorderDlgTest, QuittingWithNothingRunningAsksNothing) {
    AddEntry("idle");
    CRecorderDlg dialog(m_list, m_listLock);
    ExecWhile(dialog, [&] {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        dialog.close();
        EXPECT_FALSE(dialog.isVisible());
    });
    // The fixture would have answered Yes and let the window close anyway, so the empty list of
    // questions is what proves that none was asked.
    EXPECT_TRUE(m_boxes.Texts().isEmpty());
}

// The first size fits every control, so showing the window changes nothing that the exit would save.
TEST_F(RecorderDlgTest, WindowLeftAloneSavesNoLayout) {
    {
        // The block destroys the window before the store is examined, so whatever it saves on
        // closing or on destruction is already in the store.
        CRecorderDlg dialog(m_list, m_listLock, MainWindowServices{.settings = m_store.get()});
        ExecWhile(dialog, [&] { ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog)); });
    }
    // Writes the store to disk. Without it the fresh reader below could miss a layout that was
    // saved in memory and the test would pass wrongly.
    ASSERT_TRUE(m_store->Sync());
    const ProfileStore fresh(kSettingsVendor, kSettingsApplication);
    // 0 and the empty string are the defaults for a missing key, and neither is a layout that a
    // shown window could have.
    EXPECT_EQ(fresh.GetProfileInt(QString(), QStringLiteral("main window width"), 0), 0);
    EXPECT_EQ(fresh.GetProfileString(QString(), QStringLiteral("main window column widths"), QString()), QString());
}

TEST_F(RecorderDlgTest, WindowRemembersItsSizeAndColumnWidths) {
    {
        CRecorderDlg dialog(m_list, m_listLock, MainWindowServices{.settings = m_store.get()});
        ExecWhile(dialog, [&] {
            // Both values are changed while the window is open, so they differ from the first
            // layout and have to be saved when it ends.
            dialog.resize(777, 388);
            Table(dialog)->setColumnWidth(RecordingTableModel::WhenColumn, 123);
        });
    }
    // The second window reads the same store object before any Sync, so the layout must be in the
    // store's memory by the time the first window is gone.
    CRecorderDlg reopened(m_list, m_listLock, MainWindowServices{.settings = m_store.get()});
    EXPECT_EQ(reopened.size(), QSize(777, 388));
    EXPECT_EQ(Table(reopened)->columnWidth(RecordingTableModel::WhenColumn), 123);
    // On disk with the next save of the store, as the list's save at shutdown does it.
    ASSERT_TRUE(m_store->Sync());
    const ProfileStore fresh(kSettingsVendor, kSettingsApplication);
    EXPECT_EQ(fresh.GetProfileInt(QString(), QStringLiteral("main window width"), 0), 777);
}

TEST_F(RecorderDlgTest, AHistoryThatCannotBeWrittenIsSaidInTheStatusBarOncePerReason) {
    std::string problem;
    // The callback captures the string by reference, so changing the variable later acts like a
    // history that starts to fail while the window is open.
    CRecorderDlg dialog(m_list, m_listLock, MainWindowServices{.historyProblem = [&problem] { return problem; }});
    auto* status = dialog.findChild<QStatusBar*>(QStringLiteral("StatusBar"));
    EXPECT_TRUE(status->currentMessage().isEmpty());

    problem = "The history file \"/home/h/history.sqlite\" cannot be written: database is locked";
    // The window learns of the problem when the list is refreshed, so no message is expected
    // between the change and this call.
    dialog.RefreshList();
    const QString said =
        QStringLiteral("The history is not being kept (recording goes on): ") + QString::fromStdString(problem);
    EXPECT_EQ(status->currentMessage(), said);
    // The bar is emptied by hand so that a repeated message would be seen. Without this, the first
    // text would still stand there and hide the difference.
    status->clearMessage();
    dialog.RefreshList();
    EXPECT_TRUE(status->currentMessage().isEmpty()) << "said once, not at every refresh";
}

TEST_F(RecorderDlgTest, LogThatCannotBeOpenedShowsInTheStatusBarWithItsPath) {
    // The folder does not exist, so the log file cannot be created in it.
    const std::string path = (m_dir.Path() / "no-such-folder" / "activity.log").string();
    ActivityLog log(path);
    CRecorderDlg dialog(m_list, m_listLock, MainWindowServices{.log = &log});
    auto* status = dialog.findChild<QStatusBar*>(QStringLiteral("StatusBar"));
    // Creating the log and the window reports nothing yet. The message is expected after a line
    // has been logged and the list refreshed.
    EXPECT_TRUE(status->currentMessage().isEmpty());

    log.Log("news: start by timer");
    dialog.RefreshList();
    EXPECT_EQ(status->currentMessage(),
              QStringLiteral("The activity log cannot be opened: ") + QString::fromStdString(path));
}

TEST_F(RecorderDlgTest, LogWindowShowsTheLastLinesAndFollowsNewOnes) {
    const std::filesystem::path path = m_dir.Path() / "activity.log";
    // The file is written with CRLF line ends before the log is opened. The window must show plain
    // line feeds and no empty line at the end.
    WriteFileBytes(path,
                   "2024-03-15 10:00:00 news: start by timer\r\n2024-03-15 10:00:00 news: starting recording\r\n");
    ActivityLog log(path.string());
    CRecorderDlg dialog(m_list, m_listLock, MainWindowServices{.log = &log});
    dialog.OnShowLog();
    auto* window = dialog.findChild<CLogWindow*>(QStringLiteral("LogWindow"));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("LogPath"))->text(), QString::fromStdString(path.string()));
    EXPECT_EQ(window->ShownText(), QStringLiteral("2024-03-15 10:00:00 news: start by timer\n"
                                                  "2024-03-15 10:00:00 news: starting recording"));

    log.Log("news: stopped by the user");
    // The window is told to read on directly, so the test does not depend on a timer. The new line
    // carries the real time, which is why the check looks at the end of the text.
    window->Follow();
    EXPECT_TRUE(window->ShownText().endsWith(QStringLiteral(" news: stopped by the user")))
        << window->ShownText().toStdString();
    // Three lines have two line feeds between them, so the new line was added without repeating
    // the old ones.
    EXPECT_EQ(window->ShownText().count(u'\n'), 2);
}

TEST_F(RecorderDlgTest, AddWithCancelChangesAndSavesNothing) {
    AddEntry("kept");
    CRecorderDlg dialog(m_list, m_listLock);

    bool opened = false;
    // Set up before OnAdd, which blocks until the editor has ended. The flag proves that an editor
    // was there to cancel, since an Add that did nothing would pass the remaining checks.
    WhenModalOpens<CRecordingDlg>([&opened](CRecordingDlg& editor) {
        opened = true;
        editor.reject();
    });
    dialog.OnAdd();

    EXPECT_TRUE(opened) << "no editor opened";
    EXPECT_EQ(m_list.Count(), 1u);
    EXPECT_THAT(Lines(dialog), ElementsAre("kept"));
    // Not even an unchanged list is written after a cancel.
    EXPECT_FALSE(SettingsFileExists());
}

TEST_F(RecorderDlgTest, AddWithOkAppendsTheEntryAndSaves) {
    AddEntry("zulu");
    CRecorderDlg dialog(m_list, m_listLock);

    WhenModalOpens<CRecordingDlg>([](CRecordingDlg& editor) { FillAndConfirm(editor, QStringLiteral("alpha")); });
    dialog.OnAdd();

    // ASSERT protects the access to index 1 in the next line.
    ASSERT_EQ(m_list.Count(), 2u);
    const CRecording& added = m_list.At(1);
    EXPECT_EQ(added.m_name, "alpha");
    EXPECT_EQ(added.m_duration, 30u);
    EXPECT_EQ(added.m_type, RecordingType::Once);
    EXPECT_THAT(Lines(dialog), ElementsAre("alpha", "zulu"));
    EXPECT_EQ(StoredCount(), 2);
    // The list and the file keep the order of adding, so alpha is number 1 in both although the
    // table sorts it above zulu.
    EXPECT_EQ(StoredName(1), QStringLiteral("alpha"));
    EXPECT_TRUE(m_boxes.All().empty()) << m_boxes.Texts().join(u'|').toStdString();
}

TEST_F(RecorderDlgTest, AddOffersTheStandardTargetDirectory) {
    // Set before the editor opens, because the new entry's folder field is filled from it at that
    // moment.
    m_list.m_standardTargetDir = "/srv/radio/";
    CRecorderDlg dialog(m_list, m_listLock);
    QString shown;
    WhenModalOpens<CRecordingDlg>(
        [&](CRecordingDlg& editor) { shown = editor.findChild<QLineEdit*>(QStringLiteral("IDC_DEST_DIR"))->text(); });
    dialog.OnAdd();
    EXPECT_EQ(shown, QStringLiteral("/srv/radio/"));
}

TEST_F(RecorderDlgTest, ConfirmedEditOfARemovedEntryRestoresIt) {
    CRecording& entry = AddEntry("old", false, true);
    CRecorderDlg dialog(m_list, m_listLock);

    // The row is found by its text in brackets, while the editor must show the name without them.
    Select(dialog, QStringLiteral("(old)"));
    WhenModalOpens<CRecordingDlg>([](CRecordingDlg& editor) {
        // The editor shows the entry it edits.
        EXPECT_EQ(editor.findChild<QLineEdit*>(QStringLiteral("IDC_NAME"))->text(), QStringLiteral("old"));
        FillAndConfirm(editor, QStringLiteral("renewed"));
    });
    dialog.OnEdit();

    // The edit is applied to the same entry, so the reference taken at the start sees both the new
    // name and the cleared mark. The entry is saved again as number 0.
    EXPECT_FALSE(entry.m_isRemoved);
    EXPECT_EQ(entry.m_name, "renewed");
    EXPECT_THAT(Lines(dialog), ElementsAre("renewed"));
    EXPECT_EQ(StoredCount(), 1);
    EXPECT_EQ(StoredName(0), QStringLiteral("renewed"));
}

TEST_F(RecorderDlgTest, CloseButtonEscapeAndCloseBoxEachEndTheWindow) {
    struct Way {
        const char* name;
        std::function<void(CRecorderDlg&)> end;
        // The dialog's result: the Close button accepts, while Escape and the close box reject.
        int result;
    };
    const Way ways[] = {
        {"Close button",
         [](CRecorderDlg& d) { QTest::mouseClick(d.findChild<QPushButton*>(QStringLiteral("IDOK")), Qt::LeftButton); },
         QDialog::Accepted},
        {"Escape", [](CRecorderDlg& d) { QTest::keyClick(&d, Qt::Key_Escape); }, QDialog::Rejected},
        {"close box", [](CRecorderDlg& d) { d.close(); }, QDialog::Rejected},
    };
    // The list is empty here, so no question about running recordings can hold up the close.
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
        WhenModalOpens<CRecordingDlg>([&](CRecordingDlg& editor) {
            // Called from within the editor's own event loop, which itself runs inside OnAdd and
            // the main window's exec. The editor has to end first, because the outer loops cannot
            // return before the inner one.
            dialog.CloseFromOutside();
            EXPECT_FALSE(editor.isVisible()) << "the editor is still open";
        });
        dialog.OnAdd();
        // Reached when OnAdd has returned. By then the main window must have closed as well,
        // without a second request.
        EXPECT_FALSE(dialog.isVisible()) << "the window is still open once the editor has ended";
    });

    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(m_list.Count(), 1u);
    EXPECT_FALSE(SettingsFileExists());
}

// The when column of the later fields: the planned show and the padded window both, a repeating entry after its last
// day, and an entry whose zone the database does not know.
TEST_F(RecorderDlgTest, WhenColumnShowsPaddingAnEndedEntryAndAnUnknownZone) {
    // Fixes the local time zone for this test. It must stand before the first MakeLocalTime,
    // because that call and the texts in the when column both depend on the zone.
    const TzGuard zone(kZoneCentralEurope);
    const std::int64_t now = *MakeLocalTime(2024, 3, 15, 14, 10, 0);
    const std::int64_t dailyStart = *MakeLocalTime(2024, 3, 1, 7, 30, 0);
    struct Case {
        const char* name;
        std::function<void(CRecording&)> set;
        const char* when;
    };
    const Case cases[] = {
        {"padded once",
         [](CRecording& e) {
             e.m_start = *MakeLocalTime(2024, 3, 15, 20, 0, 0);
             // The show runs from 20:00 to 21:00 with the 60 minutes set below. Two minutes early
             // and five late widen the window to 19:58 to 21:05.
             e.m_earlyMinutes = 2;
             e.m_lateMinutes = 5;
         },
         "today 20:00\u201321:00 (window 19:58\u201321:05)"},
        {"padded daily",
         [&](CRecording& e) {
             e.m_type = RecordingType::Daily;
             // Today's show at 07:30 is long over at 14:10, so the next one is tomorrow. 30
             // minutes lead to 08:00, and the ten late minutes move just the end of the window to
             // 08:10.
             e.m_start = dailyStart;
             e.m_duration = 30;
             e.m_lateMinutes = 10;
         },
         "tomorrow 07:30\u201308:00 (window 07:30\u201308:10)"},
        {"padded open now",
         [](CRecording& e) {
             // 14:10 lies between 14:00 and 15:00, so the row says "now" in place of a day.
             e.m_start = *MakeLocalTime(2024, 3, 15, 14, 0, 0);
             e.m_lateMinutes = 5;
         },
         "now, 14:00\u201315:00 (window 14:00\u201315:05)"},
        {"unpadded", [](CRecording& e) { e.m_start = *MakeLocalTime(2024, 3, 15, 20, 0, 0); }, "today 20:00"},
        {"ended",
         [&](CRecording& e) {
             e.m_type = RecordingType::Weekdays;
             // All seven day bits are set, so it is the last day that ends this entry and not a
             // lack of matching weekdays.
             e.m_weekdays = 0x7f;
             e.m_start = dailyStart;
             // The day is a plain decimal number, year, month, day. 20240314 is the day before the
             // test's now, so no show is left.
             e.m_lastDay = 20240314;
         },
         "ended (last day 2024-03-14)"},
        {"last day ahead",
         [&](CRecording& e) {
             e.m_type = RecordingType::Daily;
             e.m_start = dailyStart;
             // The last day is tomorrow and still counts: the show at 07:30 on that day is
             // announced as usual.
             e.m_lastDay = 20240316;
         },
         "tomorrow 07:30"},
        {"once over", [](CRecording& e) { e.m_start = *MakeLocalTime(2024, 3, 15, 9, 0, 0); }, "over"},
        {"unknown zone",
         [](CRecording& e) {
             e.m_start = *MakeLocalTime(2024, 3, 15, 20, 0, 0);
             e.m_zone = "Mars/Olympus";
         },
         "never: unknown time zone \"Mars/Olympus\""},
    };
    for (const Case& c : cases) {
        CRecording& entry = AddEntry(c.name);
        entry.m_duration = 60;
        // The case's own settings come after the common 60 minutes, so a case can replace them, as
        // "padded daily" does with 30.
        c.set(entry);
    }
    CRecorderDlg dialog(m_list, m_listLock, MainWindowServices{.clock = [now] { return now; }});
    for (const Case& c : cases) {
        // None of these entries is running or removed, so the name of the case is also the text of
        // its row.
        EXPECT_EQ(Cell(dialog, QString::fromLatin1(c.name), RecordingTableModel::WhenColumn).data().toString(),
                  QString::fromUtf8(c.when))
            << c.name;
    }
}

// A zone name the database does not know, from the settings file: the row says why it never records, and the load
// says it in the log.
TEST_F(RecorderDlgTest, UnknownZoneFromTheSettingsFileShowsWhyTheRowNeverRecords) {
    // A name of its own gives this test a separate settings file, so the fixture's list, which
    // saves its own file on destruction, does not get in the way.
    const QString application = QStringLiteral("quillmoor-zones");
    StoredRecording stored;
    stored.type = static_cast<int>(RecordingType::Daily);
    stored.start = 1700000000;
    stored.name = "Red Planet";
    stored.zone = "Mars/Olympus";
    // The file must be written before the store below opens it, and the list loads its entries
    // when it is made.
    ASSERT_TRUE(WriteStoredSettings(m_dir.Path() / "log", {stored}, application));
    ProfileStore store(kSettingsVendor, application);
    CRecordingList list(&store);
    std::mutex lock;
    // The clock lies after the entry's start. A daily entry with a valid zone would show its next
    // time here, so the zone alone is the reason for "never".
    CRecorderDlg dialog(list, lock, MainWindowServices{.clock = [] { return std::int64_t{1710000000}; }});

    EXPECT_EQ(Cell(dialog, QStringLiteral("Red Planet"), RecordingTableModel::WhenColumn).data().toString(),
              QStringLiteral("never: unknown time zone \"Mars/Olympus\""));
    EXPECT_EQ(ToolTipWords(Cell(dialog, QStringLiteral("Red Planet"), RecordingTableModel::WhenColumn)),
              QStringLiteral("The time zone \"Mars/Olympus\" is not in this system's time zone database; the "
                             "recording will not start until its zone is corrected in the editor."));
    // The list keeps the report of its load, so the log lines can be made afterwards. The entry is
    // named by its number in the file and by its name.
    EXPECT_THAT(SettingsLoadLogLines(list.LoadReport()),
                ElementsAre("settings: recording 0 (\"Red Planet\"): unknown time zone \"Mars/Olympus\"; the "
                            "recording will not start until it is corrected"));
    // The unknown zone is kept as it was read and not replaced by a default, so the row and the
    // tooltip can name it.
    EXPECT_EQ(list.At(0).m_zone, "Mars/Olympus");
}

// The list's settings file cannot be written: its folder is a plain file.
using RecorderDlgSaveFailureTest = UnwritableSettingsTest;

TEST_F(RecorderDlgSaveFailureTest, AFailedSaveIsShownOnceWithThePathAndTheReason) {
    // Append returns the stored entry, so the name can be set directly on it.
    m_list.Append(std::make_unique<CRecording>()).m_name = "news";
    CRecorderDlg dialog(m_list, m_listLock, MainWindowServices{.settings = &m_store});

    dialog.SelectIndex(0);
    dialog.OnDuplicate();
    // Duplicate selects the new copy, so the original is selected again to make the second change
    // start from the same entry.
    dialog.SelectIndex(0);
    dialog.OnDuplicate();

    // Both duplicates try to save and both fail, yet one box is expected. Checking the count first
    // also keeps front() away from an empty list.
    ASSERT_EQ(m_boxes.All().size(), 1U) << "shown more than once";
    const QString text = m_boxes.All().front().text;
    EXPECT_TRUE(text.contains(QString::fromStdString(m_settingsFile.string()))) << text.toStdString();
    // This is the system's own text for a path that leads through a plain file, so the message
    // carries the real reason and not a general one.
    EXPECT_TRUE(text.contains(QStringLiteral("Not a directory"))) << text.toStdString();
    // One entry and two copies make three: a failed save does not undo the change that led to it.
    EXPECT_EQ(m_list.Count(), 3U) << "the changes stay in memory";
}

} // namespace
