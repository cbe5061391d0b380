#pragma once

#include "model/RecorderApp.h"
#include "model/Recording.h"
#include "recorder/RecorderOptions.h"

// The thread's body: one run for the entry. Requests the entry's URL, copies a 200 response's body into a new
// file in the destination directory until the stop flag is set, the body ends or something fails, logs every
// step and clears the entry's m_isRecording as its very last act. Returns 0.
int RecordThreadProc(CRecorderApp& app, CRecording& entry, const RecorderOptions& options = {});

// Starts RecordThreadProc on a new detached std::thread; false when no thread could be created.
bool StartRecordThread(CRecorderApp& app, CRecording& entry, const RecorderOptions& options = {});
