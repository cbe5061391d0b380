/*
 * Drives the recording editor as a user would and checks what it shows, what it refuses and what
 * it writes back. A typical test loads a valid entry with FillFromEntry, works the controls inside
 * ExecWhile while the dialog runs, and then reads the outcome through ApplyToEntry into a
 * CRecording. The fixture holds the state the tests share: a fixed time zone, the collected
 * message boxes and a temporary folder. The clock is handed to the dialog, so expected starts can
 * be written as exact numbers. Controls are found by object name, which makes those names part of
 * the contract. Tests that send keys through Press or Type call Activate first, since the keys go
 * to whichever widget has the focus.
 */
#include "ui/RecordingDlg.h"

#include "model/Calendar.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/RecordingFaults.h"
#include "tests/support/TempDir.h"
#include "tests/support/TzGuard.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/DialogUnits.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QDateEdit>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QTimeEdit>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

// 2024-03-12 10:20:30 in central Europe, a Tuesday.
constexpr std::int64_t kTuesdayMorning = 1710235230;
// 2005-06-01 23:30:15 in central Europe, a Wednesday: the start of the entries below.
constexpr std::int64_t kWednesdayNight = 1117661415;
// 2005-05-01 10:00:00 in central Europe, a month before the entries start.
constexpr std::int64_t kBeforeTheEntries = 1114934400;

// Shared by the rows for a duration of 0 and of 2.5 and by the screenshot test, which must all see
// exactly this wording. Text that is no number at all, such as "abc", gets a different message.
const QString kDurationRange = QStringLiteral("Duration must be a whole number of minutes from 1 to 1440.");

// The moment is captured by value, so the clock stays valid after this call returns and gives the
// same answer however often the dialog asks. Default starts and the check for a passed recording
// therefore do not depend on when the tests run.
CRecordingDlg::Clock FixedClock(std::int64_t now) {
    return [now] { return now; };
}

// A name that is not found records a failure with that name and still returns null. It has to be
// EXPECT here, because the ASSERT macros return without a value and cannot be used in a function
// that returns one.
template <typename Widget> Widget* Child(const QWidget& dialog, const char* objectName) {
    // The lookup matches the type as well as the name: a slider asked for as a QLineEdit is not
    // found even if the name is right. Asking for a base class such as QWidget or QAbstractButton
    // finds the derived controls too.
    auto* child = dialog.findChild<Widget*>(QString::fromLatin1(objectName));
    EXPECT_NE(child, nullptr) << objectName;
    return child;
}

// The controls of a running editor, found by their object names.
struct Editor {
    // Looks the controls up once, so a missing one is reported here by its name before the test
    // works with it. The pointers belong to one dialog; a test that loops over several dialogs
    // builds a new Editor for each.
    explicit Editor(const CRecordingDlg& dialog)
        : ok(Child<QPushButton>(dialog, "IDOK")), cancel(Child<QPushButton>(dialog, "IDCANCEL")),
          name(Child<QLineEdit>(dialog, "IDC_NAME")), url(Child<QLineEdit>(dialog, "IDC_URL")),
          test(Child<QPushButton>(dialog, "IDC_TEST_STREAM")), testResult(Child<QLabel>(dialog, "IDC_TEST_RESULT")),
          testProgress(Child<QProgressBar>(dialog, "IDC_TEST_PROGRESS")),
          startTime(Child<QTimeEdit>(dialog, "IDC_START_TIME")), duration(Child<QLineEdit>(dialog, "IDC_DURATION")),
          destDir(Child<QLineEdit>(dialog, "IDC_DEST_DIR")), date(Child<QDateEdit>(dialog, "IDC_DATE")),
          once(Child<QRadioButton>(dialog, "IDC_ONCE")), daily(Child<QRadioButton>(dialog, "IDC_DAILY")),
          weekly(Child<QRadioButton>(dialog, "IDC_WEEKLY")), browse(Child<QPushButton>(dialog, "IDC_BROWSE")),
          buffer(Child<QSlider>(dialog, "IDC_BUFFER")), bufferLabel(Child<QLabel>(dialog, "IDC_BUFFER_LABEL")) {}

    // Borrowed pointers: the dialog owns the controls, so an Editor must not be used after its
    // dialog is gone.
    QPushButton* ok;
    QPushButton* cancel;
    QLineEdit* name;
    QLineEdit* url;
    QPushButton* test;
    QLabel* testResult;
    QProgressBar* testProgress;
    QTimeEdit* startTime;
    QLineEdit* duration;
    QLineEdit* destDir;
    QDateEdit* date;
    QRadioButton* once;
    QRadioButton* daily;
    QRadioButton* weekly;
    QPushButton* browse;
    QSlider* buffer;
    QLabel* bufferLabel;
};

// Keys as a user types them: to whichever control has the focus of the active dialog.
void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // The focus is read anew on each call, so after a Tab the next key goes to the control the Tab
    // led to. focusWidget gives null while no widget of the application has the focus, which is
    // why the window must be active before this is used.
    QTest::keyClick(QApplication::focusWidget(), key, modifiers);
}
void Type(const QString& text) {
    // The receiver is chosen once for the whole text. Moving on to the next control needs a Press
    // of Tab between two calls.
    QTest::keyClicks(QApplication::focusWidget(), text);
}
// As a keyboard sends it: a separator such as ":" or "/" comes after a press of Shift of its own.
void TypeWithShift(const QString& text) {
    for (const QChar character : text) {
        // Fixed for one character, so that the press and the release of Shift reach the same
        // widget even if the character in between moved the focus.
        QWidget* target = QApplication::focusWidget();
        // Letters and digits go as plain clicks. Everything else takes the path with Shift, which
        // includes the space in a text such as "2:30:00 AM".
        if (character.isLetterOrNumber()) {
            QTest::keyClicks(target, QString(character));
            continue;
        }
        // The press of Shift arrives as a key event of its own, before the separator. An editor
        // that took it for input could lose its selection or its place in the text, and a single
        // keyClick with a modifier would not show that.
        QTest::keyPress(target, Qt::Key_Shift);
        // toLatin1 gives 0 for a character outside Latin-1, so the formats typed this way need
        // separators from that range, as ":", "/", "." and "-" are.
        QTest::keyClick(target, character.toLatin1(), Qt::ShiftModifier);
        QTest::keyRelease(target, Qt::Key_Shift, Qt::ShiftModifier);
    }
}
// Waits in two steps, first until the window is on the screen and then until it is the active one,
// because the focus widget of the application is known only for an active window. A failed ASSERT
// leaves this function but not the caller, which goes on with its next line.
void Activate(QDialog& dialog) {
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QApplication::setActiveWindow(&dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
}

class RecordingDlgTest : public ::testing::Test {
protected:
    // The path ends with a separator, so tests append a file name directly and compare it as it is
    // with the stored m_destDir, which carries the separator as well.
    QString Folder() const { return QString::fromStdString(m_dir.DirWithSeparator()); }

    // Sets the fields that OK needs in order to accept, so a test can spoil a single one and know
    // that the refusal comes from it. The zone, the set of weekdays, the first and last day, the
    // padding and the title switches are not touched and keep what the CRecording already holds.
    // The buffer of 512 lies inside the slider's range of 8 to 1024 and so comes back unchanged.
    void FillValidEntry(CRecording& entry) const {
        entry.m_type = RecordingType::Weekly;
        entry.m_start = kWednesdayNight;
        entry.m_duration = 90;
        entry.m_name = "Night Jazz";
        entry.m_url = "http://radio.example/jazz?bitrate=128";
        entry.m_destDir = Folder().toStdString();
        entry.m_bufferKB = 512;
    }

    // Declared first, so it is set before the other members are built and restored after they are
    // gone. The moments at the top of the file read as their comments say only in this zone; tests
    // that need another one put a further TzGuard on top for a while.
    TzGuard m_zone{kZoneCentralEurope};
    // Collects the message boxes that the dialog asks for, so a test can compare their texts,
    // icons and parents afterwards. Tests that need a particular answer, Yes or No, create a
    // second one of their own for that stretch.
    ScopedMessageBoxes m_boxes;
    TempDir m_dir;
};

TEST_F(RecordingDlgTest, NewRecordingStartsOnceAtTheNextQuarterHourInTheStandardFolder) {
    CRecordingDlg dialog(FixedClock(kTuesdayMorning), Folder());
    // The lambda runs while the dialog is open, and ExecWhile returns the dialog's result
    // afterwards. An ASSERT inside the lambda leaves just the lambda, so checks that the rest of
    // the test depends on are repeated after it.
    const int result = ExecWhile(dialog, [&] {
        const Editor editor(dialog);
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("A Recording"));
        EXPECT_EQ(editor.name->text(), QString());
        EXPECT_EQ(editor.url->text(), QString());
        EXPECT_EQ(editor.destDir->text(), Folder());
        // The clock stands at 10:20:30, and the next full quarter is 10:30:00, which is 9 minutes
        // 30 seconds or 570 seconds later. The same 570 is added to the clock's moment below to
        // check the stored start.
        EXPECT_EQ(editor.startTime->time(), QTime(10, 30, 0));
        EXPECT_EQ(editor.date->date(), QDate(2024, 3, 12));
        EXPECT_EQ(editor.duration->text(), QStringLiteral("60"));
        EXPECT_TRUE(editor.once->isChecked());
        EXPECT_FALSE(editor.daily->isChecked());
        EXPECT_FALSE(editor.weekly->isChecked());
        // The caption follows the date that is shown, even while another repetition is chosen:
        // 2024-03-12 is a Tuesday.
        EXPECT_EQ(editor.weekly->text(), QStringLiteral("every Tuesday"));
        EXPECT_EQ(editor.buffer->value(), 8);
        EXPECT_EQ(editor.bufferLabel->text(), QStringLiteral("8 KB"));
        // This asks the dialog for the child that has or would get the focus, which works without
        // the window being active. The keyboard tests ask the application instead and have to
        // activate the window first.
        EXPECT_EQ(dialog.focusWidget(), editor.name);
        EXPECT_FALSE(editor.testProgress->isVisible());
        EXPECT_TRUE(m_boxes.All().empty()) << "opening showed a message";

        // Name and URL are the two fields a new recording has no default for. With both filled in,
        // OK accepts the rest as it was proposed.
        editor.name->setText(QStringLiteral("Morning"));
        editor.url->setText(QStringLiteral("http://radio.example/live.mp3"));
        editor.ok->click();
    });
    ASSERT_EQ(result, QDialog::Accepted) << m_boxes.Texts().join(u'|').toStdString();
    CRecording applied;
    dialog.ApplyToEntry(applied);
    EXPECT_EQ(applied.m_type, RecordingType::Once);
    EXPECT_EQ(applied.m_start, kTuesdayMorning + 570);
    EXPECT_EQ(applied.m_duration, 60u);
    EXPECT_EQ(applied.m_destDir, Folder().toStdString());
}

// Works without the fixture and its zone, since each row sets a zone of its own. No dialog is
// opened: NextQuarterHour is called directly with a moment and returns a moment.
TEST(RecordingDlgDefaultsTest, NewRecordingsStartAtTheNextFullQuarterHourOfLocalTime) {
    struct Case {
        const char* zone;
        // The two QDateTime values merely carry year, month, day and time. They are built before
        // the row's zone is set, so their own idea of a moment is not used.
        QDateTime now; // local fields
        QDateTime start;
    };
    // The result is later than now even when now is a full quarter: 10:30:00 gives 10:45 and not
    // 10:30 again, while 10:44:59 gives 10:45 one second later. 23:50 rolls over to midnight of
    // the next day. In a TZ text the sign counts westwards, so "IST-5:30" is a zone five and a
    // half hours ahead of UTC.
    const Case cases[] = {
        {kZoneCentralEurope, QDateTime(QDate(2024, 3, 12), QTime(10, 20, 30)),
         QDateTime(QDate(2024, 3, 12), QTime(10, 30))},
        {kZoneCentralEurope, QDateTime(QDate(2024, 3, 12), QTime(10, 30, 0)),
         QDateTime(QDate(2024, 3, 12), QTime(10, 45))},
        {kZoneCentralEurope, QDateTime(QDate(2024, 3, 12), QTime(10, 44, 59)),
         QDateTime(QDate(2024, 3, 12), QTime(10, 45))},
        {kZoneCentralEurope, QDateTime(QDate(2024, 3, 12), QTime(23, 50, 0)),
         QDateTime(QDate(2024, 3, 13), QTime(0, 0))},
        // A zone half an hour off UTC has its own quarters.
        {"IST-5:30", QDateTime(QDate(2024, 3, 12), QTime(10, 20, 30)), QDateTime(QDate(2024, 3, 12), QTime(10, 30))},
        {"NPT-5:45", QDateTime(QDate(2024, 3, 12), QTime(10, 50, 0)), QDateTime(QDate(2024, 3, 12), QTime(11, 0))},
    };
    for (const Case& row : cases) {
        // Must be alive before moment is called and during NextQuarterHour, because both read the
        // local zone of the process. It is restored at the end of each round.
        const TzGuard zone(row.zone);
        const auto moment = [](const QDateTime& local) {
            return *MakeLocalTime(local.date().year(), local.date().month(), local.date().day(), local.time().hour(),
                                  local.time().minute(), local.time().second());
        };
        EXPECT_EQ(CRecordingDlg::NextQuarterHour(moment(row.now)), moment(row.start))
            << row.zone << " " << row.now.toString(Qt::ISODate).toStdString();
    }
}

TEST_F(RecordingDlgTest, ControlsStayInsideTheDialogWithoutOverlapping) {
    CRecordingDlg dialog(FixedClock(kTuesdayMorning), Folder());
    // Dialog units grow with the font, so the expected pixels are computed from the dialog's own
    // font. Fixed pixel numbers would hold for one font and one screen only.
    const CDialogUnits units(dialog.font());
    // The start's zone, its notes, padding, the weekdays, the first and last day and the track titles grew the dialog
    // downwards.
    EXPECT_EQ(dialog.size(), units.Size(325, 294));
    // Equal minimum and maximum sizes mean that the user cannot resize the dialog, so the fixed
    // positions below hold as long as it is open.
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
    struct Placement {
        const char* name;
        QRect rect;
    };
    // The right edge of the rows is at 318 units, for example 291 + 27 for the browse button and
    // 268 + 50 for OK, which leaves a margin of 7 in the width of 325. OK ends at 273 + 14 = 287,
    // again 7 above the lower edge at 294. The weekday toggles are 27 wide and 30 apart, so Sunday
    // starts at 107 + 6 * 30 = 287; just the first and the last of them are listed. Moving one
    // control means updating its row and checking its neighbours.
    const Placement placements[] = {
        {"IDC_NAME", units.Rect(47, 9, 139, 12)},
        {"IDC_DEST_DIR", units.Rect(47, 29, 240, 12)},
        {"IDC_BROWSE", units.Rect(291, 28, 27, 14)},
        {"IDC_URL", units.Rect(47, 49, 195, 12)},
        {"IDC_TEST_STREAM", units.Rect(246, 48, 72, 14)},
        {"IDC_TEST_RESULT", units.Rect(47, 66, 271, 40)},
        {"IDC_TEST_PROGRESS", units.Rect(47, 108, 271, 8)},
        {"IDC_START_TIME", units.Rect(47, 121, 52, 14)},
        {"IDC_DATE", units.Rect(144, 121, 100, 14)},
        {"IDC_ZONE", units.Rect(47, 139, 160, 14)},
        {"IDC_START_HERE", units.Rect(47, 156, 271, 8)},
        {"IDC_START_WARNING", units.Rect(47, 165, 271, 16)},
        {"IDC_DURATION", units.Rect(47, 184, 40, 12)},
        {"IDC_EARLY", units.Rect(154, 183, 40, 14)},
        {"IDC_LATE", units.Rect(226, 183, 40, 14)},
        {"IDC_ONCE", units.Rect(47, 204, 31, 10)},
        {"IDC_DAILY", units.Rect(91, 204, 31, 10)},
        {"IDC_WEEKLY", units.Rect(135, 204, 177, 10)},
        {"IDC_WEEKDAYS", units.Rect(47, 220, 58, 10)},
        {"IDC_DAY_MON", units.Rect(107, 218, 27, 14)},
        {"IDC_DAY_SUN", units.Rect(287, 218, 27, 14)},
        {"IDC_FIRST_DAY_SET", units.Rect(47, 239, 36, 10)},
        {"IDC_FIRST_DAY", units.Rect(85, 237, 80, 14)},
        {"IDC_LAST_DAY_SET", units.Rect(175, 239, 36, 10)},
        {"IDC_LAST_DAY", units.Rect(213, 237, 80, 14)},
        {"IDC_READ_TITLES", units.Rect(47, 257, 80, 10)},
        {"IDC_SPLIT_TITLES", units.Rect(135, 257, 100, 10)},
        {"IDC_BUFFER", units.Rect(43, 275, 100, 12)},
        {"IDC_BUFFER_LABEL", units.Rect(147, 276, 40, 8)},
        {"IDCANCEL", units.Rect(209, 273, 50, 14)},
        {"IDOK", units.Rect(268, 273, 50, 14)},
    };
    for (const Placement& placement : placements) {
        EXPECT_EQ(Child<QWidget>(dialog, placement.name)->geometry(), placement.rect) << placement.name;
    }
    // These boxes have a fixed width, so a longer caption or a wider font would be cut off without
    // any other sign. The size hint is the width the text needs.
    for (const char* name : {"IDC_READ_TITLES", "IDC_SPLIT_TITLES"}) {
        const auto* box = Child<QCheckBox>(dialog, name);
        EXPECT_GE(box->width(), box->sizeHint().width()) << name << " cuts its text";
    }
    EXPECT_TRUE(Child<QPushButton>(dialog, "IDOK")->isDefault());
}

// The controls a user reaches with Tab from the name box, in order, until the focus comes back to it.
QStringList TabStops(CRecordingDlg& dialog) {
    QStringList visited;
    Child<QLineEdit>(dialog, "IDC_NAME")->setFocus();
    // The name box is recorded before the first Tab, so the list starts with it and does not
    // repeat it at the end. The limit of 30 ends the loop if the focus gets caught somewhere and
    // does not come back; the full round has 19 stops, so new controls still have some room.
    do {
        visited.append(FocusName(dialog));
        Press(Qt::Key_Tab);
    } while (FocusName(dialog) != QStringLiteral("IDC_NAME") && visited.size() < 30);
    return visited;
}

TEST_F(RecordingDlgTest, TabFollowsTheLayoutAndStopsOnceInTheTypeGroup) {
    CRecording entry;
    FillValidEntry(entry);
    // Daily is the middle of the group and not its first button. Its place in the list below shows
    // that Tab goes to the chosen repetition and passes the others by.
    entry.m_type = RecordingType::Daily;
    CRecordingDlg dialog(FixedClock(kBeforeTheEntries), Folder());
    dialog.FillFromEntry(entry);
    QStringList stops;
    ExecWhile(dialog, [&] {
        Activate(dialog);
        stops = TabStops(dialog);
    });
    // OK comes before Cancel here although Cancel lies to the left of it in the dialog. The split
    // box is among the stops because the entry reads titles; without that the box is disabled and
    // Tab skips it.
    EXPECT_EQ(stops, (QStringList{
                         QStringLiteral("IDC_NAME"), QStringLiteral("IDC_DEST_DIR"), QStringLiteral("IDC_BROWSE"),
                         QStringLiteral("IDC_URL"), QStringLiteral("IDC_TEST_STREAM"), QStringLiteral("IDC_START_TIME"),
                         QStringLiteral("IDC_DATE"), QStringLiteral("IDC_ZONE"), QStringLiteral("IDC_DURATION"),
                         QStringLiteral("IDC_EARLY"), QStringLiteral("IDC_LATE"), QStringLiteral("IDC_DAILY"),
                         // The day toggles are hidden and the dates off until their boxes are ticked.
                         QStringLiteral("IDC_FIRST_DAY_SET"), QStringLiteral("IDC_LAST_DAY_SET"),
                         QStringLiteral("IDC_READ_TITLES"), QStringLiteral("IDC_SPLIT_TITLES"),
                         QStringLiteral("IDC_BUFFER"), QStringLiteral("IDOK"), QStringLiteral("IDCANCEL")}));
}

TEST_F(RecordingDlgTest, EveryLabelHasItsOwnMnemonicThatLeadsToItsField) {
    CRecordingDlg dialog(FixedClock(kTuesdayMorning), Folder());
    // The type label is tied to the first radio button at the start. Once another repetition is
    // chosen, its letter leads to that one, as the second half of this test shows.
    const std::pair<const char*, const char*> labels[] = {
        {"&Name:", "IDC_NAME"}, {"Dest&Dir:", "IDC_DEST_DIR"},
        {"&URL:", "IDC_URL"},   {"Start &Time:", "IDC_START_TIME"},
        {"D&ate:", "IDC_DATE"}, {"Du&ration:", "IDC_DURATION"},
        {"T&ype:", "IDC_ONCE"}, {"&Buffer:", "IDC_BUFFER"},
        {"&Zone:", "IDC_ZONE"}, {"&Early:", "IDC_EARLY"},
        {"&Late:", "IDC_LATE"},
    };
    // Gathers the letter after each "&" in lower case, from labels and buttons together, since
    // they share one set of Alt keys. Two controls with the same letter would make the shortcut
    // ambiguous, and Alt with that letter would trigger neither of them at once. Hidden controls
    // are counted as well, because they may be shown later.
    QString letters;
    for (QLabel* label : dialog.findChildren<QLabel*>()) {
        const qsizetype ampersand = label->text().indexOf(u'&');
        if (ampersand >= 0) {
            letters += label->text().at(ampersand + 1).toLower();
        }
    }
    // The buttons' own: "Test the &stream", the first and last day's boxes and the track titles' boxes.
    for (QAbstractButton* button : dialog.findChildren<QAbstractButton*>()) {
        const qsizetype ampersand = button->text().indexOf(u'&');
        if (ampersand >= 0) {
            letters += button->text().at(ampersand + 1).toLower();
        }
    }
    for (const char* button :
         {"Test the &stream", "&From", "Unt&il", "Read tra&ck titles", "S&plit the file by title"}) {
        // The letter is taken from the expected caption, so a count of 0 means that the caption
        // has changed or lost its mnemonic, and a count of 2 that something else uses the letter
        // too.
        const QString text = QString::fromLatin1(button);
        EXPECT_EQ(letters.count(text.at(text.indexOf(u'&') + 1).toLower()), 1) << text.toStdString();
    }
    for (const auto& [text, field] : labels) {
        QLabel* found = nullptr;
        for (QLabel* label : dialog.findChildren<QLabel*>()) {
            if (label->text() == QString::fromLatin1(text)) {
                found = label;
            }
        }
        ASSERT_NE(found, nullptr) << text;
        // Without a buddy the "&" in a label has no effect: Qt passes the focus to the buddy, as a
        // label does not take it itself.
        ASSERT_NE(found->buddy(), nullptr) << text;
        EXPECT_EQ(found->buddy()->objectName(), QString::fromLatin1(field)) << text;
        const QChar letter = QString::fromLatin1(text).at(QString::fromLatin1(text).indexOf(u'&') + 1).toLower();
        EXPECT_EQ(letters.count(letter), 1) << "mnemonic " << letter.toLatin1() << " is not unique";
    }

    ExecWhile(dialog, [&] {
        Activate(dialog);
        // Alt+R is the letter of "Du&ration:". The key is sent to the widget that has the focus
        // and reaches the label's buddy through Qt's shortcut handling.
        Press(Qt::Key_R, Qt::AltModifier);
        EXPECT_EQ(FocusName(dialog), QStringLiteral("IDC_DURATION"));
        // The type label leads to the chosen repetition.
        Child<QRadioButton>(dialog, "IDC_DAILY")->click();
        Press(Qt::Key_Y, Qt::AltModifier);
        EXPECT_EQ(FocusName(dialog), QStringLiteral("IDC_DAILY"));
        // A check box's own letter ticks it.
        auto* split = Child<QCheckBox>(dialog, "IDC_SPLIT_TITLES");
        Press(Qt::Key_P, Qt::AltModifier);
        // Qt answers the shortcut of a check box with an animated click, so the tick appears only
        // after the event loop has run for a moment. Checking right after the key would come too
        // early. The box must also be enabled, which it is as a new recording reads titles.
        EXPECT_TRUE(QTest::qWaitFor([&] { return split->isChecked(); }, 2000));
    });
}

TEST_F(RecordingDlgTest, KeyboardAloneCreatesAWeeklyRecording) {
    // With an empty default folder the DestDir box starts empty, so the path typed below is its
    // whole content.
    CRecordingDlg dialog(FixedClock(kTuesdayMorning), QString());
    QDate day;
    const int result = ExecWhile(dialog, [&] {
        Activate(dialog);
        const Editor editor(dialog);
        // A Wednesday, whereas the dialog opens on a Tuesday. The weekly caption checked further
        // down can therefore come only from the typed date.
        day = QDate(2024, 3, 20);
        Type(QStringLiteral("Morning news"));
        Press(Qt::Key_Tab);
        Type(Folder());
        Press(Qt::Key_Tab); // "..."
        Press(Qt::Key_Tab);
        Type(QStringLiteral("http://radio.example/news.ogg"));
        Press(Qt::Key_Tab); // "Test the stream"
        Press(Qt::Key_Tab);
        // Selects the whole time, so that typing replaces it from the first section on and does
        // not begin in the middle.
        Press(Qt::Key_A, Qt::ControlModifier);
        // The text is written in the format the control shows, which depends on the locale of the
        // machine. A fixed text such as "06:05" would fail where the time is shown with AM and PM.
        Type(QTime(6, 5, 0).toString(editor.startTime->displayFormat()));
        Press(Qt::Key_Tab);
        Press(Qt::Key_A, Qt::ControlModifier);
        Type(day.toString(editor.date->displayFormat()));
        Press(Qt::Key_Tab);
        EXPECT_EQ(FocusName(dialog), QStringLiteral("IDC_ZONE"));
        Press(Qt::Key_Tab);
        // No Ctrl+A is needed here: entering a line edit with Tab selects its content, so "45"
        // replaces the proposed "60".
        Type(QStringLiteral("45"));
        Press(Qt::Key_Tab); // early
        Press(Qt::Key_Tab); // late
        Press(Qt::Key_Tab);
        EXPECT_EQ(FocusName(dialog), QStringLiteral("IDC_ONCE"));
        // Tab enters the radio group once and the arrow keys move inside it, checking the button
        // they reach. Two steps to the right lead from once over daily to weekly.
        Press(Qt::Key_Right);
        Press(Qt::Key_Right);
        EXPECT_TRUE(editor.weekly->isChecked());
        EXPECT_EQ(editor.weekly->text(), QStringLiteral("every Wednesday"));
        Press(Qt::Key_Tab); // from
        Press(Qt::Key_Tab); // until
        Press(Qt::Key_Tab);
        EXPECT_EQ(FocusName(dialog), QStringLiteral("IDC_READ_TITLES"));
        // Takes away the tick that a new recording starts with, so m_readTitles is 0 in the end.
        // It also disables the split box, which removes one stop from the Tab order.
        Press(Qt::Key_Space);
        Press(Qt::Key_Tab); // the split box is off without titles: the buffer
        EXPECT_EQ(FocusName(dialog), QStringLiteral("IDC_BUFFER"));
        Press(Qt::Key_Tab);
        EXPECT_EQ(FocusName(dialog), QStringLiteral("IDOK"));
        Press(Qt::Key_Space);
    });
    ASSERT_EQ(result, QDialog::Accepted) << m_boxes.Texts().join(u'|').toStdString();
    CRecording applied;
    dialog.ApplyToEntry(applied);
    EXPECT_EQ(applied.m_type, RecordingType::Weekly);
    EXPECT_EQ(applied.m_name, "Morning news");
    EXPECT_EQ(applied.m_destDir, Folder().toStdString());
    EXPECT_EQ(applied.m_url, "http://radio.example/news.ogg");
    EXPECT_EQ(applied.m_duration, 45u);
    EXPECT_EQ(applied.m_start, *MakeLocalTime(2024, 3, 20, 6, 5, 0));
    EXPECT_EQ(applied.m_readTitles, 0);
    EXPECT_EQ(applied.m_splitTitles, 0);
}

TEST_F(RecordingDlgTest, TypingOverASelectedTimeOrDateReplacesItWhole) {
    CRecordingDlg dialog(FixedClock(kTuesdayMorning), Folder());
    ExecWhile(dialog, [&] {
        Activate(dialog);
        const Editor editor(dialog);
        // The locale's own format first, then those of other locales.
        for (const QString& format : {editor.startTime->displayFormat(), QStringLiteral("h:mm:ss AP")}) {
            editor.startTime->setDisplayFormat(format);
            // The times run into each other, since each is typed over the one before. In the
            // format with AM and PM, 23:00:00 is typed as "11:00:00 PM" and 00:00:01 as "12:00:01
            // AM", so the hour typed first is not final until the last section is known.
            for (const QTime time : {QTime(2, 30, 0), QTime(23, 0, 0), QTime(7, 5, 9), QTime(0, 0, 1)}) {
                editor.startTime->setFocus();
                Press(Qt::Key_A, Qt::ControlModifier);
                TypeWithShift(time.toString(format));
                EXPECT_EQ(editor.startTime->time(), time)
                    << time.toString(format).toStdString() << " gave " << editor.startTime->text().toStdString();
            }
        }
        for (const QString& format : {editor.date->displayFormat(), QStringLiteral("M/d/yyyy"),
                                      QStringLiteral("dd.MM.yyyy"), QStringLiteral("yyyy-MM-dd")}) {
            editor.date->setDisplayFormat(format);
            // Each day after one of a shorter month, so a day typed first must not be cut to the old month.
            for (const QDate date : {QDate(2005, 6, 1), QDate(2030, 12, 31), QDate(2028, 2, 29), QDate(2024, 11, 5)}) {
                editor.date->setFocus();
                Press(Qt::Key_A, Qt::ControlModifier);
                // The new date starts from the previous one. In "dd.MM.yyyy", 2030-12-31 is typed
                // over 2005-06-01, so 31 arrives while the month is still June with its 30 days.
                TypeWithShift(date.toString(format));
                EXPECT_EQ(editor.date->date(), date)
                    << date.toString(format).toStdString() << " gave " << editor.date->text().toStdString();
            }
        }
    });
}

// One refused input per row: the message names the field, the field gets the focus, nothing is stored.
struct RefusalCase {
    const char* name;
    // Spoils one field of an entry that is otherwise valid. The folder is passed in because it is
    // created for each test and is not known when the table of rows is written.
    std::function<void(const Editor&, const QString& folder)> enter;
    // A function and not a plain text, since a message may quote a path inside the temporary
    // folder. Rows with a constant message wrap it in Fixed.
    std::function<QString(const QString& folder)> message;
    const char* focused;
};

// GoogleTest finds this function through the namespace of the type and uses it to print the
// parameter in failure messages. Without it the struct would be shown as raw bytes.
void PrintTo(const RefusalCase& value, std::ostream* out) {
    *out << value.name;
}

// Fits a constant message into the function type of RefusalCase::message. The text is captured by
// value, so the function can outlive the argument it was made from.
std::function<QString(const QString&)> Fixed(const QString& message) {
    return [message](const QString&) { return message; };
}

class RecordingDlgRefusalTest : public RecordingDlgTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RecordingDlgRefusalTest, OkRefusesWithAMessageAndFocusesTheField) {
    CRecording entry;
    FillValidEntry(entry);
    CRecordingDlg dialog(FixedClock(kBeforeTheEntries), Folder());
    dialog.FillFromEntry(entry);
    const int result = ExecWhile(dialog, [&] {
        const Editor editor(dialog);
        GetParam().enter(editor, Folder());
        // The focus is moved to OK first. The name box has it when the dialog opens, so without
        // this step the rows for the name would pass even if the refusal did not set the focus at
        // all.
        editor.ok->setFocus();
        editor.ok->click();
        EXPECT_TRUE(dialog.isVisible());
        ASSERT_NE(dialog.focusWidget(), nullptr);
        EXPECT_EQ(dialog.focusWidget()->objectName(), QString::fromLatin1(GetParam().focused));
        // A line edit must come back with its whole text selected, so that the next key replaces
        // the refused input. In the row for the date the focus is on a QDateEdit, the cast gives
        // null and the check is skipped. For an emptied field both texts are empty and equal.
        if (auto* edit = qobject_cast<QLineEdit*>(dialog.focusWidget())) {
            EXPECT_EQ(edit->selectedText(), edit->text());
        }
    });
    // The dialog was not accepted while the lambda ran, so ExecWhile reports Rejected. A refusal
    // leaves the editor open and does not count as an answer.
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_EQ(m_boxes.Texts(), QStringList{GetParam().message(Folder())});
    // Stops the test before front() is called on an empty list. Exactly one box also means that
    // the dialog stops at the first fault and does not go on asking.
    ASSERT_EQ(m_boxes.All().size(), 1u);
    EXPECT_EQ(m_boxes.All().front().icon, QMessageBox::Warning);
    EXPECT_EQ(m_boxes.All().front().parent, &dialog);
    CRecording untouched;
    FillValidEntry(untouched);
    untouched.m_name = "untouched";
    // ApplyToEntry may be called after a refusal and then writes the values that were loaded. This
    // matters most for the row with the date in 1960, where a half-finished OK could have left the
    // new date behind.
    dialog.ApplyToEntry(untouched);
    EXPECT_EQ(untouched.m_start, kWednesdayNight) << "a refused OK changed the start";
}

// Rows that look alike can take different ways. "0" and "2.5" are numbers outside the rule and get
// the message with the range, while "abc" is no number and is asked for in other words. An empty
// URL is asked for, whereas "not a url" and an ftp address are told the prefix they need. The
// names of the rows become parts of test names, so they must be unique and may not contain spaces.
INSTANTIATE_TEST_SUITE_P(
    Inputs, RecordingDlgRefusalTest,
    ::testing::Values(
        RefusalCase{"EmptyName", [](const Editor& e, const QString&) { e.name->clear(); },
                    Fixed(QStringLiteral("Name: please enter a name for the recording. It begins the names of the "
                                         "recorded files.")),
                    "IDC_NAME"},
        RefusalCase{"NameWithSlash", [](const Editor& e, const QString&) { e.name->setText(QStringLiteral("a/b")); },
                    Fixed(QStringLiteral("Name must not contain \"/\": it begins the names of the recorded files.")),
                    "IDC_NAME"},
        RefusalCase{"EmptyFolder", [](const Editor& e, const QString&) { e.destDir->clear(); },
                    Fixed(QStringLiteral("DestDir: please choose the folder the recordings go to.")), "IDC_DEST_DIR"},
        RefusalCase{
            "FileAsFolder",
            [](const Editor& e, const QString& folder) {
                // The file has to exist, because a path that does not exist leads to the question
                // whether to create the folder and not to this refusal.
                WriteFileBytes((folder + QStringLiteral("notes.txt")).toStdString(), "x");
                e.destDir->setText(folder + QStringLiteral("notes.txt"));
            },
            [](const QString& folder) {
                return QStringLiteral("DestDir \"%1notes.txt\" is not a folder. Please choose a folder.").arg(folder);
            },
            "IDC_DEST_DIR"},
        RefusalCase{"EmptyUrl", [](const Editor& e, const QString&) { e.url->clear(); },
                    Fixed(QStringLiteral("URL: please enter the address of the stream, beginning with http:// or "
                                         "https://.")),
                    "IDC_URL"},
        RefusalCase{"NotAUrl", [](const Editor& e, const QString&) { e.url->setText(QStringLiteral("not a url")); },
                    Fixed(QStringLiteral("URL must begin with http:// or https://.")), "IDC_URL"},
        RefusalCase{"FtpUrl",
                    [](const Editor& e, const QString&) { e.url->setText(QStringLiteral("ftp://radio.example/a")); },
                    Fixed(QStringLiteral("URL must begin with http:// or https://.")), "IDC_URL"},
        RefusalCase{
            "DateBefore1970", [](const Editor& e, const QString&) { e.date->setDate(QDate(1960, 5, 5)); },
            Fixed(QStringLiteral("Date: please pick a day from 1970 to 3000; the start must lie in that time.")),
            "IDC_DATE"},
        RefusalCase{"ZeroDuration", [](const Editor& e, const QString&) { e.duration->setText(QStringLiteral("0")); },
                    Fixed(kDurationRange), "IDC_DURATION"},
        RefusalCase{"FractionalDuration",
                    [](const Editor& e, const QString&) { e.duration->setText(QStringLiteral("2.5")); },
                    Fixed(kDurationRange), "IDC_DURATION"},
        RefusalCase{"NoDuration", [](const Editor& e, const QString&) { e.duration->setText(QStringLiteral("abc")); },
                    Fixed(QStringLiteral("Duration: please enter the length of the recording in minutes, a positive "
                                         "whole number.")),
                    "IDC_DURATION"}),
    [](const ::testing::TestParamInfo<RefusalCase>& caseInfo) { return std::string(caseInfo.param.name); });

// The shared table of faults: the editor refuses each that it can be given with the command line's message.
class RecordingDlgFaultTest : public RecordingDlgTest, public ::testing::WithParamInterface<RecordingFault> {};

TEST_P(RecordingDlgFaultTest, OkGivesTheCommandLinesMessageForTheSameFault) {
    const RecordingFault& fault = GetParam();
    const QString file = Folder() + QStringLiteral("a-file");
    WriteFileBytes(file.toStdString(), "x");
    const QString text = fault.text == "<file>" ? file : QString::fromStdString(fault.text);
    CRecording entry;
    FillValidEntry(entry);
    CRecordingDlg dialog(FixedClock(kBeforeTheEntries), Folder());
    dialog.FillFromEntry(entry);
    ExecWhile(dialog, [&] {
        const Editor editor(dialog);
        const std::string option = fault.option;
        if (option == "name") {
            editor.name->setText(text);
        } else if (option == "folder") {
            editor.destDir->setText(text);
        } else if (option == "url") {
            editor.url->setText(text);
        } else if (option == "duration") {
            editor.duration->setText(text);
        } else if (option == "start") {
            // The table gives a start as one text, such as a command line takes it, while the
            // editor has two controls for it. The text is split here, and the ASSERT catches a row
            // whose text does not fit the format.
            const QDateTime start = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm"));
            ASSERT_TRUE(start.isValid());
            editor.date->setDate(start.date());
            editor.startTime->setTime(start.time());
        } else {
            // A row that is marked for the editor but names an option without a branch here fails
            // with that option, so a new kind of fault in the shared table cannot slip through
            // unchecked.
            FAIL() << "no editor field for --" << option;
        }
        editor.ok->click();
        EXPECT_TRUE(dialog.isVisible());
        // The refusal has kept the dialog open, so it is closed here explicitly.
        dialog.reject();
    });
    ASSERT_EQ(m_boxes.Texts().size(), 1) << m_boxes.Texts().join(u'|').toStdString();
    // The editor may put words of its own around the shared message, so it is searched for and not
    // compared as a whole. Both ways of entering a recording thus have to keep the same core
    // wording.
    EXPECT_TRUE(m_boxes.Texts().front().contains(QString::fromStdString(fault.message)))
        << m_boxes.Texts().front().toStdString();
}

std::vector<RecordingFault> EditorFaults() {
    std::vector<RecordingFault> faults;
    // begin and end come from two separate calls, so RecordingFaults must hand out the same
    // container both times. The rows are copied into a new vector, which ValuesIn then takes over.
    std::copy_if(RecordingFaults().begin(), RecordingFaults().end(), std::back_inserter(faults),
                 [](const RecordingFault& fault) { return fault.inEditor; });
    return faults;
}

INSTANTIATE_TEST_SUITE_P(SharedFaults, RecordingDlgFaultTest, ::testing::ValuesIn(EditorFaults()),
                         [](const auto& caseInfo) {
                             // Test names may not contain spaces, so the description of the fault
                             // gets underscores in their place. Two faults must not have the same
                             // description, as that would give two tests the same name.
                             std::string name = caseInfo.param.what;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

TEST_F(RecordingDlgTest, MissingFolderIsCreatedOnlyWhenTheUserAgrees) {
    // The refusal has to come first. Both rounds use the same temporary folder, and after the
    // round that agrees the path exists and the question would not be asked again.
    for (const bool agree : {false, true}) {
        // Takes over from the fixture's collector for this round and answers the question with the
        // given button. The boxes are therefore read from answers and not from m_boxes.
        const ScopedMessageBoxes answers(agree ? QMessageBox::Yes : QMessageBox::No);
        // Neither "new" nor "radio" exists, so agreeing has to create two levels and not just the
        // last one.
        const QString folder = Folder() + QStringLiteral("new/radio");
        CRecording entry;
        FillValidEntry(entry);
        CRecordingDlg dialog(FixedClock(kBeforeTheEntries), Folder());
        dialog.FillFromEntry(entry);
        const int result = ExecWhile(dialog, [&] {
            const Editor editor(dialog);
            editor.destDir->setText(folder);
            editor.ok->click();
            if (!agree) {
                EXPECT_EQ(dialog.focusWidget(), editor.destDir);
            }
        });
        ASSERT_EQ(answers.All().size(), 1u);
        EXPECT_EQ(answers.All().front().icon, QMessageBox::Question);
        EXPECT_EQ(answers.All().front().text,
                  QStringLiteral("The folder \"%1\" does not exist. Create it?").arg(folder));
        EXPECT_EQ(std::filesystem::is_directory(folder.toStdString()), agree);
        EXPECT_EQ(result, agree ? QDialog::Accepted : QDialog::Rejected);
        if (agree) {
            CRecording applied;
            dialog.ApplyToEntry(applied);
            // The folder was typed without a separator at its end and is stored with one, as it is
            // for a folder that was there before.
            EXPECT_EQ(applied.m_destDir, (folder + u'/').toStdString());
        }
    }
}

TEST_F(RecordingDlgTest, PassedOnceRecordingIsKeptOnlyWhenTheUserSaysSo) {
    for (const bool keep : {false, true}) {
        const ScopedMessageBoxes answers(keep ? QMessageBox::Yes : QMessageBox::No);
        CRecording entry;
        FillValidEntry(entry);
        entry.m_type = RecordingType::Once;
        // The window of 90 minutes ended one second ago.
        CRecordingDlg dialog(FixedClock(kWednesdayNight + 90 * 60 + 1), Folder());
        // The start is 23:30:15 and the 90 minutes end at 01:00:15, so the clock reads 01:00:16.
        // The question depends on the end of the recording and not on its start.
        dialog.FillFromEntry(entry);
        const int result = ExecWhile(dialog, [&] {
            const Editor editor(dialog);
            editor.ok->click();
            if (!keep) {
                EXPECT_TRUE(dialog.isVisible());
                // After No the date has the focus, since that is the field to change if the
                // recording is to run at all.
                EXPECT_EQ(dialog.focusWidget(), editor.date);
            }
        });
        EXPECT_EQ(answers.Texts(),
                  QStringList{QStringLiteral("This recording's time has passed; it will never run. Keep it anyway?")});
        EXPECT_EQ(answers.All().front().icon, QMessageBox::Question);
        EXPECT_EQ(result, keep ? QDialog::Accepted : QDialog::Rejected);
    }
}

TEST_F(RecordingDlgTest, RepeatingRecordingWithAnOldStartIsNoQuestion) {
    CRecording entry;
    FillValidEntry(entry);
    // The entry starts in 2005 and the clock stands in 2024, so a once recording would be asked
    // about here. A weekly one has later days to run on, and OK takes it without a box.
    CRecordingDlg dialog(FixedClock(kTuesdayMorning), Folder());
    dialog.FillFromEntry(entry);
    const int result = ExecWhile(dialog, [&] { Editor(dialog).ok->click(); });
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_TRUE(m_boxes.All().empty()) << m_boxes.Texts().join(u'|').toStdString();
}

TEST_F(RecordingDlgTest, StoredUrlIsTrimmedAndTypedFolderGetsTheSeparator) {
    CRecording entry;
    FillValidEntry(entry);
    CRecordingDlg dialog(FixedClock(kBeforeTheEntries), Folder());
    dialog.FillFromEntry(entry);
    // Cuts off the separator that Folder() ends with, and the check at the end expects it back.
    const QString typedFolder = Folder().chopped(1);
    const int result = ExecWhile(dialog, [&] {
        const Editor editor(dialog);
        // A pasted address often brings blanks or a line end along. Spaces, tabs, carriage returns
        // and line feeds at both ends must not end up in the stored URL.
        editor.url->setText(QStringLiteral(" \thttp://radio.example/live.mp3\r\n"));
        editor.destDir->setText(typedFolder);
        editor.ok->click();
    });
    ASSERT_EQ(result, QDialog::Accepted) << m_boxes.Texts().join(u'|').toStdString();
    CRecording applied;
    dialog.ApplyToEntry(applied);
    EXPECT_EQ(applied.m_url, "http://radio.example/live.mp3");
    EXPECT_EQ(applied.m_destDir, Folder().toStdString());
}

// The slider goes from 8 to 1024. A stored 4 is shown as 8, a stored 5000 as 1024, and 256 stays
// as it is.
struct BufferCase {
    std::int32_t stored;
    int shown;
};

void PrintTo(const BufferCase& value, std::ostream* out) {
    *out << "stored " << value.stored;
}

class RecordingDlgBufferTest : public RecordingDlgTest, public ::testing::WithParamInterface<BufferCase> {};

TEST_P(RecordingDlgBufferTest, StoredBufferSizeIsClampedIntoTheSliderRange) {
    CRecording entry;
    FillValidEntry(entry);
    entry.m_bufferKB = GetParam().stored;
    CRecordingDlg dialog(FixedClock(kBeforeTheEntries), Folder());
    dialog.FillFromEntry(entry);
    const int result = ExecWhile(dialog, [&] {
        const Editor editor(dialog);
        EXPECT_EQ(editor.buffer->value(), GetParam().shown);
        EXPECT_EQ(editor.bufferLabel->text(), QStringLiteral("%1 KB").arg(GetParam().shown));
        editor.ok->click();
    });
    ASSERT_EQ(result, QDialog::Accepted);
    CRecording applied;
    dialog.ApplyToEntry(applied);
    // What the slider shows is what gets stored. Opening an entry with 5000 and pressing OK
    // without a change therefore writes 1024.
    EXPECT_EQ(applied.m_bufferKB, GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(Sizes, RecordingDlgBufferTest,
                         ::testing::Values(BufferCase{4, 8}, BufferCase{5000, 1024}, BufferCase{256, 256}));

TEST_F(RecordingDlgTest, BufferLabelFollowsEverySliderMove) {
    CRecordingDlg dialog(FixedClock(kTuesdayMorning), Folder());
    ExecWhile(dialog, [&] {
        const Editor editor(dialog);
        editor.buffer->setFocus();
        // A new recording starts at 8, and one press of the right arrow adds a single step, which
        // gives 9. End jumps to the maximum.
        QTest::keyClick(editor.buffer, Qt::Key_Right);
        EXPECT_EQ(editor.bufferLabel->text(), QStringLiteral("9 KB"));
        QTest::keyClick(editor.buffer, Qt::Key_End);
        EXPECT_EQ(editor.bufferLabel->text(), QStringLiteral("1024 KB"));
        // Stands for dragging the handle with the mouse, which does not go through a key event.
        // The label must follow this way as well.
        editor.buffer->setSliderPosition(300);
        EXPECT_EQ(editor.bufferLabel->text(), QStringLiteral("300 KB"));
    });
    EXPECT_TRUE(m_boxes.All().empty());
}

// The type is kept as a plain number so that a row can hold one that no radio button stands for.
// The number 5 is such a case: it is shown as once and is also stored as once after OK.
struct TypeCase {
    std::int32_t stored;
    const char* checkedRadio;
    RecordingType applied;
};

void PrintTo(const TypeCase& value, std::ostream* out) {
    *out << "type " << value.stored;
}

class RecordingDlgTypeTest : public RecordingDlgTest, public ::testing::WithParamInterface<TypeCase> {};

TEST_P(RecordingDlgTypeTest, TypeSelectsItsRadioButtonAndComesBack) {
    CRecording entry;
    FillValidEntry(entry);
    // The cast lets a number into the entry as it could come from stored data, without a check on
    // the way. The dialog itself has to cope with it.
    entry.m_type = static_cast<RecordingType>(GetParam().stored);
    CRecordingDlg dialog(FixedClock(kBeforeTheEntries), Folder());
    dialog.FillFromEntry(entry);
    const int result = ExecWhile(dialog, [&] {
        EXPECT_TRUE(Child<QRadioButton>(dialog, GetParam().checkedRadio)->isChecked());
        Child<QPushButton>(dialog, "IDOK")->click();
    });
    ASSERT_EQ(result, QDialog::Accepted);
    // Writes into the same entry that still holds the raw number, so the check shows that the type
    // is replaced and not left alone.
    dialog.ApplyToEntry(entry);
    EXPECT_EQ(entry.m_type, GetParam().applied);
}

INSTANTIATE_TEST_SUITE_P(Types, RecordingDlgTypeTest,
                         ::testing::Values(TypeCase{2, "IDC_ONCE", RecordingType::Once},
                                           TypeCase{0, "IDC_DAILY", RecordingType::Daily},
                                           TypeCase{1, "IDC_WEEKLY", RecordingType::Weekly},
                                           TypeCase{3, "IDC_WEEKDAYS", RecordingType::Weekdays},
                                           TypeCase{5, "IDC_ONCE", RecordingType::Once}));

TEST_F(RecordingDlgTest, WeeklyEntryComesBackUnchanged) {
    CRecording original;
    FillValidEntry(original);
    // Both the clock and the default folder differ from what the entry holds. If a default for new
    // recordings found its way into an edited one, the date, the time or the folder below would
    // show it.
    CRecordingDlg dialog(FixedClock(kTuesdayMorning), QStringLiteral("/elsewhere/"));
    dialog.FillFromEntry(original);
    const int result = ExecWhile(dialog, [&] {
        const Editor editor(dialog);
        EXPECT_TRUE(editor.weekly->isChecked());
        EXPECT_EQ(editor.weekly->text(), QStringLiteral("every Wednesday"));
        EXPECT_EQ(editor.date->date(), QDate(2005, 6, 1));
        // The seconds are part of the start. If the control dropped them, OK would store 23:30:00
        // and the entry would change by 15 seconds without an edit.
        EXPECT_EQ(editor.startTime->time(), QTime(23, 30, 15));
        EXPECT_EQ(editor.duration->text(), QStringLiteral("90"));
        EXPECT_EQ(editor.destDir->text(), Folder());
        editor.ok->click();
    });
    ASSERT_EQ(result, QDialog::Accepted);

    CRecording applied;
    dialog.ApplyToEntry(applied);
    EXPECT_EQ(applied.m_type, original.m_type);
    EXPECT_EQ(applied.m_start, original.m_start);
    EXPECT_EQ(applied.m_duration, original.m_duration);
    EXPECT_EQ(applied.m_name, original.m_name);
    EXPECT_EQ(applied.m_url, original.m_url);
    EXPECT_EQ(applied.m_destDir, original.m_destDir);
    EXPECT_EQ(applied.m_bufferKB, original.m_bufferKB);
}

TEST_F(RecordingDlgTest, TrackTitleSwitchesComeBackThroughTheEditor) {
    struct Case {
        const char* name;
        // Without a value FillFromEntry is not called, and the dialog shows its defaults for a new
        // recording: titles on and splitting off.
        std::optional<std::pair<std::int32_t, std::int32_t>> stored; // read, split; none: a new recording
        bool read;
        bool split;
    };
    const Case cases[] = {
        {"new recording", std::nullopt, true, false},
        {"titles off", std::pair(0, 0), false, false},
        {"split on", std::pair(1, 1), true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CRecordingDlg dialog(FixedClock(kBeforeTheEntries), Folder());
        // A loaded entry is complete and can be accepted at once. A new recording needs a name and
        // a URL first, which the lambda enters in that case.
        if (c.stored) {
            CRecording entry;
            FillValidEntry(entry);
            entry.m_readTitles = c.stored->first;
            entry.m_splitTitles = c.stored->second;
            dialog.FillFromEntry(entry);
        }
        const int result = ExecWhile(dialog, [&] {
            const Editor editor(dialog);
            const auto* read = Child<QCheckBox>(dialog, "IDC_READ_TITLES");
            const auto* split = Child<QCheckBox>(dialog, "IDC_SPLIT_TITLES");
            EXPECT_EQ(read->isChecked(), c.read);
            EXPECT_EQ(split->isChecked(), c.split);
            // Splitting needs the titles, so the box can be used exactly when titles are read.
            EXPECT_EQ(split->isEnabled(), c.read);
            if (!c.stored) {
                editor.name->setText(QStringLiteral("Morning"));
                editor.url->setText(QStringLiteral("http://radio.example/live.mp3"));
            }
            editor.ok->click();
        });
        ASSERT_EQ(result, QDialog::Accepted) << m_boxes.Texts().join(u'|').toStdString();
        // An entry that holds the other values, so that each one is seen to be written.
        CRecording applied;
        applied.m_readTitles = c.read ? 0 : 1;
        applied.m_splitTitles = c.split ? 0 : 1;
        dialog.ApplyToEntry(applied);
        EXPECT_EQ(applied.m_readTitles, c.read ? 1 : 0);
        EXPECT_EQ(applied.m_splitTitles, c.split ? 1 : 0);
    }
}

TEST_F(RecordingDlgTest, SplittingByTitleCountsOnlyWhileTitlesAreRead) {
    CRecording entry;
    FillValidEntry(entry);
    CRecordingDlg dialog(FixedClock(kBeforeTheEntries), Folder());
    dialog.FillFromEntry(entry);
    const int result = ExecWhile(dialog, [&] {
        auto* read = Child<QCheckBox>(dialog, "IDC_READ_TITLES");
        auto* split = Child<QCheckBox>(dialog, "IDC_SPLIT_TITLES");
        EXPECT_TRUE(split->toolTip().contains(QStringLiteral("MP3 and AAC"))) << split->toolTip().toStdString();
        // The clicks go through the states in turn: split is ticked, then titles off disables it
        // with the tick kept, titles on makes it usable again, and titles off once more is the
        // state OK sees. Both switches are then stored as 0 although the split box still has its
        // tick.
        split->click();
        read->click();
        EXPECT_FALSE(split->isEnabled());
        EXPECT_TRUE(split->isChecked()) << "the tick stays for when titles are read again";
        read->click();
        EXPECT_TRUE(split->isEnabled());
        read->click();
        Child<QPushButton>(dialog, "IDOK")->click();
    });
    ASSERT_EQ(result, QDialog::Accepted) << m_boxes.Texts().join(u'|').toStdString();
    CRecording applied;
    dialog.ApplyToEntry(applied);
    EXPECT_EQ(applied.m_readTitles, 0);
    EXPECT_EQ(applied.m_splitTitles, 0) << "a tick in the box that is off is not taken";
}

TEST_F(RecordingDlgTest, CancelReadsNothing) {
    CRecording original;
    FillValidEntry(original);
    CRecordingDlg dialog(FixedClock(kBeforeTheEntries), Folder());
    dialog.FillFromEntry(original);
    const int result = ExecWhile(dialog, [&] {
        const Editor editor(dialog);
        editor.name->setText(QStringLiteral("Changed"));
        // OK would refuse this text with a message. That no box appears shows that Cancel does not
        // check the fields at all.
        editor.duration->setText(QStringLiteral("abc"));
        editor.cancel->click();
    });
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_TRUE(m_boxes.All().empty());
    CRecording applied;
    // After Cancel the dialog still holds the values loaded from the entry, so this writes "Night
    // Jazz" and 90 and not the edits.
    dialog.ApplyToEntry(applied);
    EXPECT_EQ(applied.m_name, original.m_name);
    EXPECT_EQ(applied.m_duration, original.m_duration);
}

TEST_F(RecordingDlgTest, StartCombinesTheDateWithTheTimeOfDay) {
    CRecording entry;
    FillValidEntry(entry);
    // The loaded start lies in winter and the new one in summer, where the clocks of this zone are
    // an hour further ahead of UTC. The offset has to be worked out for the new date; keeping the
    // old one would give a start that is an hour off.
    entry.m_start = *MakeLocalTime(2010, 1, 20, 12, 0, 0);
    CRecordingDlg dialog(FixedClock(kBeforeTheEntries), Folder());
    dialog.FillFromEntry(entry);
    const int result = ExecWhile(dialog, [&] {
        const Editor editor(dialog);
        editor.date->setDate(QDate(2005, 6, 1));
        editor.startTime->setTime(QTime(23, 30, 15));
        editor.ok->click();
    });
    ASSERT_EQ(result, QDialog::Accepted);
    CRecording applied;
    dialog.ApplyToEntry(applied);
    EXPECT_EQ(applied.m_start, kWednesdayNight);
}

TEST_F(RecordingDlgTest, WeekdayCaptionIsASentenceForEveryDate) {
    CRecordingDlg dialog(FixedClock(kTuesdayMorning), Folder());
    ExecWhile(dialog, [&] {
        const Editor editor(dialog);
        // The dates in 1960 and 3001 lie outside the years that OK accepts. The caption must still
        // name their weekday, since a user can pass through such dates while typing, and no
        // message may appear before OK is pressed.
        const std::pair<QDate, const char*> days[] = {
            {QDate(2005, 6, 5), "every Sunday"},   {QDate(2005, 6, 11), "every Saturday"},
            {QDate(1960, 6, 7), "every Tuesday"},  {QDate(1970, 1, 1), "every Thursday"},
            {QDate(3001, 1, 1), "every Thursday"},
        };
        for (const auto& [day, caption] : days) {
            editor.date->setDate(day);
            EXPECT_EQ(editor.weekly->text(), QString::fromLatin1(caption));
        }
        // Changing the date changes the caption of the weekly button but does not choose it.
        EXPECT_TRUE(editor.once->isChecked());
    });
    EXPECT_TRUE(m_boxes.All().empty()) << "changing the date showed a message";
}

// The rows show when the separator is added: "/srv/rec" becomes "/srv/rec/", while "/" already
// ends with one and does not become "//". After a cancelled choice the box keeps "/music" exactly
// as it was typed, without a separator.
struct BrowseCase {
    const char* name;
    QString typed;
    QString chosen; // empty: cancelled
    QString result;
};

void PrintTo(const BrowseCase& value, std::ostream* out) {
    *out << value.name;
}

class RecordingDlgBrowseTest : public RecordingDlgTest, public ::testing::WithParamInterface<BrowseCase> {};

TEST_P(RecordingDlgBrowseTest, ChosenFolderEndsWithTheSeparatorAndCancelLeavesTheBox) {
    const BrowseCase& param = GetParam();
    // Answers the request for a folder with the given path and notes what was asked for. It has to
    // exist before the browse button is clicked.
    ScopedFolderPicker picker(param.chosen);
    CRecordingDlg dialog(FixedClock(kTuesdayMorning), QString());
    ExecWhile(dialog, [&] {
        const Editor editor(dialog);
        editor.destDir->setText(param.typed);
        editor.browse->click();
        EXPECT_EQ(editor.destDir->text(), param.result);
    });
    ASSERT_EQ(picker.Requests().size(), 1u);
    EXPECT_EQ(picker.Requests().front().title, QStringLiteral("Please pick a destination dir for your recording."));
    // The picker opens where the box points at that moment, even if that text is empty.
    EXPECT_EQ(picker.Requests().front().startDir, param.typed);
    EXPECT_EQ(picker.Requests().front().parent, &dialog);
}

INSTANTIATE_TEST_SUITE_P(
    Results, RecordingDlgBrowseTest,
    ::testing::Values(BrowseCase{"Chosen", QStringLiteral("/music"), QStringLiteral("/srv/rec"),
                                 QStringLiteral("/srv/rec/")},
                      BrowseCase{"ChosenRoot", QStringLiteral("/music"), QStringLiteral("/"), QStringLiteral("/")},
                      BrowseCase{"Cancelled", QStringLiteral("/music"), QString(), QStringLiteral("/music")},
                      BrowseCase{"CancelledEmpty", QString(), QString(), QString()}),
    [](const ::testing::TestParamInfo<BrowseCase>& caseInfo) { return std::string(caseInfo.param.name); });

// What the test button shows for each kind of answer. The server holds its answer until the dialog has been
// seen working meanwhile.
struct StreamCase {
    const char* name;
    std::string head; // empty: nothing listens on the port
    QStringList shown;
};

void PrintTo(const StreamCase& value, std::ostream* out) {
    *out << value.name;
}

class RecordingDlgStreamTest : public RecordingDlgTest, public ::testing::WithParamInterface<StreamCase> {};

TEST_P(RecordingDlgStreamTest, TestButtonShowsWhatTheStationAnswersWithoutBlocking) {
    const StreamCase& param = GetParam();
    std::optional<HttpTestServer> server;
    // Starts out as an address where the connection is refused. Rows with a head replace it with
    // the address of a real test server.
    std::string url = "http://127.0.0.1:" + std::to_string(RefusingLoopbackPort()) + "/live.mp3";
    if (!param.head.empty()) {
        // The server takes the request, waits for Release, and then sends the head and 8192 bytes
        // of body. The dialog reports 4096 bytes read, so it does not read the body to its end.
        server.emplace(
            HttpTestScript{HttpTestStep::WaitRelease(), HttpTestStep::Raw(param.head), HttpTestStep::Pattern(8192)});
        url = server->Url("/live.mp3");
    }
    CRecordingDlg dialog(FixedClock(kTuesdayMorning), Folder());
    ExecWhile(dialog, [&] {
        const Editor editor(dialog);
        editor.name->setText(QStringLiteral("Night Jazz"));
        editor.url->setText(QString::fromStdString(url));
        editor.test->click();
        if (server) {
            // The click came back while the station still keeps its answer: the dialog works on.
            ASSERT_TRUE(server->WaitForRequests(1));
            EXPECT_TRUE(editor.testProgress->isVisible());
            EXPECT_EQ(editor.test->text(), QStringLiteral("&Stop the test"));
            // The new recording has "60" with the cursor behind it, so a typed 5 makes "605". The
            // key is handled while the station is silent, which would not happen if the click had
            // blocked.
            QTest::keyClicks(editor.duration, QStringLiteral("5"));
            EXPECT_EQ(editor.duration->text(), QStringLiteral("605"));
            // Must come after the checks of the running state and before the wait below, which
            // would otherwise run into its time limit.
            server->Release();
        }
        // The progress bar is hidden when the test has ended, whatever its outcome, so it serves
        // as the sign to go on. The wait keeps the event loop running so that the result can
        // arrive.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !editor.testProgress->isVisible(); }, 30000));
        EXPECT_EQ(editor.test->text(), QStringLiteral("Test the &stream"));
        for (const QString& part : param.shown) {
            // Parts with "%1" get the URL of this run put in, as the port is different each time.
            // The other parts stay as they are.
            EXPECT_TRUE(editor.testResult->toolTip().contains(part.arg(QString::fromStdString(url))))
                << editor.testResult->toolTip().toStdString() << "\nlacks " << part.toStdString();
        }
    });
    EXPECT_TRUE(m_boxes.All().empty());
    // Trying a stream must leave the disk alone. The default folder of the dialog is this
    // temporary one, so a file written there would be found.
    EXPECT_TRUE(std::filesystem::is_empty(m_dir.Path())) << "the test wrote a file";
}

// The heads cover an answer that can be recorded, an error status, a redirect and no answer at
// all. The last row looks for "onnect" without its first letter, so the reason may begin with a
// capital or a small letter.
INSTANTIATE_TEST_SUITE_P(
    Answers, RecordingDlgStreamTest,
    ::testing::Values(
        StreamCase{"StationWithIcyHeaders",
                   HttpStatusHead(200, "OK", "Content-Type: audio/mpeg\r\nicy-name: Night Jazz FM\r\nicy-br: 128\r\n"),
                   {QStringLiteral("The stream works: 4096 bytes read."), QStringLiteral("From: %1"),
                    QStringLiteral("Type: audio/mpeg"), QStringLiteral("Station: Night Jazz FM, 128 kbit/s"),
                    QStringLiteral("Files end in: .mp3")}},
        StreamCase{
            "NotFound",
            HttpStatusHead(404, "Not Found"),
            {QStringLiteral("This stream cannot be recorded: 127.0.0.1:"), QStringLiteral(" answered 404 Not Found")}},
        // The redirect is followed; nothing listens on port 1, so the reason names the target.
        StreamCase{"Redirect",
                   HttpStatusHead(302, "Found", "Location: http://127.0.0.1:1/live.mp3\r\n"),
                   {QStringLiteral("This stream cannot be recorded: connection refused by 127.0.0.1:1")}},
        StreamCase{"Refused", {}, {QStringLiteral("This stream cannot be recorded: "), QStringLiteral("onnect")}}),
    [](const ::testing::TestParamInfo<StreamCase>& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(RecordingDlgTest, StreamTestCanBeStoppedAndEndsWithTheDialog) {
    // The script stalls and gives no answer, so a test against this server does not end by itself.
    // The end has to come from the button or from the dialog.
    HttpTestServer server(HttpTestScript{HttpTestStep::Stall()});
    CRecordingDlg dialog(FixedClock(kTuesdayMorning), Folder());
    const int result = ExecWhile(dialog, [&] {
        const Editor editor(dialog);
        editor.url->setText(QString::fromStdString(server.Url("/live.mp3")));
        editor.test->click();
        // Without this wait the second click could come before the connection was made, and the
        // test would not show that a running request is stopped.
        ASSERT_TRUE(server.WaitForRequests(1));
        // The same button that started the test stops it while it runs.
        editor.test->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !editor.testProgress->isVisible(); }, 30000));
        EXPECT_EQ(editor.testResult->text(), QStringLiteral("The test was stopped."));

        // A test still running when the dialog is cancelled does not hold it open.
        editor.test->click();
        // The count includes the request of the first, stopped test, so 2 means that the second
        // one has arrived.
        ASSERT_TRUE(server.WaitForRequests(2));
        editor.cancel->click();
        // Checked right after the click, without a wait: closing must not depend on the stalled
        // connection coming to its end.
        EXPECT_FALSE(dialog.isVisible());
    });
    EXPECT_EQ(result, QDialog::Rejected);
}

TEST_F(RecordingDlgTest, TestButtonNamesAUrlItCannotTry) {
    CRecordingDlg dialog(FixedClock(kTuesdayMorning), Folder());
    ExecWhile(dialog, [&] {
        const Editor editor(dialog);
        editor.url->setText(QStringLiteral("ftp://radio.example/live.mp3"));
        editor.test->click();
        // The address is turned down before a connection is tried, so the progress bar does not
        // appear. The reason has the same wording as the refusal by OK, but it stands in the
        // result label and no box is opened.
        EXPECT_FALSE(editor.testProgress->isVisible());
        EXPECT_EQ(editor.testResult->text(), QStringLiteral("URL must begin with http:// or https://."));
        EXPECT_EQ(dialog.focusWidget(), editor.url);
    });
}

// A screenshot shows the whole widget at the screen's resolution, and shows something: not one flat colour.
void ExpectPictureOf(const QImage& image, const QWidget& widget) {
    // Leaves the function before pixel is called on an image without any pixels.
    ASSERT_FALSE(image.isNull());
    // The image is measured in device pixels and the widget in logical ones. At a ratio of 2 a
    // widget of 400 by 300 gives a picture of 800 by 600.
    EXPECT_EQ(image.size(), widget.size() * widget.devicePixelRatio());
    const QRgb first = image.pixel(0, 0);
    bool varied = false;
    // Compares with the top left pixel and stops at the first one that differs. Just a picture
    // that is really flat is read to the end.
    for (int y = 0; y < image.height() && !varied; ++y) {
        for (int x = 0; x < image.width() && !varied; ++x) {
            varied = image.pixel(x, y) != first;
        }
    }
    EXPECT_TRUE(varied) << "the picture is one flat colour";
}

// The moment a day and time name in an IANA zone, as Qt's own zone code reads them: the editor computes it with the
// date library, so the two must agree.
std::int64_t InZone(const char* zone, QDate date, QTime time) {
    // The result is clear only for a time that occurs exactly once in the zone. The callers keep
    // to that: for the start skipped in spring they pass 03:00, the first time after the gap, and
    // not 02:30.
    return QDateTime(date, time, QTimeZone(QByteArray(zone))).toSecsSinceEpoch();
}

// The zones a typed text offers in the zone box's completion list, top to bottom.
QStringList Offered(QComboBox& box, const QString& typed) {
    box.setFocus();
    box.lineEdit()->clear();
    // The text is sent as keys, because a completer reacts to what a user types and not to a text
    // set by the program. The box is cleared first so that nothing remains from the search before.
    QTest::keyClicks(box.lineEdit(), typed);
    QStringList offered;
    // This model holds the matches for the text typed last, as opposed to the completer's full
    // list of zones. It belongs to the completer and must not be kept.
    const QAbstractItemModel* completions = box.completer()->completionModel();
    for (int row = 0; row < completions->rowCount(); ++row) {
        offered << completions->index(row, 0).data().toString();
    }
    return offered;
}

TEST_F(RecordingDlgTest, ZoneBoxFindsAZoneByAnyPartOfItsNameInAnyCase) {
    CRecording entry;
    FillValidEntry(entry);
    CRecordingDlg dialog(FixedClock(kBeforeTheEntries), Folder());
    dialog.FillFromEntry(entry);
    // The matches may sit in the middle of a name, as "kolk" does in Asia/Kolkata, and "new_y"
    // needs the underscore just as the zone is written. A text that matches nothing gives an empty
    // list.
    const std::pair<const char*, QStringList> searches[] = {
        {"berlin", {QStringLiteral("Europe/Berlin")}},      {"BERLIN", {QStringLiteral("Europe/Berlin")}},
        {"kolk", {QStringLiteral("Asia/Kolkata")}},         {"new_y", {QStringLiteral("America/New_York")}},
        {"lord_", {QStringLiteral("Australia/Lord_Howe")}}, {"Mars", {}},
    };
    const int result = ExecWhile(dialog, [&] {
        Activate(dialog);
        auto* zone = Child<QComboBox>(dialog, "IDC_ZONE");
        // An entry without a zone shows the program's own, and keeps meaning it.
        EXPECT_EQ(zone->currentText(), QStringLiteral("local time (%1)").arg(QLatin1String(kZoneCentralEurope)));
        for (const auto& [typed, zones] : searches) {
            EXPECT_EQ(Offered(*zone, QString::fromLatin1(typed)), zones) << typed;
        }
        // Picked from the list as a user does: down into it, then Enter.
        ASSERT_EQ(Offered(*zone, QStringLiteral("berlin")).size(), 1);
        // The list is a window of its own, so the keys that choose from it are sent there and not
        // to the zone box.
        QAbstractItemView* popup = zone->completer()->popup();
        ASSERT_TRUE(popup->isVisible());
        QTest::keyClick(popup, Qt::Key_Down);
        QTest::keyClick(popup, Qt::Key_Return);
        EXPECT_EQ(zone->currentText(), QStringLiteral("Europe/Berlin"));
        Child<QPushButton>(dialog, "IDOK")->click();
    });
    ASSERT_EQ(result, QDialog::Accepted) << m_boxes.Texts().join(u'|').toStdString();
    CRecording applied;
    dialog.ApplyToEntry(applied);
    EXPECT_EQ(applied.m_zone, "Europe/Berlin");
    EXPECT_EQ(applied.m_start, InZone("Europe/Berlin", QDate(2005, 6, 1), QTime(23, 30, 15)))
        << "the date and time stay as typed and are read in the picked zone";
}

TEST_F(RecordingDlgTest, EntryWithoutAZoneStaysWithoutOneAndAnUnknownZoneIsRefusedByName) {
    CRecording entry;
    FillValidEntry(entry);
    {
        CRecordingDlg dialog(FixedClock(kBeforeTheEntries), Folder());
        dialog.FillFromEntry(entry);
        ASSERT_EQ(ExecWhile(dialog, [&] { Child<QPushButton>(dialog, "IDOK")->click(); }), QDialog::Accepted);
        CRecording applied;
        // The entry gets a zone beforehand, so that an empty one afterwards shows it was written
        // and not merely left out.
        applied.m_zone = "Europe/Berlin";
        dialog.ApplyToEntry(applied);
        EXPECT_EQ(applied.m_zone, "") << "OK alone writes no zone into an entry that had none";
        EXPECT_EQ(applied.m_start, entry.m_start);
    }
    // A zone from a settings file that this system's database does not know shows as stored, and OK names it.
    entry.m_zone = "Mars/Olympus";
    CRecordingDlg dialog(FixedClock(kBeforeTheEntries), Folder());
    dialog.FillFromEntry(entry);
    ExecWhile(dialog, [&] {
        Activate(dialog);
        // The unknown name is shown unchanged and not replaced by the local zone. Otherwise
        // pressing OK would quietly move the recording to another time.
        EXPECT_EQ(Child<QComboBox>(dialog, "IDC_ZONE")->currentText(), QStringLiteral("Mars/Olympus"));
        Child<QPushButton>(dialog, "IDOK")->click();
        EXPECT_EQ(FocusName(dialog), QStringLiteral("IDC_ZONE"));
    });
    EXPECT_EQ(m_boxes.Texts(),
              QStringList{
                  QStringLiteral("Zone: \"Mars/Olympus\" is not a known time zone; give one such as Europe/Berlin.")});
}

// Under the start: the same start in the program's local time, whenever it reads otherwise there.
TEST_F(RecordingDlgTest, StartShowsInLocalTimeWhenTheZoneReadsItOtherwise) {
    struct Case {
        const char* programZone; // TZ of the program
        const char* zone;        // typed into the zone box; "" picks the local item
        QDate date;
        QTime time;
        const char* here;
    };
    // The date is added when it differs here: 20:00 in New York on 2024-03-12 is midnight UTC and
    // so 01:00 on the 13th in central Europe. Seconds are shown when the time has some, as in
    // 20:00:30. The two Berlin rows differ by an hour, since the zone is one hour ahead of UTC in
    // January and two in July.
    const Case cases[] = {
        {"UTC0", "Europe/Berlin", QDate(2027, 1, 4), QTime(20, 0), "20:00 in Europe/Berlin = 19:00 here"},
        {"UTC0", "Europe/Berlin", QDate(2027, 7, 5), QTime(20, 0), "20:00 in Europe/Berlin = 18:00 here"},
        {kZoneCentralEurope, "America/New_York", QDate(2024, 3, 12), QTime(20, 0),
         "20:00 in America/New_York = 01:00 here on 2024-03-13"},
        {kZoneCentralEurope, "Asia/Kolkata", QDate(2024, 3, 12), QTime(20, 0, 30),
         "20:00:30 in Asia/Kolkata = 15:30:30 here"},
        {kZoneUsEastern, "Australia/Lord_Howe", QDate(2027, 1, 4), QTime(9, 0),
         "09:00 in Australia/Lord_Howe = "
         "17:00 here on 2027-01-03"},
        // The same time here, the local zone itself, or no zone the database knows: nothing to say.
        {kZoneCentralEurope, "Europe/Berlin", QDate(2024, 3, 12), QTime(20, 0), ""},
        {kZoneCentralEurope, "", QDate(2024, 3, 12), QTime(20, 0), ""},
        {kZoneCentralEurope, "Mars/Olympus", QDate(2024, 3, 12), QTime(20, 0), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.programZone) + " " + c.zone);
        // Set before the dialog is built and kept until it is gone, because "here" means the local
        // zone of the process.
        const TzGuard programZone(c.programZone);
        CRecording entry;
        FillValidEntry(entry);
        CRecordingDlg dialog(FixedClock(kBeforeTheEntries), Folder());
        dialog.FillFromEntry(entry);
        ExecWhile(dialog, [&] {
            const Editor editor(dialog);
            auto* zone = Child<QComboBox>(dialog, "IDC_ZONE");
            // Typed last, so the line follows the zone box as well as the pickers.
            editor.date->setDate(c.date);
            editor.startTime->setTime(c.time);
            if (*c.zone == '\0') {
                // The first item of the list stands for local time. Clearing the text would be a
                // different input, so the item is chosen by its index.
                zone->setCurrentIndex(0);
            } else {
                zone->setEditText(QString::fromLatin1(c.zone));
            }
            EXPECT_EQ(Child<QLabel>(dialog, "IDC_START_HERE")->text(), QString::fromLatin1(c.here));
            // A long zone name with a date makes the line long. An empty list of faults means that
            // it still fits its place in the layout.
            EXPECT_EQ(LayoutFaults(dialog), std::vector<std::string>());
        });
    }
}

// A once start the clocks skip or pass twice is said under the start; OK still takes it, at the moment it names.
TEST_F(RecordingDlgTest, OnceStartInADaylightSavingChangeIsWarnedAboutButTaken) {
    struct Case {
        const char* zone;
        QDate date;
        QTime time;
        const char* warning;
    };
    // In spring the start moves to the first time after the gap: Berlin skips from 02:00 to 03:00,
    // so 02:30 becomes 03:00, and Lord Howe skips to 02:30, so 02:10 becomes 02:30. In autumn the
    // first of the two passes is taken, which the warning marks with its summer abbreviation or
    // offset. The last two rows are a day before the change and a zone without one.
    const Case cases[] = {
        {"Europe/Berlin", QDate(2027, 3, 28), QTime(2, 30),
         "02:30 does not exist on 2027-03-28 in Europe/Berlin; the recording starts at 03:00"},
        {"Europe/Berlin", QDate(2027, 10, 31), QTime(2, 30),
         "02:30 happens twice on 2027-10-31 in Europe/Berlin; the recording starts once, at 02:30 CEST"},
        {"America/New_York", QDate(2027, 3, 14), QTime(2, 15),
         "02:15 does not exist on 2027-03-14 in America/New_York; the recording starts at 03:00"},
        // Lord Howe's clocks move by half an hour.
        {"Australia/Lord_Howe", QDate(2027, 10, 3), QTime(2, 10),
         "02:10 does not exist on 2027-10-03 in Australia/Lord_Howe; the recording starts at 02:30"},
        {"Australia/Lord_Howe", QDate(2027, 4, 4), QTime(1, 45),
         "01:45 happens twice on 2027-04-04 in Australia/Lord_Howe; the recording starts once, at 01:45 +11"},
        // The program's own zone, for an entry without one (the C library places a skipped time an hour on).
        {"", QDate(2027, 3, 28), QTime(2, 30),
         "02:30 does not exist on 2027-03-28 in local time; the recording "
         "starts at 03:30"},
        {"", QDate(2027, 10, 31), QTime(2, 30),
         "02:30 happens twice on 2027-10-31 in local time; the recording "
         "starts once, at 02:30 CE"},
        {"Europe/Berlin", QDate(2027, 3, 27), QTime(2, 30), ""},
        {"Asia/Kolkata", QDate(2027, 3, 28), QTime(2, 30), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.date.toString(Qt::ISODate).toStdString());
        CRecording entry;
        FillValidEntry(entry);
        entry.m_type = RecordingType::Once;
        entry.m_zone = c.zone;
        // The clock stands in 2024 and the starts lie in 2027, so the question about a passed
        // recording does not come in between.
        CRecordingDlg dialog(FixedClock(kTuesdayMorning), Folder());
        dialog.FillFromEntry(entry);
        QString warning;
        QString repeatingWarning;
        const int result = ExecWhile(dialog, [&] {
            const Editor editor(dialog);
            editor.date->setDate(c.date);
            editor.startTime->setTime(c.time);
            warning = Child<QLabel>(dialog, "IDC_START_WARNING")->text();
            EXPECT_EQ(LayoutFaults(dialog), std::vector<std::string>());
            // A repeating show meets the change on one day of many: the log says it then.
            editor.daily->click();
            repeatingWarning = Child<QLabel>(dialog, "IDC_START_WARNING")->text();
            // Goes back to once before OK, so that what gets accepted is the start with the
            // warning and not the daily recording.
            editor.once->click();
            editor.ok->click();
        });
        // The text of the local zone's fall-back day ends with whichever abbreviation the C library picked.
        EXPECT_TRUE(*c.warning == '\0' ? warning.isEmpty() : warning.startsWith(QString::fromLatin1(c.warning)))
            << warning.toStdString();
        EXPECT_EQ(repeatingWarning, QString());
        EXPECT_EQ(result, QDialog::Accepted) << "a warning refuses nothing";
        EXPECT_TRUE(m_boxes.All().empty()) << m_boxes.Texts().join(u'|').toStdString();
    }
    // The moment OK takes for a skipped start is the first one after the gap, as the schedule starts it.
    CRecording entry;
    FillValidEntry(entry);
    entry.m_type = RecordingType::Once;
    entry.m_zone = "Europe/Berlin";
    CRecordingDlg dialog(FixedClock(kTuesdayMorning), Folder());
    dialog.FillFromEntry(entry);
    ASSERT_EQ(ExecWhile(dialog,
                        [&] {
                            const Editor editor(dialog);
                            editor.date->setDate(QDate(2027, 3, 28));
                            editor.startTime->setTime(QTime(2, 30));
                            editor.ok->click();
                        }),
              QDialog::Accepted);
    dialog.ApplyToEntry(entry);
    // 02:30 was entered and is left as it is in the control, but the stored moment is that of
    // 03:00 in Berlin, the same one that the warning names.
    EXPECT_EQ(entry.m_start, InZone("Europe/Berlin", QDate(2027, 3, 28), QTime(3, 0)));
}

// Each later field of an entry shows in its control and comes back through OK as stored, or as edited.
TEST_F(RecordingDlgTest, WeekdaysFirstAndLastDayAndPaddingComeBackThroughTheEditor) {
    // Bit 0 is Sunday and bit 6 Saturday, so Monday, Wednesday and Friday are the bits 1, 3 and 5,
    // which is 2 + 8 + 32 = 42. The toggles in the dialog run from Monday to Sunday and so do not
    // follow the order of the bits.
    constexpr std::int32_t kMonWedFri = (1 << 1) | (1 << 3) | (1 << 5);
    // The starting point of each row. Days are stored as one number made of year, month and day,
    // so 2024-04-01 is 20240401, and 0 stands for no limit.
    const auto stored = [this](CRecording& entry) {
        FillValidEntry(entry);
        entry.m_type = RecordingType::Weekdays;
        entry.m_weekdays = kMonWedFri;
        entry.m_zone = "Europe/Berlin";
        entry.m_start = InZone("Europe/Berlin", QDate(2024, 4, 1), QTime(20, 0));
        entry.m_firstDay = 20240401;
        entry.m_lastDay = 20240630;
        entry.m_earlyMinutes = 2;
        entry.m_lateMinutes = 5;
    };
    struct Case {
        const char* what;
        std::function<void(CRecordingDlg&)> edit;
        // Makes the same change to the expected values that edit makes in the dialog. Fields that
        // it does not mention must come back as stored, which is how an edit with an unwanted side
        // effect is noticed.
        std::function<void(RecordingSettings&)> change; // of the stored values
    };
    const auto click = [](CRecordingDlg& dialog, const char* name) { Child<QAbstractButton>(dialog, name)->click(); };
    const Case cases[] = {
        {"unchanged", [](CRecordingDlg&) {}, [](RecordingSettings&) {}},
        {"a day on and a day off",
         [&](CRecordingDlg& dialog) {
             click(dialog, "IDC_DAY_TUE");
             click(dialog, "IDC_DAY_FRI");
         },
         [](RecordingSettings& s) { s.m_weekdays = (1 << 1) | (1 << 2) | (1 << 3); }},
        {"the weekend",
         [&](CRecordingDlg& dialog) {
             // Turns the three stored days off and the two days of the weekend on, one click each.
             // The set goes from 42 to 1 + 64 = 65.
             for (const char* day : {"IDC_DAY_MON", "IDC_DAY_WED", "IDC_DAY_FRI", "IDC_DAY_SAT", "IDC_DAY_SUN"}) {
                 click(dialog, day);
             }
         },
         [](RecordingSettings& s) { s.m_weekdays = (1 << 0) | (1 << 6); }},
        {"no first day, a later last day",
         [&](CRecordingDlg& dialog) {
             // Taking the tick away is what stores 0, whatever date the control beside it still
             // shows.
             click(dialog, "IDC_FIRST_DAY_SET");
             Child<QDateEdit>(dialog, "IDC_LAST_DAY")->setDate(QDate(2024, 7, 31));
         },
         [](RecordingSettings& s) {
             s.m_firstDay = 0;
             s.m_lastDay = 20240731;
         }},
        {"most padding",
         [](CRecordingDlg& dialog) {
             // A spin box cuts a value down to its maximum. That 30 and 60 come back unchanged
             // shows that the ranges reach that far.
             Child<QSpinBox>(dialog, "IDC_EARLY")->setValue(30);
             Child<QSpinBox>(dialog, "IDC_LATE")->setValue(60);
         },
         [](RecordingSettings& s) {
             s.m_earlyMinutes = 30;
             s.m_lateMinutes = 60;
         }},
        {"weekly drops the set", [&](CRecordingDlg& dialog) { click(dialog, "IDC_WEEKLY"); },
         [](RecordingSettings& s) {
             // A set of weekdays has a meaning just for the type Weekdays, so it is stored as 0
             // when the type changes.
             s.m_type = RecordingType::Weekly;
             s.m_weekdays = 0;
         }},
        {"once keeps the first and last day it ignores",
         [&](CRecordingDlg& dialog) {
             click(dialog, "IDC_ONCE");
             // The limits do not apply to a single recording, so their boxes are switched off. The
             // stored days are still written back, so that they are there if the recording is made
             // a repeating one again.
             EXPECT_FALSE(Child<QCheckBox>(dialog, "IDC_LAST_DAY_SET")->isEnabled());
         },
         [](RecordingSettings& s) {
             s.m_type = RecordingType::Once;
             s.m_weekdays = 0;
         }},
        {"the local zone reads the same 20:00 here",
         [](CRecordingDlg& dialog) { Child<QComboBox>(dialog, "IDC_ZONE")->setCurrentIndex(0); },
         [](RecordingSettings& s) {
             // Without a zone the 20:00 is read in the program's local time. The time shown is
             // kept and the moment is worked out anew from it.
             s.m_zone.clear();
             s.m_start = *MakeLocalTime(2024, 4, 1, 20, 0, 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CRecording entry;
        stored(entry);
        // Taken from the same entry that is loaded into the dialog, before the row's change is
        // made to it. The comparison below thus covers both what was edited and what was not.
        RecordingSettings expected = RecordingSettings::Of(entry);
        c.change(expected);
        CRecordingDlg dialog(FixedClock(kTuesdayMorning), Folder());
        dialog.FillFromEntry(entry);
        const int result = ExecWhile(dialog, [&] {
            // What the dialog shows after loading is the same in all rows, so it is checked in one
            // of them, which also takes the picture.
            if (std::string(c.what) == "unchanged") {
                EXPECT_TRUE(Child<QRadioButton>(dialog, "IDC_WEEKDAYS")->isChecked());
                QString checkedDays;
                for (const char* day : {"MON", "TUE", "WED", "THU", "FRI", "SAT", "SUN"}) {
                    auto* toggle = Child<QPushButton>(dialog, (std::string("IDC_DAY_") + day).c_str());
                    EXPECT_TRUE(toggle->isVisible());
                    // Puts the seven toggles into one text in the order shown, with a dash for a
                    // day that is off. A failure then shows the whole week at once.
                    checkedDays += toggle->isChecked() ? QLatin1String(day) : QLatin1String("-");
                }
                EXPECT_EQ(checkedDays, QStringLiteral("MON-WED-FRI--"));
                EXPECT_EQ(Child<QComboBox>(dialog, "IDC_ZONE")->currentText(), QStringLiteral("Europe/Berlin"));
                EXPECT_EQ(Child<QTimeEdit>(dialog, "IDC_START_TIME")->time(), QTime(20, 0));
                EXPECT_TRUE(Child<QCheckBox>(dialog, "IDC_FIRST_DAY_SET")->isChecked());
                EXPECT_EQ(Child<QDateEdit>(dialog, "IDC_FIRST_DAY")->date(), QDate(2024, 4, 1));
                EXPECT_EQ(Child<QDateEdit>(dialog, "IDC_LAST_DAY")->date(), QDate(2024, 6, 30));
                EXPECT_EQ(Child<QSpinBox>(dialog, "IDC_EARLY")->value(), 2);
                EXPECT_EQ(Child<QSpinBox>(dialog, "IDC_LATE")->value(), 5);
                EXPECT_EQ(LayoutFaults(dialog), std::vector<std::string>());
                ExpectPictureOf(SaveScreenshot(dialog, QStringLiteral("recording-dialog-weekdays.png")), dialog);
            }
            c.edit(dialog);
            Child<QPushButton>(dialog, "IDOK")->click();
        });
        ASSERT_EQ(result, QDialog::Accepted) << m_boxes.Texts().join(u'|').toStdString();
        // A fresh entry and not the loaded one, so the values compared below must have been
        // written by the dialog.
        CRecording applied;
        dialog.ApplyToEntry(applied);
        const RecordingSettings got = RecordingSettings::Of(applied);
        EXPECT_EQ(got.m_type, expected.m_type);
        EXPECT_EQ(got.m_weekdays, expected.m_weekdays);
        EXPECT_EQ(got.m_zone, expected.m_zone);
        EXPECT_EQ(got.m_start, expected.m_start);
        EXPECT_EQ(got.m_firstDay, expected.m_firstDay);
        EXPECT_EQ(got.m_lastDay, expected.m_lastDay);
        EXPECT_EQ(got.m_earlyMinutes, expected.m_earlyMinutes);
        EXPECT_EQ(got.m_lateMinutes, expected.m_lateMinutes);
    }
}

TEST_F(RecordingDlgTest, WeekdaysWithoutADayAreRefusedAndAPassedLastDayIsKeptButNotGivenAnew) {
    CRecording entry;
    FillValidEntry(entry);
    entry.m_type = RecordingType::Weekdays;
    entry.m_weekdays = 1 << 2;  // Tuesday
    entry.m_lastDay = 20240301; // before kTuesdayMorning: the entry has ended
    CRecordingDlg dialog(FixedClock(kTuesdayMorning), Folder());
    dialog.FillFromEntry(entry);
    const int result = ExecWhile(dialog, [&] {
        Activate(dialog);
        // Switches off the one day that was set, which leaves the set empty. OK then refuses and
        // goes to the Monday toggle, the first of the row.
        Child<QPushButton>(dialog, "IDC_DAY_TUE")->click();
        Child<QPushButton>(dialog, "IDOK")->click();
        EXPECT_EQ(FocusName(dialog), QStringLiteral("IDC_DAY_MON"));
        Child<QPushButton>(dialog, "IDC_DAY_TUE")->click();
        // The last day the entry had is no fault of this edit; a passed one typed anew is.
        Child<QDateEdit>(dialog, "IDC_LAST_DAY")->setDate(QDate(2024, 3, 2));
        Child<QPushButton>(dialog, "IDOK")->click();
        EXPECT_EQ(FocusName(dialog), QStringLiteral("IDC_LAST_DAY"));
        // Back to the day that was stored. It has passed just like March 2, but it is no new
        // input, so OK accepts it and an ended recording can still be renamed.
        Child<QDateEdit>(dialog, "IDC_LAST_DAY")->setDate(QDate(2024, 3, 1));
        Child<QLineEdit>(dialog, "IDC_NAME")->setText(QStringLiteral("Renamed"));
        Child<QPushButton>(dialog, "IDOK")->click();
    });
    // Two boxes for three presses of OK, in this order: the empty set of days, then the newly
    // typed last day. The third press gives none.
    EXPECT_EQ(m_boxes.Texts(), (QStringList{QStringLiteral("Days: please choose at least one day of the week."),
                                            QStringLiteral("Until: that day has passed.")}));
    ASSERT_EQ(result, QDialog::Accepted);
    CRecording applied;
    dialog.ApplyToEntry(applied);
    EXPECT_EQ(applied.m_name, "Renamed");
    EXPECT_EQ(applied.m_lastDay, 20240301);
    EXPECT_EQ(applied.m_weekdays, 1 << 2);
}

TEST_F(RecordingDlgTest, Screenshots) {
    // Here the server answers at once, without waiting for a release, because the picture is meant
    // to show the finished result.
    HttpTestServer server(
        HttpTestScript{HttpTestStep::Raw(HttpStatusHead(
                           200, "OK", "Content-Type: audio/mpeg\r\nicy-name: Night Jazz FM\r\nicy-br: 128\r\n")),
                       HttpTestStep::Pattern(8192)});
    CRecording entry;
    FillValidEntry(entry);
    entry.m_url = server.Url("/jazz.mp3");
    CRecordingDlg dialog(FixedClock(kBeforeTheEntries), Folder());
    dialog.FillFromEntry(entry);
    ExecWhile(dialog, [&] {
        const Editor editor(dialog);
        editor.test->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !editor.testProgress->isVisible(); }, 30000));
        EXPECT_EQ(LayoutFaults(dialog), std::vector<std::string>());
        ExpectPictureOf(SaveScreenshot(dialog, QStringLiteral("recording-dialog.png")), dialog);

        // Testing: the busy bar is in the layout too.
        editor.testProgress->show();
        EXPECT_EQ(LayoutFaults(dialog), std::vector<std::string>());
        // Hidden again, so that the picture of the refusal shows the dialog as it is when no test
        // is running.
        editor.testProgress->hide();

        editor.duration->setText(QStringLiteral("2.5"));
        editor.ok->click();
        // Checks the whole list, so that front() below has an element and the box is the refusal
        // of the duration.
        ASSERT_EQ(m_boxes.Texts(), QStringList{kDurationRange});
        EXPECT_EQ(dialog.focusWidget(), editor.duration);
        EXPECT_EQ(LayoutFaults(dialog), std::vector<std::string>());
        ExpectPictureOf(SaveScreenshot(dialog, QStringLiteral("recording-dialog-refused.png")), dialog);

        // The refusal as the user sees it: the message box the dialog asked for, over the dialog.
        const ScopedMessageBoxes::Shown& refusal = m_boxes.All().front();
        // Built anew from the icon, caption and text that were collected, since the dialog's own
        // request was noted by m_boxes. It is a local object and is gone before the dialog that is
        // its parent.
        QMessageBox box(refusal.icon, refusal.caption, refusal.text, QMessageBox::Ok, &dialog);
        // show returns at once, whereas exec would wait for a click that nobody makes and hold up
        // the test.
        box.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
        EXPECT_EQ(box.text(), kDurationRange);
        EXPECT_EQ(LayoutFaults(box), std::vector<std::string>());
        ExpectPictureOf(SaveScreenshot(box, QStringLiteral("recording-dialog-refusal-box.png")), box);
        box.close();
    });
}

} // namespace
