#pragma once

#include "model/ListOperations.h"

#include <QIcon>
#include <QObject>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QAction;
class QMenu;
class QSystemTrayIcon;

// The program's tray icon: the application icon (with a red badge while a run records; a failing run waiting to try
// again does not light it), a tooltip saying what records, what retries and what comes next, and a menu: "Show
// Quillmoor", a Stop entry for each running recording (a failing one too),
// "Preferences…" and "Quit". The menu only asks (the signals below); the main window acts.
//
// The object keeps the menu, the tooltip and the icon choice on its own and puts them on a real QSystemTrayIcon
// only where the desktop shows a tray, so tests drive it without one. Whether the program has a tray at all is
// decided by whoever makes this object (HasSystemTray).
class Tray final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Tray)

public:
    explicit Tray(QObject* parent = nullptr);
    ~Tray() override;

    // The desktop shows a system tray now.
    static bool HasSystemTray();

    // Shows the state of these snapshots (list order) at now.
    void Update(const std::vector<RecordingSnapshot>& entries, std::int64_t now);
    // A message balloon from the icon; nothing without a real icon.
    void ShowMessage(const QString& title, const QString& text);

    QMenu* Menu() const { return m_menu.get(); }
    QString ToolTip() const { return m_toolTip; }
    // The icon carries the recording badge.
    bool ShowsRecording() const { return m_showsRecording; }

signals:
    void ShowRequested();
    void StopRequested(std::size_t index);
    void PreferencesRequested();
    void QuitRequested();

private:
    void RebuildStopActions(const std::vector<std::pair<std::size_t, std::string>>& running);

    std::unique_ptr<QMenu> m_menu;
    QAction* m_runningEnd = nullptr; // the separator after the Stop entries
    std::vector<QAction*> m_stopActions;
    std::vector<std::pair<std::size_t, std::string>> m_running; // the entries the Stop actions are for
    QIcon m_idleIcon;
    QIcon m_recordingIcon;
    QString m_toolTip;
    bool m_showsRecording = false;
    std::unique_ptr<QSystemTrayIcon> m_icon; // only where the desktop shows a tray
};
