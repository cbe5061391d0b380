#pragma once

#include "model/SettingsLoadReport.h"

#include <cstdint>
#include <functional>

class CRecordingList;

// Where a recording list is loaded from and saved to. The settings store implements it (store/ProfileStore.h); the
// model only calls it, so the engine's targets need no storage library.
class RecordingListStorage {
public:
    virtual ~RecordingListStorage() = default;

    // Fills the empty list: the two global settings and one entry per stored recording, appended in stored order.
    // clock gives the start of an entry whose stored start is missing and the time in the name of a damaged
    // file's copy. Returns what the load found (sections read and missing, a damaged file kept).
    virtual SettingsLoadReport LoadRecordingList(CRecordingList& list, const std::function<std::int64_t()>& clock) = 0;
    // Writes both settings and every entry that is not removed, then the count. True only when all of it reached the
    // disk.
    virtual bool SaveRecordingList(const CRecordingList& list) = 0;

protected:
    RecordingListStorage() = default;
    RecordingListStorage(const RecordingListStorage&) = default;
    RecordingListStorage& operator=(const RecordingListStorage&) = default;
};
