#include "ui/DesktopNotifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <utility>

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
const QString kOpenFolderAction = QStringLiteral("open-folder");
// The service's own default time on screen.
constexpr int kDefaultExpiry = -1;

DesktopNotifier::Sender& CurrentSender() {
    static DesktopNotifier::Sender sender;
    return sender;
}

} // namespace

DesktopNotifier::DesktopNotifier(QObject* parent) : QObject(parent) {}

DesktopNotifier::~DesktopNotifier() = default;

DesktopNotifier::Sender DesktopNotifier::SetSender(Sender sender) {
    return std::exchange(CurrentSender(), std::move(sender));
}

void DesktopNotifier::Send(const Notification& notification) {
    if (const Sender& sender = CurrentSender()) {
        sender(notification);
        return;
    }
    SendOverBus(notification);
}

QVariantList DesktopNotifier::NotifyArguments(const Notification& notification) {
    const QStringList actions =
        notification.folder.isEmpty() ? QStringList() : QStringList{kOpenFolderAction, QStringLiteral("Open folder")};
    const QVariantMap hints{{QStringLiteral("desktop-entry"), QStringLiteral("quillmoor")}};
    // The summary is plain text by the interface's rules; only the body may be read as markup.
    return {QStringLiteral("Quillmoor"),
            0U,
            QStringLiteral("quillmoor"),
            notification.summary,
            notification.body.toHtmlEscaped(),
            actions,
            hints,
            kDefaultExpiry};
}

void DesktopNotifier::SendOverBus(const Notification& notification) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        UseFallback(notification);
        return;
    }
    // The session bus is first touched here, so a program (or test) that sends nothing never connects to it.
    if (!m_listening) {
        m_listening = true;
        bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                    SLOT(OnActionInvoked(uint, QString)));
        bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                    SLOT(OnClosed(uint, uint)));
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    call.setArguments(NotifyArguments(notification));
    // Asynchronous, so a service that hangs never holds up the window; no answer at all means no service.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, notification] {
        watcher->deleteLater();
        const QDBusPendingReply<uint> reply = *watcher;
        if (reply.isError()) {
            UseFallback(notification);
            return;
        }
        if (!notification.folder.isEmpty()) {
            m_folders[reply.value()] = notification.folder;
        }
    });
}

void DesktopNotifier::UseFallback(const Notification& notification) {
    if (m_fallback) {
        m_fallback(notification);
    }
}

void DesktopNotifier::OnActionInvoked(uint id, const QString& action) {
    const auto found = m_folders.find(id);
    if (found == m_folders.end() || action != kOpenFolderAction) {
        return;
    }
    // As the window's Open folder button does.
    QDesktopServices::openUrl(QUrl::fromLocalFile(found->second));
}

void DesktopNotifier::OnClosed(uint id, uint /*reason*/) {
    m_folders.erase(id);
}
