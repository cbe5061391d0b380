#include "bench/RecorderHarness.h"

#include <memory>
#include <mutex>

RecorderHarness::RecorderHarness(const std::filesystem::path& logFolder) {
    m_app.m_list = std::make_unique<CRecordingList>();
    m_app.m_list->m_logFile = (logFolder / "activity.log").string();
    m_app.m_listLock = std::make_unique<std::mutex>();
}

RecorderHarness::~RecorderHarness() {
    m_app.CloseLog();
}

CRecording& RecorderHarness::AddRunning(const std::string& url, const std::string& name, const std::string& destDir,
                                        std::int32_t bufferKB) {
    auto entry = std::make_unique<CRecording>();
    entry->m_url = url;
    entry->m_name = name;
    entry->m_destDir = destDir;
    entry->m_bufferKB = bufferKB;
    entry->m_isRecording.store(true);
    const std::lock_guard lock(*m_app.m_listLock);
    return m_app.m_list->Append(std::move(entry));
}
