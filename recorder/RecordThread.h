#pragma once

#include "model/Recording.h"
#include "recorder/ActivityLog.h"
#include "recorder/RecorderOptions.h"

#include <mutex>

// The thread's body: one run for the entry. Opens the entry's station (redirects and playlists followed, see
// OpenStation), copies the stream's body (an HLS stream's segments, see CHlsRecorder) into a new file in the
// destination folder, created by the first bytes, until the stop flag is set, the body ends or something fails, logs
// every step to log (a failure with its reason, also kept in the entry's run status; a reason the entry's failures
// right before had too is not logged again) and clears the entry's m_isRecording as its very last act. A failure
// waits options.failureWait, on a full disk longer with each run in a row that finds it full. listLock (the lock
// that guards the entry's settings) is taken once, to copy them. Returns 0.
int RecordThreadProc(CRecording& entry, std::mutex& listLock, ActivityLog& log, const RecorderOptions& options = {});

// Starts RecordThreadProc on a new detached std::thread; false when no thread could be created. entry, listLock and
// log must outlive the thread, which the entry's m_isRecording tells.
bool StartRecordThread(CRecording& entry, std::mutex& listLock, ActivityLog& log, const RecorderOptions& options = {});
