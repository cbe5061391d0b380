#include "ui/RecordingDlg.h"

#include "model/Calendar.h"
#include "ui/DurationText.h"
#include "ui/FolderPicker.h"
#include "ui/MessageBox.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDateEdit>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QSlider>
#include <QTimeEdit>

#include <algorithm>
#include <array>

namespace {

// A folder typed as "~/..." means the user's home folder, as in a shell; the recorder takes paths literally.
QString WithHomeFolder(const QString& typed) {
    if (!typed.startsWith(QStringLiteral("~/"))) {
        return typed;
    }
    return QDir::homePath() + typed.mid(1);
}

const QString kCaption = QStringLiteral("A Recording");
const QString kNotANumberMessage = QStringLiteral("Please enter a positive integer.");
const QString kRangeMessage = QStringLiteral("Please enter an integer between %1 and %2.");
const QString kInvalidStartMessage =
    QStringLiteral("The chosen date and time cannot be used as a start. Please pick a date from 1970 to 3000.");
const QString kBrowseTitle = QStringLiteral("Please pick a destination dir for your recording.");
const QString kWeekdayPrefix = QStringLiteral("every ");

// Indexed by WeekdayOf: 1 = Sunday to 7 = Saturday.
const std::array<QString, 8> kWeekdayNames = {
    QString(),
    QStringLiteral("sunday"),
    QStringLiteral("monday"),
    QStringLiteral("tuesday"),
    QStringLiteral("wednesday"),
    QStringLiteral("thursday"),
    QStringLiteral("friday"),
    QStringLiteral("saturday"),
};

// The radio buttons in order: their index is the type index.
constexpr std::array<RecordingType, 3> kTypeOfIndex = {RecordingType::Once, RecordingType::Daily,
                                                       RecordingType::Weekly};

// The date a time picker keeps behind its value when its moment has no calendar date.
const QDate kFallbackPickerDate(2000, 1, 1);

struct LocalFields {
    QDate date;
    QTime time;
};

std::optional<LocalFields> FieldsOf(std::int64_t moment) {
    const auto fields = BreakLocalTime(moment);
    if (!fields) {
        return std::nullopt;
    }
    return LocalFields{QDate(fields->tm_year + 1900, fields->tm_mon + 1, fields->tm_mday),
                       QTime(fields->tm_hour, fields->tm_min, fields->tm_sec)};
}

std::optional<std::int64_t> MomentOf(QDate date, QTime time) {
    if (!date.isValid() || !time.isValid()) {
        return std::nullopt;
    }
    return MakeLocalTime(date.year(), date.month(), date.day(), time.hour(), time.minute(), time.second());
}

// The locale's short time format, with seconds added where it has none.
QString TimeFormatWithSeconds(const QLocale& locale) {
    QString format = locale.timeFormat(QLocale::ShortFormat);
    if (format.contains(u's')) {
        return format;
    }
    const qsizetype minutes = format.lastIndexOf(QStringLiteral("mm"));
    if (minutes < 0) {
        return QStringLiteral("HH:mm:ss");
    }
    return format.insert(minutes + 2, QStringLiteral(":ss"));
}

// The locale's short date format, always with a four-digit year.
QString DateFormatWithFullYear(const QLocale& locale) {
    QString format = locale.dateFormat(QLocale::ShortFormat);
    if (!format.contains(QStringLiteral("yyyy"))) {
        format.replace(QStringLiteral("yy"), QStringLiteral("yyyy"));
    }
    return format;
}

QLineEdit* CreateBorderlessEdit(QWidget* parent, const QString& objectName) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(objectName);
    edit->setFrame(false);
    return edit;
}

QLabel* CreateLabel(QWidget* parent, const QString& text) {
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

// A label keeps its place but may grow to the right, so that a wider font does not clip its text.
void FitLabelWidth(QLabel* label) {
    label->resize(std::max(label->width(), label->sizeHint().width()), label->height());
}

QPushButton* CreateButton(QWidget* parent, const QString& text, const QString& objectName) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(objectName);
    return button;
}

} // namespace

CRecordingDlg::CRecordingDlg(QWidget* parent) : CRecordingDlg(CurrentMoment(), parent) {}

CRecordingDlg::CRecordingDlg(std::int64_t now, QWidget* parent)
    : CTexturedDlg(parent), m_icon(QApplication::windowIcon()), m_startTime(now), m_date(now) {
    setWindowTitle(kCaption);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    CreateControls();
    SetFixedSizeInDialogUnits(325, 150);
}

CRecordingDlg::~CRecordingDlg() = default;

void CRecordingDlg::CreateControls() {
    // Created in tab order; positions and sizes are in dialog units.
    m_okButton = CreateButton(this, QStringLiteral("OK"), QStringLiteral("IDOK"));
    m_okButton->setDefault(true);
    PlaceControl(m_okButton, 268, 129, 50, 14);

    m_cancelButton = CreateButton(this, QStringLiteral("Cancel"), QStringLiteral("IDCANCEL"));
    PlaceControl(m_cancelButton, 209, 129, 50, 14);

    m_nameEdit = CreateBorderlessEdit(this, QStringLiteral("IDC_NAME"));
    PlaceControl(m_nameEdit, 47, 9, 139, 12);
    PlaceLabel(QStringLiteral("Name:"), 7, 9, 22, 8);
    PlaceLabel(QStringLiteral("URL:"), 7, 51, 16, 8);

    m_urlEdit = CreateBorderlessEdit(this, QStringLiteral("IDC_URL"));
    PlaceControl(m_urlEdit, 47, 49, 271, 12);

    m_startTimeEdit = new QTimeEdit(this);
    m_startTimeEdit->setObjectName(QStringLiteral("IDC_START_TIME"));
    // The pickers only carry calendar fields; the local zone is applied by the calendar helpers.
    m_startTimeEdit->setTimeSpec(Qt::UTC);
    m_startTimeEdit->setDisplayFormat(TimeFormatWithSeconds(locale()));
    PlaceControl(m_startTimeEdit, 47, 69, 52, 14);
    PlaceLabel(QStringLiteral("Start Time:"), 7, 71, 36, 8);
    PlaceLabel(QStringLiteral("Duration:"), 7, 93, 31, 8);

    m_durationEdit = CreateBorderlessEdit(this, QStringLiteral("IDC_DURATION"));
    PlaceControl(m_durationEdit, 47, 91, 40, 12);
    PlaceLabel(QStringLiteral("minutes"), 96, 93, 26, 8);
    PlaceLabel(QStringLiteral("DestDir:"), 7, 30, 27, 8);

    m_destDirEdit = CreateBorderlessEdit(this, QStringLiteral("IDC_DEST_DIR"));
    PlaceControl(m_destDirEdit, 47, 29, 240, 12);
    PlaceLabel(QStringLiteral("Date:"), 121, 71, 19, 8);

    m_dateEdit = new QDateEdit(this);
    m_dateEdit->setObjectName(QStringLiteral("IDC_DATE"));
    m_dateEdit->setTimeSpec(Qt::UTC);
    m_dateEdit->setDisplayFormat(DateFormatWithFullYear(locale()));
    m_dateEdit->setCalendarPopup(true);
    // The range reaches back before 1970, so that a date without a start moment can be entered and refused.
    m_dateEdit->setDateRange(QDate(1752, 9, 14), QDate(9999, 12, 31));
    PlaceControl(m_dateEdit, 144, 69, 100, 14);
    connect(m_dateEdit, &QDateEdit::dateChanged, this, &CRecordingDlg::UpdateWeekdayLabel);

    // The radio buttons are no tab stops; a click or the arrow keys move between them.
    m_typeGroup = new QButtonGroup(this);
    const std::array<std::pair<QString, QString>, 3> radios = {{
        {QStringLiteral("once"), QStringLiteral("IDC_ONCE")},
        {QStringLiteral("daily"), QStringLiteral("IDC_DAILY")},
        {QStringLiteral("weekly"), QStringLiteral("IDC_WEEKLY")},
    }};
    const std::array<int, 3> radioX = {47, 91, 135};
    const std::array<int, 3> radioWidth = {31, 31, 177};
    for (int index = 0; index < 3; ++index) {
        auto* radio = new QRadioButton(radios[index].first, this);
        radio->setObjectName(radios[index].second);
        radio->setFocusPolicy(Qt::ClickFocus);
        PlaceControl(radio, radioX[index], 113, radioWidth[index], 10);
        m_typeGroup->addButton(radio, index);
        m_weeklyRadio = radio;
    }

    m_browseButton = CreateButton(this, QStringLiteral("..."), QStringLiteral("IDC_BROWSE"));
    PlaceControl(m_browseButton, 291, 28, 27, 14);
    connect(m_browseButton, &QPushButton::clicked, this, &CRecordingDlg::BrowseForFolder);

    PlaceLabel(QStringLiteral("Buffer:"), 7, 132, 24, 8);
    PlaceLabel(QStringLiteral("Type:"), 7, 113, 20, 8);

    m_bufferSlider = new QSlider(Qt::Horizontal, this);
    m_bufferSlider->setObjectName(QStringLiteral("IDC_BUFFER"));
    m_bufferSlider->setTickPosition(QSlider::NoTicks);
    PlaceControl(m_bufferSlider, 43, 131, 100, 12);
    connect(m_bufferSlider, &QSlider::valueChanged, this, &CRecordingDlg::UpdateBufferLabel);

    m_bufferLabel = PlaceLabel(QStringLiteral("8 KB"), 147, 132, 40, 8);
    m_bufferLabel->setObjectName(QStringLiteral("IDC_BUFFER_LABEL"));

    connect(m_okButton, &QPushButton::clicked, this, &CRecordingDlg::accept);
    connect(m_cancelButton, &QPushButton::clicked, this, &CRecordingDlg::reject);
}

QLabel* CRecordingDlg::PlaceLabel(const QString& text, int x, int y, int width, int height) {
    QLabel* label = CreateLabel(this, text);
    PlaceControl(label, x, y, width, height);
    FitLabelWidth(label);
    return label;
}

void CRecordingDlg::FillFromEntry(const CRecording& entry) {
    m_startTime = entry.m_start;
    m_date = entry.m_start;
    m_typeIndex = 0;
    for (std::int32_t index = 0; index < static_cast<std::int32_t>(kTypeOfIndex.size()); ++index) {
        if (kTypeOfIndex[index] == entry.m_type) {
            m_typeIndex = index;
        }
    }
    m_duration = entry.m_duration;
    m_destDir = QString::fromStdString(entry.m_destDir);
    m_name = QString::fromStdString(entry.m_name);
    m_url = QString::fromStdString(entry.m_url);
    m_bufferKB = entry.m_bufferKB;
}

void CRecordingDlg::ApplyToEntry(CRecording& entry) const {
    // OK has made sure the start can be composed; without a passed OK an entry keeps its start.
    if (const auto start = ComposeStart()) {
        entry.m_start = *start;
    }
    if (m_typeIndex >= 0 && m_typeIndex < static_cast<std::int32_t>(kTypeOfIndex.size())) {
        entry.m_type = kTypeOfIndex[m_typeIndex];
    }
    entry.m_duration = m_duration;
    entry.m_destDir = m_destDir.toStdString();
    entry.m_name = m_name.toStdString();
    entry.m_url = m_url.toStdString();
    entry.m_bufferKB = m_bufferKB;
}

void CRecordingDlg::showEvent(QShowEvent* event) {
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
    const auto startFields = FieldsOf(m_startTime);
    m_timePickerDate = startFields ? startFields->date : kFallbackPickerDate;
    m_startTimeEdit->setTime(startFields ? startFields->time : QTime(0, 0));
    const auto dateFields = FieldsOf(m_date);
    m_datePickerTime = dateFields ? dateFields->time : QTime(0, 0);
    m_dateEdit->setDate(dateFields ? dateFields->date : m_dateEdit->minimumDate());

    m_typeGroup->setExclusive(false);
    for (QAbstractButton* radio : m_typeGroup->buttons()) {
        radio->setChecked(m_typeGroup->id(radio) == m_typeIndex);
    }
    m_typeGroup->setExclusive(true);

    setWindowIcon(m_icon);
    // The range first, so that the position is not clamped by the slider's default range.
    m_bufferSlider->setRange(kMinBufferKB, kMaxBufferKB);
    m_bufferSlider->setValue(m_bufferKB);
    UpdateBufferLabel();
    UpdateWeekdayLabel();
    m_okButton->setFocus();
}

void CRecordingDlg::accept() {
    if (ReadAndTestValues()) {
        CTexturedDlg::accept();
    }
}

bool CRecordingDlg::ReadAndTestValues() {
    m_name = m_nameEdit->text();
    m_url = m_urlEdit->text();

    const auto startTime = MomentOf(m_timePickerDate, m_startTimeEdit->time());
    if (!startTime) {
        RefuseStartMoment();
        return false;
    }
    m_startTime = *startTime;

    const auto duration = ParseDurationText(m_durationEdit->text());
    if (!duration) {
        RefuseDuration(kNotANumberMessage);
        return false;
    }
    // The field's unsigned reading; the range test below uses the unwrapped value.
    m_duration = static_cast<std::uint32_t>(*duration);

    const auto date = MomentOf(m_dateEdit->date(), m_datePickerTime);
    if (!date) {
        RefuseStartMoment();
        return false;
    }
    m_date = *date;

    m_typeIndex = m_typeGroup->checkedId();
    m_destDir = WithHomeFolder(m_destDirEdit->text());

    if (*duration < kMinDuration || *duration > kMaxDuration) {
        RefuseDuration(kRangeMessage.arg(kMinDuration).arg(kMaxDuration));
        return false;
    }

    m_bufferKB = m_bufferSlider->value();

    if (!ComposeStart()) {
        RefuseStartMoment();
        return false;
    }
    return true;
}

void CRecordingDlg::RefuseDuration(const QString& message) {
    CMessageBox::Warning(this, message);
    m_durationEdit->setFocus();
    m_durationEdit->selectAll();
}

void CRecordingDlg::RefuseStartMoment() {
    CMessageBox::Warning(this, kInvalidStartMessage);
}

std::optional<std::int64_t> CRecordingDlg::ComposeStart() const {
    const auto dateFields = FieldsOf(m_date);
    const auto timeFields = FieldsOf(m_startTime);
    if (!dateFields || !timeFields) {
        return std::nullopt;
    }
    return MomentOf(dateFields->date, timeFields->time);
}

void CRecordingDlg::UpdateWeekdayLabel() {
    const auto shown = MomentOf(m_dateEdit->date(), m_datePickerTime);
    const int weekday = shown ? WeekdayOf(*shown) : 0;
    m_weeklyRadio->setText(kWeekdayPrefix + kWeekdayNames[weekday]);
}

void CRecordingDlg::UpdateBufferLabel() {
    m_bufferLabel->setText(QStringLiteral("%1 KB").arg(m_bufferSlider->value()));
}

void CRecordingDlg::BrowseForFolder() {
    const QString typed = m_destDirEdit->text();
    const QString chosen = CFolderPicker::PickExisting(this, kBrowseTitle, typed);
    QString folder = chosen.isEmpty() ? typed : QDir::toNativeSeparators(chosen);
    // The recorder puts file names directly behind the folder.
    if (!folder.endsWith(QDir::separator())) {
        folder += QDir::separator();
    }
    m_destDir = folder;
    m_destDirEdit->setText(folder);
}
