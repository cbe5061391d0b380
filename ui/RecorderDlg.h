#pragma once

#include "model/Calendar.h"
#include "model/ListOperations.h"
#include "ui/HistoryReader.h"
#include "ui/RunEventWatch.h"
#include "ui/TexturedDlg.h"

#include <QIcon>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

class ActivityLog;
class CLogWindow;
class DesktopNotifier;
class HistoryDlg;
class CRecordingDlg;
class CStaticLink;
class ProfileStore;
class QCloseEvent;
class QKeyEvent;
class QLabel;
class QPushButton;
class QStatusBar;
class QTableView;
class QTimerEvent;
class RecordingSortProxy;
class RecordingTableModel;
class Tray;

// What the main window uses besides the list; every part may be missing (tests).
struct MainWindowServices {
    ActivityLog* log = nullptr;       // the user's stops are logged here; the log window shows its file
    ProfileStore* settings = nullptr; // window size and column widths; its file is named when a save fails
    std::function<std::int64_t()> clock = CurrentMoment;
    // The tray icon; null where the desktop has no tray. With one, closing the window hides it.
    Tray* tray = nullptr;
    // How the History view reads the history: the program's own file by default.
    HistoryReader history = ReadDefaultHistory;
    // Why the program keeps no history now, in words; empty (or no function) while it does.
    std::function<std::string()> historyProblem{};
    // The program the login entry starts (Preferences); empty: this executable.
    QString autostartProgram{};
};

// The main window: a table of the recordings with their live status (refreshed every second), and the commands
// that add, edit, remove, duplicate and stop them.
//
// Every change goes through ListOperations, which locks the list, changes it and saves it; the table shows snapshots
// and holds the lock only while one is copied. Rows are identified by the entry's index in the list, which never
// changes. Quitting while recordings run asks first, except when the system ends the program (CloseFromOutside).
//
// With a tray icon, closing the window (close box, Close, Escape) only hides it and the recordings go on; the first
// time ever, a notification says so. Quit (the tray menu, Ctrl+Q) and the system's signals end it. Each refresh also
// updates the tray and sends the notifications RunEventWatch finds, unless the setting "notifications" is "0".
// History... (Ctrl+H) shows the history of the shows beside the list, following it while open.
class CRecorderDlg : public CTexturedDlg {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CRecorderDlg)

public:
    static constexpr int kRefreshPeriodMs = 1000;

    // list, listLock and the services must outlive the window.
    CRecorderDlg(CRecordingList& list, std::mutex& listLock, MainWindowServices services = {},
                 QWidget* parent = nullptr);
    ~CRecorderDlg() override;

    // Reads a new snapshot into the table; the selection and the scroll position stay.
    void RefreshList();

    // The entry of the selected row; empty when no row is selected.
    std::optional<std::size_t> SelectedIndex() const;
    // Selects the row of the entry at index in the list.
    void SelectIndex(std::size_t index);

    // The order of the name column: ascending without regard to case, punctuation before digits before letters.
    static bool LineSortsBefore(const QString& left, const QString& right);
    // "2 recordings are running. Stop them and quit?"
    static QString QuitQuestion(int running);
    // The notice the first hiding into the tray gives.
    static const QString kTrayNoticeSummary;
    static const QString kTrayNoticeBody;

    // The address the credit label opens.
    static const QString kMakerWebPage;

public slots:
    void OnAdd();
    void OnEdit();
    void OnRemove();
    void OnStop();
    void OnDuplicate();
    void OnOpenFolder();
    void OnShowLog();
    // The History view, not modal; the selected entry's windows when one is selected, all otherwise.
    void OnShowHistory();
    // Called once after the start with the number of windows found missed while the program was not running:
    // says so in the status bar and in one notification ("3 recordings were missed while Quillmoor was not
    // running"); nothing for none.
    void AnnounceMissed(int count);
    // The Preferences dialog, modal to this window; on OK its values are saved with the list, and a new log file
    // takes the next activity log line.
    void OnPreferences();
    // Stops that entry's running recording, as Stop does for the selected one.
    void StopEntry(std::size_t index);
    // Shows the window (hidden in the tray or minimised) in front of the others.
    void BringToFront();
    // Ends the program: asks first while recordings run, then ends the window even when it is hidden in the tray.
    void Quit();
    // Ends the window the way its close box does but without asking, cancelling a dialog opened above it first.
    void CloseFromOutside();

protected:
    void timerEvent(QTimerEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void done(int result) override;

private:
    QPushButton* AddButton(const QString& text, const char* name, void (CRecorderDlg::*action)());
    void UpdateButtons();
    void AfterChange(const ListChange& change);
    // "<settings file>: <why it could not be written>", for the messages of a failed save.
    QString SaveFailureDetails() const;
    void ShowLogState();
    // Says in the status bar, once per distinct reason, that the history is not being written.
    void ShowHistoryState();
    int RunningCount() const;
    bool ConfirmQuit();
    void RestoreLayout();
    void SaveLayout();
    // Width, height and the widths of the columns but the last, as numbers in text.
    QStringList CurrentLayout() const;
    void StopRefreshTimer();
    void Notify(const std::vector<Notification>& notifications);
    // The filter's choices of the History view: every entry of the snapshot.
    void OfferEntries(const std::vector<RecordingSnapshot>& entries);
    void HideIntoTray();

    CRecordingList& m_list;
    ListOperations m_operations;
    MainWindowServices m_services;
    QIcon m_icon;
    RecordingTableModel* m_model = nullptr;
    RecordingSortProxy* m_proxy = nullptr;
    QTableView* m_table = nullptr;
    QPushButton* m_edit = nullptr;
    QPushButton* m_remove = nullptr;
    QPushButton* m_stop = nullptr;
    QPushButton* m_duplicate = nullptr;
    QPushButton* m_openFolder = nullptr;
    CStaticLink* m_link = nullptr;
    QStatusBar* m_statusBar = nullptr;
    QPointer<CLogWindow> m_logWindow;
    QPointer<HistoryDlg> m_historyDlg;
    DesktopNotifier* m_notifier = nullptr;
    RunEventWatch m_runEvents;
    QStringList m_initialLayout; // as restored or by default when the window was made
    int m_timerId = 0;
    bool m_saveFailureShown = false; // since the last save that reached the disk
    bool m_logFailureShown = false;
    std::string m_historyProblemShown;
    bool m_quitWithoutQuestion = false;
    bool m_quitRequested = false; // a quit, not a close that hides the window into the tray
};
