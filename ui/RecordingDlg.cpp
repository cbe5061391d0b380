#include "ui/RecordingDlg.h"

#include "checks/RecordingChecks.h"
#include "checks/RecordingForm.h"
#include "model/Calendar.h"
#include "model/EntryZone.h"
#include "present/StartNote.h"
#include "ui/FolderPicker.h"
#include "ui/MessageBox.h"
#include "ui/StreamTester.h"
#include "ui/TypingPicker.h"
#include "ui/ZoneBox.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QColor>
#include <QDateEdit>
#include <QDir>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPalette>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QSlider>
#include <QSpinBox>
#include <QStringList>
#include <QTimeEdit>

#include <algorithm>
#include <array>
#include <string_view>
#include <variant>
#include <vector>

namespace {

const QString kCaption = QStringLiteral("A Recording");
const QString kBrowseTitle = QStringLiteral("Please pick a destination dir for your recording.");
// The trailing space matters, because the weekday name is appended directly behind it.
const QString kWeekdayPrefix = QStringLiteral("every ");
// Both captions of the test button carry the mnemonic S, so the same key starts and stops a test.
const QString kTestCaption = QStringLiteral("Test the &stream");
const QString kStopTestCaption = QStringLiteral("&Stop the test");

constexpr std::int64_t kQuarterHourSeconds = 15 * 60;

// The radio buttons in order: their index is the type index.
constexpr std::array<RecordingType, 4> kTypeOfIndex = {RecordingType::Once, RecordingType::Daily, RecordingType::Weekly,
                                                       RecordingType::Weekdays};

// The day toggles, Monday first: each one's Qt day number (Monday 1 to Sunday 7), its name and its bit in a weekday
// set (Sunday 1 << 0 to Saturday 1 << 6).
struct DayToggle {
    int qtDay;
    const char* word; // as the form reads a day, and in the toggle's object name
    std::int32_t bit;
};
constexpr std::array<DayToggle, 7> kDayToggles = {{
    {1, "mon", 1 << 1},
    {2, "tue", 1 << 2},
    {3, "wed", 1 << 3},
    {4, "thu", 1 << 4},
    {5, "fri", 1 << 5},
    {6, "sat", 1 << 6},
    {7, "sun", 1 << 0},
}};

// The rows that the zone, the notes, padding, the fourth repetition, the first and last day and the track titles
// added below the start: everything under them moves down by as much.
constexpr int kZoneY = 139;
constexpr int kStartHereY = 156;
constexpr int kStartWarningY = 165;
constexpr int kDurationY = 184;
constexpr int kTypeY = 204;
constexpr int kWeekdaysY = 218;
constexpr int kDaysY = 237;
constexpr int kTitlesY = 255;
constexpr int kBottomY = 273; // OK, Cancel and the buffer
constexpr int kDialogHeight = 294;

const QColor kWarningText(0xa0, 0x40, 0x00);

// The date a picker shows for a moment without a calendar date: the earliest day, which OK refuses.
const QDate kEarliestPickerDate(1752, 9, 14);

// Calendar fields in local time, without any zone; the pickers take the two parts separately.
struct LocalFields {
    QDate date;
    QTime time;
};

QDate DateOf(std::int32_t day) {
    const CalendarDate date = DateOfDay(day);
    return QDate(date.m_year, date.m_month, date.m_day);
}

// The day and time of a moment in the entry's zone; a zone the database does not know shows local time, until the
// user corrects it.
std::optional<LocalFields> FieldsOf(std::int64_t moment, const std::string& zone) {
    const auto entryZone = EntryZone::Named(zone);
    const auto local = entryZone ? entryZone->LocalOf(moment) : EntryZone::Named("")->LocalOf(moment);
    if (!local) {
        return std::nullopt;
    }
    return LocalFields{DateOf(local->m_day), QTime::fromMSecsSinceStartOfDay(local->m_secondOfDay * 1000)};
}

// A YYYYMMDD number as the picker's date; empty for none.
std::optional<QDate> DateOfNumber(std::int32_t dateNumber) {
    const auto day = DayOfDateNumber(dateNumber);
    return day ? std::optional(DateOf(*day)) : std::nullopt;
}

// A check box as the form reads a switch.
QString SwitchText(bool on) {
    const std::string_view word = on ? kSwitchOn : kSwitchOff;
    return QString::fromLatin1(word.data(), static_cast<qsizetype>(word.size()));
}

QString DayText(const QCheckBox* check, const QDateEdit* edit) {
    return check->isChecked() ? edit->date().toString(QStringLiteral("yyyy-MM-dd")) : QStringLiteral("none");
}

// The locale's short time format, with seconds added where it has none.
QString TimeFormatWithSeconds(const QLocale& locale) {
    QString format = locale.timeFormat(QLocale::ShortFormat);
    if (format.contains(u's')) {
        return format;
    }
    // The seconds go right behind the minutes, not at the end, so that an AM/PM mark stays last:
    // in "h:mm AP" the minutes start at 2, the insertion is at 4, and the result is "h:mm:ss AP".
    const qsizetype minutes = format.lastIndexOf(QStringLiteral("mm"));
    if (minutes < 0) {
        return QStringLiteral("HH:mm:ss");
    }
    return format.insert(minutes + 2, QStringLiteral(":ss"));
}

// The locale's short date format, always with a four-digit year.
QString DateFormatWithFullYear(const QLocale& locale) {
    QString format = locale.dateFormat(QLocale::ShortFormat);
    // A format that has "yyyy" already must be left alone, as replacing each "yy" in it would give
    // eight letters. "dd.MM.yy" becomes "dd.MM.yyyy".
    if (!format.contains(QStringLiteral("yyyy"))) {
        format.replace(QStringLiteral("yy"), QStringLiteral("yyyy"));
    }
    return format;
}

// The parent owns the edit and deletes it, so callers keep a plain pointer.
QLineEdit* CreateBorderlessEdit(QWidget* parent, const QString& objectName) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(objectName);
    edit->setFrame(false);
    return edit;
}

// A label keeps its place but may grow to the right, so that a wider font does not clip its text.
void FitLabelWidth(QLabel* label) {
    // The label never gets narrower than it was placed: one placed 40 pixels wide whose text needs
    // 52 becomes 52, one whose text needs 30 stays at 40.
    label->resize(std::max(label->width(), label->sizeHint().width()), label->height());
}

QPushButton* CreateButton(QWidget* parent, const QString& text, const QString& objectName) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(objectName);
    return button;
}

} // namespace

CRecordingDlg::CRecordingDlg(const QString& standardTargetDir, QWidget* parent)
    : CRecordingDlg(&CurrentMoment, standardTargetDir, parent) {}

CRecordingDlg::CRecordingDlg(Clock clock, const QString& standardTargetDir, QWidget* parent)
    : CTexturedDlg(parent), m_icon(QApplication::windowIcon()), m_clock(std::move(clock)),
      m_startTime(NextQuarterHour(m_clock())), m_date(m_startTime), m_destDir(standardTargetDir) {
    setWindowTitle(kCaption);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    m_tester = new CStreamTester({}, this);
    connect(m_tester, &CStreamTester::Finished, this, &CRecordingDlg::ShowTestResult);
    CreateControls();
    SetTabOrder();
    SetFixedSizeInDialogUnits(325, kDialogHeight);
}

CRecordingDlg::~CRecordingDlg() = default;

// The result is later than now even on an exact quarter: 10:15:00 gives 10:30:00. At 10:07:30 the
// quarter is 450 seconds old, so 900 - 450 = 450 seconds are added and the result is 10:15:00. A
// moment that cannot be broken into local fields comes back unchanged.
std::int64_t CRecordingDlg::NextQuarterHour(std::int64_t now) {
    const auto fields = BreakLocalTime(now);
    if (!fields) {
        return now;
    }
    // Counted in local time, so that zones half or three quarters of an hour off UTC get their own quarters.
    const std::int64_t intoQuarter = (fields->tm_min % 15) * 60 + fields->tm_sec;
    return now + kQuarterHourSeconds - intoQuarter;
}

void CRecordingDlg::CreateControls() {
    // Positions and sizes are in dialog units; the tab order is set afterwards, top to bottom.
    m_okButton = CreateButton(this, QStringLiteral("OK"), QStringLiteral("IDOK"));
    m_okButton->setDefault(true);
    PlaceControl(m_okButton, 268, kBottomY, 50, 14);
    connect(m_okButton, &QPushButton::clicked, this, &CRecordingDlg::accept);

    m_cancelButton = CreateButton(this, QStringLiteral("Cancel"), QStringLiteral("IDCANCEL"));
    PlaceControl(m_cancelButton, 209, kBottomY, 50, 14);
    connect(m_cancelButton, &QPushButton::clicked, this, &CRecordingDlg::reject);

    m_nameEdit = CreateBorderlessEdit(this, QStringLiteral("IDC_NAME"));
    PlaceControl(m_nameEdit, 47, 9, 139, 12);
    PlaceLabel(QStringLiteral("&Name:"), 7, 9, 22, 8, m_nameEdit);

    m_destDirEdit = CreateBorderlessEdit(this, QStringLiteral("IDC_DEST_DIR"));
    PlaceControl(m_destDirEdit, 47, 29, 240, 12);
    PlaceLabel(QStringLiteral("Dest&Dir:"), 7, 30, 27, 8, m_destDirEdit);
    m_browseButton = CreateButton(this, QStringLiteral("..."), QStringLiteral("IDC_BROWSE"));
    PlaceControl(m_browseButton, 291, 28, 27, 14);
    connect(m_browseButton, &QPushButton::clicked, this, &CRecordingDlg::BrowseForFolder);

    m_urlEdit = CreateBorderlessEdit(this, QStringLiteral("IDC_URL"));
    PlaceControl(m_urlEdit, 47, 49, 195, 12);
    PlaceLabel(QStringLiteral("&URL:"), 7, 51, 16, 8, m_urlEdit);
    m_testButton = CreateButton(this, kTestCaption, QStringLiteral("IDC_TEST_STREAM"));
    PlaceControl(m_testButton, 246, 48, 72, 14);
    connect(m_testButton, &QPushButton::clicked, this, &CRecordingDlg::TestStream);

    // What the last stream test found, and a busy bar while one runs.
    m_testResult = new QLabel(this);
    m_testResult->setObjectName(QStringLiteral("IDC_TEST_RESULT"));
    m_testResult->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_testResult->setTextFormat(Qt::PlainText);
    m_testResult->setTextInteractionFlags(Qt::TextSelectableByMouse);
    PlaceControl(m_testResult, 47, 66, 271, 40);
    m_testProgress = new QProgressBar(this);
    m_testProgress->setObjectName(QStringLiteral("IDC_TEST_PROGRESS"));
    m_testProgress->setRange(0, 0);
    m_testProgress->setTextVisible(false);
    PlaceControl(m_testProgress, 47, 108, 271, 8);
    m_testProgress->hide();

    m_startTimeEdit = new CTypingPicker<QTimeEdit>(this);
    m_startTimeEdit->setObjectName(QStringLiteral("IDC_START_TIME"));
    // The pickers only carry calendar fields; the local zone is applied by the calendar helpers.
    m_startTimeEdit->setTimeSpec(Qt::UTC);
    m_startTimeEdit->setDisplayFormat(TimeFormatWithSeconds(locale()));
    PlaceControl(m_startTimeEdit, 47, 121, 52, 14);
    PlaceLabel(QStringLiteral("Start &Time:"), 7, 123, 36, 8, m_startTimeEdit);
    connect(m_startTimeEdit, &QTimeEdit::timeChanged, this, &CRecordingDlg::UpdateStartNotes);

    m_dateEdit = new CTypingPicker<QDateEdit>(this);
    m_dateEdit->setObjectName(QStringLiteral("IDC_DATE"));
    m_dateEdit->setTimeSpec(Qt::UTC);
    m_dateEdit->setDisplayFormat(DateFormatWithFullYear(locale()));
    m_dateEdit->setCalendarPopup(true);
    // The range reaches back before 1970, so that a date without a start moment can be entered and refused.
    m_dateEdit->setDateRange(kEarliestPickerDate, QDate(9999, 12, 31));
    PlaceControl(m_dateEdit, 144, 121, 100, 14);
    PlaceLabel(QStringLiteral("D&ate:"), 121, 123, 19, 8, m_dateEdit);
    connect(m_dateEdit, &QDateEdit::dateChanged, this, &CRecordingDlg::UpdateWeekdayLabel);
    connect(m_dateEdit, &QDateEdit::dateChanged, this, &CRecordingDlg::UpdateStartNotes);

    CreateZoneControls();

    m_durationEdit = CreateBorderlessEdit(this, QStringLiteral("IDC_DURATION"));
    PlaceControl(m_durationEdit, 47, kDurationY, 40, 12);
    PlaceLabel(QStringLiteral("Du&ration:"), 7, kDurationY + 2, 31, 8, m_durationEdit);
    PlaceLabel(QStringLiteral("minutes"), 96, kDurationY + 2, 26, 8, nullptr);

    // Padding: the window opens early minutes before the start and closes late minutes after the planned end.
    const auto minutesSpin = [this](const QString& name, int most, const QString& tip) {
        auto* spin = new QSpinBox(this);
        spin->setObjectName(name);
        spin->setRange(0, most);
        spin->setSuffix(QStringLiteral(" min"));
        spin->setToolTip(tip);
        return spin;
    };
    m_earlySpin = minutesSpin(QStringLiteral("IDC_EARLY"), kMaxEarlyMinutes,
                              QStringLiteral("Start recording this many minutes before the start time."));
    PlaceControl(m_earlySpin, 154, kDurationY - 1, 40, 14);
    PlaceLabel(QStringLiteral("&Early:"), 130, kDurationY + 2, 22, 8, m_earlySpin);
    m_lateSpin = minutesSpin(QStringLiteral("IDC_LATE"), kMaxLateMinutes,
                             QStringLiteral("Go on recording this many minutes after the planned end."));
    PlaceControl(m_lateSpin, 226, kDurationY - 1, 40, 14);
    PlaceLabel(QStringLiteral("&Late:"), 204, kDurationY + 2, 20, 8, m_lateSpin);

    CreateRepeatControls();
    CreateTitleControls();

    m_bufferSlider = new QSlider(Qt::Horizontal, this);
    m_bufferSlider->setObjectName(QStringLiteral("IDC_BUFFER"));
    m_bufferSlider->setTickPosition(QSlider::NoTicks);
    PlaceControl(m_bufferSlider, 43, kBottomY + 2, 100, 12);
    PlaceLabel(QStringLiteral("&Buffer:"), 7, kBottomY + 3, 24, 8, m_bufferSlider);
    connect(m_bufferSlider, &QSlider::valueChanged, this, &CRecordingDlg::UpdateBufferLabel);

    m_bufferLabel = PlaceLabel(QStringLiteral("8 KB"), 147, kBottomY + 3, 40, 8, nullptr);
    m_bufferLabel->setObjectName(QStringLiteral("IDC_BUFFER_LABEL"));
}

void CRecordingDlg::CreateTitleControls() {
    m_readTitlesCheck = new QCheckBox(QStringLiteral("Read tra&ck titles"), this);
    m_readTitlesCheck->setObjectName(QStringLiteral("IDC_READ_TITLES"));
    m_readTitlesCheck->setToolTip(
        QStringLiteral("Ask the station for the title of each track and write them to a cue sheet beside the file."));
    PlaceControl(m_readTitlesCheck, 47, kTitlesY + 2, 80, 10);
    m_splitTitlesCheck = new QCheckBox(QStringLiteral("S&plit the file by title"), this);
    m_splitTitlesCheck->setObjectName(QStringLiteral("IDC_SPLIT_TITLES"));
    m_splitTitlesCheck->setToolTip(
        QStringLiteral("One file per track, cut between two frames. This works for MP3 and AAC streams; other formats "
                       "are recorded whole, and the log says why."));
    PlaceControl(m_splitTitlesCheck, 135, kTitlesY + 2, 100, 10);
    // Splitting goes by the titles, so it counts only while they are read.
    connect(m_readTitlesCheck, &QCheckBox::toggled, m_splitTitlesCheck, &QCheckBox::setEnabled);
}

void CRecordingDlg::CreateZoneControls() {
    m_zoneBox = new ZoneBox(this);
    m_zoneBox->setObjectName(QStringLiteral("IDC_ZONE"));
    PlaceControl(m_zoneBox, 47, kZoneY, 160, 14);
    PlaceLabel(QStringLiteral("&Zone:"), 7, kZoneY + 2, 22, 8, m_zoneBox);
    connect(m_zoneBox, &QComboBox::currentTextChanged, this, &CRecordingDlg::UpdateStartNotes);

    // Under the start: where it falls in the program's local time, and a warning when the clocks skip it or pass it
    // twice. Neither refuses anything.
    m_startHereLabel = new QLabel(this);
    m_startHereLabel->setObjectName(QStringLiteral("IDC_START_HERE"));
    m_startHereLabel->setTextFormat(Qt::PlainText);
    PlaceControl(m_startHereLabel, 47, kStartHereY, 271, 8);
    m_startWarningLabel = new QLabel(this);
    m_startWarningLabel->setObjectName(QStringLiteral("IDC_START_WARNING"));
    m_startWarningLabel->setTextFormat(Qt::PlainText);
    m_startWarningLabel->setWordWrap(true);
    m_startWarningLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QPalette warning = m_startWarningLabel->palette();
    warning.setColor(QPalette::WindowText, kWarningText);
    m_startWarningLabel->setPalette(warning);
    PlaceControl(m_startWarningLabel, 47, kStartWarningY, 271, 16);
}

void CRecordingDlg::CreateRepeatControls() {
    // One tab stop for the group, on the checked button; the arrow keys move the choice (UpdateTypeTabStop).
    m_typeGroup = new QButtonGroup(this);
    struct Radio {
        const char* text;
        const char* name;
        int x;
        int y;
        int width;
    };
    const std::array<Radio, 4> radios = {{
        {"once", "IDC_ONCE", 47, kTypeY, 31},
        {"daily", "IDC_DAILY", 91, kTypeY, 31},
        {"weekly", "IDC_WEEKLY", 135, kTypeY, 177},
        {"on weekdays", "IDC_WEEKDAYS", 47, kWeekdaysY + 2, 58},
    }};
    for (int index = 0; index < static_cast<int>(radios.size()); ++index) {
        const Radio& shown = radios[static_cast<std::size_t>(index)];
        auto* radio = new QRadioButton(QString::fromLatin1(shown.text), this);
        radio->setObjectName(QString::fromLatin1(shown.name));
        PlaceControl(radio, shown.x, shown.y, shown.width, 10);
        m_typeGroup->addButton(radio, index);
        if (kTypeOfIndex[static_cast<std::size_t>(index)] == RecordingType::Weekly) {
            m_weeklyRadio = radio;
        }
    }
    m_typeLabel = PlaceLabel(QStringLiteral("T&ype:"), 7, kTypeY, 20, 8, m_typeGroup->button(0));
    connect(m_typeGroup, &QButtonGroup::idToggled, this, &CRecordingDlg::UpdateTypeTabStop);
    connect(m_typeGroup, &QButtonGroup::idToggled, this, &CRecordingDlg::UpdateRepeatControls);

    for (std::size_t index = 0; index < kDayToggles.size(); ++index) {
        const DayToggle& day = kDayToggles[index];
        auto* toggle = new QPushButton(locale().dayName(day.qtDay, QLocale::ShortFormat), this);
        toggle->setObjectName(QStringLiteral("IDC_DAY_") + QString::fromLatin1(day.word).toUpper());
        toggle->setCheckable(true);
        PlaceControl(toggle, 107 + 30 * static_cast<int>(index), kWeekdaysY, 27, 14);
        m_dayToggles[index] = toggle;
    }

    // A repeating entry's first and last day, each optional: a date counts only while its box is ticked.
    const auto createDay = [this](const QString& text, const QString& name, int x, QCheckBox*& check,
                                  QDateEdit*& edit) {
        check = new QCheckBox(text, this);
        check->setObjectName(name + QStringLiteral("_SET"));
        PlaceControl(check, x, kDaysY + 2, 36, 10);
        edit = new CTypingPicker<QDateEdit>(this);
        edit->setObjectName(name);
        edit->setTimeSpec(Qt::UTC);
        edit->setDisplayFormat(DateFormatWithFullYear(locale()));
        edit->setCalendarPopup(true);
        edit->setDateRange(QDate(1970, 1, 1), QDate(3000, 12, 31));
        PlaceControl(edit, x + 38, kDaysY, 80, 14);
        connect(check, &QCheckBox::toggled, this, &CRecordingDlg::UpdateRepeatControls);
    };
    createDay(QStringLiteral("&From"), QStringLiteral("IDC_FIRST_DAY"), 47, m_firstDayCheck, m_firstDayEdit);
    createDay(QStringLiteral("Unt&il"), QStringLiteral("IDC_LAST_DAY"), 175, m_lastDayCheck, m_lastDayEdit);
}

// The buddy may be null for plain text such as a unit. The label is placed before its width is
// fitted, because fitting starts from the placed size.
QLabel* CRecordingDlg::PlaceLabel(const QString& text, int x, int y, int width, int height, QWidget* buddy) {
    auto* label = new QLabel(text, this);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setBuddy(buddy);
    PlaceControl(label, x, y, width, height);
    FitLabelWidth(label);
    return label;
}

void CRecordingDlg::SetTabOrder() {
    // Top to bottom, left to right, then OK and Cancel. The unchecked radio buttons are no tab stops.
    std::vector<QWidget*> order = {m_nameEdit,     m_destDirEdit,   m_browseButton, m_urlEdit,
                                   m_testButton,   m_startTimeEdit, m_dateEdit,     m_zoneBox,
                                   m_durationEdit, m_earlySpin,     m_lateSpin};
    for (QAbstractButton* radio : m_typeGroup->buttons()) {
        order.push_back(radio);
    }
    order.insert(order.end(), m_dayToggles.begin(), m_dayToggles.end());
    order.insert(order.end(), {m_firstDayCheck, m_firstDayEdit, m_lastDayCheck, m_lastDayEdit, m_readTitlesCheck,
                               m_splitTitlesCheck, m_bufferSlider, m_okButton, m_cancelButton});
    for (std::size_t i = 1; i < order.size(); ++i) {
        setTabOrder(order[i - 1], order[i]);
    }
}

void CRecordingDlg::FillFromEntry(const CRecording& entry) {
    m_loaded = RecordingSettings::Of(entry);
    m_startTime = entry.m_start;
    m_date = entry.m_start;
    m_typeIndex = 0;
    for (std::int32_t index = 0; index < static_cast<std::int32_t>(kTypeOfIndex.size()); ++index) {
        if (kTypeOfIndex[index] == entry.m_type) {
            m_typeIndex = index;
        }
    }
    m_zone = entry.m_zone;
    m_weekdays = entry.m_weekdays;
    m_firstDay = entry.m_firstDay;
    m_lastDay = entry.m_lastDay;
    m_earlyMinutes = entry.m_earlyMinutes;
    m_lateMinutes = entry.m_lateMinutes;
    m_duration = entry.m_duration;
    m_destDir = QString::fromStdString(entry.m_destDir);
    m_name = QString::fromStdString(entry.m_name);
    m_url = QString::fromStdString(entry.m_url);
    m_bufferKB = entry.m_bufferKB;
    m_readTitles = entry.m_readTitles != 0;
    m_splitTitles = entry.m_splitTitles != 0;
}

void CRecordingDlg::ApplyToEntry(CRecording& entry) const {
    // Without a passed OK an entry keeps its start.
    if (m_start) {
        entry.m_start = *m_start;
    }
    if (m_typeIndex >= 0 && m_typeIndex < static_cast<std::int32_t>(kTypeOfIndex.size())) {
        entry.m_type = kTypeOfIndex[m_typeIndex];
    }
    entry.m_zone = m_zone;
    entry.m_weekdays = m_weekdays;
    entry.m_firstDay = m_firstDay;
    entry.m_lastDay = m_lastDay;
    entry.m_earlyMinutes = m_earlyMinutes;
    entry.m_lateMinutes = m_lateMinutes;
    entry.m_duration = m_duration;
    entry.m_destDir = m_destDir.toStdString();
    entry.m_name = m_name.toStdString();
    entry.m_url = m_url.toStdString();
    entry.m_bufferKB = m_bufferKB;
    entry.m_readTitles = m_readTitles ? 1 : 0;
    entry.m_splitTitles = m_splitTitles ? 1 : 0;
}

void CRecordingDlg::showEvent(QShowEvent* event) {
    // Runs once per dialog object: a dialog hidden and shown again must not have the user's typing
    // overwritten by the stored values.
    if (!m_initialised) {
        m_initialised = true;
        InitDialog();
    }
    CTexturedDlg::showEvent(event);
}

void CRecordingDlg::InitDialog() {
    m_nameEdit->setText(m_name);
    m_urlEdit->setText(m_url);
    m_destDirEdit->setText(m_destDir);
    m_durationEdit->setText(QString::number(m_duration));

    // A moment without a calendar date shows midnight and the earliest date, which OK refuses.
    const auto startFields = FieldsOf(m_startTime, m_zone);
    m_startTimeEdit->setTime(startFields ? startFields->time : QTime(0, 0));
    const auto dateFields = FieldsOf(m_date, m_zone);
    m_dateEdit->setDate(dateFields ? dateFields->date : kEarliestPickerDate);
    m_zoneBox->SetZone(QString::fromStdString(m_zone));

    // Without a set of its own the toggles offer the start's weekday, as weekly would.
    const QDate shownDate = m_dateEdit->date();
    for (std::size_t index = 0; index < kDayToggles.size(); ++index) {
        const DayToggle& day = kDayToggles[index];
        m_dayToggles[index]->setChecked(m_weekdays != 0 ? (m_weekdays & day.bit) != 0
                                                        : day.qtDay == shownDate.dayOfWeek());
    }
    const auto firstDay = DateOfNumber(m_firstDay);
    m_firstDayCheck->setChecked(firstDay.has_value());
    m_firstDayEdit->setDate(firstDay.value_or(shownDate));
    const auto lastDay = DateOfNumber(m_lastDay);
    m_lastDayCheck->setChecked(lastDay.has_value());
    m_lastDayEdit->setDate(lastDay.value_or(shownDate));
    // The spin boxes hold a stored value out of range to their ends, as loading does.
    m_earlySpin->setValue(m_earlyMinutes);
    m_lateSpin->setValue(m_lateMinutes);
    m_readTitlesCheck->setChecked(m_readTitles);
    m_splitTitlesCheck->setChecked(m_splitTitles);
    m_splitTitlesCheck->setEnabled(m_readTitles);

    m_typeGroup->setExclusive(false);
    for (QAbstractButton* radio : m_typeGroup->buttons()) {
        radio->setChecked(m_typeGroup->id(radio) == m_typeIndex);
    }
    m_typeGroup->setExclusive(true);
    UpdateTypeTabStop();
    UpdateRepeatControls();

    setWindowIcon(m_icon);
    // The range first, so that the position is not clamped by the slider's default range.
    m_bufferSlider->setRange(kMinBufferKB, kMaxBufferKB);
    m_bufferSlider->setValue(m_bufferKB);
    UpdateBufferLabel();
    UpdateWeekdayLabel();
    UpdateStartNotes();
    m_nameEdit->setFocus();
}

// The dialog closes only when the check passes; otherwise it stays open with the typed values.
void CRecordingDlg::accept() {
    if (ReadAndTestValues()) {
        CTexturedDlg::accept();
    }
}

void CRecordingDlg::done(int result) {
    // Whichever way the dialog ends, a running stream test is not waited for.
    m_tester->Stop();
    CTexturedDlg::done(result);
}

bool CRecordingDlg::ReadAndTestValues() {
    // The one check of a whole recording, in the order of the fields on the screen; the questions come only when
    // every field is acceptable.
    const std::int32_t typeIndex = m_typeGroup->checkedId();
    const RecordingType type = CheckedType();
    RecordingSettings typed;
    typed.m_type = type;
    RecordingTexts texts = {
        {RecordingField::Name, m_nameEdit->text()},
        {RecordingField::DestDir, m_destDirEdit->text()},
        {RecordingField::Url, m_urlEdit->text()},
        {RecordingField::Zone, m_zoneBox->Zone()},
        {RecordingField::Start, StartText(m_dateEdit->date(), m_startTimeEdit->time())},
        {RecordingField::Duration, m_durationEdit->text()},
        {RecordingField::Type, FieldText(typed, RecordingField::Type)},
        {RecordingField::Weekdays, CheckedDaysText()},
        {RecordingField::BufferKB, QString::number(m_bufferSlider->value())},
        {RecordingField::Early, QString::number(m_earlySpin->value())},
        {RecordingField::Late, QString::number(m_lateSpin->value())},
        {RecordingField::ReadTitles, SwitchText(m_readTitlesCheck->isChecked())},
    };
    // A once recording leaves its first and last day as they were (the controls are off for it).
    if (type != RecordingType::Once) {
        texts[RecordingField::FirstDay] = DayText(m_firstDayCheck, m_firstDayEdit);
        texts[RecordingField::LastDay] = DayText(m_lastDayCheck, m_lastDayEdit);
    }
    // Without titles, splitting keeps what it was (its box is off then).
    if (m_readTitlesCheck->isChecked()) {
        texts[RecordingField::SplitTitles] = SwitchText(m_splitTitlesCheck->isChecked());
    }
    const auto result = CheckRecordingForm(texts, m_loaded, m_clock());
    if (const auto* refusal = std::get_if<CheckRefusal>(&result)) {
        Refuse(*refusal);
        return false;
    }
    const CheckedRecording& checked = std::get<CheckedRecording>(result);

    if (checked.m_folderMissing) {
        if (!CMessageBox::Question(this, CreateFolderQuestion(checked.m_folderToCreate), QMessageBox::Yes)) {
            m_destDirEdit->setFocus();
            return false;
        }
        if (const auto refusal = CreateDestDir(checked.m_folderToCreate)) {
            Refuse(*refusal);
            return false;
        }
    }
    if (checked.m_windowPassed && !CMessageBox::Question(this, PassedWindowQuestion(), QMessageBox::No)) {
        m_dateEdit->setFocus();
        return false;
    }

    const RecordingSettings& settings = checked.m_settings;
    m_name = QString::fromStdString(settings.m_name);
    m_destDir = QString::fromStdString(settings.m_destDir);
    m_destDirEdit->setText(m_destDir);
    m_url = QString::fromStdString(settings.m_url);
    m_urlEdit->setText(m_url);
    m_start = settings.m_start;
    m_startTime = *m_start;
    m_date = *m_start;
    m_duration = settings.m_duration;
    m_typeIndex = typeIndex;
    m_bufferKB = settings.m_bufferKB;
    m_zone = settings.m_zone;
    m_weekdays = settings.m_weekdays;
    m_firstDay = settings.m_firstDay;
    m_lastDay = settings.m_lastDay;
    m_earlyMinutes = settings.m_earlyMinutes;
    m_lateMinutes = settings.m_lateMinutes;
    m_readTitles = settings.m_readTitles != 0;
    m_splitTitles = settings.m_splitTitles != 0;
    return true;
}

void CRecordingDlg::Refuse(const CheckRefusal& refusal) {
    CMessageBox::Warning(this, refusal.m_message);
    QWidget* field = FieldWidget(refusal.m_field);
    field->setFocus();
    if (auto* edit = qobject_cast<QLineEdit*>(field)) {
        edit->selectAll();
    } else if (auto* picker = qobject_cast<QDateTimeEdit*>(field)) {
        picker->selectAll();
    } else if (auto* box = qobject_cast<QComboBox*>(field)) {
        box->lineEdit()->selectAll();
    }
}

QWidget* CRecordingDlg::FieldWidget(RecordingField field) const {
    switch (field) {
    case RecordingField::Name:
        return m_nameEdit;
    case RecordingField::DestDir:
        return m_destDirEdit;
    case RecordingField::Url:
        return m_urlEdit;
    case RecordingField::Start:
        return m_dateEdit;
    case RecordingField::Duration:
        return m_durationEdit;
    case RecordingField::Type:
        return m_typeGroup->checkedButton() != nullptr ? m_typeGroup->checkedButton() : m_typeGroup->button(0);
    case RecordingField::BufferKB:
        return m_bufferSlider;
    case RecordingField::Zone:
        return m_zoneBox;
    case RecordingField::Weekdays:
        return m_dayToggles.front();
    case RecordingField::FirstDay:
        return m_firstDayEdit;
    case RecordingField::LastDay:
        return m_lastDayEdit;
    case RecordingField::Early:
        return m_earlySpin;
    case RecordingField::Late:
        return m_lateSpin;
    case RecordingField::ReadTitles:
        return m_readTitlesCheck;
    case RecordingField::SplitTitles:
        return m_splitTitlesCheck;
    case RecordingField::Id: // not edited, so never refused
        break;
    }
    return m_nameEdit;
}

void CRecordingDlg::UpdateWeekdayLabel() {
    // The weekday of the picked day itself: every day the picker shows has one, in the locale's own spelling.
    const QDate date = m_dateEdit->date();
    // QDate and QLocale both number the weekdays from 1 for Monday to 7 for Sunday, so the value
    // passes through unconverted: 3 gives "every Wednesday" in an English locale.
    m_weeklyRadio->setText(kWeekdayPrefix + locale().dayName(date.dayOfWeek(), QLocale::LongFormat));
}

RecordingType CRecordingDlg::CheckedType() const {
    const std::int32_t typeIndex = m_typeGroup->checkedId();
    return typeIndex >= 0 && typeIndex < static_cast<std::int32_t>(kTypeOfIndex.size()) ? kTypeOfIndex[typeIndex]
                                                                                        : RecordingType::Once;
}

QString CRecordingDlg::CheckedDaysText() const {
    // In the words the command line takes, so the form reads both the same way.
    QStringList days;
    for (std::size_t index = 0; index < kDayToggles.size(); ++index) {
        if (m_dayToggles[index]->isChecked()) {
            days << QString::fromLatin1(kDayToggles[index].word);
        }
    }
    return days.join(u',');
}

void CRecordingDlg::UpdateRepeatControls() {
    const RecordingType type = CheckedType();
    for (QPushButton* toggle : m_dayToggles) {
        toggle->setVisible(type == RecordingType::Weekdays);
    }
    const bool repeats = type != RecordingType::Once;
    m_firstDayCheck->setEnabled(repeats);
    m_lastDayCheck->setEnabled(repeats);
    m_firstDayEdit->setEnabled(repeats && m_firstDayCheck->isChecked());
    m_lastDayEdit->setEnabled(repeats && m_lastDayCheck->isChecked());
    UpdateStartNotes();
}

void CRecordingDlg::UpdateStartNotes() {
    // The pickers' set-up while the controls are made says nothing yet.
    if (!m_initialised) {
        return;
    }
    // Computed by the entry's zone from the start as typed, as the form reads it at OK.
    const std::string zone = m_zoneBox->Zone().toStdString();
    const QDate date = m_dateEdit->date();
    const QTime time = m_startTimeEdit->time();
    m_startHereLabel->setText(StartHereText(zone, date, time));
    // A repeating show meets a change of the clocks only on some of its days, which the log tells when it comes.
    m_startWarningLabel->setText(CheckedType() == RecordingType::Once ? DaylightSavingWarning(zone, date, time)
                                                                      : QString());
}

void CRecordingDlg::UpdateBufferLabel() {
    m_bufferLabel->setText(QStringLiteral("%1 KB").arg(m_bufferSlider->value()));
}

void CRecordingDlg::UpdateTypeTabStop() {
    // Only the checked button is a tab stop, as in any radio group; the label's mnemonic leads to it too.
    for (QAbstractButton* radio : m_typeGroup->buttons()) {
        // The other buttons can still be clicked. With none checked, no button is reached by Tab
        // and the label keeps its former buddy.
        radio->setFocusPolicy(radio->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
        if (radio->isChecked()) {
            m_typeLabel->setBuddy(radio);
        }
    }
}

void CRecordingDlg::BrowseForFolder() {
    // The picker gets the text in the box rather than m_destDir, which does not follow typing.
    const QString typed = m_destDirEdit->text();
    const QString chosen = CFolderPicker::PickExisting(this, kBrowseTitle, typed);
    // Cancelled: the box stays as it was.
    if (chosen.isEmpty()) {
        return;
    }
    // The recorder puts file names directly behind the folder.
    m_destDir = FolderWithSeparator(QDir::toNativeSeparators(chosen));
    // OK reads the box again, so the user may still edit the picked folder.
    m_destDirEdit->setText(m_destDir);
}

void CRecordingDlg::TestStream() {
    // The one button both starts and stops. Its caption and the busy bar are put back in
    // ShowTestResult, not here.
    if (m_tester->IsRunning()) {
        m_tester->Stop();
        return;
    }
    // The test uses a trimmed copy and leaves the box as typed. A URL that fails the check is
    // reported in the result area without a message box, and no test starts.
    const QString url = TrimmedUrl(m_urlEdit->text());
    if (const auto refusal = CheckUrl(url)) {
        SetTestText(refusal->m_message);
        m_urlEdit->setFocus();
        return;
    }
    SetTestText(QStringLiteral("Testing %1 ...").arg(url));
    m_testProgress->show();
    m_testButton->setText(kStopTestCaption);
    // Started last, so that a result delivered during the call would not be overwritten by the
    // "Testing" text or leave the busy bar showing.
    m_tester->Start(m_nameEdit->text(), url);
}

void CRecordingDlg::ShowTestResult(const StreamProbeResult& result) {
    m_testProgress->hide();
    m_testButton->setText(kTestCaption);
    SetTestText(CStreamTester::Describe(result));
}

void CRecordingDlg::SetTestText(const QString& text) {
    // Long lines (a URL) are cut in the middle; the whole text stays in the tool tip.
    const QFontMetrics metrics(m_testResult->font());
    // Elision works on a single line, so the text is split, each line is fitted to the label's
    // width by itself, and the lines are joined again; a long URL then does not shorten the lines
    // around it.
    QStringList lines = text.split(u'\n');
    for (QString& line : lines) {
        line = metrics.elidedText(line, Qt::ElideMiddle, m_testResult->contentsRect().width());
    }
    m_testResult->setText(lines.join(u'\n'));
    m_testResult->setToolTip(text);
}
