#pragma once

#include <QSortFilterProxyModel>

// Sorts the table's rows by the clicked column. Text columns compare like the list always has (CRecorderDlg's
// LineSortsBefore: without regard to case, punctuation before digits before letters, so running "!" and removed
// "(...)" entries come first by name); the when and duration columns compare their numbers.
class RecordingSortProxy final : public QSortFilterProxyModel {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RecordingSortProxy)

public:
    explicit RecordingSortProxy(QObject* parent = nullptr);
    ~RecordingSortProxy() override;

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;
};
