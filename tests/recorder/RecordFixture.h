#pragma once

// What every test of a whole recorder run needs: an entry named "Morning Show" that records into rec/ of a temporary
// folder, the activity log beside it, short waits, and readers for the files and log lines a run leaves.

#include "model/Recording.h"
#include "recorder/ActivityLog.h"
#include "recorder/RecorderOptions.h"
#include "tests/support/LogMessages.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <vector>

// The lines a run of "Morning Show" writes.
inline constexpr const char* kStarting = "Morning Show: starting recording";
inline constexpr const char* kRefused = "Morning Show: http state != 200 -> stop. Waiting 15 seconds.";
inline constexpr const char* kEndOfBody = "Morning Show: 0 byte read -> stop";
inline constexpr const char* kFailure = "Morning Show: some exception -> stop. Waiting 15 seconds.";
inline constexpr const char* kFinished = "Morning Show: finished recording";

class RecordFixture : public testing::Test {
protected:
    RecordFixture() {
        using namespace std::chrono_literals;
        std::filesystem::create_directory(m_dir / "rec");
        m_entry.m_name = "Morning Show";
        m_entry.m_destDir = (m_dir / "rec").string() + "/";
        // As the scheduler leaves an entry right before it starts the thread.
        m_entry.m_isRecording = true;
        m_entry.m_stopRequested = false;
        m_options.failureWait = 1ms;
        // Every run counts as a long one unless a test says otherwise.
        m_options.shortRunSpan = 0ms;
        m_options.connectTimeout = 10s;
        m_options.stallTimeout = 10s;
    }

    std::vector<std::string> Messages() const { return LogMessages(m_log.Path()); }

    // The names of the files in rec/, sorted.
    std::vector<std::string> Files() const {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_dir / "rec")) {
            names.insert(entry.path().filename().string());
        }
        return {names.begin(), names.end()};
    }

    std::string FileContent(const std::string& name) const { return ReadFileBytes(m_dir / "rec" / name); }

    // Starts the activity log afresh, for a test that looks at the lines of a later run alone.
    void ClearLog() {
        std::filesystem::remove(m_log.Path());
        m_log.Close();
    }

    // The entry's window closes, as the engine tells it at the window's end: the next window's failures are logged
    // afresh rather than folded into the last one's. For tables whose cases stand for separate windows.
    void CloseWindow() {
        ShowResult failed;
        failed.m_outcome = HistoryOutcome::Failed;
        m_entry.m_runStatus.SetLastShow(failed, false);
    }

    TempDir m_dir;
    std::mutex m_listLock;
    ActivityLog m_log{(m_dir / "Wendlow.log").string()};
    CRecording m_entry;
    RecorderOptions m_options;
};
