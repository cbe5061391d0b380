#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>

#include <functional>
#include <map>

// One desktop notification.
struct Notification {
    QString summary;
    QString body;
    QString folder; // not empty: the notification offers "Open folder", which opens it in the file manager
};

// Sends notifications to the desktop's notification service (the freedesktop interface
// org.freedesktop.Notifications on the session bus). Where no service answers, the fallback shows it instead (the
// tray icon's message balloon); without a fallback it is dropped.
//
// Every notification goes through one replaceable sender, so that a test can keep what would have been sent
// instead of talking to the session bus.
class DesktopNotifier final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DesktopNotifier)

public:
    using Sender = std::function<void(const Notification&)>;
    using Fallback = std::function<void(const Notification&)>;

    explicit DesktopNotifier(QObject* parent = nullptr);
    ~DesktopNotifier() override;

    void SetFallback(Fallback fallback) { m_fallback = std::move(fallback); }
    // Returns at once; the service's answer (or its absence) arrives later.
    void Send(const Notification& notification);

    // Replaces the sender and returns the previous one; an empty sender restores the desktop service.
    static Sender SetSender(Sender sender);

    // The arguments of the service's Notify call for notification. The body is escaped: services may read it as
    // markup, and it carries outside text (a station's name, a server's status line) that must show as written and
    // never become a link or an image to fetch.
    static QVariantList NotifyArguments(const Notification& notification);

private slots:
    void OnActionInvoked(uint id, const QString& action);
    void OnClosed(uint id, uint reason);

private:
    void SendOverBus(const Notification& notification);
    void UseFallback(const Notification& notification);

    Fallback m_fallback;
    bool m_listening = false;          // connected to the service's signals
    std::map<uint, QString> m_folders; // of the notifications on screen that offer "Open folder"
};
