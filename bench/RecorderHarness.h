#pragma once

#include "model/RecorderApp.h"
#include "model/Recording.h"

#include <cstdint>
#include <filesystem>
#include <string>

// The application state a recorder needs, as the program sets it up: a list with the entries, the list lock
// and an activity log (in logFolder), so that a benchmark runs the real recorder with all it does.
class RecorderHarness {
public:
    explicit RecorderHarness(const std::filesystem::path& logFolder);
    ~RecorderHarness();
    RecorderHarness(const RecorderHarness&) = delete;
    RecorderHarness& operator=(const RecorderHarness&) = delete;

    CRecorderApp& App() { return m_app; }
    // A new entry, marked as recording the way the scheduler marks it before it starts the thread.
    CRecording& AddRunning(const std::string& url, const std::string& name, const std::string& destDir,
                           std::int32_t bufferKB);

private:
    CRecorderApp m_app;
};
