#include "ui/RecorderDlg.h"

#include "model/RecordingList.h"
#include "present/ShowText.h"
#include "present/StatusText.h"
#include "present/TrayText.h"
#include "recorder/ActivityLog.h"
#include "store/ProfileStore.h"
#include "store/SaveFailureReason.h"
#include "ui/DesktopNotifier.h"
#include "ui/HistoryDlg.h"
#include "ui/LogWindow.h"
#include "ui/MessageBox.h"
#include "ui/PreferencesDlg.h"
#include "ui/RecordingDlg.h"
#include "ui/RecordingSortProxy.h"
#include "ui/RecordingTableModel.h"
#include "ui/StaticLink.h"
#include "ui/Tray.h"

#include "Version.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPushButton>
#include <QShortcut>
#include <QStatusBar>
#include <QStringList>
#include <QTableView>
#include <QTimerEvent>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

const QString CRecorderDlg::kMakerWebPage = QStringLiteral("https://vennacott.example/");
const QString CRecorderDlg::kTrayNoticeSummary = QStringLiteral("Quillmoor keeps recording");
const QString CRecorderDlg::kTrayNoticeBody =
    QStringLiteral("The window is closed; recordings go on from the tray icon. To quit, choose Quit in the tray "
                   "icon's menu or press Ctrl+Q in the window.");

namespace {

// The window's own settings, beside the list's in section "". Older versions leave unknown keys alone.
constexpr QLatin1String kWidthEntry("main window width");
constexpr QLatin1String kHeightEntry("main window height");
constexpr QLatin1String kColumnWidthsEntry("main window column widths");
// "0" switches the desktop notifications about recordings off.
constexpr QLatin1String kNotificationsEntry("notifications");
// Set once the first hiding into the tray has said where the program went.
constexpr QLatin1String kTrayNoticeEntry("tray notice shown");

// The first size, in dialog units: room for the five columns with a file name in the status.
constexpr int kDefaultWidthUnits = 520;
constexpr int kDefaultHeightUnits = 170;

// Punctuation, blanks and symbols first, then digits, then letters.
int SortClass(QChar character) {
    if (character.isLetter()) {
        return 2;
    }
    if (character.isDigit()) {
        return 1;
    }
    return 0;
}

ListOperations::LogWriter WriterFor(ActivityLog* log) {
    if (log == nullptr) {
        return {};
    }
    return [log](const std::string& line) { log->Log(line); };
}

} // namespace

CRecorderDlg::CRecorderDlg(CRecordingList& list, std::mutex& listLock, MainWindowServices services, QWidget* parent)
    : CTexturedDlg(parent), m_list(list),
      m_operations(list, listLock, WriterFor(services.log), services.clock, ChangeSource::Window),
      m_services(std::move(services)), m_icon(QApplication::windowIcon()) {
    if (!m_services.clock) {
        m_services.clock = CurrentMoment;
    }
    // A resizable application window of its own, with minimise and maximise boxes.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Quillmoor v" QUILLMOOR_VERSION));
    setWindowIcon(m_icon);
    setSizeGripEnabled(true);

    m_model = new RecordingTableModel(this);
    m_proxy = new RecordingSortProxy(this);
    m_proxy->setSourceModel(m_model);

    // Creation order is the tab order: the table first, then the commands, Close last.
    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("IDC_RECORDINGS"));
    m_table->setModel(m_proxy);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSortingEnabled(true);
    m_table->setWordWrap(false);
    m_table->setTabKeyNavigation(false);
    m_table->setTextElideMode(Qt::ElideRight);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->horizontalHeader()->setSectionsMovable(false);
    // The list's own order: by the name with its marks.
    m_table->sortByColumn(RecordingTableModel::NameColumn, Qt::AscendingOrder);
    connect(m_table, &QTableView::doubleClicked, this, &CRecorderDlg::OnEdit);
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this, &CRecorderDlg::UpdateButtons);

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(AddButton(QStringLiteral("Add..."), "IDC_ADD", &CRecorderDlg::OnAdd));
    m_edit = AddButton(QStringLiteral("Edit..."), "IDC_EDIT", &CRecorderDlg::OnEdit);
    buttons->addWidget(m_edit);
    m_remove = AddButton(QStringLiteral("Remove..."), "IDC_REMOVE", &CRecorderDlg::OnRemove);
    buttons->addWidget(m_remove);
    m_stop = AddButton(QStringLiteral("Stop"), "IDC_STOP", &CRecorderDlg::OnStop);
    buttons->addWidget(m_stop);
    m_duplicate = AddButton(QStringLiteral("Duplicate"), "IDC_DUPLICATE", &CRecorderDlg::OnDuplicate);
    buttons->addWidget(m_duplicate);
    m_openFolder = AddButton(QStringLiteral("Open folder"), "IDC_OPEN_FOLDER", &CRecorderDlg::OnOpenFolder);
    buttons->addWidget(m_openFolder);
    buttons->addWidget(AddButton(QStringLiteral("Show log..."), "IDC_SHOW_LOG", &CRecorderDlg::OnShowLog));
    buttons->addWidget(AddButton(QStringLiteral("History..."), "IDC_HISTORY", &CRecorderDlg::OnShowHistory));
    buttons->addWidget(AddButton(QStringLiteral("Preferences..."), "IDC_PREFERENCES", &CRecorderDlg::OnPreferences));
    buttons->addStretch(1);
    m_link = new CStaticLink(QString(), false, this);
    m_link->setObjectName(QStringLiteral("IDC_LINK"));
    m_link->setText(QStringLiteral("Vennacott"));
    m_link->m_target = kMakerWebPage;
    buttons->addWidget(m_link, 0, Qt::AlignHCenter);
    QPushButton* close = AddButton(QStringLiteral("Close"), "IDOK", nullptr);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(close);

    auto* body = new QHBoxLayout;
    body->addWidget(m_table, 1);
    body->addLayout(buttons);
    m_statusBar = new QStatusBar(this);
    m_statusBar->setObjectName(QStringLiteral("StatusBar"));
    m_statusBar->setSizeGripEnabled(false);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(body, 1);
    layout->addWidget(m_statusBar);

    const std::pair<QKeySequence, void (CRecorderDlg::*)()> keys[] = {
        {QKeySequence(Qt::Key_F2), &CRecorderDlg::OnEdit},
        {QKeySequence(Qt::Key_Delete), &CRecorderDlg::OnRemove},
        {QKeySequence(Qt::Key_Insert), &CRecorderDlg::OnAdd},
        {QKeySequence(Qt::CTRL | Qt::Key_N), &CRecorderDlg::OnAdd},
        {QKeySequence(Qt::CTRL | Qt::Key_Comma), &CRecorderDlg::OnPreferences},
        {QKeySequence(Qt::CTRL | Qt::Key_H), &CRecorderDlg::OnShowHistory},
    };
    for (const auto& [key, action] : keys) {
        connect(new QShortcut(key, this), &QShortcut::activated, this, action);
    }
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this), &QShortcut::activated, this, &CRecorderDlg::Quit);

    m_notifier = new DesktopNotifier(this);
    if (Tray* tray = m_services.tray) {
        connect(tray, &Tray::ShowRequested, this, &CRecorderDlg::BringToFront);
        connect(tray, &Tray::StopRequested, this, &CRecorderDlg::StopEntry);
        connect(tray, &Tray::QuitRequested, this, &CRecorderDlg::Quit);
        connect(tray, &Tray::PreferencesRequested, this, [this] {
            BringToFront();
            // A dialog already open over the window (the editor, Preferences itself) is brought forward instead of
            // opening a second one behind it.
            if (QWidget* open = QApplication::activeModalWidget()) {
                open->raise();
                open->activateWindow();
                return;
            }
            OnPreferences();
        });
        // Where no notification service answers, the tray's balloon says it. The answer may come after the tray is
        // gone (at shutdown), hence the guarded pointer.
        m_notifier->SetFallback([guarded = QPointer<Tray>(tray)](const Notification& notification) {
            if (guarded != nullptr) {
                guarded->ShowMessage(notification.summary, notification.body);
            }
        });
    }

    resize(DialogUnits().Size(kDefaultWidthUnits, kDefaultHeightUnits));
    m_table->setColumnWidth(RecordingTableModel::NameColumn, DialogUnits().ToPixelsX(70));
    m_table->setColumnWidth(RecordingTableModel::WhenColumn, DialogUnits().ToPixelsX(100));
    m_table->setColumnWidth(RecordingTableModel::RepeatsColumn, DialogUnits().ToPixelsX(60));
    m_table->setColumnWidth(RecordingTableModel::DurationColumn, DialogUnits().ToPixelsX(45));
    RestoreLayout();
    // Never smaller than the controls need: the window system would enlarge it when shown, and the exit would take
    // that for the user's own change of size.
    resize(size().expandedTo(minimumSizeHint()));
    m_initialLayout = CurrentLayout();

    RefreshList();
    m_timerId = startTimer(kRefreshPeriodMs);
    m_table->setFocus();
}

CRecorderDlg::~CRecorderDlg() = default;

QPushButton* CRecorderDlg::AddButton(const QString& text, const char* name, void (CRecorderDlg::*action)()) {
    auto* button = new QPushButton(text, this);
    button->setObjectName(QString::fromLatin1(name));
    // Enter belongs to the table (it edits); a button is pressed with Space or Enter while it has the focus.
    button->setAutoDefault(false);
    if (action != nullptr) {
        connect(button, &QPushButton::clicked, this, action);
    }
    return button;
}

bool CRecorderDlg::LineSortsBefore(const QString& left, const QString& right) {
    const qsizetype common = std::min(left.size(), right.size());
    for (qsizetype i = 0; i < common; ++i) {
        const int leftClass = SortClass(left[i]);
        const int rightClass = SortClass(right[i]);
        if (leftClass != rightClass) {
            return leftClass < rightClass;
        }
        const char16_t leftFolded = left[i].toCaseFolded().unicode();
        const char16_t rightFolded = right[i].toCaseFolded().unicode();
        if (leftFolded != rightFolded) {
            return leftFolded < rightFolded;
        }
    }
    return left.size() < right.size();
}

QString CRecorderDlg::QuitQuestion(int running) {
    if (running == 1) {
        return QStringLiteral("1 recording is running. Stop it and quit?");
    }
    return QStringLiteral("%1 recordings are running. Stop them and quit?").arg(running);
}

void CRecorderDlg::RefreshList() {
    std::vector<RecordingSnapshot> entries = m_operations.Snapshot();
    const std::int64_t now = m_services.clock();
    if (m_services.tray != nullptr) {
        m_services.tray->Update(entries, now);
    }
    Notify(m_runEvents.Observe(entries));
    if (m_historyDlg != nullptr) {
        OfferEntries(entries);
    }
    m_model->Update(std::move(entries), now);
    UpdateButtons();
    ShowLogState();
    ShowHistoryState();
}

void CRecorderDlg::Notify(const std::vector<Notification>& notifications) {
    if (notifications.empty() ||
        (m_services.settings != nullptr &&
         m_services.settings->GetProfileString(QString(), kNotificationsEntry, QString()) == QLatin1String("0"))) {
        return;
    }
    for (const Notification& notification : notifications) {
        m_notifier->Send(notification);
    }
}

std::optional<std::size_t> CRecorderDlg::SelectedIndex() const {
    const QModelIndexList rows = m_table->selectionModel()->selectedRows();
    if (rows.isEmpty()) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(rows.front().data(RecordingTableModel::kEntryIndexRole).toULongLong());
}

void CRecorderDlg::SelectIndex(std::size_t index) {
    for (int row = 0; row < m_proxy->rowCount(); ++row) {
        const QModelIndex cell = m_proxy->index(row, 0);
        if (cell.data(RecordingTableModel::kEntryIndexRole).toULongLong() == index) {
            m_table->setCurrentIndex(cell);
            m_table->selectionModel()->select(cell, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            m_table->scrollTo(cell);
            return;
        }
    }
}

void CRecorderDlg::UpdateButtons() {
    const auto index = SelectedIndex();
    const RecordingSnapshot* entry = nullptr;
    if (index) {
        entry = m_model->Entry(static_cast<int>(*index));
    }
    // Each command is enabled exactly when it would act on the selected entry.
    m_edit->setEnabled(entry != nullptr);
    m_remove->setEnabled(entry != nullptr && !entry->m_isRemoved);
    m_stop->setEnabled(entry != nullptr && entry->m_isRecording);
    m_duplicate->setEnabled(entry != nullptr);
    m_openFolder->setEnabled(entry != nullptr && !entry->m_settings.m_destDir.empty());
}

void CRecorderDlg::AfterChange(const ListChange& change) {
    RefreshList();
    if (change.m_applied) {
        SelectIndex(change.m_index);
    }
    if (change.m_saved || !change.m_applied) {
        if (change.m_saved) {
            m_saveFailureShown = false;
        }
        return;
    }
    // Once per run of failures: the change stays in memory and the next change tries again.
    if (m_saveFailureShown) {
        return;
    }
    m_saveFailureShown = true;
    CMessageBox::Warning(this, QStringLiteral("The list of recordings could not be saved to %1.\n\n"
                                              "The change is kept until the program ends; the next change tries to "
                                              "save again.")
                                   .arg(SaveFailureDetails()));
}

QString CRecorderDlg::SaveFailureDetails() const {
    const QString file =
        m_services.settings != nullptr ? m_services.settings->FileName() : QStringLiteral("(no settings file)");
    QString reason = m_services.settings != nullptr ? SaveFailureReason(file) : QString();
    if (reason.isEmpty()) {
        reason = QStringLiteral("the file could not be written");
    }
    return QStringLiteral("%1: %2").arg(file, reason);
}

void CRecorderDlg::ShowLogState() {
    if (m_logFailureShown || m_services.log == nullptr || !m_services.log->OpenFailed()) {
        return;
    }
    m_logFailureShown = true;
    m_statusBar->showMessage(
        QStringLiteral("The activity log cannot be opened: %1").arg(QString::fromStdString(m_services.log->Path())));
}

void CRecorderDlg::ShowHistoryState() {
    const std::string problem = m_services.historyProblem ? m_services.historyProblem() : std::string();
    if (problem == m_historyProblemShown) {
        return;
    }
    m_historyProblemShown = problem;
    if (!problem.empty()) {
        m_statusBar->showMessage(QStringLiteral("The history is not being kept (recording goes on): ") +
                                 QString::fromStdString(problem));
    }
}

void CRecorderDlg::OnAdd() {
    // Read without the lock: only this thread changes the setting (OnPreferences).
    CRecordingDlg editor(QString::fromStdString(m_list.m_standardTargetDir), this);
    if (editor.exec() != QDialog::Accepted) {
        return;
    }
    // Filled before it is shared: no other thread can see the entry yet.
    auto entry = std::make_unique<CRecording>();
    editor.ApplyToEntry(*entry);
    AfterChange(m_operations.Add(std::move(entry)));
}

void CRecorderDlg::OnEdit() {
    const auto index = SelectedIndex();
    const auto entry = index ? m_operations.SnapshotOf(*index) : std::nullopt;
    if (!entry) {
        return;
    }
    // The editor works on a copy; a running recording keeps its settings until its next start.
    CRecording copy;
    entry->m_settings.ApplyTo(copy);
    CRecordingDlg editor(QString(), this);
    editor.FillFromEntry(copy);
    if (editor.exec() != QDialog::Accepted) {
        return;
    }
    AfterChange(m_operations.Edit(*index, [&editor](CRecording& target) { editor.ApplyToEntry(target); }));
}

void CRecorderDlg::OnRemove() {
    const auto index = SelectedIndex();
    const auto entry = index ? m_operations.SnapshotOf(*index) : std::nullopt;
    if (!entry || entry->m_isRemoved) {
        return;
    }
    const QString name = QString::fromStdString(entry->m_settings.m_name);
    // "is recording" or "is retrying": a failing run is not called a recording here either.
    const EntryState state = StateOf(*entry, m_services.clock());
    const bool running = entry->m_isRecording && (state == EntryState::Recording || state == EntryState::Retrying);
    const bool confirmed =
        running
            ? CMessageBox::Confirm(this,
                                   QStringLiteral("\"%1\" is %2. Stop it and remove it?").arg(name, StateName(state)),
                                   QStringLiteral("Stop and remove"))
            : CMessageBox::Confirm(this, QStringLiteral("Remove \"%1\"?").arg(name), QStringLiteral("Remove"));
    if (confirmed) {
        AfterChange(m_operations.Remove(*index));
    }
}

void CRecorderDlg::OnStop() {
    if (const auto index = SelectedIndex()) {
        StopEntry(*index);
    }
}

void CRecorderDlg::StopEntry(std::size_t index) {
    AfterChange(m_operations.StopRun(index));
}

void CRecorderDlg::BringToFront() {
    showNormal();
    raise();
    activateWindow();
}

void CRecorderDlg::Quit() {
    m_quitRequested = true;
    // Not close(): a hidden dialog ignores its close event, and this also ends a window hidden in the tray.
    reject();
}

void CRecorderDlg::OnDuplicate() {
    if (const auto index = SelectedIndex()) {
        AfterChange(m_operations.Duplicate(*index));
    }
}

void CRecorderDlg::OnOpenFolder() {
    const auto index = SelectedIndex();
    const auto entry = index ? m_operations.SnapshotOf(*index) : std::nullopt;
    if (entry && !entry->m_settings.m_destDir.empty()) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(entry->m_settings.m_destDir)));
    }
}

void CRecorderDlg::OnShowLog() {
    if (m_logWindow == nullptr) {
        const QString path = m_services.log != nullptr ? QString::fromStdString(m_services.log->Path()) : QString();
        m_logWindow = new CLogWindow(path, this);
        m_logWindow->setAttribute(Qt::WA_DeleteOnClose);
    }
    m_logWindow->show();
    m_logWindow->raise();
    m_logWindow->activateWindow();
}

void CRecorderDlg::OnShowHistory() {
    if (m_historyDlg == nullptr) {
        m_historyDlg = new HistoryDlg(m_services.history, m_services.clock, this);
        m_historyDlg->setAttribute(Qt::WA_DeleteOnClose);
    } else {
        m_historyDlg->Refresh();
    }
    OfferEntries(m_operations.Snapshot());
    if (const auto index = SelectedIndex()) {
        if (const RecordingSnapshot* entry = m_model->Entry(static_cast<int>(*index))) {
            m_historyDlg->ShowEntry(entry->m_settings.m_id);
        }
    }
    m_historyDlg->show();
    m_historyDlg->raise();
    m_historyDlg->activateWindow();
}

void CRecorderDlg::OfferEntries(const std::vector<RecordingSnapshot>& entries) {
    std::vector<HistoryEntryChoice> choices;
    choices.reserve(entries.size());
    for (const RecordingSnapshot& entry : entries) {
        choices.push_back({.m_id = entry.m_settings.m_id, .m_name = entry.m_settings.m_name});
    }
    m_historyDlg->SetEntries(choices);
}

void CRecorderDlg::AnnounceMissed(int count) {
    if (count <= 0) {
        return;
    }
    m_statusBar->showMessage(MissedNoticeText(count));
    Notify({RunEventWatch::MissedNotice(count)});
}

void CRecorderDlg::OnPreferences() {
    // Read without the lock: only this thread changes the two settings.
    PreferencesDlg dialog(
        PreferenceValues{QString::fromStdString(m_list.m_standardTargetDir), QString::fromStdString(m_list.m_logFile)},
        AutostartEntry(AutostartEntry::DefaultFile(), m_services.autostartProgram), this);
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    const std::string targetDir = dialog.Values().m_standardTargetDir.toStdString();
    const std::string logFile = dialog.Values().m_logFile.toStdString();
    const bool logChanged = logFile != m_list.m_logFile;
    if (targetDir == m_list.m_standardTargetDir && !logChanged) {
        return;
    }
    const bool saved = m_operations.ChangeSettings(targetDir, logFile);
    if (logChanged && m_services.log != nullptr) {
        // The next line goes to the new file; whether it opens shows at the next refresh.
        m_services.log->SetPath(logFile);
        m_logFailureShown = false;
        m_statusBar->clearMessage();
        if (m_logWindow != nullptr) {
            const bool shown = m_logWindow->isVisible();
            delete m_logWindow;
            if (shown) {
                OnShowLog();
            }
        }
    }
    if (saved) {
        m_saveFailureShown = false;
        return;
    }
    CMessageBox::Warning(this, QStringLiteral("The preferences could not be saved to %1.\n\n"
                                              "They apply until the program ends; the next change tries to save "
                                              "them again.")
                                   .arg(SaveFailureDetails()));
}

int CRecorderDlg::RunningCount() const {
    // A failing run waiting for its next try records nothing that quitting would cut short.
    return RecordingCount(m_operations.Snapshot(), m_services.clock());
}

bool CRecorderDlg::ConfirmQuit() {
    const int running = RunningCount();
    return running == 0 || CMessageBox::Question(this, QuitQuestion(running));
}

void CRecorderDlg::CloseFromOutside() {
    m_quitWithoutQuestion = true;
    // A modal loop above this window (the editor, its folder picker, a message box) has to end before this window's
    // loop can; each one is cancelled, innermost first.
    QWidget* previous = nullptr;
    for (QWidget* modal = QApplication::activeModalWidget(); modal != nullptr && modal != this && modal != previous;
         modal = QApplication::activeModalWidget()) {
        previous = modal;
        if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            dialog->reject();
        } else {
            modal->close();
        }
    }
    reject();
}

void CRecorderDlg::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // A focused button is pressed; anywhere else Enter edits the selected entry, never ends the window.
        if (auto* button = qobject_cast<QPushButton*>(QApplication::focusWidget())) {
            button->animateClick();
        } else {
            OnEdit();
        }
        return;
    }
    CTexturedDlg::keyPressEvent(event);
}

void CRecorderDlg::timerEvent(QTimerEvent* event) {
    if (event->timerId() == m_timerId) {
        RefreshList();
        return;
    }
    CTexturedDlg::timerEvent(event);
}

void CRecorderDlg::done(int result) {
    // Every way of ending the window comes here (Close, Escape, Ctrl+Q, the close box, the tray's Quit); only the
    // system's signals end it without the question. With a tray, only a quit ends it; the rest hide it.
    if (m_services.tray != nullptr && !m_quitRequested && !m_quitWithoutQuestion) {
        HideIntoTray();
        return;
    }
    if (!m_quitWithoutQuestion && !ConfirmQuit()) {
        m_quitRequested = false;
        return;
    }
    StopRefreshTimer();
    // The window is ending: the tray's menu no longer reaches it, and the tray may go before it.
    if (m_services.tray != nullptr) {
        disconnect(m_services.tray, nullptr, this, nullptr);
        m_services.tray = nullptr;
    }
    SaveLayout();
    if (m_logWindow != nullptr) {
        m_logWindow->close();
    }
    if (m_historyDlg != nullptr) {
        m_historyDlg->close();
    }
    CTexturedDlg::done(result);
}

void CRecorderDlg::HideIntoTray() {
    hide();
    if (m_services.settings == nullptr || m_services.settings->GetProfileInt(QString(), kTrayNoticeEntry, 0) != 0) {
        return;
    }
    // Said once, not every session: kept with the list's next save, as the window's layout is.
    m_services.settings->WriteProfileInt(QString(), kTrayNoticeEntry, 1);
    m_notifier->Send(Notification{.summary = kTrayNoticeSummary, .body = kTrayNoticeBody, .folder = {}});
}

void CRecorderDlg::RestoreLayout() {
    if (m_services.settings == nullptr) {
        return;
    }
    const ProfileStore& store = *m_services.settings;
    const int width = store.GetProfileInt(QString(), kWidthEntry, 0);
    const int height = store.GetProfileInt(QString(), kHeightEntry, 0);
    if (width > 0 && height > 0) {
        resize(width, height);
    }
    const QStringList widths = store.GetProfileString(QString(), kColumnWidthsEntry, QString()).split(QLatin1Char(','));
    for (int column = 0; column < std::min<int>(static_cast<int>(widths.size()), RecordingTableModel::ColumnCount);
         ++column) {
        bool ok = false;
        const int value = widths[column].trimmed().toInt(&ok);
        if (ok && value > 0) {
            m_table->setColumnWidth(column, value);
        }
    }
}

QStringList CRecorderDlg::CurrentLayout() const {
    // A maximised or minimised window keeps the size it had before.
    const QSize size = isMaximized() || isMinimized() ? normalGeometry().size() : this->size();
    QStringList layout{QString::number(size.width()), QString::number(size.height())};
    // The last column stretches to fill the table: its width is the window's, not the user's.
    for (int column = 0; column + 1 < RecordingTableModel::ColumnCount; ++column) {
        layout << QString::number(m_table->columnWidth(column));
    }
    return layout;
}

void CRecorderDlg::SaveLayout() {
    const QStringList layout = CurrentLayout();
    // Only what the user changed is written, so a run without a change leaves the settings file as it was.
    if (m_services.settings == nullptr || layout == m_initialLayout) {
        return;
    }
    ProfileStore& store = *m_services.settings;
    store.WriteProfileInt(QString(), kWidthEntry, layout[0].toInt());
    store.WriteProfileInt(QString(), kHeightEntry, layout[1].toInt());
    // Written to disk with the list's save at shutdown: one save, so the list's file is replaced only once.
    store.WriteProfileString(QString(), kColumnWidthsEntry, layout.mid(2).join(QLatin1Char(',')));
}

void CRecorderDlg::StopRefreshTimer() {
    if (m_timerId != 0) {
        killTimer(m_timerId);
        m_timerId = 0;
    }
}
