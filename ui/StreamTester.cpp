/*
 * Runs ProbeStream on a worker thread and brings its result back as a queued call, which clears
 * m_running and emits Finished. Stop only raises a shared atomic flag; the worker never touches
 * m_running, so that needs no lock while the object is used from its own thread.
 */
#include "ui/StreamTester.h"

#include <QMetaObject>
#include <QStringList>

#include <utility>

namespace {

QString Announced(const std::string& value) {
    return value.empty() ? QStringLiteral("not announced") : QString::fromStdString(value);
}

} // namespace

CStreamTester::CStreamTester(StreamProbeOptions options, QObject* parent)
    : QObject(parent), m_options(std::move(options)) {}

CStreamTester::~CStreamTester() {
    // The flag must be raised before the join, or the destructor would wait for the probe to
    // finish by itself.
    Stop();
    JoinThread();
}

void CStreamTester::Start(const QString& name, const QString& url) {
    if (m_running) {
        return;
    }
    // A finished thread stays joinable until joined, and assigning over a joinable std::thread
    // ends the program.
    JoinThread();
    m_running = true;
    // A fresh flag for each run, since the last one may still be set.
    m_stop = std::make_shared<std::atomic<bool>>(false);
    m_thread =
        std::thread([this, stop = m_stop, name = name.toStdString(), url = url.toStdString(), options = m_options] {
            StreamProbeResult result = ProbeStream(name, url, *stop, options);
            // Queued to this object's thread; dropped if the object is gone by then (its destructor joins first).
            QMetaObject::invokeMethod(
                this,
                [this, result = std::move(result)] {
                    // Cleared before the signal, so a slot connected to Finished can call Start
                    // again.
                    m_running = false;
                    emit Finished(result);
                },
                Qt::QueuedConnection);
        });
}

void CStreamTester::Stop() {
    if (m_stop) {
        // m_running stays true until the result arrives, so a Start right after this is still
        // ignored.
        m_stop->store(true);
    }
}

void CStreamTester::JoinThread() {
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

QString CStreamTester::Describe(const StreamProbeResult& result) {
    switch (result.m_outcome) {
    case StreamProbeResult::Outcome::Stopped:
        return QStringLiteral("The test was stopped.");
    case StreamProbeResult::Outcome::Failed:
        return QStringLiteral("This stream cannot be recorded: %1.").arg(QString::fromStdString(result.m_failure));
    case StreamProbeResult::Outcome::Found:
        break;
    }
    QString station = Announced(result.m_stationName);
    // The bitrate follows even a missing name: "not announced, 128 kbit/s".
    if (!result.m_bitrate.empty()) {
        station += QStringLiteral(", %1 kbit/s").arg(QString::fromStdString(result.m_bitrate));
    }
    return QStringList{
        QStringLiteral("The stream works: %1 bytes read.").arg(result.m_bytesRead),
        QStringLiteral("From: %1").arg(QString::fromStdString(result.m_finalUrl)),
        QStringLiteral("Type: %1").arg(Announced(result.m_contentType)),
        QStringLiteral("Station: %1").arg(station),
        QStringLiteral("Files end in: .%1").arg(QString::fromStdString(result.m_extension)),
    }
        .join(u'\n');
}
