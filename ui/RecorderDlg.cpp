#include "ui/RecorderDlg.h"

#include "model/RecordingList.h"
#include "ui/RecordingDlg.h"
#include "ui/StaticLink.h"

#include "Version.h"

#include <QApplication>
#include <QDialog>
#include <QListWidget>
#include <QPushButton>
#include <QTimerEvent>
#include <QVariant>

#include <algorithm>
#include <memory>
#include <mutex>

const QString CRecorderDlg::kMakerWebPage = QStringLiteral("https://vennacott.example/");

namespace {

constexpr int kRefreshTimerPeriodMs = 10'000;
constexpr int kEntryRole = Qt::UserRole;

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

CRecording* EntryOf(const QListWidgetItem* item) {
    return item == nullptr ? nullptr : static_cast<CRecording*>(item->data(kEntryRole).value<void*>());
}

} // namespace

CRecorderDlg::CRecorderDlg(CRecordingList& list, std::mutex& listLock, QWidget* parent)
    : CTexturedDlg(parent), m_list(list), m_listLock(listLock), m_icon(QApplication::windowIcon()) {
    // Fixed size, title bar with system menu and minimise box, no maximise box; an application window of its own.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Quillmoor v" QUILLMOOR_VERSION));
    SetFixedSizeInDialogUnits(243, 111);

    // Creation order is the tab order.
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("IDOK"));
    PlaceControl(close, 186, 90, 50, 14);
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    auto* add = new QPushButton(QStringLiteral("Add..."), this);
    add->setObjectName(QStringLiteral("IDC_ADD"));
    PlaceControl(add, 186, 7, 50, 14);
    connect(add, &QPushButton::clicked, this, &CRecorderDlg::OnAdd);

    m_recordings = new QListWidget(this);
    m_recordings->setObjectName(QStringLiteral("IDC_RECORDINGS"));
    PlaceControl(m_recordings, 7, 7, 172, 97);
    m_recordings->setFrameShape(QFrame::NoFrame);
    m_recordings->setSelectionMode(QAbstractItemView::SingleSelection);
    m_recordings->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_recordings->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(m_recordings, &QListWidget::itemSelectionChanged, this, &CRecorderDlg::OnSelectionChanged);
    connect(m_recordings, &QListWidget::itemDoubleClicked, this, &CRecorderDlg::OnDoubleClick);

    m_edit = new QPushButton(QStringLiteral("Edit..."), this);
    m_edit->setObjectName(QStringLiteral("IDC_EDIT"));
    PlaceControl(m_edit, 186, 29, 50, 14);
    connect(m_edit, &QPushButton::clicked, this, &CRecorderDlg::OnEdit);

    m_remove = new QPushButton(QStringLiteral("Remove..."), this);
    m_remove->setObjectName(QStringLiteral("IDC_REMOVE"));
    PlaceControl(m_remove, 186, 51, 50, 14);
    connect(m_remove, &QPushButton::clicked, this, &CRecorderDlg::OnRemove);

    m_link = new CStaticLink(QString(), false, this);
    m_link->setObjectName(QStringLiteral("IDC_LINK"));
    m_link->setText(QStringLiteral("Vennacott"));
    PlaceControl(m_link, 194, 73, 32, 8);
    FitLinkToItsText();

    // Initialisation before the window is first shown.
    setWindowIcon(m_icon);
    m_link->m_target = kMakerWebPage;
    RefreshList();
    m_timerId = startTimer(kRefreshTimerPeriodMs);
    close->setFocus();
}

CRecorderDlg::~CRecorderDlg() = default;

void CRecorderDlg::FitLinkToItsText() {
    // The maker's name is wider than its place in many fonts: the label grows to fit it, to the right and, where
    // the window's margin stops it, to the left.
    QRect place = m_link->geometry();
    place.setWidth(std::max(place.width(), m_link->sizeHint().width()));
    place.setHeight(std::max(place.height(), m_link->sizeHint().height()));
    const int rightLimit = width() - DialogUnits().ToPixelsX(7);
    if (place.x() + place.width() > rightLimit) {
        place.moveLeft(std::max(0, rightLimit - place.width()));
    }
    m_link->setGeometry(place);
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

void CRecorderDlg::RefreshList() {
    const std::lock_guard lock(m_listLock);
    // Emptying drops the selection; the buttons keep the state of the last selection change.
    m_recordings->clear();
    for (std::size_t i = 0; i < m_list.Count(); ++i) {
        CRecording& entry = m_list.At(i);
        QString line = QString::fromStdString(entry.m_name);
        // Removed wins over recording: an entry with both marks shows in parentheses.
        if (entry.m_isRemoved) {
            line = QLatin1Char('(') + line + QLatin1Char(')');
        } else if (entry.m_isRecording) {
            line.prepend(QLatin1Char('!'));
        }
        // A sorted list box: the line goes behind every line that does not sort after it.
        int row = 0;
        for (int count = m_recordings->count(); count > 0;) {
            const int half = count / 2;
            if (!LineSortsBefore(line, m_recordings->item(row + half)->text())) {
                row += half + 1;
                count -= half + 1;
            } else {
                count = half;
            }
        }
        auto* item = new QListWidgetItem(line);
        item->setData(kEntryRole, QVariant::fromValue(static_cast<void*>(&entry)));
        m_recordings->insertItem(row, item);
    }
}

CRecording* CRecorderDlg::SelectedEntry() const {
    const QList<QListWidgetItem*> selected = m_recordings->selectedItems();
    return selected.isEmpty() ? nullptr : EntryOf(selected.front());
}

void CRecorderDlg::OnSelectionChanged() {
    const CRecording* entry = SelectedEntry();
    if (entry == nullptr) {
        return;
    }
    // Read without the lock: only this thread changes m_isRemoved, and m_isRecording is atomic.
    const bool recording = entry->m_isRecording;
    m_edit->setEnabled(!recording);
    m_remove->setEnabled(!recording && !entry->m_isRemoved);
}

void CRecorderDlg::OnDoubleClick() {
    const CRecording* entry = SelectedEntry();
    if (entry != nullptr && !entry->m_isRecording) {
        OnEdit();
    }
}

bool CRecorderDlg::RunEditor(CRecordingDlg& editor) {
    return editor.exec() == QDialog::Accepted;
}

void CRecorderDlg::OnAdd() {
    // Read without the lock: the setting is loaded at start-up and only this thread reads it afterwards.
    CRecordingDlg editor(QString::fromStdString(m_list.m_standardTargetDir), this);
    if (!RunEditor(editor)) {
        return;
    }
    // Filled before it is shared: no other thread can see the entry yet.
    auto entry = std::make_unique<CRecording>();
    editor.ApplyToEntry(*entry);
    {
        const std::lock_guard lock(m_listLock);
        m_list.Append(std::move(entry));
        m_list.Save(false);
    }
    RefreshList();
}

void CRecorderDlg::OnEdit() {
    CRecording* entry = SelectedEntry();
    if (entry == nullptr) {
        return;
    }
    CRecordingDlg editor(QString(), this);
    // Without the lock: only this thread changes an entry's settings.
    editor.FillFromEntry(*entry);
    if (!RunEditor(editor)) {
        return;
    }
    {
        const std::lock_guard lock(m_listLock);
        editor.ApplyToEntry(*entry);
        entry->m_isRemoved = false;
        m_list.Save(false);
    }
    RefreshList();
}

void CRecorderDlg::OnRemove() {
    if (SelectedEntry() == nullptr) {
        return;
    }
    {
        const std::lock_guard lock(m_listLock);
        CRecording* entry = SelectedEntry();
        // A running entry is left as it is; the scheduler would otherwise stop it behind the user's back.
        if (!entry->m_isRecording) {
            entry->m_isRemoved = true;
            m_list.Save(false);
        }
    }
    RefreshList();
}

void CRecorderDlg::CloseFromOutside() {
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
    close();
}

void CRecorderDlg::timerEvent(QTimerEvent* event) {
    if (event->timerId() == m_timerId) {
        RefreshList();
        return;
    }
    CTexturedDlg::timerEvent(event);
}

void CRecorderDlg::done(int result) {
    // The refresh timer ends with the window, whichever way it ends.
    StopRefreshTimer();
    CTexturedDlg::done(result);
}

void CRecorderDlg::StopRefreshTimer() {
    if (m_timerId != 0) {
        killTimer(m_timerId);
        m_timerId = 0;
    }
}
