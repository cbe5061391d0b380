#include "model/RecordingList.h"

#include <stdexcept>

CRecordingList::CRecordingList(ProfileStore* store, Clock clock)
    : m_store(store), m_clock(clock ? std::move(clock) : Clock(CurrentMoment)) {
    if (m_store != nullptr) {
        Load();
    }
}

CRecordingList::~CRecordingList() {
    Save(true);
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
    m_recordings.push_back(std::move(entry));
    return *m_recordings.back();
}
