/*
 * Lets the user edit a working copy of the settings and hands it back only once it has passed the
 * checks. The constructor builds the controls, fills them from m_values and remembers whether the
 * autostart entry was enabled. OK runs accept, which first has ReadAndTestValues check the fields
 * and store them in m_values, then has ApplyStartAtLogin update the autostart entry; a failure in
 * either keeps the dialog open with the focus on the control concerned. The browse buttons only
 * fill in the fields, so a picked path is tested on OK like a typed one.
 */
#include "ui/PreferencesDlg.h"

#include "checks/RecordingChecks.h"
#include "checks/SettingChecks.h"
#include "ui/FilePicker.h"
#include "ui/FolderPicker.h"
#include "ui/MessageBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <utility>

namespace {

const QString kCaption = QStringLiteral("Preferences");
// Serves as the tooltip of the browse button and as the title of the chooser it opens.
const QString kFolderTitle = QStringLiteral("Please pick the folder new recordings go to.");
const QString kLogFileTitle = QStringLiteral("Please pick the file the activity log is written to.");

// The column the fields start in, wide enough for the longest label.
constexpr int kFieldX = 105;
// In dialog units: the field ends at 105 + 182 = 287, which leaves a gap of 4 before the browse
// button at 291.
constexpr int kFieldWidth = 182;
constexpr int kBrowseX = 291;

QLineEdit* CreateBorderlessEdit(QWidget* parent, const QString& objectName) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(objectName);
    edit->setFrame(false);
    return edit;
}

QPushButton* CreateButton(QWidget* parent, const QString& text, const QString& objectName) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(objectName);
    return button;
}

} // namespace

// m_startsAtLogin is read from the member m_autostart, the parameter having been moved from.
// Members are initialised in declaration order, so m_autostart must stay declared before it.
PreferencesDlg::PreferencesDlg(PreferenceValues values, AutostartEntry autostart, QWidget* parent)
    : CTexturedDlg(parent), m_values(std::move(values)), m_autostart(std::move(autostart)),
      m_startsAtLogin(m_autostart.IsEnabled()) {
    setWindowTitle(kCaption);
    setWindowIcon(QApplication::windowIcon());
    // CustomizeWindowHint turns off the default title bar hints, so the window asks only for those
    // listed here.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    // Has to come first: SetTabOrder and the lines that fill the fields use the pointers it sets.
    CreateControls();
    SetTabOrder();
    SetFixedSizeInDialogUnits(325, 103);

    m_startAtLoginBox->setChecked(m_startsAtLogin);
    m_targetDirEdit->setText(m_values.m_standardTargetDir);
    m_logFileEdit->setText(m_values.m_logFile);
    m_startAtLoginBox->setFocus();
}

PreferencesDlg::~PreferencesDlg() = default;

void PreferencesDlg::CreateControls() {
    // Positions and sizes in dialog units, as in the recording editor.
    m_okButton = CreateButton(this, QStringLiteral("OK"), QStringLiteral("IDOK"));
    // Enter typed in one of the fields presses OK.
    m_okButton->setDefault(true);
    PlaceControl(m_okButton, 268, 82, 50, 14);
    // accept is overridden here, so OK passes through the tests, while Cancel goes to reject and
    // skips them.
    connect(m_okButton, &QPushButton::clicked, this, &PreferencesDlg::accept);

    m_cancelButton = CreateButton(this, QStringLiteral("Cancel"), QStringLiteral("IDCANCEL"));
    PlaceControl(m_cancelButton, 209, 82, 50, 14);
    connect(m_cancelButton, &QPushButton::clicked, this, &PreferencesDlg::reject);

    m_startAtLoginBox = new QCheckBox(QStringLiteral("&Start Quillmoor at login"), this);
    m_startAtLoginBox->setObjectName(QStringLiteral("IDC_START_AT_LOGIN"));
    PlaceControl(m_startAtLoginBox, 7, 9, 200, 10);
    m_startAtLoginBox->setToolTip(
        QStringLiteral("Starts Quillmoor when you log in, without its window: %1").arg(m_autostart.File()));

    m_targetDirEdit = CreateBorderlessEdit(this, QStringLiteral("IDC_STANDARD_TARGET_DIR"));
    PlaceControl(m_targetDirEdit, kFieldX, 29, kFieldWidth, 12);
    // Comes after its edit, which it takes as buddy: the letter marked with & then moves the focus
    // into that field.
    PlaceLabel(QStringLiteral("Standard &target directory:"), 7, 31, 95, 8, m_targetDirEdit);
    m_browseFolderButton = CreateButton(this, QStringLiteral("..."), QStringLiteral("IDC_BROWSE_TARGET_DIR"));
    m_browseFolderButton->setToolTip(kFolderTitle);
    PlaceControl(m_browseFolderButton, kBrowseX, 28, 27, 14);
    connect(m_browseFolderButton, &QPushButton::clicked, this, &PreferencesDlg::BrowseForFolder);

    m_logFileEdit = CreateBorderlessEdit(this, QStringLiteral("IDC_LOG_FILE"));
    PlaceControl(m_logFileEdit, kFieldX, 49, kFieldWidth, 12);
    PlaceLabel(QStringLiteral("&Log file:"), 7, 51, 95, 8, m_logFileEdit);
    m_browseLogButton = CreateButton(this, QStringLiteral("..."), QStringLiteral("IDC_BROWSE_LOG_FILE"));
    m_browseLogButton->setToolTip(kLogFileTitle);
    PlaceControl(m_browseLogButton, kBrowseX, 48, 27, 14);
    connect(m_browseLogButton, &QPushButton::clicked, this, &PreferencesDlg::BrowseForLogFile);

    // A hint without a buddy. It ends at 105 + 213 = 318, level with the browse buttons (291 + 27)
    // and OK (268 + 50).
    PlaceLabel(QStringLiteral("Leave the log file empty to keep no activity log."), kFieldX, 64, 213, 8, nullptr);
}

QLabel* PreferencesDlg::PlaceLabel(const QString& text, int x, int y, int width, int height, QWidget* buddy) {
    auto* label = new QLabel(text, this);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setBuddy(buddy);
    // Sets the size from the layout, which the widening below takes as its minimum.
    PlaceControl(label, x, y, width, height);
    // A wider font may need more room to the right; never less than the layout gives.
    label->resize(std::max(label->width(), label->sizeHint().width()), label->height());
    return label;
}

void PreferencesDlg::SetTabOrder() {
    // Top to bottom, each field before its browse button, then OK and Cancel.
    QWidget* const order[] = {m_startAtLoginBox, m_targetDirEdit, m_browseFolderButton, m_logFileEdit,
                              m_browseLogButton, m_okButton,      m_cancelButton};
    // Links neighbouring pairs, so it starts at the second control.
    for (std::size_t i = 1; i < std::size(order); ++i) {
        setTabOrder(order[i - 1], order[i]);
    }
}

void PreferencesDlg::accept() {
    // The order matters: the autostart entry is not touched until the fields have passed, because
    // && stops at the first failure.
    if (ReadAndTestValues() && ApplyStartAtLogin()) {
        CTexturedDlg::accept();
    }
}

bool PreferencesDlg::ReadAndTestValues() {
    // In the order of the fields on the screen; the question to create the folder comes when both are acceptable.
    const QString folder = ExpandHomeFolder(m_targetDirEdit->text());
    bool folderMissing = false;
    if (const auto refusal = CheckStandardTargetDir(folder, folderMissing)) {
        Refuse(*refusal);
        return false;
    }
    const QString logFile = ExpandHomeFolder(m_logFileEdit->text());
    if (const auto refusal = CheckLogFile(logFile)) {
        Refuse(*refusal);
        return false;
    }
    // Asked only now, so that a refused log file does not leave a newly created folder behind.
    if (folderMissing) {
        if (!CMessageBox::Question(this, CreateFolderQuestion(folder), QMessageBox::Yes)) {
            // Declining is the user's own choice, so no warning follows; the focus just returns to
            // the folder.
            m_targetDirEdit->setFocus();
            return false;
        }
        if (const auto refusal = CreateStandardTargetDir(folder)) {
            Refuse(*refusal);
            return false;
        }
    }
    // m_values changes only after both fields have passed. The edits are updated as well, so they
    // show exactly what was stored.
    m_values.m_standardTargetDir = FolderWithSeparator(folder);
    m_targetDirEdit->setText(m_values.m_standardTargetDir);
    m_values.m_logFile = logFile;
    m_logFileEdit->setText(logFile);
    return true;
}

bool PreferencesDlg::ApplyStartAtLogin() {
    const bool wanted = m_startAtLoginBox->isChecked();
    // An unchanged checkbox leaves the entry alone, so OK cannot fail over a setting the user did
    // not touch.
    if (wanted == m_startsAtLogin) {
        return true;
    }
    // Enable and Disable return an optional failure text; an empty result means success.
    if (const auto failure = wanted ? m_autostart.Enable() : m_autostart.Disable()) {
        CMessageBox::Warning(
            this, QStringLiteral("Start Quillmoor at login could not be %1: %2.")
                      .arg(wanted ? QStringLiteral("switched on") : QStringLiteral("switched off"), *failure));
        m_startAtLoginBox->setFocus();
        return false;
    }
    // Should accept run again, the checkbox is compared with the state just applied.
    m_startsAtLogin = wanted;
    return true;
}

// The warning is modal, so the field gets the focus after it has closed. Selecting the text lets
// the user type over the refused value.
void PreferencesDlg::Refuse(const SettingRefusal& refusal) {
    CMessageBox::Warning(this, refusal.m_message);
    QLineEdit* field = FieldEdit(refusal.m_field);
    field->setFocus();
    field->selectAll();
}

QLineEdit* PreferencesDlg::FieldEdit(SettingField field) const {
    switch (field) {
    case SettingField::StandardTargetDir:
        return m_targetDirEdit;
    case SettingField::LogFile:
        return m_logFileEdit;
    }
    // Reached only by a value outside the listed enumerators. It keeps the result non-null, which
    // Refuse relies on.
    return m_targetDirEdit;
}

void PreferencesDlg::BrowseForFolder() {
    // Expanding the typed text first lets a path starting with "~" open the chooser in the right
    // place.
    const QString chosen = CFolderPicker::PickExisting(this, kFolderTitle, ExpandHomeFolder(m_targetDirEdit->text()));
    // Cancelled: the box stays as it was.
    if (!chosen.isEmpty()) {
        m_targetDirEdit->setText(FolderWithSeparator(QDir::toNativeSeparators(chosen)));
    }
}

void PreferencesDlg::BrowseForLogFile() {
    const QString chosen = CFilePicker::PickFileToWrite(this, kLogFileTitle, ExpandHomeFolder(m_logFileEdit->text()));
    // An empty result means the user cancelled, and the field keeps its text. No separator is
    // added here, since this path names a file.
    if (!chosen.isEmpty()) {
        m_logFileEdit->setText(QDir::toNativeSeparators(chosen));
    }
}
