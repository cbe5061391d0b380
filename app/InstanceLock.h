#pragma once

#include <QLockFile>
#include <QString>

#include <chrono>

// The one-instance lock of a settings store: held by a running program (window or headless) for its whole life,
// and by a command that edits the store directly for its whole read-change-save. A lock left behind by a process
// that has died is taken over.
class InstanceLock final {
public:
    explicit InstanceLock(const QString& lockFile);
    ~InstanceLock() = default;

    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Takes the lock when no living process holds it; false at once otherwise.
    bool TryLock();
    bool IsLocked() const { return m_file.isLocked(); }
    void Unlock();

private:
    QLockFile m_file;
};
