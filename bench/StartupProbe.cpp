// A Qt generic plug-in that tells a benchmark when the first window of a program is on screen.
//
// Loaded into an unchanged program through QT_PLUGIN_PATH and QT_QPA_GENERIC_PLUGINS=quillmoorstartupprobe, it
// watches the application's events and writes one byte to the descriptor named by QUILLMOOR_STARTUP_PROBE_FD at
// the first expose of a window, which is the moment the window can first be seen. It does nothing else.

#include <QByteArray>
#include <QCoreApplication>
#include <QEvent>
#include <QGenericPlugin>
#include <QWindow>

#include <unistd.h>

namespace {

class ExposeWatcher final : public QObject {
public:
    explicit ExposeWatcher(int fd) : m_fd(fd) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (m_fd >= 0 && event->type() == QEvent::Expose) {
            const auto* window = qobject_cast<QWindow*>(watched);
            if (window != nullptr && window->isExposed()) {
                const char shown = 'S';
                [[maybe_unused]] const ssize_t written = ::write(m_fd, &shown, 1);
                ::close(m_fd);
                m_fd = -1;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    int m_fd;
};

} // namespace

class StartupProbePlugin final : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "StartupProbe.json")

public:
    QObject* create(const QString& key, const QString& specification) override {
        Q_UNUSED(key);
        Q_UNUSED(specification);
        bool valid = false;
        const int fd = qEnvironmentVariableIntValue("QUILLMOOR_STARTUP_PROBE_FD", &valid);
        auto* watcher = new ExposeWatcher(valid ? fd : -1);
        QCoreApplication::instance()->installEventFilter(watcher);
        return watcher;
    }
};

#include "StartupProbe.moc"
