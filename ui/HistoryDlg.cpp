/*
 * Shows the history as a two-level tree and keeps it current by polling. Refresh builds a query
 * from the filter, calls the reader while the window waits, and passes the records to Fill. Fill
 * has RecordItem build new rows and swaps them in if their cells differ from m_shownRows; PlaceOf
 * and Restore carry the reader's place across the swap. Double-click and Enter lead to OpenPart,
 * whose failures share the status line with the result of the last look.
 */
#include "ui/HistoryDlg.h"

#include "history/ShowSummary.h"
#include "present/AmountText.h"
#include "present/MomentText.h"
#include "present/ShowText.h"
#include "ui/StaticLink.h"
#include "ui/TroubleLook.h"

#include <QApplication>
#include <QBrush>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTimerEvent>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>
#include <set>
#include <utility>

namespace {

// Record rows: the record's id, to find the row again after a new look.
constexpr int kRecordIdRole = Qt::UserRole + 2;

// Values kept under kKindRole. The failure and title kinds are also the text of their rows'
// Recording column, so changing them changes what the user reads.
const QString kPartKind = QStringLiteral("part");
const QString kFailureKind = QStringLiteral("failure");
const QString kTitleKind = QStringLiteral("title");
const QString kOpenKind = QStringLiteral("open");

// Every cell of item and its children, one line each, to tell a changed history from an unchanged one.
void AppendCells(const QTreeWidgetItem& item, QStringList& cells) {
    QStringList row;
    for (int column = 0; column < HistoryDlg::ColumnCount; ++column) {
        row << item.text(column);
    }
    // The cell shows just a part's file name; with the full path, the same name in another folder
    // counts as a change.
    row << item.data(0, HistoryDlg::kFileRole).toString();
    cells << row.join(QLatin1Char('\t'));
    for (int child = 0; child < item.childCount(); ++child) {
        AppendCells(*item.child(child), cells);
    }
}

// Where the reader was: which records were open, and the current row as (record id, child row or -1).
struct ViewPlace {
    // Record ids, not item pointers, because Fill deletes the old items.
    std::set<qlonglong> expanded;
    std::optional<std::pair<qlonglong, int>> current;
    int scroll = 0;
};

// Has to run before the tree is cleared. Child rows carry no record id, so a current child is
// noted through its parent: the third line under record 7 becomes (7, 2), record 7 itself (7, -1).
ViewPlace PlaceOf(const QTreeWidget& tree) {
    ViewPlace place;
    for (int row = 0; row < tree.topLevelItemCount(); ++row) {
        const QTreeWidgetItem* item = tree.topLevelItem(row);
        if (item->isExpanded()) {
            place.expanded.insert(item->data(0, kRecordIdRole).toLongLong());
        }
    }
    if (QTreeWidgetItem* current = tree.currentItem()) {
        const QTreeWidgetItem* record = current->parent() != nullptr ? current->parent() : current;
        const int child = current->parent() != nullptr ? record->indexOfChild(current) : -1;
        place.current = std::pair(record->data(0, kRecordIdRole).toLongLong(), child);
    }
    place.scroll = tree.verticalScrollBar()->value();
    return place;
}

// The new items must already be in the tree, since expanding or choosing an item works through its
// tree. Records that are gone are passed over; new ones start closed.
void Restore(QTreeWidget& tree, const ViewPlace& place) {
    for (int row = 0; row < tree.topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = tree.topLevelItem(row);
        const qlonglong id = item->data(0, kRecordIdRole).toLongLong();
        item->setExpanded(place.expanded.contains(id));
        if (place.current && place.current->first == id) {
            // The record may have fewer children than before: a remembered child 4 with three left
            // gives min(4, 2) = 2, the last one. With no children, or -1 for the record itself,
            // the record row becomes current.
            const int child = std::min(place.current->second, item->childCount() - 1);
            tree.setCurrentItem(child >= 0 ? item->child(child) : item);
        }
    }
    // Last, because making an item current can scroll the view.
    tree.verticalScrollBar()->setValue(place.scroll);
}

} // namespace

HistoryDlg::HistoryDlg(HistoryReader reader, std::function<std::int64_t()> clock, QWidget* parent)
    : QDialog(parent), m_reader(std::move(reader)), m_clock(std::move(clock)),
      m_failedIcon(QApplication::style()->standardIcon(QStyle::SP_MessageBoxCritical)),
      m_missedIcon(QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning)) {
    setWindowTitle(QStringLiteral("History"));
    setObjectName(QStringLiteral("HistoryDlg"));
    resize(900, 420);

    auto* filterLabel = new QLabel(QStringLiteral("&Recording:"));
    m_filter = new QComboBox;
    m_filter->setObjectName(QStringLiteral("HistoryFilter"));
    m_filter->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_filter->addItem(QStringLiteral("All recordings"), QString());
    filterLabel->setBuddy(m_filter);
    // Connected after the first item is added: that moves the index from -1 to 0, and Refresh
    // would then use m_tree and m_state while they are still null.
    connect(m_filter, &QComboBox::currentIndexChanged, this, &HistoryDlg::Refresh);

    m_tree = new QTreeWidget;
    m_tree->setObjectName(QStringLiteral("HistoryTree"));
    m_tree->setColumnCount(ColumnCount);
    m_tree->setHeaderLabels({QStringLiteral("When"), QStringLiteral("Recording"), QStringLiteral("Outcome"),
                             QStringLiteral("Parts"), QStringLiteral("Size"), QStringLiteral("Missing")});
    m_tree->setRootIsDecorated(true);
    m_tree->setUniformRowHeights(true);
    m_tree->setAllColumnsShowFocus(true);
    m_tree->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tree->setTextElideMode(Qt::ElideRight);
    m_tree->header()->setStretchLastSection(false);
    m_tree->header()->setSectionResizeMode(OutcomeColumn, QHeaderView::Stretch);
    // The widest planned window, beside an icon, one level in.
    const int whenWidth = m_tree->fontMetrics().horizontalAdvance(QStringLiteral("Wed 30 Dec 2026 20:00\u201321:00")) +
                          m_tree->style()->pixelMetric(QStyle::PM_SmallIconSize) + m_tree->indentation() + 24;
    m_tree->setColumnWidth(WhenColumn, whenWidth);
    m_tree->setColumnWidth(NameColumn, 150);
    m_tree->setColumnWidth(PartsColumn, 50);
    m_tree->setColumnWidth(SizeColumn, 80);
    m_tree->setColumnWidth(MissingColumn, 70);
    m_tree->installEventFilter(this);
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) { OpenPart(item); });
    // A message about a file that did not open belongs to the row it was tried on; moving to
    // another row brings back the result of the last look.
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this] {
        m_openProblem.clear();
        ShowState();
    });

    m_state = new QLabel;
    m_state->setObjectName(QStringLiteral("HistoryState"));
    m_state->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_state->setWordWrap(true);
    auto* close = new QPushButton(QStringLiteral("Close"));
    close->setObjectName(QStringLiteral("IDCANCEL"));
    // Enter belongs to the rows (it opens a part); Close is pressed with Space, a click or Escape.
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    auto* top = new QHBoxLayout;
    top->addWidget(filterLabel);
    top->addWidget(m_filter);
    top->addStretch(1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_state, 1);
    bottom->addWidget(close);
    // The controls were created without a parent. Joining the layout set on the dialog makes them
    // its children, so the dialog deletes them.
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_tree, 1);
    layout->addLayout(bottom);

    // Needs m_tree and m_state, so it comes after the controls are built; the timer starts once
    // this first look is done.
    Refresh();
    m_timerId = startTimer(kRefreshPeriodMs);
    m_tree->setFocus();
}

HistoryDlg::~HistoryDlg() = default;

// The main window calls this with its own periodic refresh, so a list with the same ids, names and
// order returns early and leaves the box untouched.
void HistoryDlg::SetEntries(const std::vector<HistoryEntryChoice>& entries) {
    QStringList wanted;
    for (const HistoryEntryChoice& entry : entries) {
        wanted << QString::fromStdString(entry.m_id) + QLatin1Char('\t') + QString::fromStdString(entry.m_name);
    }
    QStringList offered;
    for (int item = 1; item < m_filter->count(); ++item) {
        offered << m_filter->itemData(item).toString() + QLatin1Char('\t') + m_filter->itemText(item);
    }
    if (wanted == offered) {
        return;
    }
    // Taken before the items go. The blocker below keeps each index change of the rebuild from
    // starting a look.
    const QString chosen = QString::fromStdString(ChosenEntry());
    const QSignalBlocker quiet(m_filter);
    while (m_filter->count() > 1) {
        m_filter->removeItem(1);
    }
    for (const HistoryEntryChoice& entry : entries) {
        m_filter->addItem(QString::fromStdString(entry.m_name), QString::fromStdString(entry.m_id));
    }
    const int again = m_filter->findData(chosen);
    m_filter->setCurrentIndex(std::max(again, 0));
    // The chosen entry is gone and the box fell back to "All recordings" with its signal blocked,
    // so the wider look is started here. A choice that is still offered leaves the query as it
    // was.
    if (again < 0 && !chosen.isEmpty()) {
        Refresh();
    }
}

// Works through the box: a changed index reaches Refresh by its signal, an unchanged one reads
// nothing. An id not yet offered selects "All recordings", so SetEntries has to come first.
void HistoryDlg::ShowEntry(const std::string& entryId) {
    m_filter->setCurrentIndex(std::max(m_filter->findData(QString::fromStdString(entryId)), 0));
}

std::string HistoryDlg::ChosenEntry() const {
    return m_filter->currentData().toString().toStdString();
}

QString HistoryDlg::StateText() const {
    return m_state->text();
}

// A failed opening outranks the result of a look, so the periodic Refresh does not wipe its
// message away.
void HistoryDlg::ShowState() {
    m_state->setText(m_openProblem.isEmpty() ? m_readState : m_openProblem);
}

void HistoryDlg::Refresh() {
    HistoryQuery query;
    const std::string entry = ChosenEntry();
    if (!entry.empty()) {
        query.m_entryId = entry;
    }
    query.m_limit = kShownRecords;
    // Without a reader the default HistoryReading stands in, state Read with no records, which
    // empties the tree.
    const HistoryReading reading = m_reader ? m_reader(query) : HistoryReading{};
    switch (reading.m_state) {
    case HistoryReading::State::NoHistoryYet:
        Fill({});
        m_readState = QStringLiteral("No recording has a history yet.");
        ShowState();
        return;
    case HistoryReading::State::Unreadable:
        // What was read before stays: it was true then, and a lock is usually gone by the next look.
        m_readState = QStringLiteral("The history cannot be read: %1").arg(reading.m_problem);
        ShowState();
        return;
    case HistoryReading::State::Read:
        break;
    }
    Fill(reading.m_records);
    const auto count = static_cast<std::int64_t>(reading.m_records.size());
    if (count == 0) {
        m_readState = entry.empty() ? QStringLiteral("No recording has a history yet.")
                                    : QStringLiteral("\"%1\" has no history yet.").arg(m_filter->currentText());
    } else if (count >= kShownRecords) {
        // The query is limited to kShownRecords, so a full result may have older shows behind it:
        // 500 records give "The newest 500 shows.", 499 give "499 shows.".
        m_readState = QStringLiteral("The newest %1 shows.").arg(count);
    } else {
        m_readState = count == 1 ? QStringLiteral("1 show.") : QStringLiteral("%1 shows.").arg(count);
    }
    ShowState();
}

// Builds the new rows outside the tree and compares them before touching it, so an unchanged
// history disturbs nothing. The items belong to this method until addTopLevelItems hands them
// over.
void HistoryDlg::Fill(const std::vector<HistoryRecord>& records) {
    const std::int64_t now = m_clock ? m_clock() : 0;
    QList<QTreeWidgetItem*> items;
    QStringList cells;
    for (const HistoryRecord& record : records) {
        items << RecordItem(record, now);
        AppendCells(*items.back(), cells);
    }
    // The cells are a flat list that does not tell records from children, so the number of records
    // is compared too. Deleting the unused items deletes their children.
    if (cells == m_shownRows && m_tree->topLevelItemCount() == items.size()) {
        qDeleteAll(items);
        return;
    }
    const ViewPlace place = PlaceOf(*m_tree);
    // The same row chosen again is no choice of the user's.
    const QSignalBlocker quiet(m_tree);
    // With signals blocked, clear() and Restore do not reach the currentItemChanged handler, which
    // would drop m_openProblem. Painting waits until the reader's place is restored, so the
    // emptied tree is not shown.
    m_tree->setUpdatesEnabled(false);
    m_tree->clear();
    m_tree->addTopLevelItems(items);
    Restore(*m_tree, place);
    m_tree->setUpdatesEnabled(true);
    m_shownRows = cells;
}

// Returns a record row with its children, outside any tree and owned by the caller. Column 0
// carries the data other methods rely on: the id for PlaceOf and Restore, the kind and path for
// OpenPart.
QTreeWidgetItem* HistoryDlg::RecordItem(const HistoryRecord& record, std::int64_t now) const {
    const ShowResult show = SummaryOf(record, now);
    auto* item = new QTreeWidgetItem;
    item->setData(0, kRecordIdRole, QVariant::fromValue<qlonglong>(record.m_id));
    item->setText(WhenColumn,
                  ShowWindowText(record.m_plannedStart, record.m_plannedEnd) + RecordWindowText(record, {}));
    item->setText(NameColumn, QString::fromStdString(record.m_entryName));
    item->setToolTip(NameColumn, QString::fromStdString(record.m_entryName));
    const QString story = record.m_outcome ? ShowSummaryText(show) : ShowInProgressText(show);
    item->setText(OutcomeColumn, story);
    item->setToolTip(OutcomeColumn, story);
    item->setData(0, kKindRole, record.m_outcome ? OutcomeName(*record.m_outcome) : kOpenKind);
    // An empty optional differs from every outcome, so a window still open gets its parts and size
    // here and no trouble look below. A missed one leaves both cells blank.
    if (record.m_outcome != HistoryOutcome::Missed) {
        item->setText(PartsColumn, QString::number(show.m_parts));
        item->setText(SizeColumn, SizeText(static_cast<std::uint64_t>(show.m_bytes)));
    }
    if (show.m_gapSeconds > 0) {
        item->setText(MissingColumn, RunLengthText(show.m_gapSeconds));
    }
    if (record.m_outcome == HistoryOutcome::Failed || record.m_outcome == HistoryOutcome::Missed) {
        item->setIcon(WhenColumn, record.m_outcome == HistoryOutcome::Failed ? m_failedIcon : m_missedIcon);
        for (int column = 0; column < ColumnCount; ++column) {
            item->setForeground(column, QBrush(kTroubleText));
            item->setBackground(column, QBrush(kTroubleBackground));
        }
    }

    // The window's story in order: each part at its first byte, each failure at its first try, each title when it
    // came (after a part or failure of the same second).
    std::vector<std::pair<std::int64_t, QTreeWidgetItem*>> children;
    // Parts are numbered in the order of m_parts, before the sort below, so the sort does not
    // change a part's number.
    int number = 0;
    for (const HistoryPart& part : record.m_parts) {
        auto* row = new QTreeWidgetItem;
        const QString path = QString::fromStdString(part.m_file);
        row->setData(0, kKindRole, kPartKind);
        row->setData(0, kFileRole, path);
        row->setText(WhenColumn, PartSpanText(part));
        row->setText(NameColumn, QStringLiteral("part %1").arg(++number));
        row->setText(OutcomeColumn, QFileInfo(path).fileName());
        row->setToolTip(OutcomeColumn, path);
        row->setText(SizeColumn, SizeText(static_cast<std::uint64_t>(part.m_bytes)));
        children.emplace_back(part.m_firstByte, row);
    }
    // A failure or a title: one line at its moment.
    const auto lineRow = [&children](const QString& kind, std::int64_t time, const QString& line) {
        auto* row = new QTreeWidgetItem;
        row->setData(0, kKindRole, kind);
        row->setText(WhenColumn, ClockSecondsText(time));
        row->setText(NameColumn, kind);
        row->setText(OutcomeColumn, line);
        row->setToolTip(OutcomeColumn, line);
        children.emplace_back(time, row);
        return row;
    };
    for (const HistoryFailure& failure : record.m_failures) {
        lineRow(kFailureKind, failure.m_time, FailureLineText(failure))
            ->setForeground(OutcomeColumn, QBrush(kTroubleText));
    }
    for (const HistoryTitle& title : record.m_titles) {
        lineRow(kTitleKind, title.m_time, TitleLineText(title));
    }
    // Rows were added as parts, failures, titles, and a stable sort keeps that order for equal
    // times: a part and a title both at 100 stay part first, while a failure at 90 moves ahead of
    // them. Comparing whole pairs would order ties by pointer.
    std::stable_sort(children.begin(), children.end(),
                     [](const auto& left, const auto& right) { return left.first < right.first; });
    for (const auto& [moment, row] : children) {
        item->addChild(row);
    }
    return item;
}

// Enter can arrive without a current row, hence the null test. For rows other than parts nothing
// happens, and a message already showing stays.
void HistoryDlg::OpenPart(const QTreeWidgetItem* item) {
    if (item == nullptr || item->data(0, kKindRole).toString() != kPartKind) {
        return;
    }
    const QString path = item->data(0, kFileRole).toString();
    if (!QFileInfo::exists(path)) {
        m_openProblem = QStringLiteral("The file is no longer there: %1").arg(path);
    } else if (!CStaticLink::OpenAddress(QUrl::fromLocalFile(path))) {
        m_openProblem = QStringLiteral("The desktop could not open %1").arg(path);
    } else {
        m_openProblem.clear();
    }
    ShowState();
}

// Sees the tree's key presses before the tree does. Keys other than Enter go on to it, so its own
// navigation keeps working.
bool HistoryDlg::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_tree && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            QTreeWidgetItem* item = m_tree->currentItem();
            // On a show, Enter opens or closes its parts; on a part, it opens the file.
            if (item != nullptr && item->parent() == nullptr) {
                item->setExpanded(!item->isExpanded());
            } else {
                OpenPart(item);
            }
            // Taken even when nothing was opened, so Enter goes no further to the tree or the
            // dialog.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void HistoryDlg::timerEvent(QTimerEvent* event) {
    if (event->timerId() == m_timerId) {
        // Closed, it waits to be shown again (which looks afresh) without reading.
        if (isVisible()) {
            Refresh();
        }
        return;
    }
    QDialog::timerEvent(event);
}
