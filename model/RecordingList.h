#pragma once

#include "model/Calendar.h"
#include "model/Recording.h"
#include "model/SettingsLoadReport.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

class RecordingListStorage;

// The ordered list of recordings together with the two global settings.
//
// The list owns its entries. Entries are allocated one by one and never move, so other threads and the main
// window may hold plain pointers to them; the list only grows at its end and nothing is taken out while the
// program runs (removal is the m_isRemoved mark). Every access goes through the application's list lock.
class CRecordingList {
public:
    // The current moment; Load takes it as the start of an entry whose stored start is missing, and as the time
    // in the name of a damaged file's copy.
    using Clock = std::function<std::int64_t()>;

    // Without a store the list starts empty and Save writes nothing; with one, construction loads from it. The store
    // must outlive the list, whose destruction saves to it.
    explicit CRecordingList(RecordingListStorage* store = nullptr, const Clock& clock = CurrentMoment);
    virtual ~CRecordingList();

    CRecordingList(const CRecordingList&) = delete;
    CRecordingList& operator=(const CRecordingList&) = delete;

    // Writes both settings and every entry that is not removed, then the count. With freeEntries set every
    // entry is destroyed after it has been passed; only the destructor does that. Returns true only when all of
    // it reached the disk; false without a store, after the entries were freed, or when writing failed.
    bool Save(bool freeEntries);

    std::size_t Count() const { return m_recordings.size(); }
    // Throws std::out_of_range for an index outside 0 to Count() - 1.
    CRecording& At(std::size_t index) const;
    // Takes entry in at the end. An entry without a well-formed id, or with one another entry has, gets a new one.
    CRecording& Append(std::unique_ptr<CRecording> entry);
    // Whether an entry of the list (removed ones too) has had this id.
    bool HasId(const std::string& id) const { return m_ids.contains(id); }

    // What the load at construction found; set once, never changed afterwards.
    const SettingsLoadReport& LoadReport() const { return m_loadReport; }

    std::string m_standardTargetDir;
    std::string m_logFile;

private:
    std::vector<std::unique_ptr<CRecording>> m_recordings;
    std::unordered_set<std::string> m_ids;
    RecordingListStorage* m_store = nullptr;
    SettingsLoadReport m_loadReport;
};
