#include "app/InstanceLock.h"

#include "store/SaveFailureReason.h"

#include <QDir>
#include <QFileInfo>

InstanceLock::InstanceLock(const QString& lockFile) : m_file(lockFile) {
    // Staleness by age would let a second instance in beside a long-running one; only a dead holder counts.
    m_file.setStaleLockTime(0);
}

InstanceLock::Attempt InstanceLock::TryLock() {
    const QString folder = QFileInfo(m_file.fileName()).absolutePath();
    // The settings folder does not exist before the first save.
    QDir().mkpath(folder);
    if (m_file.tryLock(0)) {
        m_problem.clear();
        return Attempt::Taken;
    }
    if (m_file.error() == QLockFile::LockFailedError) {
        return Attempt::Held;
    }
    // Not held by anyone: the file cannot be made here (a read-only folder, a full disk, no folder at all).
    QString reason = SaveFailureReason(m_file.fileName());
    if (reason.isEmpty()) {
        reason = QStringLiteral("the file cannot be written");
    }
    reason[0] = reason[0].toLower();
    m_problem = QStringLiteral("cannot create the lock file in %1: %2").arg(folder, reason);
    return Attempt::Unusable;
}

qint64 InstanceLock::HolderPid() const {
    qint64 pid = 0;
    QString host;
    QString application;
    return m_file.getLockInfo(&pid, &host, &application) ? pid : 0;
}

void InstanceLock::Unlock() {
    m_file.unlock();
}
