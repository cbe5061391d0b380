#include "ui/RecordingDlg.h"
#include "model/Calendar.h"
#include "tests/support/TzGuard.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/DialogUnits.h"

#include <QApplication>
#include <QDateEdit>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <QTimeEdit>

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace {

const QString kRangeMessage = QStringLiteral("Please enter an integer between 1 and 1440.");
const QString kNotANumberMessage = QStringLiteral("Please enter a positive integer.");

// 2024-03-12 10:20:30 in central Europe, a Tuesday.
constexpr std::int64_t kTuesdayMorning = 1710235230;
// 2005-06-01 23:30:15 in central Europe, a Wednesday.
constexpr std::int64_t kWednesdayNight = 1117661415;

template <typename Widget> Widget* Child(const QWidget& dialog, const char* objectName) {
    auto* child = dialog.findChild<Widget*>(QString::fromLatin1(objectName));
    EXPECT_NE(child, nullptr) << objectName;
    return child;
}

// The controls of a running editor, found by their object names.
struct Editor {
    explicit Editor(const CRecordingDlg& dialog)
        : ok(Child<QPushButton>(dialog, "IDOK")), cancel(Child<QPushButton>(dialog, "IDCANCEL")),
          name(Child<QLineEdit>(dialog, "IDC_NAME")), url(Child<QLineEdit>(dialog, "IDC_URL")),
          startTime(Child<QTimeEdit>(dialog, "IDC_START_TIME")), duration(Child<QLineEdit>(dialog, "IDC_DURATION")),
          destDir(Child<QLineEdit>(dialog, "IDC_DEST_DIR")), date(Child<QDateEdit>(dialog, "IDC_DATE")),
          once(Child<QRadioButton>(dialog, "IDC_ONCE")), daily(Child<QRadioButton>(dialog, "IDC_DAILY")),
          weekly(Child<QRadioButton>(dialog, "IDC_WEEKLY")), browse(Child<QPushButton>(dialog, "IDC_BROWSE")),
          buffer(Child<QSlider>(dialog, "IDC_BUFFER")), bufferLabel(Child<QLabel>(dialog, "IDC_BUFFER_LABEL")) {}

    QPushButton* ok;
    QPushButton* cancel;
    QLineEdit* name;
    QLineEdit* url;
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

void FillValidEntry(CRecording& entry) {
    entry.m_type = RecordingType::Weekly;
    entry.m_start = kWednesdayNight;
    entry.m_duration = 90;
    entry.m_name = "Night Jazz";
    entry.m_url = "http://radio.example/jazz?bitrate=128";
    entry.m_destDir = "/srv/recordings/";
    entry.m_bufferKB = 512;
}

class RecordingDlgTest : public ::testing::Test {
protected:
    TzGuard m_zone{kZoneCentralEurope};
    ScopedMessageBoxes m_boxes;
};

TEST_F(RecordingDlgTest, NewRecordingOpensWithItsDefaultsAndOkAtOnceFailsTheRangeTest) {
    CRecordingDlg dialog(kTuesdayMorning);
    const int result = ExecWhile(dialog, [&] {
        const Editor editor(dialog);
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("A Recording"));
        EXPECT_EQ(editor.name->text(), QString());
        EXPECT_EQ(editor.url->text(), QString());
        EXPECT_EQ(editor.destDir->text(), QString());
        EXPECT_EQ(editor.startTime->time(), QTime(10, 20, 30));
        EXPECT_EQ(editor.date->date(), QDate(2024, 3, 12));
        EXPECT_EQ(editor.duration->text(), QStringLiteral("0"));
        EXPECT_TRUE(editor.once->isChecked());
        EXPECT_FALSE(editor.daily->isChecked());
        EXPECT_FALSE(editor.weekly->isChecked());
        EXPECT_EQ(editor.weekly->text(), QStringLiteral("every tuesday"));
        EXPECT_EQ(editor.buffer->minimum(), 8);
        EXPECT_EQ(editor.buffer->maximum(), 1024);
        EXPECT_EQ(editor.buffer->value(), 8);
        EXPECT_EQ(editor.bufferLabel->text(), QStringLiteral("8 KB"));
        EXPECT_EQ(dialog.focusWidget(), editor.ok);
        EXPECT_TRUE(m_boxes.All().empty()) << "opening showed a message";

        editor.ok->click();
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(m_boxes.Texts(), QStringList{kRangeMessage});
        EXPECT_EQ(dialog.focusWidget(), editor.duration);
        EXPECT_EQ(editor.duration->selectedText(), QStringLiteral("0"));
    });
    EXPECT_EQ(result, QDialog::Rejected);
    ASSERT_EQ(m_boxes.All().size(), 1u);
    EXPECT_EQ(m_boxes.All().front().caption, QCoreApplication::applicationName());
    EXPECT_EQ(m_boxes.All().front().icon, QMessageBox::Warning);
    EXPECT_EQ(m_boxes.All().front().parent, &dialog);
}

TEST_F(RecordingDlgTest, ControlsStandWhereTheLayoutPutsThemInTabOrder) {
    CRecordingDlg dialog(kTuesdayMorning);
    const CDialogUnits units(dialog.font());
    EXPECT_EQ(dialog.size(), units.Size(325, 150));
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());

    struct Placement {
        const char* name;
        QRect rect;
    };
    const Placement placements[] = {
        {"IDOK", units.Rect(268, 129, 50, 14)},         {"IDCANCEL", units.Rect(209, 129, 50, 14)},
        {"IDC_NAME", units.Rect(47, 9, 139, 12)},       {"IDC_URL", units.Rect(47, 49, 271, 12)},
        {"IDC_START_TIME", units.Rect(47, 69, 52, 14)}, {"IDC_DURATION", units.Rect(47, 91, 40, 12)},
        {"IDC_DEST_DIR", units.Rect(47, 29, 240, 12)},  {"IDC_DATE", units.Rect(144, 69, 100, 14)},
        {"IDC_ONCE", units.Rect(47, 113, 31, 10)},      {"IDC_DAILY", units.Rect(91, 113, 31, 10)},
        {"IDC_WEEKLY", units.Rect(135, 113, 177, 10)},  {"IDC_BROWSE", units.Rect(291, 28, 27, 14)},
        {"IDC_BUFFER", units.Rect(43, 131, 100, 12)},   {"IDC_BUFFER_LABEL", units.Rect(147, 132, 40, 8)},
    };
    for (const Placement& placement : placements) {
        EXPECT_EQ(Child<QWidget>(dialog, placement.name)->geometry(), placement.rect) << placement.name;
    }

    // Tab visits the tab stops in creation order; the radio buttons are no tab stops.
    QStringList tabStops;
    for (QWidget* widget = Child<QWidget>(dialog, "IDOK"); tabStops.size() < 20; widget = widget->nextInFocusChain()) {
        if (widget->objectName() == QStringLiteral("IDOK") && !tabStops.isEmpty()) {
            break;
        }
        if (widget->objectName().startsWith(QStringLiteral("ID")) && (widget->focusPolicy() & Qt::TabFocus) != 0) {
            tabStops.append(widget->objectName());
        }
    }
    EXPECT_EQ(tabStops,
              (QStringList{QStringLiteral("IDOK"), QStringLiteral("IDCANCEL"), QStringLiteral("IDC_NAME"),
                           QStringLiteral("IDC_URL"), QStringLiteral("IDC_START_TIME"), QStringLiteral("IDC_DURATION"),
                           QStringLiteral("IDC_DEST_DIR"), QStringLiteral("IDC_DATE"), QStringLiteral("IDC_BROWSE"),
                           QStringLiteral("IDC_BUFFER")}));
    EXPECT_TRUE(Child<QPushButton>(dialog, "IDOK")->isDefault());
}

struct DurationCase {
    const char* name;
    QString text;
    std::optional<std::uint32_t> accepted; // empty: refused with the message
    QString message;
};

void PrintTo(const DurationCase& value, std::ostream* out) {
    *out << value.name;
}

class RecordingDlgDurationTest : public RecordingDlgTest, public ::testing::WithParamInterface<DurationCase> {};

TEST_P(RecordingDlgDurationTest, OkAcceptsOrRefusesTheDuration) {
    const DurationCase& param = GetParam();
    CRecording entry;
    FillValidEntry(entry);
    CRecordingDlg dialog(kTuesdayMorning);
    dialog.FillFromEntry(entry);
    const int result = ExecWhile(dialog, [&] {
        const Editor editor(dialog);
        editor.duration->setText(param.text);
        editor.ok->setFocus();
        editor.ok->click();
        if (!param.accepted) {
            EXPECT_TRUE(dialog.isVisible());
            EXPECT_EQ(dialog.focusWidget(), editor.duration);
            EXPECT_EQ(editor.duration->selectedText(), param.text);
        }
    });
    if (param.accepted) {
        EXPECT_EQ(result, QDialog::Accepted);
        EXPECT_TRUE(m_boxes.All().empty()) << m_boxes.Texts().join(u'|').toStdString();
        CRecording applied;
        dialog.ApplyToEntry(applied);
        EXPECT_EQ(applied.m_duration, *param.accepted);
    } else {
        EXPECT_EQ(result, QDialog::Rejected);
        EXPECT_EQ(m_boxes.Texts(), QStringList{param.message});
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, RecordingDlgDurationTest,
    ::testing::Values(DurationCase{"Plain", QStringLiteral("30"), 30u, {}},
                      DurationCase{"LeadingBlankAndWords", QStringLiteral(" 30 minutes"), 30u, {}},
                      DurationCase{"PlusSign", QStringLiteral("+7"), 7u, {}},
                      DurationCase{"Largest", QStringLiteral("1440"), 1440u, {}},
                      DurationCase{"OneTooMany", QStringLiteral("1441"), std::nullopt, kRangeMessage},
                      DurationCase{"Zero", QStringLiteral("0"), std::nullopt, kRangeMessage},
                      DurationCase{"Negative", QStringLiteral("-5"), std::nullopt, kRangeMessage},
                      DurationCase{"NegativeWrappingToOne", QStringLiteral("-4294967295"), std::nullopt, kRangeMessage},
                      DurationCase{"Empty", QString(), std::nullopt, kNotANumberMessage},
                      DurationCase{"Letters", QStringLiteral("abc"), std::nullopt, kNotANumberMessage},
                      DurationCase{"OverflowWrappingToOne", QStringLiteral("4294967297"), std::nullopt, kRangeMessage},
                      DurationCase{"Huge", QStringLiteral("99999999999999999999"), std::nullopt, kRangeMessage}),
    [](const ::testing::TestParamInfo<DurationCase>& caseInfo) { return std::string(caseInfo.param.name); });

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
    CRecordingDlg dialog(kTuesdayMorning);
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
    EXPECT_EQ(applied.m_bufferKB, GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(Sizes, RecordingDlgBufferTest,
                         ::testing::Values(BufferCase{4, 8}, BufferCase{5000, 1024}, BufferCase{256, 256}));

TEST_F(RecordingDlgTest, BufferLabelFollowsEverySliderMove) {
    CRecordingDlg dialog(kTuesdayMorning);
    ExecWhile(dialog, [&] {
        const Editor editor(dialog);
        editor.buffer->setFocus();
        QTest::keyClick(editor.buffer, Qt::Key_Right);
        EXPECT_EQ(editor.bufferLabel->text(), QStringLiteral("9 KB"));
        QTest::keyClick(editor.buffer, Qt::Key_End);
        EXPECT_EQ(editor.bufferLabel->text(), QStringLiteral("1024 KB"));
        editor.buffer->setSliderPosition(300);
        EXPECT_EQ(editor.bufferLabel->text(), QStringLiteral("300 KB"));
    });
    EXPECT_TRUE(m_boxes.All().empty());
}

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
    entry.m_type = static_cast<RecordingType>(GetParam().stored);
    CRecordingDlg dialog(kTuesdayMorning);
    dialog.FillFromEntry(entry);
    const int result = ExecWhile(dialog, [&] {
        EXPECT_TRUE(Child<QRadioButton>(dialog, GetParam().checkedRadio)->isChecked());
        Child<QPushButton>(dialog, "IDOK")->click();
    });
    ASSERT_EQ(result, QDialog::Accepted);
    dialog.ApplyToEntry(entry);
    EXPECT_EQ(entry.m_type, GetParam().applied);
}

INSTANTIATE_TEST_SUITE_P(Types, RecordingDlgTypeTest,
                         ::testing::Values(TypeCase{2, "IDC_ONCE", RecordingType::Once},
                                           TypeCase{0, "IDC_DAILY", RecordingType::Daily},
                                           TypeCase{1, "IDC_WEEKLY", RecordingType::Weekly},
                                           TypeCase{5, "IDC_ONCE", RecordingType::Once}));

TEST_F(RecordingDlgTest, WeeklyEntryComesBackUnchanged) {
    CRecording original;
    FillValidEntry(original);
    CRecordingDlg dialog(kTuesdayMorning);
    dialog.FillFromEntry(original);
    const int result = ExecWhile(dialog, [&] {
        const Editor editor(dialog);
        EXPECT_TRUE(editor.weekly->isChecked());
        EXPECT_EQ(editor.weekly->text(), QStringLiteral("every wednesday"));
        EXPECT_EQ(editor.date->date(), QDate(2005, 6, 1));
        EXPECT_EQ(editor.startTime->time(), QTime(23, 30, 15));
        EXPECT_EQ(editor.duration->text(), QStringLiteral("90"));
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

TEST_F(RecordingDlgTest, CancelReadsNothing) {
    CRecording original;
    FillValidEntry(original);
    CRecordingDlg dialog(kTuesdayMorning);
    dialog.FillFromEntry(original);
    const int result = ExecWhile(dialog, [&] {
        const Editor editor(dialog);
        editor.name->setText(QStringLiteral("Changed"));
        editor.duration->setText(QStringLiteral("abc"));
        editor.cancel->click();
    });
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_TRUE(m_boxes.All().empty());
    CRecording applied;
    dialog.ApplyToEntry(applied);
    EXPECT_EQ(applied.m_name, original.m_name);
    EXPECT_EQ(applied.m_duration, original.m_duration);
}

struct StartCase {
    const char* name;
    const char* zone;
    QDate date;
    QTime time;
    std::optional<std::int64_t> start; // empty: refused as an invalid start
};

void PrintTo(const StartCase& value, std::ostream* out) {
    *out << value.name;
}

class RecordingDlgStartTest : public ::testing::TestWithParam<StartCase> {};

TEST_P(RecordingDlgStartTest, StartCombinesTheDateWithTheTimeOfDay) {
    const StartCase& param = GetParam();
    const TzGuard zone(param.zone);
    ScopedMessageBoxes boxes;
    CRecording entry;
    FillValidEntry(entry);
    entry.m_start = *MakeLocalTime(2010, 1, 20, 12, 0, 0);
    CRecordingDlg dialog(kTuesdayMorning);
    dialog.FillFromEntry(entry);
    const int result = ExecWhile(dialog, [&] {
        const Editor editor(dialog);
        editor.date->setDate(param.date);
        editor.startTime->setTime(param.time);
        editor.ok->setFocus();
        editor.ok->click();
        if (!param.start) {
            EXPECT_TRUE(dialog.isVisible());
            EXPECT_EQ(dialog.focusWidget(), editor.ok) << "the focus moved";
        }
    });
    CRecording applied;
    dialog.ApplyToEntry(applied);
    if (param.start) {
        EXPECT_EQ(result, QDialog::Accepted);
        EXPECT_TRUE(boxes.All().empty());
        EXPECT_EQ(applied.m_start, *param.start);
    } else {
        EXPECT_EQ(result, QDialog::Rejected);
        ASSERT_EQ(boxes.All().size(), 1u);
        EXPECT_FALSE(boxes.All().front().text.isEmpty());
        EXPECT_EQ(boxes.All().front().icon, QMessageBox::Warning);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Moments, RecordingDlgStartTest,
    ::testing::Values(StartCase{"CentralEurope", kZoneCentralEurope, QDate(2005, 6, 1), QTime(23, 30, 15),
                                kWednesdayNight},
                      StartCase{"UsEastern", kZoneUsEastern, QDate(2005, 6, 1), QTime(23, 30, 15), 1117683015},
                      StartCase{"Before1970", kZoneCentralEurope, QDate(1960, 5, 5), QTime(12, 0, 0), std::nullopt},
                      StartCase{"After3000", kZoneCentralEurope, QDate(3001, 1, 1), QTime(12, 0, 0), std::nullopt},
                      // The date alone is a moment, but its combination with the early time lies before 1970 in UTC.
                      StartCase{"FirstDayEastOfUtc", kZoneNoDst, QDate(1970, 1, 1), QTime(5, 0, 0), std::nullopt}),
    [](const ::testing::TestParamInfo<StartCase>& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(RecordingDlgTest, WeekdayCaptionFollowsTheDate) {
    CRecordingDlg dialog(kTuesdayMorning);
    ExecWhile(dialog, [&] {
        const Editor editor(dialog);
        editor.date->setDate(QDate(2005, 6, 5));
        EXPECT_EQ(editor.weekly->text(), QStringLiteral("every sunday"));
        editor.date->setDate(QDate(2005, 6, 11));
        EXPECT_EQ(editor.weekly->text(), QStringLiteral("every saturday"));
        editor.date->setDate(QDate(1960, 6, 7));
        EXPECT_EQ(editor.weekly->text(), QStringLiteral("every "));
        editor.startTime->setTime(QTime(1, 2, 3));
        editor.date->setDate(QDate(2005, 6, 7));
        EXPECT_EQ(editor.weekly->text(), QStringLiteral("every tuesday"));
        EXPECT_TRUE(editor.once->isChecked());
    });
    EXPECT_TRUE(m_boxes.All().empty()) << "changing the date showed a message";
}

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

TEST_P(RecordingDlgBrowseTest, BrowseResultEndsWithTheSeparator) {
    const BrowseCase& param = GetParam();
    ScopedFolderPicker picker(param.chosen);
    CRecordingDlg dialog(kTuesdayMorning);
    const int result = ExecWhile(dialog, [&] {
        const Editor editor(dialog);
        editor.duration->setText(QStringLiteral("60"));
        editor.destDir->setText(param.typed);
        editor.browse->click();
        EXPECT_EQ(editor.destDir->text(), param.result);
        editor.ok->click();
    });
    ASSERT_EQ(picker.Requests().size(), 1u);
    EXPECT_EQ(picker.Requests().front().title, QStringLiteral("Please pick a destination dir for your recording."));
    EXPECT_EQ(picker.Requests().front().startDir, param.typed);
    EXPECT_EQ(picker.Requests().front().parent, &dialog);
    ASSERT_EQ(result, QDialog::Accepted);
    CRecording applied;
    dialog.ApplyToEntry(applied);
    EXPECT_EQ(applied.m_destDir, param.result.toStdString());
}

INSTANTIATE_TEST_SUITE_P(
    Results, RecordingDlgBrowseTest,
    ::testing::Values(
        BrowseCase{"Chosen", QStringLiteral("/music"), QStringLiteral("/srv/rec"), QStringLiteral("/srv/rec/")},
        BrowseCase{"ChosenRoot", QStringLiteral("/music"), QStringLiteral("/"), QStringLiteral("/")},
        BrowseCase{"Cancelled", QStringLiteral("/music"), QString(), QStringLiteral("/music/")},
        BrowseCase{"CancelledWithSeparator", QStringLiteral("/music/"), QString(), QStringLiteral("/music/")},
        BrowseCase{"CancelledEmpty", QString(), QString(), QStringLiteral("/")}),
    [](const ::testing::TestParamInfo<BrowseCase>& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(RecordingDlgTest, TypedFolderIsTakenAsTypedButALeadingTildeIsTheHomeFolder) {
    const std::string home = QDir::homePath().toStdString();
    const std::pair<QString, std::string> cases[] = {
        {QStringLiteral("/srv/rec"), "/srv/rec"},     {QStringLiteral("~/radio"), home + "/radio"},
        {QStringLiteral("~/"), home + "/"},           {QStringLiteral("~other/radio"), "~other/radio"},
        {QStringLiteral("/srv/~/rec"), "/srv/~/rec"},
    };
    for (const auto& [typed, stored] : cases) {
        CRecordingDlg dialog(kTuesdayMorning);
        const int result = ExecWhile(dialog, [&] {
            const Editor editor(dialog);
            editor.duration->setText(QStringLiteral("60"));
            editor.destDir->setText(typed);
            editor.ok->click();
        });
        ASSERT_EQ(result, QDialog::Accepted);
        CRecording applied;
        dialog.ApplyToEntry(applied);
        EXPECT_EQ(applied.m_destDir, stored) << typed.toStdString();
    }
}

TEST_F(RecordingDlgTest, Screenshot) {
    CRecording entry;
    FillValidEntry(entry);
    CRecordingDlg dialog(kTuesdayMorning);
    dialog.FillFromEntry(entry);
    ExecWhile(dialog, [&] { EXPECT_FALSE(SaveScreenshot(dialog, QStringLiteral("recording-dialog.png")).isNull()); });
}

} // namespace
