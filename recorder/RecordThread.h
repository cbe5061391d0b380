#pragma once

#include "model/RecorderApp.h"
#include "model/Recording.h"
#include "recorder/RecorderOptions.h"

// The thread's body: one run for the entry. Opens the entry's station (redirects and playlists followed, see
// OpenStation), copies the stream's body (an HLS stream's segments, see CHlsRecorder) into a new file in the
// destination folder until the stop flag is set, the body ends or something fails, logs every step (a failure
// with its reason, also kept in the entry's run status) and clears the entry's m_isRecording as its very last act.
// Returns 0.
int RecordThreadProc(CRecorderApp& app, CRecording& entry, const RecorderOptions& options = {});

// Starts RecordThreadProc on a new detached std::thread; false when no thread could be created.
bool StartRecordThread(CRecorderApp& app, CRecording& entry, const RecorderOptions& options = {});
