// How the profile store holds a recording list and the two global settings.

#include "store/ProfileStore.h"

#include "model/RecordingList.h"
#include "store/SettingsText.h"
#include "store/StoreLayout.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryFile>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

namespace {

std::string ToUtf8(const QString& text) {
    return text.toStdString();
}

QString FromUtf8(const std::string& text) {
    return QString::fromStdString(text);
}

QByteArray ReadWholeFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The numbers of the recording sections the store holds, in ascending order.
std::vector<std::uint32_t> StoredSections(const ProfileStore& store) {
    std::vector<std::uint32_t> numbers;
    for (const QString& section : store.Sections()) {
        if (const auto number = RecordingSectionNumber(section)) {
            numbers.push_back(*number);
        }
    }
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

} // namespace

// Stored values are taken as they are (a type outside the known ones, a duration or buffer size the editor would
// refuse); every missing or unreadable value takes its own default. A counted section that the store does not
// hold gives no entry, so a damaged count invents no recordings; the next save writes the true count.
//
// The raw text is compared with what the reader makes of it. When the reader would not see all of it (a stray
// quote runs a line into every section below), the sections are read from a copy without the lines that run on,
// the damaged file is kept in a dated copy beside it, and LoadReport() says so.
SettingsLoadReport ProfileStore::LoadRecordingList(CRecordingList& list, const std::function<std::int64_t()>& clock) {
    ProfileStore& store = *this;
    SettingsLoadReport report;
    const SettingsTextScan scan = ScanSettingsText(ReadWholeFile(store.FileName()));
    QTemporaryFile readableText; // owner-only, removed with the object
    std::unique_ptr<ProfileStore> readableStore;
    if (scan.runOnLines > 0 && readableText.open() && readableText.write(scan.readable) == scan.readable.size() &&
        readableText.flush()) {
        readableStore = std::make_unique<ProfileStore>(readableText.fileName());
    }
    const ProfileStore& source = readableStore ? *readableStore : store;

    list.m_standardTargetDir =
        ToUtf8(source.GetProfileString(kTopSection, kStandardTargetDirEntry, DefaultStandardTargetDir()));
    const std::optional<int> storedCount = source.FindProfileInt(kTopSection, kRecordingCountEntry);
    list.m_logFile = ToUtf8(source.GetProfileString(kTopSection, kLogFileEntry, DefaultLogFile()));

    const std::vector<std::uint32_t> sections = StoredSections(source);
    report.settingsFile = ToUtf8(store.FileName());
    report.fileDamaged =
        scan.runOnLines > 0 || (scan.hasRecordingCount && !storedCount) ||
        !std::includes(sections.begin(), sections.end(), scan.recordingSections.begin(), scan.recordingSections.end());
    // A damaged file whose count cannot be read: every section counts. A removed entry may come back, which the
    // user can undo; losing the whole list could not be.
    const std::uint32_t count = storedCount
                                    ? static_cast<std::uint32_t>(*storedCount)
                                    : (report.fileDamaged ? std::numeric_limits<std::uint32_t>::max() : 0);

    const QString defaultDestination = DefaultStandardTargetDir();
    for (const std::uint32_t number : sections) {
        // Sections at and above the count are left over from a longer list.
        if (number >= count) {
            break;
        }
        const QString section = RecordingSection(number);
        // A new entry's values are the store's defaults.
        auto entry = std::make_unique<CRecording>();
        entry->m_type = static_cast<RecordingType>(
            source.GetProfileInt(section, kTypeEntry, static_cast<std::int32_t>(entry->m_type)));
        // The start moment is split in two 32-bit values: the high half signed, the low half unsigned. Without
        // a stored low half the start is now (cut to 32 bits, as it would have been stored).
        const std::int64_t now = clock();
        const std::int32_t high = source.GetProfileInt(section, kStartHighEntry, 0);
        const auto low = static_cast<std::uint32_t>(
            source.GetProfileInt(section, kStartLowEntry, static_cast<std::int32_t>(static_cast<std::uint32_t>(now))));
        entry->m_start = std::int64_t{high} * (std::int64_t{1} << 32) + std::int64_t{low};
        entry->m_duration = static_cast<std::uint32_t>(
            source.GetProfileInt(section, kDurationEntry, static_cast<std::int32_t>(entry->m_duration)));
        entry->m_bufferKB = source.GetProfileInt(section, kBufferSizeEntry, entry->m_bufferKB);
        entry->m_url = ToUtf8(source.GetProfileString(section, kUrlEntry, kDefaultStreamUrl));
        entry->m_name = ToUtf8(source.GetProfileString(section, kRecordingNameEntry, kDefaultRecordingName));
        entry->m_destDir = ToUtf8(source.GetProfileString(section, kDestinationDirEntry, defaultDestination));
        list.Append(std::move(entry));
    }

    report.sectionsRead = static_cast<std::uint32_t>(list.Count());
    report.sectionsMissing = storedCount ? count - report.sectionsRead : 0;
    if (report.fileDamaged) {
        report.damagedCopy = ToUtf8(store.KeepDamagedCopy(clock()));
    }
    return report;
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
