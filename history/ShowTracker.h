#pragma once

#include "history/HistoryRecord.h"
#include "history/HistoryWriter.h"
#include "model/RecordingSettings.h"
#include "model/RunStatus.h"
#include "scheduler/Schedule.h"

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class CRecordingList;
class HistoryStore;

// What the start found in the history.
struct ShowTrackerStart {
    int m_missed = 0;    // windows that passed while the program was not running
    int m_completed = 0; // windows an earlier run left open (a crash, a power cut) and that closed since
};

// Follows every entry's recording windows and tells their story: it opens a history record when a window's first
// run begins, adds a part when a run's file appears, follows its bytes, notes failures, and closes the record with
// its outcome when the window is over (or the user stopped it), setting the entry's last show.
//
// It works from what the scheduler and the recorders already keep (the run flags and the run status), read once
// after every scheduler pass, so the recorder's byte path is untouched; the records go to a HistoryWriter, which
// writes them on its own thread, never under the list lock. The outcome and the last show come from the tracker's
// own copy of each open record, so they are right even while the history file cannot be written.
class ShowTracker final {
public:
    using LogWriter = std::function<void(const std::string&)>;

    // programStart: when this program started; a window it enters later than that opened is started late.
    ShowTracker(LogWriter log, std::int64_t programStart);

    // At start, before the scheduler runs: completes the windows an earlier run left open and that are over now,
    // records the windows that passed since the heartbeat (the last moment a program was known to run) as missed,
    // gives every entry its last show, and keeps a window the user stopped from starting again. store may be null
    // (no history this time). Takes listLock only to change entries, never while it reads or writes the file.
    ShowTrackerStart Begin(CRecordingList& list, std::mutex& listLock, HistoryStore* store, std::int64_t now);

    // From now on the events go to writer (which must outlive the tracker's use).
    void WriteTo(HistoryWriter& writer);

    // After every scheduler pass, with the list lock held.
    void Observe(const CRecordingList& list, std::int64_t now);

    // After the scheduler has ended: the last bytes of every open part, and the heartbeat. The open windows stay
    // open in the history; the next start continues or completes them.
    void Finish(const CRecordingList& list, std::int64_t now);

private:
    struct OpenShow {
        HistoryRecord m_record;
        std::int64_t m_runStarted = 0;   // the run followed now; 0 before the first
        std::string m_file{};            // its file; empty before it has one
        std::uint64_t m_bytesBefore = 0; // the run's bytes that belong to earlier parts (HLS: a file per part)
        std::int64_t m_seenFailure = 0;  // the last failure moment taken
        std::int64_t m_grewPosted = 0;   // when the newest part's size was last posted
        std::int64_t m_postedBytes = 0;  // the size posted then
        std::uint32_t m_titlesTaken = 0; // of the run's titles
        std::uint32_t m_renames = 0;     // of the run's current file, taken
    };

    void Post(HistoryEventValue event);
    void Open(const RecordingSettings& settings, const Schedule::Window& window);
    // Takes what the entry's run status says since the last look: a new run, a new file, more bytes, a failure.
    void Follow(OpenShow& show, const CRunStatus& run, std::int64_t now);
    void Grow(OpenShow& show, std::uint64_t bytes, std::int64_t at);
    void PostGrowth(OpenShow& show, std::int64_t now, bool force);
    // Decides the outcome at closedAt (the window's close, or the user's stop) and makes it the entry's last show.
    // zone: the entry's, for the times of the failures' summary line.
    void Close(OpenShow& show, CRunStatus& status, std::int64_t closedAt, const std::string& stoppedBy,
               const std::string& zone);

    LogWriter m_log;
    std::int64_t m_programStart;
    HistoryWriter* m_writer = nullptr;
    std::map<std::string, OpenShow> m_open; // by entry id
    std::int64_t m_heartbeatPosted = 0;
    std::vector<HistoryWindow> m_pendingOpens; // continued windows, told to the writer once there is one
};
