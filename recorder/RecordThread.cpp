#include "recorder/RecordThread.h"

#include "recorder/HttpStream.h"
#include "recorder/OutputFile.h"
#include "recorder/OutputName.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string_view>
#include <thread>

namespace {

constexpr long kStatusOk = 200;

// The entry's settings as they were when the run began; later edits apply from the next run.
struct RunSettings {
    std::string url;
    std::string name;
    std::string destDir;
    std::int32_t bufferKB = 0;
};

RunSettings CopySettings(std::mutex& listLock, const CRecording& entry) {
    const std::lock_guard lock(listLock);
    return RunSettings{entry.m_url, entry.m_name, entry.m_destDir, entry.m_bufferKB};
}

void LogLine(ActivityLog& log, const std::string& name, std::string_view text, std::string_view detail = {}) noexcept {
    try {
        std::string line;
        line.reserve(name.size() + text.size() + detail.size());
        line.append(name).append(text).append(detail);
        log.Log(line);
    } catch (...) {
        // Only the message could not be built; the log itself never throws.
    }
}

std::size_t BufferBytes(std::int32_t bufferKB) {
    // Negative sizes come only from a hand-edited settings file; they fail like an allocation.
    if (bufferKB < 0) {
        throw std::bad_alloc();
    }
    return static_cast<std::size_t>(bufferKB) << 10;
}

// Everything between the request and the end of the read loop. The stream and the file are owned by the
// caller, so they stay open through the failure wait and are closed in the clean-up, in reverse order.
void Record(ActivityLog& log, CRecording& entry, const RunSettings& settings, const RecorderOptions& options,
            std::unique_ptr<CHttpStream>& stream, std::optional<COutputFile>& file) {
    const std::size_t receiveHint = settings.bufferKB > 0 ? static_cast<std::size_t>(settings.bufferKB) << 10 : 0;
    stream = std::make_unique<CHttpStream>(settings.url, options, receiveHint);
    stream->Send();
    if (stream->StatusCode() != kStatusOk) {
        entry.m_stopRequested.store(true);
        LogLine(log, settings.name, ": http state != 200 -> stop. Waiting 15 seconds.");
        std::this_thread::sleep_for(options.failureWait);
        return;
    }

    const std::size_t bufferBytes = BufferBytes(settings.bufferKB);
    entry.m_buffer = std::make_unique_for_overwrite<char[]>(bufferBytes);
    char* const buffer = entry.m_buffer.get();

    while (!entry.m_stopRequested.load()) {
        const std::size_t count = stream->Read(buffer, bufferBytes);
        if (count == 0) {
            entry.m_stopRequested.store(true);
            LogLine(log, settings.name, ": 0 byte read -> stop");
            continue;
        }
        if (!file) {
            std::string fileName;
            file = CreateFirstFreeOutputFile(settings.destDir, settings.name, settings.url, fileName);
            if (!file) {
                entry.m_stopRequested.store(true);
                LogLine(log, settings.name, ": no output file -> stop");
                continue;
            }
            LogLine(log, settings.name, ": created output file ", fileName);
        }
        file->WriteAll(buffer, count);
    }
}

} // namespace

int RecordThreadProc(CRecording& entry, std::mutex& listLock, ActivityLog& log, const RecorderOptions& options) {
    RunSettings settings;
    try {
        settings = CopySettings(listLock, entry);
    } catch (...) {
        // Without its settings the run cannot even name itself; it still ends the way every run does.
    }
    LogLine(log, settings.name, ": starting recording");
    {
        std::unique_ptr<CHttpStream> stream;
        std::optional<COutputFile> file;
        try {
            Record(log, entry, settings, options, stream, file);
        } catch (...) {
            entry.m_stopRequested.store(true);
            LogLine(log, settings.name, ": some exception -> stop. Waiting 15 seconds.");
            std::this_thread::sleep_for(options.failureWait);
        }
        file.reset();
        stream.reset();
    }
    entry.m_buffer.reset();
    LogLine(log, settings.name, ": finished recording");
    // The last act: whoever sees the flag clear may free the entry and close the log.
    entry.m_isRecording.store(false);
    return 0;
}

bool StartRecordThread(CRecording& entry, std::mutex& listLock, ActivityLog& log, const RecorderOptions& options) {
    try {
        std::thread([&entry, &listLock, &log, options] { RecordThreadProc(entry, listLock, log, options); }).detach();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}
