// The History view over a real history file, filled through HistoryStore as the recording program fills it, and
// read the way the program reads it: from $XDG_DATA_HOME/quillmoor/history.sqlite, in a fixed time zone.

#include "ui/HistoryDlg.h"

#include "history/HistoryStore.h"
#include "model/Calendar.h"
#include "tests/support/EnvironmentGuard.h"
#include "tests/support/TempDir.h"
#include "tests/support/TzGuard.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/TroubleLook.h"

#include <QBrush>
#include <QComboBox>
#include <QTest>
#include <QTreeWidget>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// A moment in December 2026 as the current zone reads it, so the zone must be set before the call.
// Local(14, 20, 20, 5) is 14 December, 20:20:05. An impossible time throws from value() instead of
// giving a wrong number.
std::int64_t Local(int day, int hour, int minute, int second = 0) {
    return MakeLocalTime(2026, 12, day, hour, minute, second).value();
}

// The cells of a row, When to Missing, tab-separated.
std::string Cells(const QTreeWidgetItem& item) {
    QStringList cells;
    for (int column = 0; column < HistoryDlg::ColumnCount; ++column) {
        // An empty cell still adds its tab, which is why expected rows can end in one: a window
        // with nothing missing ends in "57.6 MB\t".
        cells << item.text(column);
    }
    return cells.join(QLatin1Char('\t')).toStdString();
}

// Rows come in the order the tree holds them, so comparing the result with ElementsAre checks the
// sorting as well as the text.
std::vector<std::string> TopRows(const QTreeWidget& tree) {
    std::vector<std::string> rows;
    for (int row = 0; row < tree.topLevelItemCount(); ++row) {
        rows.push_back(Cells(*tree.topLevelItem(row)));
    }
    return rows;
}

// Reads the direct children only, whether or not the item is expanded.
std::vector<std::string> ChildRows(const QTreeWidgetItem& item) {
    std::vector<std::string> rows;
    for (int child = 0; child < item.childCount(); ++child) {
        rows.push_back(Cells(*item.child(child)));
    }
    return rows;
}

// The kind is stored as data on column 0, apart from the texts shown, so tests can tell rows apart
// without parsing the outcome's wording.
QString Kind(const QTreeWidgetItem& item) {
    return item.data(0, HistoryDlg::kKindRole).toString();
}

// Gives each test its own data folder, time zone and clock. The test writes through Store() and
// the dialog reads the same file on its own through ReadDefaultHistory, so what is checked has
// gone through the file on disk.
class HistoryDlgTest : public ::testing::Test {
protected:
    std::filesystem::path HistoryFile() const { return m_dir / "data" / "quillmoor" / "history.sqlite"; }

    // Opened at the first call rather than in the constructor, because the tests for an absent and
    // a damaged file need a folder that no store has touched. Those tests must not call this.
    // Later calls return the same store.
    HistoryStore& Store() {
        if (m_store == nullptr) {
            m_store = std::move(HistoryStore::Open(HistoryFile(), m_now).m_store);
        }
        return *m_store;
    }
    // A recording's file in the temporary folder, as the recorder leaves it.
    std::string RecordedFile(const std::string& name) {
        const std::filesystem::path path = m_dir / "music" / name;
        std::filesystem::create_directories(path.parent_path());
        WriteFileBytes(path, "ID3");
        return path.string();
    }
    // Adds a part and at once extends it to its end and size. The bytes are only a figure in the
    // history: the file made for it holds three bytes, while the row shows 19.2 MB for 19'200'000.
    std::int64_t Part(std::int64_t record, const std::string& name, std::int64_t first, std::int64_t last,
                      std::int64_t bytes) {
        const std::int64_t part = Store().AddPart(record, RecordedFile(name), first);
        Store().ExtendPart(part, last, bytes);
        return part;
    }

    // Four evenings of Jazz Hour (each outcome that a closed window can have but stopped), a News show still open.
    void FillWeek() {
        const std::int64_t recorded = Store().OpenWindow("jazz01", "Jazz Hour", Local(13, 20, 0), Local(13, 21, 0));
        Part(recorded, "Jazz Hour_2026-12-13_001.mp3", Local(13, 20, 0), Local(13, 21, 0), 57'600'000);
        Store().CloseWindow(recorded, HistoryOutcome::Recorded, Local(13, 21, 0));

        // The parts cover 20, 19 and 18 minutes of the hour, 57 in all, which gives the "3 min
        // missing" of the expected row. Their sizes add up to 54'720'000 bytes, shown as 54.7 MB.
        const std::int64_t partial = Store().OpenWindow("jazz01", "Jazz Hour", Local(14, 20, 0), Local(14, 21, 0));
        Part(partial, "Jazz Hour_2026-12-14_001.mp3", Local(14, 20, 0), Local(14, 20, 20), 19'200'000);
        Store().AddFailure(partial, Local(14, 20, 20, 5), "the station closed the connection");
        Part(partial, "Jazz Hour_2026-12-14_002.mp3", Local(14, 20, 21), Local(14, 20, 40), 18'240'000);
        // Three equal failures with no part between them, 15 seconds apart, so that the dialog has
        // a run to fold into one row.
        Store().AddFailure(partial, Local(14, 20, 40, 5), "connection refused");
        Store().AddFailure(partial, Local(14, 20, 40, 20), "connection refused");
        Store().AddFailure(partial, Local(14, 20, 40, 35), "connection refused");
        Part(partial, "Jazz Hour_2026-12-14_003.mp3", Local(14, 20, 42), Local(14, 21, 0), 17'280'000);
        Store().CloseWindow(partial, HistoryOutcome::Partial, Local(14, 21, 0));

        // A window with failures but no part: its row shows 0 parts, 0 bytes and the whole hour
        // missing.
        const std::int64_t failed = Store().OpenWindow("jazz01", "Jazz Hour", Local(15, 20, 0), Local(15, 21, 0));
        Store().AddFailure(failed, Local(15, 20, 0, 1), "connection refused");
        Store().AddFailure(failed, Local(15, 20, 59, 50), "connection refused");
        Store().CloseWindow(failed, HistoryOutcome::Failed, Local(15, 21, 0));

        const std::int64_t missed = Store().OpenWindow("jazz01", "Jazz Hour", Local(16, 20, 0), Local(16, 21, 0));
        // Closed only the next morning, as happens when nothing ran during the window. The missing
        // time is still 1 h, the window's length, not the time until it was closed.
        Store().CloseWindow(missed, HistoryOutcome::Missed, Local(17, 8, 0));

        // Left without CloseWindow on purpose. Its part ends at 09:12, the same minute as m_now,
        // so the row reads "in progress: 12 min".
        const std::int64_t open = Store().OpenWindow("news02", "News", Local(17, 9, 0), Local(17, 9, 30));
        Part(open, "News_2026-12-17_001.mp3", Local(17, 9, 0), Local(17, 9, 12), 11'520'000);
    }

    std::unique_ptr<HistoryDlg> Dialog() {
        // The clock reads m_now at each call, so a test moves time by assigning m_now and then
        // calling Refresh(). The lambda holds this, so the dialog must not outlive the fixture.
        auto dialog = std::make_unique<HistoryDlg>(ReadDefaultHistory, [this] { return m_now; });
        // Late Talk is offered as an entry although FillWeek gives it no window, which the filter
        // test needs for its empty case.
        dialog->SetEntries({{.m_id = "jazz01", .m_name = "Jazz Hour"},
                            {.m_id = "news02", .m_name = "News"},
                            {.m_id = "talk03", .m_name = "Late Talk"}});
        return dialog;
    }

    // The order of these members matters. The zone has to be set before m_now is computed with
    // Local, and m_dir must exist before m_dataHome takes its path. Destruction runs the other
    // way: the store goes first, while its folder and the environment are still in place.
    const TzGuard m_zone{kZoneCentralEurope};
    TempDir m_dir;
    EnvironmentGuard m_dataHome{"XDG_DATA_HOME", (m_dir / "data").string()};
    // Twelve minutes into the News window of FillWeek, which runs from 09:00 to 09:30.
    std::int64_t m_now = Local(17, 9, 12);
    std::unique_ptr<HistoryStore> m_store;
};

// Pins the whole text of each top row for the five states FillWeek makes. The other tests rely on
// the order found here: 0 News, 1 missed, 2 failed, 3 partial, 4 recorded.
TEST_F(HistoryDlgTest, ShowsEveryWindowNewestFirstWithItsOutcome) {
    FillWeek();
    const auto dialog = Dialog();
    EXPECT_THAT(TopRows(*dialog->Tree()),
                ElementsAre("Thu 17 Dec 2026 09:00\u201309:30\tNews\tin progress: 12 min, 11.5 MB so far\t1\t11.5 "
                            "MB\t",
                            "Wed 16 Dec 2026 20:00\u201321:00\tJazz Hour\tmissed: Quillmoor was not running\t\t\t1 h",
                            "Tue 15 Dec 2026 20:00\u201321:00\tJazz Hour\tfailed: connection refused\t0\t0 bytes\t1 h",
                            "Mon 14 Dec 2026 20:00\u201321:00\tJazz Hour\trecorded in 3 parts; 3 min missing, 54.7 "
                            "MB\t3\t54.7 MB\t3 min",
                            "Sun 13 Dec 2026 20:00\u201321:00\tJazz Hour\trecorded, 1 h, 57.6 MB\t1\t57.6 MB\t"));
    std::vector<std::string> kinds;
    for (int row = 0; row < dialog->Tree()->topLevelItemCount(); ++row) {
        kinds.push_back(Kind(*dialog->Tree()->topLevelItem(row)).toStdString());
    }
    EXPECT_THAT(kinds, ElementsAre("open", "missed", "failed", "partial", "recorded"));
    EXPECT_EQ(dialog->StateText(), QStringLiteral("5 shows."));
    // Expanded only so that the screenshot shows parts and failures too; the checks are done by
    // now.
    dialog->Tree()->topLevelItem(3)->setExpanded(true);
    dialog->show();
    SaveScreenshot(*dialog, QStringLiteral("history.png"));
}

// Parts and failures are stored separately and must come out merged by time: the failure at
// 20:20:05 lies between part 1, which ends at 20:20:00, and part 2, which starts at 20:21:00.
TEST_F(HistoryDlgTest, AWindowsPartsAndFailuresLieUnderItInTheirOrder) {
    FillWeek();
    const auto dialog = Dialog();
    const QTreeWidgetItem& partial = *dialog->Tree()->topLevelItem(3);
    EXPECT_THAT(ChildRows(partial),
                ElementsAre("20:00:00\u201320:20:00\tpart 1\tJazz Hour_2026-12-14_001.mp3\t\t19.2 MB\t",
                            "20:20:05\tfailure\tthe station closed the connection\t\t\t",
                            "20:21:00\u201320:40:00\tpart 2\tJazz Hour_2026-12-14_002.mp3\t\t18.2 MB\t",
                            "20:40:05\tfailure\tconnection refused (3 times, until 20:40:35)\t\t\t",
                            "20:42:00\u201321:00:00\tpart 3\tJazz Hour_2026-12-14_003.mp3\t\t17.3 MB\t"));
    // The row shows only the file's name, so the full path needed to open it is kept under
    // kFileRole and repeated in the tooltip.
    EXPECT_EQ(partial.child(2)->data(0, HistoryDlg::kFileRole).toString(),
              QString::fromStdString((m_dir / "music" / "Jazz Hour_2026-12-14_002.mp3").string()));
    EXPECT_EQ(partial.child(2)->toolTip(HistoryDlg::OutcomeColumn),
              partial.child(2)->data(0, HistoryDlg::kFileRole).toString());
    const QTreeWidgetItem& failed = *dialog->Tree()->topLevelItem(2);
    // The two failures are almost an hour apart and still share a row: it takes equal text and
    // nothing in between to fold them, not closeness in time.
    EXPECT_THAT(ChildRows(failed),
                ElementsAre("20:00:01\tfailure\tconnection refused (2 times, until 20:59:50)\t\t\t"));
    EXPECT_EQ(dialog->Tree()->topLevelItem(1)->childCount(), 0) << "a missed window has nothing under it";
}

// Checks where titles are sorted in and how their place in the file is written. Each title names
// its file by the full path, while the row shows the bare name.
TEST_F(HistoryDlgTest, TrackTitlesLieAmongThePartsWithTheirPlaceInTheirFile) {
    const std::int64_t show = Store().OpenWindow("jazz01", "Jazz Night", Local(18, 20, 0), Local(18, 22, 0));
    // The paths are kept in variables because the titles must name the same files as the parts;
    // the Part helper does not hand its path back.
    const std::string first = RecordedFile("Jazz Night_2026-12-18_001.mp3");
    const std::string second = RecordedFile("Jazz Night_2026-12-18_002.mp3");
    Store().ExtendPart(Store().AddPart(show, first, Local(18, 20, 0)), Local(18, 21, 10), 67'200'000);
    Store().AddFailure(show, Local(18, 21, 10, 5), "the station closed the connection");
    Store().ExtendPart(Store().AddPart(show, second, Local(18, 21, 10, 30)), Local(18, 22, 0), 47'520'000);
    // Titles come after the parts they lie in; the place is cut to whole seconds, an hour and more in minutes.
    Store().AddTitle(show, {.m_file = first,
                            .m_seconds = 0.0,
                            .m_time = Local(18, 20, 0),
                            .m_title = "Miles Davis - "
                                       "So What"});
    // 751.6 seconds is 12 minutes and 31.6 seconds, shown as 12:31. The row's own time is
    // 20:12:32, so rounding up the place would show here.
    Store().AddTitle(
        show,
        {.m_file = first, .m_seconds = 751.6, .m_time = Local(18, 20, 12, 32), .m_title = "John Coltrane - Naima"});
    // 3999.9 seconds is 66 minutes and 39.9 seconds, shown as 66:39 and not as 1:06:39.
    Store().AddTitle(
        show,
        {.m_file = first, .m_seconds = 3999.9, .m_time = Local(18, 21, 6, 40), .m_title = "Bill Evans - Peace Piece"});
    // The first title of a new part, in the second the part began.
    Store().AddTitle(
        show,
        {.m_file = second, .m_seconds = 0.0, .m_time = Local(18, 21, 10, 30), .m_title = "Bj\u00F6rk - J\u00F3ga"});
    Store().CloseWindow(show, HistoryOutcome::Partial, Local(18, 22, 0));

    const auto dialog = Dialog();
    ASSERT_EQ(dialog->Tree()->topLevelItemCount(), 1);
    const QTreeWidgetItem& record = *dialog->Tree()->topLevelItem(0);
    // At equal times the part comes before its title, both at 20:00:00 and at 21:10:30, so a title
    // is never listed above the part it lies in.
    EXPECT_THAT(
        ChildRows(record),
        ElementsAre("20:00:00\u201321:10:00\tpart 1\tJazz Night_2026-12-18_001.mp3\t\t67.2 MB\t",
                    "20:00:00\ttitle\t\u266A 00:00 Miles Davis - So What (in Jazz Night_2026-12-18_001.mp3)\t\t\t",
                    "20:12:32\ttitle\t\u266A 12:31 John Coltrane - Naima (in Jazz Night_2026-12-18_001.mp3)\t\t\t",
                    "21:06:40\ttitle\t\u266A 66:39 Bill Evans - Peace Piece (in Jazz Night_2026-12-18_001.mp3)\t\t\t",
                    "21:10:05\tfailure\tthe station closed the connection\t\t\t",
                    "21:10:30\u201322:00:00\tpart 2\tJazz Night_2026-12-18_002.mp3\t\t47.5 MB\t",
                    "21:10:30\ttitle\t\u266A 00:00 Bj\u00F6rk - J\u00F3ga (in Jazz Night_2026-12-18_002.mp3)\t\t\t"));
    EXPECT_EQ(Kind(*record.child(1)), QStringLiteral("title"));
    EXPECT_EQ(record.child(1)->toolTip(HistoryDlg::OutcomeColumn), record.child(1)->text(HistoryDlg::OutcomeColumn));
}

// Compares each look with troubled instead of only checking the troubled rows, so a recorded,
// partial or open window that took on the icon or the colours fails too. The colours must cover
// every column, the icon only the first.
TEST_F(HistoryDlgTest, FailedAndMissedWindowsStandOutWithAnIconAndColour) {
    FillWeek();
    const auto dialog = Dialog();
    for (int row = 0; row < dialog->Tree()->topLevelItemCount(); ++row) {
        const QTreeWidgetItem& item = *dialog->Tree()->topLevelItem(row);
        SCOPED_TRACE(Kind(item).toStdString());
        const bool troubled = Kind(item) == QStringLiteral("failed") || Kind(item) == QStringLiteral("missed");
        EXPECT_EQ(!item.icon(HistoryDlg::WhenColumn).isNull(), troubled);
        for (int column = 0; column < HistoryDlg::ColumnCount; ++column) {
            EXPECT_EQ(item.foreground(column).color() == kTroubleText, troubled) << column;
            EXPECT_EQ(item.background(column).color() == kTroubleBackground, troubled) << column;
        }
    }
    // Not the same icon: the two stand apart from each other too.
    EXPECT_NE(dialog->Tree()->topLevelItem(1)->icon(0).cacheKey(), dialog->Tree()->topLevelItem(2)->icon(0).cacheKey());
}

// Follows the filter through a choice by index, a choice by id, a renewed list of entries and the
// way back to everything.
TEST_F(HistoryDlgTest, TheFilterShowsOneRecordingsWindows) {
    FillWeek();
    const auto dialog = Dialog();
    auto* filter = dialog->findChild<QComboBox*>(QStringLiteral("HistoryFilter"));
    ASSERT_NE(filter, nullptr);
    QStringList choices;
    for (int item = 0; item < filter->count(); ++item) {
        choices << filter->itemText(item);
    }
    EXPECT_EQ(choices, (QStringList{QStringLiteral("All recordings"), QStringLiteral("Jazz Hour"),
                                    QStringLiteral("News"), QStringLiteral("Late Talk")}));

    // Index 0 is "All recordings", so 2 is News, the second entry.
    filter->setCurrentIndex(2);
    ASSERT_EQ(dialog->Tree()->topLevelItemCount(), 1);
    EXPECT_EQ(dialog->Tree()->topLevelItem(0)->text(HistoryDlg::NameColumn), QStringLiteral("News"));
    EXPECT_EQ(dialog->StateText(), QStringLiteral("1 show."));

    dialog->ShowEntry("jazz01");
    EXPECT_EQ(dialog->Tree()->topLevelItemCount(), 4);
    // The list of entries is offered again every second; the choice stays.
    dialog->SetEntries({{.m_id = "jazz01", .m_name = "Jazz Hour"}, {.m_id = "news02", .m_name = "News"}});
    EXPECT_EQ(filter->currentText(), QStringLiteral("Jazz Hour"));
    EXPECT_EQ(dialog->Tree()->topLevelItemCount(), 4);

    // From here Late Talk is the only entry offered. It has no windows, so the state line names it
    // instead of giving a count.
    dialog->SetEntries({{.m_id = "talk03", .m_name = "Late Talk"}});
    dialog->ShowEntry("talk03");
    EXPECT_EQ(dialog->Tree()->topLevelItemCount(), 0);
    EXPECT_EQ(dialog->StateText(), QStringLiteral("\"Late Talk\" has no history yet."));

    // An empty id chooses "All recordings". All five windows return although Jazz Hour and News
    // are no longer among the entries: this view does not depend on the list.
    dialog->ShowEntry({});
    EXPECT_EQ(filter->currentText(), QStringLiteral("All recordings"));
    EXPECT_EQ(dialog->Tree()->topLevelItemCount(), 5);
}

// Goes through the ways to open a row in one dialog and checks at the end which files reached the
// desktop, so a row that wrongly opens something shows up as an extra URL.
TEST_F(HistoryDlgTest, EnterOrADoubleClickOnAPartOpensItsFile) {
    FillWeek();
    // Stands in for the desktop and collects the URLs it is given; with true, opening succeeds.
    const ScopedLinkDesktop desktop(true);
    const auto dialog = Dialog();
    dialog->show();
    // The mouse events further down need the real positions of the rows, which are reliable only
    // once the window is shown.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    QTreeWidget& tree = *dialog->Tree();
    QTreeWidgetItem* partial = tree.topLevelItem(3);

    // Enter on a window opens its rows, and opens nothing.
    tree.setCurrentItem(partial);
    // Return here and Enter below are two different keys in Qt, the main one and the keypad's, and
    // both have to work. The expansion also gives the child rows a place on screen for the mouse.
    QTest::keyClick(&tree, Qt::Key_Return);
    EXPECT_TRUE(partial->isExpanded());
    EXPECT_THAT(desktop.Opened(), IsEmpty());

    tree.setCurrentItem(partial->child(2));
    QTest::keyClick(&tree, Qt::Key_Enter);
    // A failure's row has no file.
    tree.setCurrentItem(partial->child(3));
    QTest::keyClick(&tree, Qt::Key_Return);
    QTreeWidgetItem* third = partial->child(4);
    // The row must lie inside the viewport before its rectangle is of use; the assertion on itemAt
    // makes sure the clicks hit it and not a neighbour.
    tree.scrollToItem(third);
    const QPoint onThird = tree.visualItemRect(third).center();
    ASSERT_EQ(tree.itemAt(onThird), third);
    // A plain click comes first, as in a real double click. Part 3 is expected only once, so the
    // single click must not open the file as well.
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, Qt::NoModifier, onThird);
    QTest::mouseDClick(tree.viewport(), Qt::LeftButton, Qt::NoModifier, onThird);
    EXPECT_THAT(
        desktop.Opened(),
        ElementsAre(
            QUrl::fromLocalFile(QString::fromStdString((m_dir / "music" / "Jazz Hour_2026-12-14_002.mp3").string())),
            QUrl::fromLocalFile(QString::fromStdString((m_dir / "music" / "Jazz Hour_2026-12-14_003.mp3").string()))));
    // Enter in a Qt dialog can trigger its default button, so the key presses above must not get
    // past the tree.
    EXPECT_TRUE(dialog->isVisible()) << "Enter ended the dialog";

    // A file moved away since is not handed to the desktop; the dialog says so.
    std::filesystem::remove(m_dir / "music" / "Jazz Hour_2026-12-14_001.mp3");
    tree.setCurrentItem(partial->child(0));
    QTest::keyClick(&tree, Qt::Key_Return);
    // Still the two files from before: the missing one was not even tried.
    EXPECT_EQ(desktop.Opened().size(), 2U);
    EXPECT_THAT(dialog->StateText().toStdString(), StartsWith("The file is no longer there: "));
    // It stays through the next looks (the open window changes with the clock), until another row is chosen.
    m_now += 60;
    dialog->Refresh();
    EXPECT_THAT(dialog->StateText().toStdString(), StartsWith("The file is no longer there: "));
    // The look made the rows anew.
    partial = tree.topLevelItem(3);
    // Row 1 is a failure and has no file, so choosing it only clears the message and brings the
    // count back.
    tree.setCurrentItem(partial->child(1));
    EXPECT_EQ(dialog->StateText(), QStringLiteral("5 shows."));
}

TEST_F(HistoryDlgTest, APartTheDesktopCannotOpenSaysSo) {
    FillWeek();
    const ScopedLinkDesktop desktop(false);
    const auto dialog = Dialog();
    QTreeWidget& tree = *dialog->Tree();
    tree.setCurrentItem(tree.topLevelItem(0)->child(0));
    QTest::keyClick(&tree, Qt::Key_Return);
    ASSERT_EQ(desktop.Opened().size(), 1U);
    EXPECT_EQ(dialog->StateText(), QStringLiteral("The desktop could not open ") +
                                       QString::fromStdString((m_dir / "music" / "News_2026-12-17_001.mp3").string()));
}

// A refresh rebuilds the rows, so the expanded window and the current row have to be found again
// by what they stand for, not by their position.
TEST_F(HistoryDlgTest, FollowsTheHistoryAndKeepsTheReadersPlace) {
    FillWeek();
    const auto dialog = Dialog();
    QTreeWidget& tree = *dialog->Tree();
    tree.topLevelItem(3)->setExpanded(true);
    tree.setCurrentItem(tree.topLevelItem(3)->child(2));

    // The News window closes and the next show begins.
    const std::vector<HistoryRecord> open = Store().Records({.m_openOnly = true});
    ASSERT_EQ(open.size(), 1U);
    // The last argument says who stopped it and appears in the row as "stopped by you".
    Store().CloseWindow(open[0].m_id, HistoryOutcome::Stopped, Local(17, 9, 12), "you");
    Store().OpenWindow("talk03", "Late Talk", Local(17, 22, 0), Local(17, 23, 0));
    m_now = Local(17, 22, 0);
    dialog->Refresh();

    ASSERT_EQ(tree.topLevelItemCount(), 6);
    EXPECT_EQ(tree.topLevelItem(0)->text(HistoryDlg::NameColumn), QStringLiteral("Late Talk"));
    EXPECT_EQ(tree.topLevelItem(1)->text(HistoryDlg::OutcomeColumn),
              QStringLiteral("stopped by you after 12 min, 11.5 MB"));
    // The new Late Talk row at the top moves the partial window from 3 to 4. Keeping the old index
    // would expand the failed window instead.
    EXPECT_TRUE(tree.topLevelItem(4)->isExpanded());
    // Both pointers are taken after the refresh, so this compares current rows; one kept from
    // before could point to a deleted item.
    EXPECT_EQ(tree.currentItem(), tree.topLevelItem(4)->child(2));
}

// Looking must not write. Even the quillmoor folder has to stay absent, so this test never calls
// Store(), which would open the file.
TEST_F(HistoryDlgTest, WithoutAHistoryFileItSaysSoAndMakesNone) {
    const auto dialog = Dialog();
    EXPECT_EQ(dialog->Tree()->topLevelItemCount(), 0);
    EXPECT_EQ(dialog->StateText(), QStringLiteral("No recording has a history yet."));
    EXPECT_FALSE(std::filesystem::exists(HistoryFile().parent_path()));
}

TEST_F(HistoryDlgTest, ADamagedFileShowsWhyAndStaysAsItIs) {
    std::filesystem::create_directories(HistoryFile().parent_path());
    // 4096 letters without SQLite's header, so the failure is SQLite's own "not a database" and
    // not that of an absent or empty file.
    const std::string garbage(4096, 'x');
    WriteFileBytes(HistoryFile(), garbage);
    const auto dialog = Dialog();
    EXPECT_EQ(dialog->Tree()->topLevelItemCount(), 0);
    EXPECT_THAT(dialog->StateText().toStdString(), StartsWith("The history cannot be read: "));
    EXPECT_THAT(dialog->StateText().toStdString(), HasSubstr("not a database"));
    // The bytes are compared in full: the dialog must not replace or repair a file it cannot read.
    EXPECT_EQ(ReadFileBytes(HistoryFile()), garbage);
}

} // namespace
