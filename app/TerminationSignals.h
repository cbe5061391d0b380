#pragma once

#include <QObject>
#include <QSocketNotifier>

#include <csignal>
#include <memory>

// Turns SIGTERM, SIGINT and SIGHUP into a Qt signal on the main thread, so that a logout, a kill or Ctrl+C ends
// the program through the same shutdown as the window's close box.
//
// The handler only writes one byte to a pipe (the self-pipe pattern); the main thread's event loop reads it.
// While no event loop runs (the shutdown drain), further signals only fill the pipe and cannot cut the drain
// short. At most one object may exist at a time; it keeps the handlers installed for its whole life.
class TerminationSignals final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TerminationSignals)

public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

signals:
    // One emission per batch of signals read from the pipe.
    void Received();

private:
    void DrainPipe();

    struct sigaction m_previous[3] = {};
    std::unique_ptr<QSocketNotifier> m_notifier;
};
