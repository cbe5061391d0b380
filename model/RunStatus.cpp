/*
 * Tracks one entry's runs and hands out copies of what it knows. BeginRun clears the run's fields,
 * the calls during the run move the state and gather file, titles and failures, and EndRun packs
 * the outcome into the last result. Each CRunStatus method holds m_lock for its whole body, so a
 * snapshot never shows a half-made change. The byte count is an atomic kept beside the locked
 * status.
 */
#include "model/RunStatus.h"

#include <utility>

// Works on the copy alone and needs no lock. While connecting, the last result is still that of
// the run before, because BeginRun leaves it in place.
bool RunStatusSnapshot::IsFailing() const {
    switch (m_state) {
    case RunState::WaitingAfterFailure:
        return true;
    case RunState::Connecting:
    case RunState::Finished:
        // A retry that has not reached its file yet still shows the failure before it.
        return m_lastResult.m_valid && m_lastResult.m_failed;
    case RunState::Idle:
    case RunState::Recording:
        return false;
    }
    return false;
}

// The last result, the last failure and the count of equal failures are kept on purpose of the
// reset's scope: only fields of the single run are cleared.
void CRunStatus::BeginRun(std::int64_t moment) {
    const std::lock_guard lock(m_lock);
    m_status.m_state = RunState::Connecting;
    m_status.m_currentFile.clear();
    m_status.m_currentTitle.clear();
    m_status.m_titleCount = 0;
    m_status.m_fileRenames = 0;
    m_titles.clear();
    m_status.m_runStarted = moment;
    m_status.m_retryAt = 0;
    m_runFailed = false;
    m_stoppedByUser = false;
    m_bytes.store(0, std::memory_order_relaxed);
}

void CRunStatus::Recording(std::string fileName, std::chrono::steady_clock::time_point firstByte) {
    const std::lock_guard lock(m_lock);
    m_status.m_fileFirstByte = firstByte;
    m_status.m_state = RunState::Recording;
    m_status.m_currentFile = std::move(fileName);
    // Data has arrived, so the next failure counts as the first again, even with the same reason.
    m_sameFailures = 0;
}

void CRunStatus::RenameFile(std::string fileName) {
    const std::lock_guard lock(m_lock);
    m_status.m_currentFile = std::move(fileName);
    ++m_status.m_fileRenames;
}

void CRunStatus::AddTitle(TrackTitle title) {
    const std::lock_guard lock(m_lock);
    // Copied before the next line moves the title away.
    m_status.m_currentTitle = title.m_title;
    m_titles.push_back(std::move(title));
    m_status.m_titleCount = static_cast<std::uint32_t>(m_titles.size());
}

std::vector<TrackTitle> CRunStatus::Titles() const {
    const std::lock_guard lock(m_lock);
    return m_titles;
}

std::uint32_t CRunStatus::RecordFailure(std::string reason, std::int64_t moment) {
    const std::lock_guard lock(m_lock);
    // Must compare before the reason is moved into m_lastReason. Reasons A, A, B return 1, 2, 1.
    m_sameFailures = m_sameFailures > 0 && reason == m_status.m_lastReason ? m_sameFailures + 1 : 1;
    m_status.m_lastReason = std::move(reason);
    m_status.m_lastFailure = moment;
    // Stays set until the next BeginRun, so a run that failed once and then recorded still ends
    // with m_failed true.
    m_runFailed = true;
    return m_sameFailures;
}

void CRunStatus::WaitUntil(std::int64_t retryAt) {
    const std::lock_guard lock(m_lock);
    m_status.m_state = RunState::WaitingAfterFailure;
    m_status.m_retryAt = retryAt;
}

// Only sets a flag for EndRun to pick up. BeginRun clears it, so a mark made before the run starts
// is lost.
void CRunStatus::MarkStoppedByUser() {
    const std::lock_guard lock(m_lock);
    m_stoppedByUser = true;
}

// The file name and the titles stay readable until the next BeginRun.
void CRunStatus::EndRun(std::int64_t moment) {
    const std::lock_guard lock(m_lock);
    m_status.m_state = RunState::Finished;
    m_status.m_currentTitle.clear();
    m_status.m_retryAt = 0;
    m_status.m_lastResult = RunResult{
        .m_valid = true,
        .m_failed = m_runFailed,
        .m_stoppedByUser = m_stoppedByUser,
        .m_started = m_status.m_runStarted,
        .m_ended = moment,
        .m_bytes = m_bytes.load(std::memory_order_relaxed),
    };
}

void CRunStatus::SetLastShow(ShowResult show, bool closedNow) {
    const std::lock_guard lock(m_lock);
    // Worked out before show is moved from below.
    const bool troubled = show.m_outcome == HistoryOutcome::Failed || show.m_outcome == HistoryOutcome::Missed;
    // With closedNow false a failed show still becomes the last show, but the count stays as it
    // is.
    if (closedNow && troubled) {
        ++m_status.m_troubledShows;
    }
    m_status.m_lastShow = std::move(show);
    m_sameFailures = 0;
}

RunStatusSnapshot CRunStatus::Snapshot() const {
    const std::lock_guard lock(m_lock);
    RunStatusSnapshot copy = m_status;
    // The methods here count in the atomic, not in m_status, so the copy gets its number from
    // there.
    copy.m_bytes = m_bytes.load(std::memory_order_relaxed);
    return copy;
}
