#pragma once

#include "model/Calendar.h"
#include "model/RecorderApp.h"
#include "scheduler/SchedulerPass.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>

inline constexpr std::chrono::milliseconds kSchedulerPause{500};

// What the scheduler needs from the outside world; tests replace the clock, the pause and the starter.
struct SchedulerHooks {
    std::function<std::int64_t()> clock = CurrentMoment;                                // now, whole seconds
    std::function<void()> pause = [] { std::this_thread::sleep_for(kSchedulerPause); }; // after every pass
    RecorderStarter startRecorder;                                                      // StartRecordThread in the app
};

// The scheduler thread: one pass over app.m_list, then a pause, until the exit flag is set and a pass finds no
// entry recording (that pass is followed by its pause, too). Returns at once when the exit flag is already
// set. Needs app.m_list and app.m_listLock for its whole run. Returns 0.
int SchedulerThreadProc(CRecorderApp& app, const SchedulerHooks& hooks = {});
