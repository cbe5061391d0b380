#pragma once

#include "model/Calendar.h"
#include "model/RecordingList.h"
#include "scheduler/SchedulerPass.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

inline constexpr std::chrono::milliseconds kSchedulerPause{500};

// What the scheduler needs from the outside world; tests replace the clock, the pause and the starter.
struct SchedulerHooks {
    std::function<std::int64_t()> clock = CurrentMoment; // now, whole seconds
    std::function<void()> pause;   // after every pass; empty: kSchedulerPause (the engine's is cut short by the exit)
    RecorderStarter startRecorder; // StartRecordThread in the app
    // Runs after every pass, with the list lock let go: writes the lines the pass only queued, so the log file is
    // never opened or written while the lock is held. Empty when the pass's log writes at once.
    std::function<void()> flushLog;
    // Runs after every pass with the list lock held, given the pass's moment: the history's look at every entry.
    // It must not block (no file, no waiting).
    std::function<void(const CRecordingList&, std::int64_t)> observe;
};

// The scheduler thread: one pass over the list under listLock, then a pause, until exitRequested is set and a pass
// finds no entry recording (that pass is followed by its pause, too). Returns at once when exitRequested is already
// set. list, listLock and log must outlive the thread. Returns 0.
int SchedulerThreadProc(CRecordingList& list, std::mutex& listLock, const std::atomic<bool>& exitRequested,
                        const LogWriter& log, const SchedulerHooks& hooks = {});
