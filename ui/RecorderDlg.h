#pragma once

#include "ui/TexturedDlg.h"

#include <QIcon>
#include <QString>

#include <mutex>

struct CRecording;
class CRecordingList;
class CRecordingDlg;
class CStaticLink;
class QListWidget;
class QPushButton;
class QTimerEvent;

// The main window: the list of recordings with their running ("!") and removed ("(...)") marks, and the commands that
// add, edit and remove recordings.
//
// The window keeps no copy of the list: each line carries a pointer to its entry, which is sound because entries never
// move and are freed only after this window has ended. Every change to the list and the save that follows happen under
// the list lock; the lock is never held while a dialog runs.
class CRecorderDlg : public CTexturedDlg {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CRecorderDlg)

public:
    // list and listLock must outlive the window.
    CRecorderDlg(CRecordingList& list, std::mutex& listLock, QWidget* parent = nullptr);
    ~CRecorderDlg() override;

    // Rebuilds the list from the shared entries; afterwards no line is selected.
    void RefreshList();

    // The order of the list's lines: ascending without regard to case, punctuation before digits before letters.
    static bool LineSortsBefore(const QString& left, const QString& right);

    // The address the credit label opens.
    static const QString kMakerWebPage;

public slots:
    void OnAdd();
    void OnEdit();
    void OnRemove();
    // Ends the window the way its close box does, cancelling a dialog opened above it first.
    void CloseFromOutside();

protected:
    void timerEvent(QTimerEvent* event) override;
    void done(int result) override;

private:
    void OnSelectionChanged();
    void OnDoubleClick();
    CRecording* SelectedEntry() const;
    bool RunEditor(CRecordingDlg& editor);
    void StopRefreshTimer();
    void FitLinkToItsText();

    CRecordingList& m_list;
    std::mutex& m_listLock;
    QIcon m_icon;
    QListWidget* m_recordings = nullptr;
    int m_timerId = 0;
    QPushButton* m_edit = nullptr;
    QPushButton* m_remove = nullptr;
    CStaticLink* m_link = nullptr;
};
