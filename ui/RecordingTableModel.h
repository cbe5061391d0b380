#pragma once

#include "model/ListOperations.h"

#include <QAbstractTableModel>
#include <QIcon>

#include <cstdint>
#include <vector>

// The main window's table: one row per entry of the recording list, in list order, filled from snapshots.
//
// Rows are only ever appended (the list only grows), and Update changes the cells of existing rows in place, so a view
// keeps its selection and scroll position across updates. Sorting is the view's proxy (RecordingSortProxy).
class RecordingTableModel final : public QAbstractTableModel {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RecordingTableModel)

public:
    enum Column { NameColumn, WhenColumn, RepeatsColumn, DurationColumn, StatusColumn, ColumnCount };
    // Each cell's value to sort by (text, or a number for the when and duration columns).
    static constexpr int kSortRole = Qt::UserRole;
    // The row's entry index in the list (std::size_t as qulonglong).
    static constexpr int kEntryIndexRole = Qt::UserRole + 1;
    // KindName of the row's status: "idle", "starting", "recording", "failing", "removed".
    static constexpr int kKindRole = Qt::UserRole + 2;

    explicit RecordingTableModel(QObject* parent = nullptr);
    ~RecordingTableModel() override;

    // Takes the new snapshots (list order, as ListOperations::Snapshot gives them) and the moment they stand for.
    void Update(std::vector<RecordingSnapshot> entries, std::int64_t now);
    const RecordingSnapshot* Entry(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QVariant DisplayText(const RecordingSnapshot& entry, int column) const;
    QVariant SortValue(const RecordingSnapshot& entry, int column) const;

    std::vector<RecordingSnapshot> m_entries;
    std::int64_t m_now = 0;
    QIcon m_recordingIcon;
    QIcon m_failingIcon;
    QIcon m_startingIcon;
};
