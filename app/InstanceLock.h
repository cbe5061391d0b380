#pragma once

#include <QLockFile>
#include <QString>

#include <sys/types.h>

#include <chrono>

// The one-instance lock of a settings store: held by a running program (window or headless) for its whole life,
// and by a command that edits the store directly for its whole read-change-save. A lock left behind by a process
// that has died is taken over.
class InstanceLock final {
public:
    enum class Attempt {
        Taken,
        Held,     // a living process holds it: HolderPid()
        Unusable, // the lock file cannot be made or read: Problem()
    };

    explicit InstanceLock(const QString& lockFile);
    ~InstanceLock() = default;

    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Takes the lock when no living process holds it; says at once why not otherwise.
    Attempt TryLock();
    bool IsLocked() const { return m_file.isLocked(); }
    void Unlock();

    QString FileName() const { return m_file.fileName(); }
    // After Held: the process that holds the lock, as its lock file names it; 0 when the file did not say.
    qint64 HolderPid() const;
    // After Unusable: "cannot create the lock file in <folder>: permission denied".
    QString Problem() const { return m_problem; }

private:
    QLockFile m_file;
    QString m_problem;
};
