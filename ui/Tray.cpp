/*
 * Keeps a tray menu, tooltip and icon in step with the recording snapshots passed to Update. The
 * menu and the choice of icon exist even without a system tray; only m_icon is then null, and the
 * calls on it are skipped. User actions leave as signals, and nothing here starts or stops a
 * recording.
 */
#include "ui/Tray.h"

#include "present/TrayText.h"

#include <QAction>
#include <QApplication>
#include <QColor>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>

namespace {

// The application icon with a red dot in its lower right corner, at the sizes trays draw.
QIcon WithRecordingBadge(const QIcon& base) {
    QIcon badged;
    for (const int size : {16, 22, 24, 32, 48, 64}) {
        QPixmap pixmap = base.pixmap(size, size);
        if (pixmap.isNull()) {
            pixmap = QPixmap(size, size);
            pixmap.fill(Qt::transparent);
        }
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        // Measured on the pixmap itself, which can be smaller than the size asked for. At 32
        // pixels the dot is 16 wide with a 2 pixel outline, and the inset of 1 keeps that outline
        // inside the edge.
        const qreal diameter = pixmap.width() * 0.5;
        const QRectF dot(pixmap.width() - diameter, pixmap.height() - diameter, diameter, diameter);
        painter.setPen(QPen(Qt::white, std::max(1.0, diameter / 8)));
        painter.setBrush(QColor(0xd0, 0x10, 0x10));
        painter.drawEllipse(dot.adjusted(1, 1, -1, -1));
        // The drawing must be finished before the icon takes the pixmap.
        painter.end();
        badged.addPixmap(pixmap);
    }
    return badged;
}

} // namespace

Tray::Tray(QObject* parent)
    : QObject(parent), m_menu(std::make_unique<QMenu>()), m_idleIcon(QApplication::windowIcon()),
      m_recordingIcon(WithRecordingBadge(m_idleIcon)) {
    QAction* show = m_menu->addAction(QStringLiteral("Show Quillmoor"), this, &Tray::ShowRequested);
    show->setObjectName(QStringLiteral("TrayShow"));
    m_menu->addSeparator();
    // Stop entries are inserted before this separator, which keeps them between the two.
    m_runningEnd = m_menu->addSeparator();
    QAction* preferences = m_menu->addAction(QStringLiteral("Preferences…"), this, &Tray::PreferencesRequested);
    preferences->setObjectName(QStringLiteral("TrayPreferences"));
    QAction* quit = m_menu->addAction(QStringLiteral("Quit"), this, &Tray::QuitRequested);
    quit->setObjectName(QStringLiteral("TrayQuit"));

    if (HasSystemTray()) {
        m_icon = std::make_unique<QSystemTrayIcon>(m_idleIcon);
        // The tray icon does not take ownership of the menu. m_icon is declared after m_menu, so
        // it is destroyed first and never points to a deleted menu.
        m_icon->setContextMenu(m_menu.get());
        connect(m_icon.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) {
                emit ShowRequested();
            }
        });
        m_icon->show();
    }
    // Gives the tooltip its text for an empty list until the first real refresh.
    Update({}, 0);
}

Tray::~Tray() = default;

bool Tray::HasSystemTray() {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void Tray::Update(const std::vector<RecordingSnapshot>& entries, std::int64_t now) {
    // Index and name together: a rename changes a caption, and a shifted index changes what its
    // Stop entry asks for, so either forces a rebuild.
    std::vector<std::pair<std::size_t, std::string>> running;
    for (const RecordingSnapshot& entry : entries) {
        if (entry.m_isRecording) {
            running.emplace_back(entry.m_index, entry.m_settings.m_name);
        }
    }
    // Rebuilt only when it changes, so a menu the user has open stays as it is between refreshes.
    if (running != m_running) {
        RebuildStopActions(running);
    }
    m_toolTip = TrayToolTip(entries, now);
    // The icon's lamp is lit by a run that records; a failing run only shows in the tooltip, as retrying.
    const bool recording = RecordingCount(entries, now) > 0;
    if (m_icon != nullptr) {
        m_icon->setToolTip(m_toolTip);
        // m_showsRecording starts false, matching the idle icon set in the constructor, so the
        // icon is replaced only on a real change.
        if (recording != m_showsRecording) {
            m_icon->setIcon(recording ? m_recordingIcon : m_idleIcon);
        }
    }
    m_showsRecording = recording;
}

void Tray::RebuildStopActions(const std::vector<std::pair<std::size_t, std::string>>& running) {
    for (QAction* action : m_stopActions) {
        m_menu->removeAction(action);
        // Deleted later, not at once, because a rebuild may be running inside this action's own
        // triggered signal.
        action->deleteLater();
    }
    m_stopActions.clear();
    for (const auto& [index, name] : running) {
        auto* stop = new QAction(QStringLiteral("Stop \"%1\"").arg(QString::fromStdString(name)), m_menu.get());
        stop->setObjectName(QStringLiteral("TrayStop"));
        stop->setData(QVariant::fromValue<qulonglong>(index));
        // The index is captured by value, as the loop variable is gone by the time the user
        // clicks.
        connect(stop, &QAction::triggered, this, [this, entryIndex = index] { emit StopRequested(entryIndex); });
        m_menu->insertAction(m_runningEnd, stop);
        m_stopActions.push_back(stop);
    }
    // Remembered so that the next Update can tell whether the entries still fit.
    m_running = running;
}

void Tray::ShowMessage(const QString& title, const QString& text) {
    if (m_icon != nullptr) {
        m_icon->showMessage(title, text, m_idleIcon);
    }
}
