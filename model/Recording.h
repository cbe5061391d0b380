#pragma once

#include "model/RecordingType.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

// One scheduled recording with its run-time flags.
//
// The settings (m_type to m_bufferKB) and m_isRemoved are changed only by the main thread under the list lock.
// m_isRecording and m_stopRequested are shared with the scheduler and the entry's recorder thread without a
// lock, hence atomic. m_buffer belongs to the recorder thread while it runs.
struct CRecording final {
    RecordingType m_type = RecordingType::Weekly;
    std::int64_t m_start = 0;        // seconds since 1970-01-01 00:00 UTC
    std::uint32_t m_duration = 3600; // minutes
    std::string m_url;
    std::string m_name;
    std::string m_destDir;
    std::int32_t m_bufferKB = 256;

    std::atomic<bool> m_isRecording{false};
    bool m_isRemoved = false;
    std::atomic<bool> m_stopRequested{false};
    std::unique_ptr<char[]> m_buffer;

    CRecording() = default;
    CRecording(const CRecording&) = delete;
    CRecording& operator=(const CRecording&) = delete;
};
