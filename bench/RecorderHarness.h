#pragma once

#include "model/Recording.h"
#include "model/RecordingList.h"
#include "recorder/ActivityLog.h"
#include "recorder/RecorderOptions.h"

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>

// What a recorder needs, as the program sets it up: a list with the entries, the list lock and an activity log (in
// logFolder), so that a benchmark runs the real recorder with all it does.
class RecorderHarness {
public:
    explicit RecorderHarness(const std::filesystem::path& logFolder);
    RecorderHarness(const RecorderHarness&) = delete;
    RecorderHarness& operator=(const RecorderHarness&) = delete;

    // A new entry, marked as recording the way the scheduler marks it before it starts the thread.
    CRecording& AddRunning(const std::string& url, const std::string& name, const std::string& destDir,
                           std::int32_t bufferKB);
    // RecordThreadProc on this thread.
    int Run(CRecording& entry, const RecorderOptions& options = {});
    // StartRecordThread, as the scheduler starts a recording.
    bool Start(CRecording& entry, const RecorderOptions& options = {});

private:
    CRecordingList m_list;
    std::mutex m_listLock;
    ActivityLog m_log;
};
