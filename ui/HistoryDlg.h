#pragma once

#include "ui/HistoryReader.h"

#include <QDialog>
#include <QIcon>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QTimerEvent;
class QTreeWidget;
class QTreeWidgetItem;

// One entry the history's filter offers.
struct HistoryEntryChoice {
    std::string m_id;
    std::string m_name;
};

// The history of the shows: one row per recording window, newest first, with its outcome, parts, size and the time
// it lost; under each row its parts, failures and track titles in the order they happened. A filter shows one entry's
// windows. Double-click or Enter on a part opens its file; failed and missed windows stand out with an icon and colour.
//
// It only reads: every look asks the reader afresh (once every kRefreshPeriodMs while open), so it follows the
// recording program, and keeps the rows open and the current row across looks.
class HistoryDlg final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HistoryDlg)

public:
    static constexpr int kRefreshPeriodMs = 2000;
    // The newest records shown at most; a long history is read faster than the window could use more.
    static constexpr std::int64_t kShownRecords = 500;

    enum Column { WhenColumn, NameColumn, OutcomeColumn, PartsColumn, SizeColumn, MissingColumn, ColumnCount };
    // Every row: what it is, "part", "failure", "title", or the record's OutcomeName ("open" while its window is open).
    static constexpr int kKindRole = Qt::UserRole;
    // Part rows: the file's path.
    static constexpr int kFileRole = Qt::UserRole + 1;

    // clock: the moment an open window is summed up to.
    HistoryDlg(HistoryReader reader, std::function<std::int64_t()> clock, QWidget* parent = nullptr);
    ~HistoryDlg() override;

    // The entries the filter offers, in the given order after "All recordings"; the chosen one stays chosen.
    void SetEntries(const std::vector<HistoryEntryChoice>& entries);
    // Shows only that entry's windows; an empty id shows all.
    void ShowEntry(const std::string& entryId);
    // Reads the history again and shows what changed.
    void Refresh();

    QTreeWidget* Tree() const { return m_tree; }
    // The line under the rows: why a part could not be opened, until another row is chosen; otherwise how many
    // shows there are, or why there are none.
    QString StateText() const;

protected:
    void timerEvent(QTimerEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Fill(const std::vector<HistoryRecord>& records);
    QTreeWidgetItem* RecordItem(const HistoryRecord& record, std::int64_t now) const;
    void OpenPart(const QTreeWidgetItem* item);
    std::string ChosenEntry() const;
    void ShowState();

    HistoryReader m_reader;
    std::function<std::int64_t()> m_clock;
    QComboBox* m_filter = nullptr;
    QTreeWidget* m_tree = nullptr;
    QLabel* m_state = nullptr;
    QString m_readState;     // what the last look found
    QString m_openProblem;   // why the current part's file did not open
    QStringList m_shownRows; // every shown cell of the last fill, to leave an unchanged history alone
    QIcon m_failedIcon;
    QIcon m_missedIcon;
    int m_timerId = 0;
};
