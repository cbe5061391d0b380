#include "app/InstanceLock.h"

#include <QDir>
#include <QFileInfo>

InstanceLock::InstanceLock(const QString& lockFile) : m_file(lockFile) {
    // Staleness by age would let a second instance in beside a long-running one; only a dead holder counts.
    m_file.setStaleLockTime(0);
}

bool InstanceLock::TryLock() {
    // The settings folder does not exist before the first save.
    QDir().mkpath(QFileInfo(m_file.fileName()).absolutePath());
    return m_file.tryLock(0);
}

void InstanceLock::Unlock() {
    m_file.unlock();
}
