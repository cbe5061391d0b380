// How the profile store holds a recording list and the two global settings.

#include "store/ProfileStore.h"

#include "model/RecordingFields.h"
#include "model/RecordingList.h"
#include "store/RecordingSection.h"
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

// Stored values are taken as they are (a type outside the known ones, a duration the editor would refuse), except
// where a field's row repairs them (a name with control characters, a buffer size out of range), which the report
// lists, as it lists the faults a row finds and keeps (an unknown zone); every missing or unreadable value takes its
// own default. A counted section that the store does not hold gives no entry, so a damaged count invents no recordings;
// the next save writes the true count.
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
    report.linesUnread = static_cast<std::uint32_t>(scan.runOnLines);
    report.fileDamaged =
        scan.runOnLines > 0 || (scan.hasRecordingCount && !storedCount) ||
        !std::includes(sections.begin(), sections.end(), scan.recordingSections.begin(), scan.recordingSections.end());
    // A count that reads as a negative number is no count of a list anyone made: it is reported as damaged, and
    // like the count of a damaged file that cannot be read, it gives way to every section there is. A removed entry
    // may come back, which the user can undo; losing the whole list could not be.
    const bool countDamaged = storedCount && *storedCount < 0;
    if (countDamaged) {
        report.damagedCount =
            ToUtf8(source.GetProfileString(kTopSection, kRecordingCountEntry, QString::number(*storedCount)));
    }
    const std::uint32_t count =
        storedCount && !countDamaged
            ? static_cast<std::uint32_t>(*storedCount)
            : (report.fileDamaged || countDamaged ? std::numeric_limits<std::uint32_t>::max() : 0);

    for (const std::uint32_t number : sections) {
        // Sections at and above the count are left over from a longer list.
        if (number >= count) {
            break;
        }
        auto entry = std::make_unique<CRecording>();
        ReadRecordingSection(source, RecordingSection(number), clock()).ApplyTo(*entry);
        const std::string entryName = "recording " + std::to_string(number) + " (\"";
        for (const RecordingFieldRow& row : RecordingFields()) {
            if (row.m_repairOnLoad != nullptr) {
                if (const std::optional<std::string> repair = row.m_repairOnLoad(*entry)) {
                    report.repairs.push_back(entryName + entry->m_name + "\"): " + *repair);
                }
            }
            if (row.m_faultKeptOnLoad != nullptr) {
                if (const std::optional<std::string> fault = row.m_faultKeptOnLoad(*entry)) {
                    report.faultsKept.push_back(entryName + entry->m_name + "\"): " + *fault);
                }
            }
        }
        const std::string storedId = entry->m_id;
        const CRecording& added = list.Append(std::move(entry));
        report.idsMade += added.m_id != storedId ? 1 : 0;
        if (!storedId.empty() && added.m_id != storedId) {
            report.repairs.push_back("recording " + std::to_string(number) + " (\"" + added.m_name + "\"): the id \"" +
                                     ReplaceControlCharacters(storedId) +
                                     "\" was malformed or another recording's; it is now \"" + added.m_id + "\"");
        }
    }

    report.sectionsRead = static_cast<std::uint32_t>(list.Count());
    report.sectionsMissing = storedCount && !countDamaged ? count - report.sectionsRead : 0;
    if (report.fileDamaged) {
        report.damagedCopy = ToUtf8(store.KeepDamagedCopy(clock()));
    }
    return report;
}

// A write that fails does not stop the save: the rest is still written, and the result says it failed. Recording
// sections at and above the new count belong to entries that no longer exist and are deleted, so a removed entry's
// URL (and any password in it) leaves the file with the save that drops the entry.
bool ProfileStore::SaveRecordingList(const CRecordingList& list) {
    ProfileStore& store = *this;
    bool written = store.WriteProfileString(kTopSection, kStandardTargetDirEntry, FromUtf8(list.m_standardTargetDir));
    written &= store.WriteProfileString(kTopSection, kLogFileEntry, FromUtf8(list.m_logFile));

    std::uint32_t number = 0;
    // The count is read anew at every step, as everywhere else the list is passed.
    for (std::size_t index = 0; index < list.Count(); ++index) {
        const CRecording& entry = list.At(index);
        if (!entry.m_isRemoved) {
            written &= WriteRecordingSection(store, RecordingSection(number), entry);
            ++number;
        }
    }
    written &= store.WriteProfileInt(kTopSection, kRecordingCountEntry, static_cast<std::int32_t>(number));
    for (const std::uint32_t stale : StoredSections(store)) {
        if (stale >= number) {
            written &= store.RemoveSection(RecordingSection(stale));
        }
    }
    // Sync runs even after a refused write: whatever was accepted still goes to disk.
    const bool synced = store.Sync();
    return written && synced;
}
