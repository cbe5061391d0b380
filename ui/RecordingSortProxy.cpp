#include "ui/RecordingSortProxy.h"

#include "ui/RecorderDlg.h"
#include "ui/RecordingTableModel.h"

RecordingSortProxy::RecordingSortProxy(QObject* parent) : QSortFilterProxyModel(parent) {
    setSortRole(RecordingTableModel::kSortRole);
    // Rows move to their place as their values change, and the view's selection moves with them.
    setDynamicSortFilter(true);
}

RecordingSortProxy::~RecordingSortProxy() = default;

bool RecordingSortProxy::lessThan(const QModelIndex& left, const QModelIndex& right) const {
    const QVariant leftValue = left.data(sortRole());
    const QVariant rightValue = right.data(sortRole());
    if (leftValue.typeId() == QMetaType::QString && rightValue.typeId() == QMetaType::QString) {
        const QString leftText = leftValue.toString();
        const QString rightText = rightValue.toString();
        if (leftText != rightText) {
            return CRecorderDlg::LineSortsBefore(leftText, rightText);
        }
    } else if (leftValue != rightValue) {
        return QSortFilterProxyModel::lessThan(left, right);
    }
    // Equal values keep the list's order, so rows do not swap places between refreshes.
    return left.row() < right.row();
}
