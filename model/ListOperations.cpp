/*
 * Changes the shared recording list, holding the list lock from the first look at the list until
 * any save is done. Entries are marked removed rather than erased, which keeps the indexes valid.
 * Remove, StopRun and Reload share StopUnderLock, which remembers the user's stop before it asks
 * the recorder to end. For the operations that return a ListChange, an index outside the list
 * gives m_applied false and a failed save gives m_saved false.
 */
#include "model/ListOperations.h"

#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace {

const char* SourceWordsOf(ChangeSource source) {
    switch (source) {
    case ChangeSource::Window:
        return "from the window";
    case ChangeSource::CommandLine:
        return "from the command line";
    }
    return "";
}

// Call with the list lock held. The result is a copy, so a display can go on using it after the
// lock is released, while the entry itself changes.
RecordingSnapshot SnapshotUnderLock(const CRecording& entry, std::size_t index) {
    return RecordingSnapshot{
        .m_index = index,
        .m_settings = RecordingSettings::Of(entry),
        .m_isRecording = entry.m_isRecording.load(),
        .m_isRemoved = entry.m_isRemoved,
        .m_stopRequested = entry.m_stopRequested.load(),
        .m_userStoppedAt = entry.m_userStoppedAt,
        .m_status = entry.m_runStatus.Snapshot(),
    };
}

} // namespace

// An empty clock falls back to CurrentMoment, so StopUnderLock may call m_clock untested; an empty
// log stays empty, and LogStopped and LogChange test for it.
ListOperations::ListOperations(CRecordingList& list, std::mutex& listLock, LogWriter log, Clock clock,
                               ChangeSource source)
    : m_list(list), m_listLock(listLock), m_log(std::move(log)), m_clock(clock ? std::move(clock) : CurrentMoment),
      m_source(source) {}

ListChange ListOperations::Add(const RecordingSettings& settings) {
    auto entry = std::make_unique<CRecording>();
    settings.ApplyTo(*entry);
    return Add(std::move(entry));
}

ListChange ListOperations::Add(std::unique_ptr<CRecording> entry) {
    if (!entry) {
        return {};
    }
    // A new entry gets an id of its own, whatever the settings it was made from held.
    entry->m_id.clear();
    const std::lock_guard lock(m_listLock);
    // entry is null after the move, so the log line uses the reference that Append returns.
    const CRecording& added = m_list.Append(std::move(entry));
    LogChange("Added", added);
    return ListChange{.m_applied = true, .m_saved = m_list.Save(false), .m_index = m_list.Count() - 1};
}

ListChange ListOperations::Edit(std::size_t index, const Change& change) {
    const std::lock_guard lock(m_listLock);
    if (index >= m_list.Count()) {
        return {};
    }
    CRecording& entry = m_list.At(index);
    // An edit never changes the id, even when the settings it applies come from elsewhere.
    const std::string id = entry.m_id;
    // An empty change is allowed: the edit then still restores the entry and forgets the user's
    // stop.
    if (change) {
        change(entry);
    }
    entry.m_id = id;
    // Logged after the change, so the line has the new name, and before m_isRemoved is cleared,
    // since that flag chooses the word.
    LogChange(entry.m_isRemoved ? "Restored" : "Changed", entry);
    entry.m_isRemoved = false;
    entry.m_userStoppedAt.reset();
    return ListChange{.m_applied = true, .m_saved = m_list.Save(false), .m_index = index};
}

ListChange ListOperations::Edit(std::size_t index, const RecordingSettings& settings) {
    return Edit(index, [&settings](CRecording& entry) { settings.ApplyTo(entry); });
}

bool ListOperations::ChangeSettings(const std::string& standardTargetDir, const std::string& logFile) {
    const std::lock_guard lock(m_listLock);
    m_list.m_standardTargetDir = standardTargetDir;
    m_list.m_logFile = logFile;
    return m_list.Save(false);
}

ListChange ListOperations::Remove(std::size_t index) {
    const std::lock_guard lock(m_listLock);
    if (index >= m_list.Count()) {
        return {};
    }
    CRecording& entry = m_list.At(index);
    // An idle entry is no failure here: the false from StopUnderLock is ignored and the entry is
    // removed all the same.
    StopUnderLock(entry);
    entry.m_isRemoved = true;
    LogChange("Removed", entry);
    return ListChange{.m_applied = true, .m_saved = m_list.Save(false), .m_index = index};
}

ListChange ListOperations::Duplicate(std::size_t index) {
    const std::lock_guard lock(m_listLock);
    if (index >= m_list.Count()) {
        return {};
    }
    auto copy = std::make_unique<CRecording>();
    // Add cannot be called here, as it would lock the same non-recursive mutex again. Only what
    // RecordingSettings holds reaches the fresh entry, and the id is cleared so that the copy does
    // not share the original's. Duplicating "News copy" gives "News copy copy".
    RecordingSettings settings = RecordingSettings::Of(m_list.At(index));
    settings.m_name += " copy";
    settings.m_id.clear();
    settings.ApplyTo(*copy);
    LogChange("Added", m_list.Append(std::move(copy)));
    return ListChange{.m_applied = true, .m_saved = m_list.Save(false), .m_index = m_list.Count() - 1};
}

ListChange ListOperations::StopRun(std::size_t index) {
    const std::lock_guard lock(m_listLock);
    if (index >= m_list.Count()) {
        return {};
    }
    CRecording& entry = m_list.At(index);
    if (!StopUnderLock(entry)) {
        return ListChange{.m_index = index};
    }
    // Nothing stored changed, but every change ends with a save: a save that failed before is tried again.
    return ListChange{.m_applied = true, .m_saved = m_list.Save(false), .m_index = index};
}

ListReload ListOperations::Reload(const CRecordingList& fresh, bool save) {
    // Two passes: the first walks the list and brings known entries in line with the file, the
    // second appends what the first did not meet. With ids a and b in the list and b and c in the
    // file, a is removed, b updated if it differs, and c appended.
    ListReload reload;
    const std::lock_guard lock(m_listLock);
    std::unordered_map<std::string, const CRecording*> inFile;
    for (std::size_t index = 0; index < fresh.Count(); ++index) {
        inFile.emplace(fresh.At(index).m_id, &fresh.At(index));
    }
    std::unordered_set<std::string> kept;
    for (std::size_t index = 0; index < m_list.Count(); ++index) {
        CRecording& entry = m_list.At(index);
        const auto found = inFile.find(entry.m_id);
        if (found == inFile.end()) {
            if (!entry.m_isRemoved) {
                StopUnderLock(entry);
                entry.m_isRemoved = true;
                reload.m_removed.push_back(entry.m_name);
            }
            continue;
        }
        // Noted even when the settings are equal, or the second pass would append the entry again.
        kept.insert(entry.m_id);
        const RecordingSettings settings = RecordingSettings::Of(*found->second);
        // A removed entry that the file holds counts as added, even with equal settings.
        // m_userStoppedAt is left alone, unlike in Edit, so a user's stop outlasts the reload.
        if (entry.m_isRemoved || RecordingSettings::Of(entry) != settings) {
            (entry.m_isRemoved ? reload.m_added : reload.m_changed).push_back(settings.m_name);
            settings.ApplyTo(entry);
            entry.m_isRemoved = false;
        }
    }
    for (std::size_t index = 0; index < fresh.Count(); ++index) {
        const CRecording& source = fresh.At(index);
        if (kept.contains(source.m_id)) {
            continue;
        }
        // Not done through Add, which would clear the id that came from the file and take the lock
        // again.
        auto entry = std::make_unique<CRecording>();
        RecordingSettings::Of(source).ApplyTo(*entry);
        reload.m_added.push_back(entry->m_name);
        m_list.Append(std::move(entry));
    }
    m_list.m_standardTargetDir = fresh.m_standardTargetDir;
    m_list.m_logFile = fresh.m_logFile;
    // Without a save m_saved keeps its initial true, so false means that a save was tried and
    // failed.
    if (save) {
        reload.m_saved = m_list.Save(false);
    }
    return reload;
}

std::vector<RecordingSnapshot> ListOperations::Snapshot() const {
    std::vector<RecordingSnapshot> entries;
    const std::lock_guard lock(m_listLock);
    entries.reserve(m_list.Count());
    for (std::size_t index = 0; index < m_list.Count(); ++index) {
        entries.push_back(SnapshotUnderLock(m_list.At(index), index));
    }
    return entries;
}

std::optional<RecordingSnapshot> ListOperations::SnapshotOf(std::size_t index) const {
    const std::lock_guard lock(m_listLock);
    if (index >= m_list.Count()) {
        return std::nullopt;
    }
    return SnapshotUnderLock(m_list.At(index), index);
}

bool ListOperations::StopUnderLock(CRecording& entry) {
    // Also when a stop is already on its way (a failed run waiting to end): the user's stop keeps the entry from
    // being started again in this window.
    if (!entry.m_isRecording) {
        return false;
    }
    // Remembered before the stop request, so the scheduler's next pass already knows not to start it again.
    entry.m_userStoppedAt = m_clock();
    entry.m_runStatus.MarkStoppedByUser();
    // The line before the stop, under the lock: the stop wakes the recorder at once, and its last line (written once
    // the lock is free) must come after this one.
    LogStopped(entry.m_name);
    entry.m_stopRequested = true;
    return true;
}

void ListOperations::LogStopped(const std::string& name) const {
    if (m_log) {
        m_log(name + ": stopped by the user");
    }
}

void ListOperations::LogChange(const std::string& done, const CRecording& entry) const {
    // The callers log before they save, so a line here does not show that the change reached the
    // disk.
    if (m_log) {
        m_log(done + ' ' + entry.m_name + " (id " + entry.m_id + ") " + SourceWordsOf(m_source));
    }
}
