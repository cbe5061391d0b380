#include "model/RecordingList.h"

// Placeholder until the settings store exists: nothing is read or written.
void CRecordingList::Load() {}

void CRecordingList::Save(bool freeEntries) {
    if (freeEntries) {
        for (auto& entry : m_recordings) {
            entry.reset();
        }
    }
}
