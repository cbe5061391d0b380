#pragma once

#include "recorder/StreamProbe.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <thread>

// Runs one stream probe at a time on a thread of its own, so that the dialog that asked stays responsive, and
// hands the result back on the thread that owns this object.
class CStreamTester : public QObject {
    Q_OBJECT

public:
    explicit CStreamTester(StreamProbeOptions options = {}, QObject* parent = nullptr);
    // Stops a running probe and waits for its thread, which gives up within a fraction of a second.
    ~CStreamTester() override;

    // Starts a probe of url for a recording called name; ignored while one runs.
    void Start(const QString& name, const QString& url);
    // Asks a running probe to stop; Finished follows with the Stopped outcome.
    void Stop();
    bool IsRunning() const { return m_running; }

    // The result in a few lines for the user.
    static QString Describe(const StreamProbeResult& result);

signals:
    void Finished(const StreamProbeResult& result);

private:
    void JoinThread();

    StreamProbeOptions m_options;
    std::thread m_thread;
    // Shared with the probe's thread, which may still read it while this object is being destroyed.
    std::shared_ptr<std::atomic<bool>> m_stop;
    bool m_running = false;
};
