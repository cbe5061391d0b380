#pragma once

#include "model/RecordingSettings.h"
#include "model/RunStatus.h"
#include "model/StopSignal.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// One scheduled recording: its stored settings and its run-time flags.
//
// The settings (RecordingSettings: m_type to m_bufferKB) and m_isRemoved are changed only by the main thread under the
// list lock. m_isRecording and m_stopRequested are shared with the scheduler and the entry's recorder thread without a
// lock, hence atomic (a StopSignal is an atomic flag that also wakes its waiters). m_buffer belongs to the recorder
// thread while it runs. m_runStatus locks itself.
struct CRecording final : RecordingSettings {
    std::atomic<bool> m_isRecording{false};
    bool m_isRemoved = false;
    // When the user last stopped a run (ListOperations::StopRun); the scheduler does not start the entry again in
    // the window that held this moment. Guarded by the list lock; cleared by an edit.
    std::optional<std::int64_t> m_userStoppedAt;
    StopSignal m_stopRequested; // setting it wakes the entry's waiting transfer and its wait after a failure
    std::unique_ptr<char[]> m_buffer;
    CRunStatus m_runStatus;

    CRecording() = default;
    CRecording(const CRecording&) = delete;
    CRecording& operator=(const CRecording&) = delete;
};
