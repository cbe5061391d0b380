#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <utility>

// What the last run of an entry left for the window to show: why it failed and when. Written by the entry's
// recorder thread, read by anyone through a copy.
struct RunStatusSnapshot {
    std::string m_lastReason;       // the last failure's reason in words; empty while no run has failed
    std::int64_t m_lastFailure = 0; // when that failure happened, seconds since 1970-01-01 00:00 UTC
};

// The entry's run status with its own lock, so that readers never take the list lock for it.
class CRunStatus final {
public:
    CRunStatus() = default;
    CRunStatus(const CRunStatus&) = delete;
    CRunStatus& operator=(const CRunStatus&) = delete;

    void RecordFailure(std::string reason, std::int64_t moment) {
        const std::lock_guard lock(m_lock);
        m_status.m_lastReason = std::move(reason);
        m_status.m_lastFailure = moment;
    }

    RunStatusSnapshot Snapshot() const {
        const std::lock_guard lock(m_lock);
        return m_status;
    }

private:
    mutable std::mutex m_lock;
    RunStatusSnapshot m_status;
};
