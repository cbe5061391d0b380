#pragma once

#include "model/Calendar.h"
#include "model/RecordingList.h"
#include "model/RecordingSettings.h"
#include "model/RecordingType.h"
#include "model/RunStatus.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// One entry as it was at the moment of a snapshot: what a display or the status command shows.
struct RecordingSnapshot {
    // The entry's place in the list. Entries never move and are never taken out while the program runs, so the index
    // names the same entry for the whole run: it is what every operation below takes.
    std::size_t m_index = 0;
    RecordingSettings m_settings;
    bool m_isRecording = false;
    bool m_isRemoved = false;
    bool m_stopRequested = false;
    std::optional<std::int64_t> m_userStoppedAt; // see CRecording::m_userStoppedAt
    RunStatusSnapshot m_status;
};

// What one change did.
struct ListChange {
    bool m_applied = false;  // false: no entry at that index (or nothing to stop); nothing was changed or saved
    bool m_saved = false;    // the whole list reached the disk after the change (CRecordingList::Save)
    std::size_t m_index = 0; // the entry changed, or the new one for Add and Duplicate
};

// What reading the settings file again changed in the list.
struct ListReload {
    std::vector<std::string> m_added;   // names of the entries new in the file
    std::vector<std::string> m_changed; // names of the entries whose settings the file changed
    std::vector<std::string> m_removed; // names of the entries no longer in the file (a running one is stopped)
    bool m_saved = true;                // the list reached the disk when it had to be saved (see Reload)
};

// Who asked for a change, for its log line ("Added Jazz Hour (id 7f3a) from the command line").
enum class ChangeSource {
    Window,
    CommandLine,
};

// The one way to change the shared recording list from outside the engine: the main window, the command line and the
// headless runner all call this class, so none of them locks or saves by itself.
//
// Every change takes the list lock, changes the list, saves the whole list with CRecordingList::Save and only then
// releases the lock, so the store never lags behind what another thread can see. A failed save leaves the change in
// memory (m_saved false); the next change saves everything again. No operation ever waits for a recorder: stopping
// only asks, and the entry's recorder and the scheduler finish the job. The stop's log line goes out under the lock,
// before the stop itself, since the stop wakes the recorder at once and its last line must come after this one.
//
// Call from one thread at a time (the main thread); the scheduler and the recorders run alongside.
class ListOperations final {
public:
    using Clock = std::function<std::int64_t()>;
    // Appends one line to the activity log ("<name>: stopped by the user"); never fails towards its caller. Runs under
    // the list lock, so it must not take that lock.
    using LogWriter = std::function<void(const std::string&)>;
    // Changes an entry's settings; runs under the list lock, so it must not block or take that lock.
    using Change = std::function<void(CRecording&)>;

    // list and listLock must outlive this object. clock gives the moment a stop is remembered for. Every change is
    // logged with source's words ("Removed News (id 7f3a) from the window").
    ListOperations(CRecordingList& list, std::mutex& listLock, LogWriter log = {}, Clock clock = CurrentMoment,
                   ChangeSource source = ChangeSource::Window);

    ListOperations(const ListOperations&) = delete;
    ListOperations& operator=(const ListOperations&) = delete;

    // Appends an entry with these settings at the end of the list, with a new id; it starts idle and is scheduled from
    // the next pass.
    ListChange Add(const RecordingSettings& settings);
    // Appends an entry that the caller filled before anyone else could see it (the editor's ApplyToEntry).
    ListChange Add(std::unique_ptr<CRecording> entry);

    // Applies change to the entry, restores it if it was removed and forgets a user's stop (the edited entry may start
    // in its current window). The entry keeps its id. A running recording keeps the settings it began with until its
    // next start.
    ListChange Edit(std::size_t index, const Change& change);
    ListChange Edit(std::size_t index, const RecordingSettings& settings);

    // Marks the entry removed: it is never started again and the next save leaves it out; it stays in the list (in
    // memory) until the program ends, and Edit restores it. A running entry is asked to stop now, as by StopRun.
    ListChange Remove(std::size_t index);

    // Appends a copy of the entry's settings, named "<name> copy", with a new id, idle and not removed.
    ListChange Duplicate(std::size_t index);

    // Ends the entry's running recording now: its recorder finishes the current read, keeps the file it wrote and
    // ends. The entry is not started again until its next window (for Once: never); the scheduler honours
    // m_userStoppedAt. Applies also to a failed run waiting to end. m_applied is false when the entry is not recording.
    ListChange StopRun(std::size_t index);

    // Replaces the two global settings (the folder new recordings start in, the activity log's path) and saves the
    // whole list; true when the save reached the disk. A failed save leaves the change in memory, as above.
    bool ChangeSettings(const std::string& standardTargetDir, const std::string& logFile);

    // Makes the list what fresh (just read from the settings file) holds, matching entries by id: an entry still in the
    // file takes its settings and keeps its run (a running recording goes on with the settings it began with, a stop
    // holds); one no longer there is removed, as by Remove; one new in the file is appended with its id and scheduled
    // from the next pass. The two global settings are taken too. Saved only when save is set (the load gave ids to
    // entries that had none, which must reach the file); otherwise the file already says what the list holds.
    ListReload Reload(const CRecordingList& fresh, bool save);

    // A copy of every entry, in list order, taken under the lock and nothing more.
    std::vector<RecordingSnapshot> Snapshot() const;
    // A copy of one entry; empty for an index outside the list.
    std::optional<RecordingSnapshot> SnapshotOf(std::size_t index) const;

private:
    // Asks the running entry's recorder to end, logs it and remembers the user's stop. Under the lock; true when it
    // asked.
    bool StopUnderLock(CRecording& entry);
    void LogStopped(const std::string& name) const;
    // "<done> <name> (id <id>) from <source>", under the lock.
    void LogChange(const std::string& done, const CRecording& entry) const;

    CRecordingList& m_list;
    std::mutex& m_listLock;
    LogWriter m_log;
    Clock m_clock;
    ChangeSource m_source;
};
