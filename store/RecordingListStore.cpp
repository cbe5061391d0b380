// How the profile store holds a recording list and the two global settings.

#include "store/ProfileStore.h"

#include "model/RecordingList.h"
#include "store/StoreLayout.h"

#include <QString>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

namespace {

std::string ToUtf8(const QString& text) {
    return text.toStdString();
}

QString FromUtf8(const std::string& text) {
    return QString::fromStdString(text);
}

// Which of the sections "recording 0" up to the cap the store holds.
std::vector<bool> StoredSections(const ProfileStore& store) {
    std::vector<bool> stored(kMaxStoredRecordings, false);
    for (const QString& section : store.Sections()) {
        if (const auto number = RecordingSectionNumber(section); number && *number < kMaxStoredRecordings) {
            stored[*number] = true;
        }
    }
    return stored;
}

} // namespace

// Stored values are taken as they are (a type outside the known ones, a duration or buffer size the editor would
// refuse); every missing or unreadable value takes its own default.
void ProfileStore::LoadRecordingList(CRecordingList& list, const std::function<std::int64_t()>& clock) {
    ProfileStore& store = *this;
    list.m_standardTargetDir =
        ToUtf8(store.GetProfileString(kTopSection, kStandardTargetDirEntry, DefaultStandardTargetDir()));
    const auto storedCount = static_cast<std::uint32_t>(store.GetProfileInt(kTopSection, kRecordingCountEntry, 0));
    list.m_logFile = ToUtf8(store.GetProfileString(kTopSection, kLogFileEntry, DefaultLogFile()));

    const std::uint32_t count = std::min(storedCount, kMaxStoredRecordings);
    const std::vector<bool> stored = StoredSections(store);
    const std::uint32_t lastStored = static_cast<std::uint32_t>(
        std::distance(stored.begin(), std::find(stored.rbegin(), stored.rend(), true).base()));
    std::uint32_t defaultEntries = 0;
    const QString defaultDestination = DefaultStandardTargetDir();
    for (std::uint32_t number = 0; number < count; ++number) {
        // A counted section that is missing gives an entry of defaults, but only so many of them: the stored
        // entries around them are still all read.
        if (!stored[number]) {
            if (defaultEntries == kMaxUnstoredRecordings) {
                if (number >= lastStored) {
                    break;
                }
                continue;
            }
            ++defaultEntries;
        }
        const QString section = RecordingSection(number);
        // A new entry's values are the store's defaults.
        auto entry = std::make_unique<CRecording>();
        entry->m_type = static_cast<RecordingType>(
            store.GetProfileInt(section, kTypeEntry, static_cast<std::int32_t>(entry->m_type)));
        // The start moment is split in two 32-bit values: the high half signed, the low half unsigned. Without
        // a stored low half the start is now (cut to 32 bits, as it would have been stored).
        const std::int64_t now = clock();
        const std::int32_t high = store.GetProfileInt(section, kStartHighEntry, 0);
        const auto low = static_cast<std::uint32_t>(
            store.GetProfileInt(section, kStartLowEntry, static_cast<std::int32_t>(static_cast<std::uint32_t>(now))));
        entry->m_start = std::int64_t{high} * (std::int64_t{1} << 32) + std::int64_t{low};
        entry->m_duration = static_cast<std::uint32_t>(
            store.GetProfileInt(section, kDurationEntry, static_cast<std::int32_t>(entry->m_duration)));
        entry->m_bufferKB = store.GetProfileInt(section, kBufferSizeEntry, entry->m_bufferKB);
        entry->m_url = ToUtf8(store.GetProfileString(section, kUrlEntry, kDefaultStreamUrl));
        entry->m_name = ToUtf8(store.GetProfileString(section, kRecordingNameEntry, kDefaultRecordingName));
        entry->m_destDir = ToUtf8(store.GetProfileString(section, kDestinationDirEntry, defaultDestination));
        list.Append(std::move(entry));
    }
}

// A write that fails does not stop the save: the rest is still written, and the result says it failed. Nothing
// is deleted from the store, so sections above the new count keep their old values; Load never reads them.
bool ProfileStore::SaveRecordingList(const CRecordingList& list) {
    ProfileStore& store = *this;
    bool written = store.WriteProfileString(kTopSection, kStandardTargetDirEntry, FromUtf8(list.m_standardTargetDir));
    written &= store.WriteProfileString(kTopSection, kLogFileEntry, FromUtf8(list.m_logFile));

    std::uint32_t number = 0;
    // The count is read anew at every step, as everywhere else the list is passed.
    for (std::size_t index = 0; index < list.Count(); ++index) {
        const CRecording& entry = list.At(index);
        if (!entry.m_isRemoved) {
            const QString section = RecordingSection(number);
            written &= store.WriteProfileInt(section, kTypeEntry, static_cast<std::int32_t>(entry.m_type));
            written &= store.WriteProfileInt(section, kStartHighEntry, static_cast<std::int32_t>(entry.m_start >> 32));
            written &= store.WriteProfileInt(section, kStartLowEntry,
                                             static_cast<std::int32_t>(static_cast<std::uint32_t>(entry.m_start)));
            written &= store.WriteProfileInt(section, kDurationEntry, static_cast<std::int32_t>(entry.m_duration));
            written &= store.WriteProfileInt(section, kBufferSizeEntry, entry.m_bufferKB);
            written &= store.WriteProfileString(section, kUrlEntry, FromUtf8(entry.m_url));
            written &= store.WriteProfileString(section, kRecordingNameEntry, FromUtf8(entry.m_name));
            written &= store.WriteProfileString(section, kDestinationDirEntry, FromUtf8(entry.m_destDir));
            ++number;
        }
    }
    written &= store.WriteProfileInt(kTopSection, kRecordingCountEntry, static_cast<std::int32_t>(number));
    // Sync runs even after a refused write: whatever was accepted still goes to disk.
    const bool synced = store.Sync();
    return written && synced;
}
