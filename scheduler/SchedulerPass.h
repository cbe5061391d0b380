#pragma once

#include "model/RecordingList.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

// Starts a recorder thread for the entry; false when it could not be started.
using RecorderStarter = std::function<bool(CRecording&)>;
// Appends one line to the activity log; never fails towards its caller.
using LogWriter = std::function<void(const std::string&)>;

// One pass of the scheduler over the whole list, holding listLock throughout: starts every due entry, asks
// every recording entry whose window is over (or that was removed, or all of them once exitRequested is set)
// to stop. exitRequested is read anew at each use, so a change in the middle of a pass takes effect for the
// entries that follow. Returns whether any entry is still marked as recording at the end of its examination.
bool RunSchedulerPass(CRecordingList& list, std::mutex& listLock, std::int64_t now,
                      const std::atomic<bool>& exitRequested, const RecorderStarter& startRecorder,
                      const LogWriter& log);
