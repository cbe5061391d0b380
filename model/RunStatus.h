#pragma once

#include "model/ShowOutcome.h"
#include "model/TrackTitle.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// Where an entry's recorder stands, as the window and the status command show it.
enum class RunState : std::uint8_t {
    Idle,                // no run since the program started
    Connecting,          // a run began and has no output file yet
    Recording,           // bytes are going into m_currentFile
    WaitingAfterFailure, // the run failed and waits before it ends (until m_retryAt)
    Finished,            // the last run has ended; m_lastResult says how
};

// How the last finished run went.
struct RunResult {
    bool m_valid = false;         // false until a run has finished
    bool m_failed = false;        // the run ended with a failure (its reason is the status's m_lastReason)
    bool m_stoppedByUser = false; // the user ended it before its window was over
    std::int64_t m_started = 0;   // seconds since 1970-01-01 00:00 UTC
    std::int64_t m_ended = 0;
    std::uint64_t m_bytes = 0; // written to its file
};

// A copy of an entry's run status at one moment.
struct RunStatusSnapshot {
    RunState m_state = RunState::Idle;
    std::string m_currentFile;                               // the file of the running run; empty before it is created
    std::chrono::steady_clock::time_point m_fileFirstByte{}; // when the first byte of m_currentFile arrived
    std::uint32_t m_fileRenames = 0; // how often the run's current file was renamed (RenameFile)
    std::string m_currentTitle;      // the running run's current track title; empty when the station sent none
    std::uint32_t m_titleCount = 0;  // titles of the current (or last) run so far (CRunStatus::Titles)
    std::uint64_t m_bytes = 0;       // written by the current (or last) run
    std::int64_t m_runStarted = 0;   // when the current (or last) run began; 0 before the first
    std::int64_t m_retryAt = 0;      // WaitingAfterFailure: when the wait ends and the entry may start again
    std::string m_lastReason;        // the last failure's reason in words; empty while no run has failed
    std::int64_t m_lastFailure = 0;  // when that failure happened
    RunResult m_lastResult;
    // The entry's last closed window, kept in the history, so it survives a restart; empty before the first.
    std::optional<ShowResult> m_lastShow;
    // Windows of the entry that ended failed or missed since the program started (missed ones found at start too).
    std::uint32_t m_troubledShows = 0;

    // A run that failed and has not recorded since: shown apart from working entries, with m_lastReason.
    bool IsFailing() const;
};

// The entry's run status with its own lock, so that readers never take the list lock for it.
//
// The scheduler begins a run; the entry's recorder thread moves it on and ends it. The byte count is a relaxed atomic
// of its own, so the recorder's read loop adds to it without taking the lock.
class CRunStatus final {
public:
    CRunStatus() = default;
    CRunStatus(const CRunStatus&) = delete;
    CRunStatus& operator=(const CRunStatus&) = delete;

    // A new run: Connecting, no file, no bytes yet.
    void BeginRun(std::int64_t moment);
    // The run's output file exists and holds its first bytes: Recording. Failures after it count afresh.
    // firstByte: when its first byte arrived.
    void Recording(std::string fileName,
                   std::chrono::steady_clock::time_point firstByte = std::chrono::steady_clock::now());
    // The run's file has a new name (the same file, renamed); the next file would come through Recording.
    void RenameFile(std::string fileName);
    // Bytes written to the run's file; called for every buffer, cheap.
    void AddBytes(std::uint64_t count) { m_bytes.fetch_add(count, std::memory_order_relaxed); }
    // A new track title started in the run's file: it becomes the current title and joins the run's titles.
    void AddTitle(TrackTitle title);
    // The titles of the current (or last) run with their places in its file, in order.
    std::vector<TrackTitle> Titles() const;
    // The run failed for reason (words, for the log and the window). Returns how many failures in a row, this one
    // included, had this very reason with no byte recorded between them (across runs): 1 for a new reason.
    std::uint32_t RecordFailure(std::string reason, std::int64_t moment);
    // The failed run now waits until retryAt before it ends.
    void WaitUntil(std::int64_t retryAt);
    // The user asked the running run to end (ListOperations::StopRun); its result will say so.
    void MarkStoppedByUser();
    // The run has ended: Finished, with its result kept.
    void EndRun(std::int64_t moment);
    // A window of the entry has closed (or, at start, the last one the history knows): its story becomes the last
    // show. closedNow: it closed in this program's life, or was found missed at start; a failed or missed one then
    // counts as troubled. The next window's failures count afresh.
    void SetLastShow(ShowResult show, bool closedNow);

    RunStatusSnapshot Snapshot() const;

private:
    mutable std::mutex m_lock;
    RunStatusSnapshot m_status; // everything but the live byte count
    bool m_runFailed = false;   // the current run has failed
    bool m_stoppedByUser = false;
    std::uint32_t m_sameFailures = 0; // in a row with m_status.m_lastReason, since the last recorded byte
    std::vector<TrackTitle> m_titles; // kept out of the snapshot, which the window takes several times a second
    std::atomic<std::uint64_t> m_bytes{0};
};
