/*
 * Runs the recorder on a list, lock and log that the harness owns, on the calling thread or
 * through StartRecordThread. AddRunning comes first, since both ways take the entry it returns.
 */
#include "bench/RecorderHarness.h"

#include "recorder/RecordThread.h"

#include <memory>

RecorderHarness::RecorderHarness(const std::filesystem::path& logFolder)
    : m_log((logFolder / "activity.log").string()) {}

CRecording& RecorderHarness::AddRunning(const std::string& url, const std::string& name, const std::string& destDir,
                                        std::int32_t bufferKB) {
    auto entry = std::make_unique<CRecording>();
    entry->m_url = url;
    entry->m_name = name;
    entry->m_destDir = destDir;
    entry->m_bufferKB = bufferKB;
    // Marked before it joins the list, so nobody holding the list lock finds it unmarked.
    entry->m_isRecording.store(true);
    const std::lock_guard lock(m_listLock);
    return m_list.Append(std::move(entry));
}

int RecorderHarness::Run(CRecording& entry, const RecorderOptions& options) {
    return RecordThreadProc(entry, m_listLock, m_log, options);
}

bool RecorderHarness::Start(CRecording& entry, const RecorderOptions& options) {
    return StartRecordThread(entry, m_listLock, m_log, options);
}
