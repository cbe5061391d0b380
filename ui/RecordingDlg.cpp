#include "ui/RecordingDlg.h"

#include "checks/RecordingChecks.h"
#include "checks/RecordingForm.h"
#include "model/Calendar.h"
#include "ui/FolderPicker.h"
#include "ui/MessageBox.h"
#include "ui/StreamTester.h"
#include "ui/TypingPicker.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDateEdit>
#include <QDir>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QSlider>
#include <QStringList>
#include <QTimeEdit>

#include <algorithm>
#include <array>
#include <variant>

namespace {

const QString kCaption = QStringLiteral("A Recording");
const QString kBrowseTitle = QStringLiteral("Please pick a destination dir for your recording.");
const QString kWeekdayPrefix = QStringLiteral("every ");
const QString kTestCaption = QStringLiteral("Test the &stream");
const QString kStopTestCaption = QStringLiteral("&Stop the test");

constexpr std::int64_t kQuarterHourSeconds = 15 * 60;

// The radio buttons in order: their index is the type index.
constexpr std::array<RecordingType, 3> kTypeOfIndex = {RecordingType::Once, RecordingType::Daily,
                                                       RecordingType::Weekly};

// The date a picker shows for a moment without a calendar date: the earliest day, which OK refuses.
const QDate kEarliestPickerDate(1752, 9, 14);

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
    SetFixedSizeInDialogUnits(325, 202);
}

CRecordingDlg::~CRecordingDlg() = default;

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
    PlaceControl(m_okButton, 268, 181, 50, 14);
    connect(m_okButton, &QPushButton::clicked, this, &CRecordingDlg::accept);

    m_cancelButton = CreateButton(this, QStringLiteral("Cancel"), QStringLiteral("IDCANCEL"));
    PlaceControl(m_cancelButton, 209, 181, 50, 14);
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

    m_durationEdit = CreateBorderlessEdit(this, QStringLiteral("IDC_DURATION"));
    PlaceControl(m_durationEdit, 47, 143, 40, 12);
    PlaceLabel(QStringLiteral("Du&ration:"), 7, 145, 31, 8, m_durationEdit);
    PlaceLabel(QStringLiteral("minutes"), 96, 145, 26, 8, nullptr);

    // One tab stop for the group, on the checked button; the arrow keys move the choice (UpdateTypeTabStop).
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
        PlaceControl(radio, radioX[index], 165, radioWidth[index], 10);
        m_typeGroup->addButton(radio, index);
        m_weeklyRadio = radio;
    }
    m_typeLabel = PlaceLabel(QStringLiteral("T&ype:"), 7, 165, 20, 8, m_typeGroup->button(0));
    connect(m_typeGroup, &QButtonGroup::idToggled, this, &CRecordingDlg::UpdateTypeTabStop);

    m_bufferSlider = new QSlider(Qt::Horizontal, this);
    m_bufferSlider->setObjectName(QStringLiteral("IDC_BUFFER"));
    m_bufferSlider->setTickPosition(QSlider::NoTicks);
    PlaceControl(m_bufferSlider, 43, 183, 100, 12);
    PlaceLabel(QStringLiteral("&Buffer:"), 7, 184, 24, 8, m_bufferSlider);
    connect(m_bufferSlider, &QSlider::valueChanged, this, &CRecordingDlg::UpdateBufferLabel);

    m_bufferLabel = PlaceLabel(QStringLiteral("8 KB"), 147, 184, 40, 8, nullptr);
    m_bufferLabel->setObjectName(QStringLiteral("IDC_BUFFER_LABEL"));
}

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
    QWidget* const order[] = {m_nameEdit,
                              m_destDirEdit,
                              m_browseButton,
                              m_urlEdit,
                              m_testButton,
                              m_startTimeEdit,
                              m_dateEdit,
                              m_durationEdit,
                              m_typeGroup->button(0),
                              m_typeGroup->button(1),
                              m_typeGroup->button(2),
                              m_bufferSlider,
                              m_okButton,
                              m_cancelButton};
    for (std::size_t i = 1; i < std::size(order); ++i) {
        setTabOrder(order[i - 1], order[i]);
    }
}

void CRecordingDlg::FillFromEntry(const CRecording& entry) {
    m_startTime = entry.m_start;
    m_date = entry.m_start;
    m_typeIndex = 0;
    m_onWeekdaySet = entry.m_type == RecordingType::Weekdays;
    const RecordingType shownType = m_onWeekdaySet ? RecordingType::Weekly : entry.m_type;
    for (std::int32_t index = 0; index < static_cast<std::int32_t>(kTypeOfIndex.size()); ++index) {
        if (kTypeOfIndex[index] == shownType) {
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
    // Without a passed OK an entry keeps its start.
    if (m_start) {
        entry.m_start = *m_start;
    }
    if (m_typeIndex >= 0 && m_typeIndex < static_cast<std::int32_t>(kTypeOfIndex.size()) &&
        !(m_onWeekdaySet && kTypeOfIndex[m_typeIndex] == RecordingType::Weekly)) {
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
    m_startTimeEdit->setTime(startFields ? startFields->time : QTime(0, 0));
    const auto dateFields = FieldsOf(m_date);
    m_dateEdit->setDate(dateFields ? dateFields->date : kEarliestPickerDate);

    m_typeGroup->setExclusive(false);
    for (QAbstractButton* radio : m_typeGroup->buttons()) {
        radio->setChecked(m_typeGroup->id(radio) == m_typeIndex);
    }
    m_typeGroup->setExclusive(true);
    UpdateTypeTabStop();

    setWindowIcon(m_icon);
    // The range first, so that the position is not clamped by the slider's default range.
    m_bufferSlider->setRange(kMinBufferKB, kMaxBufferKB);
    m_bufferSlider->setValue(m_bufferKB);
    UpdateBufferLabel();
    UpdateWeekdayLabel();
    m_nameEdit->setFocus();
}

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
    const RecordingType type = typeIndex >= 0 && typeIndex < static_cast<std::int32_t>(kTypeOfIndex.size())
                                   ? kTypeOfIndex[typeIndex]
                                   : RecordingType::Once;
    RecordingSettings typed;
    typed.m_type = type;
    const RecordingTexts texts = {
        {RecordingField::Name, m_nameEdit->text()},
        {RecordingField::DestDir, m_destDirEdit->text()},
        {RecordingField::Url, m_urlEdit->text()},
        {RecordingField::Start, StartText(m_dateEdit->date(), m_startTimeEdit->time())},
        {RecordingField::Duration, m_durationEdit->text()},
        {RecordingField::Type, FieldText(typed, RecordingField::Type)},
        {RecordingField::BufferKB, QString::number(m_bufferSlider->value())},
    };
    const auto result = CheckRecordingForm(texts, RecordingSettings{}, m_clock());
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
    case RecordingField::Id: // not edited, so never refused
    case RecordingField::Zone:
    case RecordingField::Weekdays:
    case RecordingField::FirstDay:
    case RecordingField::LastDay:
    case RecordingField::Early:
    case RecordingField::Late:
    case RecordingField::ReadTitles:
    case RecordingField::SplitTitles:
        break;
    }
    return m_nameEdit;
}

void CRecordingDlg::UpdateWeekdayLabel() {
    // The weekday of the picked day itself: every day the picker shows has one, in the locale's own spelling.
    const QDate date = m_dateEdit->date();
    m_weeklyRadio->setText(kWeekdayPrefix + locale().dayName(date.dayOfWeek(), QLocale::LongFormat));
}

void CRecordingDlg::UpdateBufferLabel() {
    m_bufferLabel->setText(QStringLiteral("%1 KB").arg(m_bufferSlider->value()));
}

void CRecordingDlg::UpdateTypeTabStop() {
    // Only the checked button is a tab stop, as in any radio group; the label's mnemonic leads to it too.
    for (QAbstractButton* radio : m_typeGroup->buttons()) {
        radio->setFocusPolicy(radio->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
        if (radio->isChecked()) {
            m_typeLabel->setBuddy(radio);
        }
    }
}

void CRecordingDlg::BrowseForFolder() {
    const QString typed = m_destDirEdit->text();
    const QString chosen = CFolderPicker::PickExisting(this, kBrowseTitle, typed);
    // Cancelled: the box stays as it was.
    if (chosen.isEmpty()) {
        return;
    }
    // The recorder puts file names directly behind the folder.
    m_destDir = FolderWithSeparator(QDir::toNativeSeparators(chosen));
    m_destDirEdit->setText(m_destDir);
}

void CRecordingDlg::TestStream() {
    if (m_tester->IsRunning()) {
        m_tester->Stop();
        return;
    }
    const QString url = TrimmedUrl(m_urlEdit->text());
    if (const auto refusal = CheckUrl(url)) {
        SetTestText(refusal->m_message);
        m_urlEdit->setFocus();
        return;
    }
    SetTestText(QStringLiteral("Testing %1 ...").arg(url));
    m_testProgress->show();
    m_testButton->setText(kStopTestCaption);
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
    QStringList lines = text.split(u'\n');
    for (QString& line : lines) {
        line = metrics.elidedText(line, Qt::ElideMiddle, m_testResult->contentsRect().width());
    }
    m_testResult->setText(lines.join(u'\n'));
    m_testResult->setToolTip(text);
}
