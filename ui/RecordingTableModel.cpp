/*
 * Turns recording snapshots into the cells of a Qt table. Update stores a batch of snapshots
 * together with the moment they stand for, and tells attached views which rows were added or
 * changed. Views then pull each cell through data, which finds the row's snapshot, works out its
 * status kind at the stored moment and picks text, sort value, icon or colours by role. Nothing is
 * computed ahead, so what a cell shows follows from m_entries and m_now alone.
 */
#include "ui/RecordingTableModel.h"

#include "present/AmountText.h"
#include "present/StatusText.h"
#include "scheduler/Schedule.h"
#include "ui/TroubleLook.h"

#include <QApplication>
#include <QBrush>
#include <QColor>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QTextDocument>

#include <limits>
#include <utility>

namespace {

// A filled circle: the recording lamp.
QIcon Lamp(const QColor& colour) {
    // Drawn at two sizes so that the icon need not be scaled for either. At size 16 the margin is
    // 3.2, which leaves a circle 9.6 wide.
    QIcon icon;
    for (const int size : {16, 32}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(colour.darker(150));
        painter.setBrush(colour);
        const double margin = size / 5.0;
        painter.drawEllipse(QRectF(margin, margin, size - 2 * margin, size - 2 * margin));
        // Painting has to be finished before the pixmap is copied into the icon.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

const QColor kRecordingBackground(0xe2, 0xf5, 0xe0);

} // namespace

// Needs a running QApplication, since it paints pixmaps and asks the style for an icon.
RecordingTableModel::RecordingTableModel(QObject* parent)
    : QAbstractTableModel(parent), m_recordingIcon(Lamp(QColor(0xd0, 0x20, 0x20))),
      m_failingIcon(QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning)),
      m_startingIcon(Lamp(QColor(0xe0, 0xb0, 0x20))) {}

RecordingTableModel::~RecordingTableModel() = default;

// The moment is stored before any signal goes out, because views and the proxy may call data while
// handling one.
void RecordingTableModel::Update(std::vector<RecordingSnapshot> entries, std::int64_t now) {
    m_now = now;
    const auto known = static_cast<int>(m_entries.size());
    const auto total = static_cast<int>(entries.size());
    // The list never shrinks; a shorter snapshot would only come from a different list, which is not ours to show.
    if (total < known) {
        beginResetModel();
        m_entries = std::move(entries);
        endResetModel();
        return;
    }
    if (total > known) {
        // The vector is replaced between the begin and end calls, so rowCount changes exactly when
        // Qt expects it. Going from 3 entries to 5 announces rows 3 to 4.
        beginInsertRows(QModelIndex(), known, total - 1);
        m_entries = std::move(entries);
        endInsertRows();
    } else {
        m_entries = std::move(entries);
    }
    // Old rows are reported even when their snapshots are equal, as their texts also depend on
    // m_now. Without a role list the signal covers every role, so a sorting proxy reorders too.
    // With no old rows there is no valid last index to name.
    if (known > 0) {
        emit dataChanged(index(0, 0), index(known - 1, ColumnCount - 1));
    }
}

// The pointer goes stale at the next Update, which replaces the vector. An invalid index has row
// -1 and gives null.
const RecordingSnapshot* RecordingTableModel::Entry(int row) const {
    return row >= 0 && row < static_cast<int>(m_entries.size()) ? &m_entries[static_cast<std::size_t>(row)] : nullptr;
}

// A valid parent is a cell, and cells have no children in a flat table.
int RecordingTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_entries.size());
}

int RecordingTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant RecordingTableModel::data(const QModelIndex& index, int role) const {
    const RecordingSnapshot* entry = Entry(index.row());
    if (entry == nullptr) {
        return {};
    }
    const StatusKind kind = KindOf(*entry, m_now);
    switch (role) {
    case Qt::DisplayRole:
        return DisplayText(*entry, index.column());
    case kSortRole:
        return SortValue(*entry, index.column());
    case kEntryIndexRole:
        return QVariant::fromValue(static_cast<qulonglong>(entry->m_index));
    case kKindRole:
        return KindName(kind);
    case Qt::ToolTipRole:
        // An empty tip here falls through, so a failing row can still show its reason in this
        // column.
        if (index.column() == WhenColumn) {
            const QString tip = WhenToolTip(entry->m_settings);
            if (!tip.isEmpty()) {
                return Qt::convertFromPlainText(tip);
            }
        }
        if (index.column() == StatusColumn || kind == StatusKind::Failing) {
            const QString tip = StatusToolTip(*entry, m_now);
            // A reason can quote a server ("answered 503 <b>Busy</b>"); a tooltip that looks like markup would be
            // shown as such, so it goes as rich text that says exactly the plain words.
            return tip.isEmpty() ? QVariant() : QVariant(Qt::convertFromPlainText(tip));
        }
        return {};
    case Qt::DecorationRole:
        if (index.column() != StatusColumn) {
            return {};
        }
        if (kind == StatusKind::Failing) {
            return m_failingIcon;
        }
        if (kind == StatusKind::Recording) {
            return m_recordingIcon;
        }
        if (kind == StatusKind::Starting) {
            return m_startingIcon;
        }
        return {};
    case Qt::ForegroundRole:
        if (kind == StatusKind::Failing) {
            return QBrush(kTroubleText);
        }
        if (kind == StatusKind::Removed) {
            return QBrush(QApplication::palette().color(QPalette::Disabled, QPalette::Text));
        }
        return {};
    case Qt::BackgroundRole:
        if (kind == StatusKind::Failing) {
            return QBrush(kTroubleBackground);
        }
        if (kind == StatusKind::Recording) {
            return QBrush(kRecordingBackground);
        }
        return {};
    default:
        return {};
    }
}

QVariant RecordingTableModel::DisplayText(const RecordingSnapshot& entry, int column) const {
    switch (column) {
    case NameColumn:
        return NameText(entry);
    case WhenColumn:
        return WhenText(entry, m_now);
    case RepeatsColumn:
        return RepeatsText(entry.m_settings);
    case DurationColumn:
        return LengthText(entry.m_settings.m_duration);
    case StatusColumn:
        return StatusText(entry, m_now);
    default:
        return {};
    }
}

QVariant RecordingTableModel::SortValue(const RecordingSnapshot& entry, int column) const {
    switch (column) {
    case WhenColumn: {
        // Running entries first, then by their next start; entries without one last.
        if (entry.m_isRecording) {
            return QVariant::fromValue<qlonglong>(std::numeric_limits<qlonglong>::min() + entry.m_status.m_runStarted);
        }
        const auto next = Schedule::Of(entry.m_settings).NextStart(m_now);
        return QVariant::fromValue<qlonglong>(next ? *next : std::numeric_limits<qlonglong>::max());
    }
    case DurationColumn:
        // Sorted as a number, since as text "2 h" would come before "45 min".
        return QVariant::fromValue<qulonglong>(entry.m_settings.m_duration);
    default:
        return DisplayText(entry, column);
    }
}

QVariant RecordingTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    switch (section) {
    case NameColumn:
        return QStringLiteral("Name");
    case WhenColumn:
        return QStringLiteral("When");
    case RepeatsColumn:
        return QStringLiteral("Repeats");
    case DurationColumn:
        return QStringLiteral("Duration");
    case StatusColumn:
        return QStringLiteral("Status");
    default:
        return {};
    }
}
