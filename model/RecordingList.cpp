/*
 * Loads the list from its store on construction, grows it through Append and writes it back
 * through Save, for the last time in the destructor. The vector holds owning pointers, so its
 * growth moves the pointers and not the recordings. A pointer is null only after a freeing Save,
 * and both Save and At check for that.
 */
#include "model/RecordingList.h"

#include "model/EntryId.h"
#include "model/RecordingListStorage.h"

#include <algorithm>
#include <stdexcept>

CRecordingList::CRecordingList(RecordingListStorage* store, const Clock& clock) : m_store(store) {
    if (m_store != nullptr) {
        m_loadReport = m_store->LoadRecordingList(*this, clock ? clock : Clock(CurrentMoment));
    }
}

CRecordingList::~CRecordingList() {
    Save(true);
}

bool CRecordingList::Save(bool freeEntries) {
    // After a save that freed the entries there is nothing left to write, and writing a count of 0 would lose
    // the list.
    const bool entriesFreed = std::any_of(m_recordings.begin(), m_recordings.end(),
                                          [](const std::unique_ptr<CRecording>& entry) { return !entry; });
    const bool saved = m_store != nullptr && !entriesFreed && m_store->SaveRecordingList(*this);
    if (freeEntries) {
        for (auto& entry : m_recordings) {
            entry.reset();
        }
    }
    return saved;
}

CRecording& CRecordingList::At(std::size_t index) const {
    if (index >= m_recordings.size() || !m_recordings[index]) {
        throw std::out_of_range("recording index out of range");
    }
    return *m_recordings[index];
}

CRecording& CRecordingList::Append(std::unique_ptr<CRecording> entry) {
    if (!entry) {
        throw std::invalid_argument("cannot append an empty recording");
    }
    // When two entries share an id, the first keeps it and the later one gets a new one.
    if (!IsEntryId(entry->m_id) || HasId(entry->m_id)) {
        entry->m_id = NewEntryId([this](const std::string& id) { return HasId(id); });
    }
    // Must come before the move, which leaves entry null.
    m_ids.insert(entry->m_id);
    m_recordings.push_back(std::move(entry));
    return *m_recordings.back();
}
