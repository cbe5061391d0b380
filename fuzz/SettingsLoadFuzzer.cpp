// An arbitrary settings file: load it, save it, load the saved file again. The two loads must agree, so a file
// the program has written once is read back exactly as the program held it, and is read whole. The load never
// has fewer entries than the counted sections the INI reader on its own sees, so a save after it loses no
// section that was readable; a file not read whole is kept byte for byte in its dated copy.

#include "fuzz/FuzzRequire.h"
#include "model/Recording.h"
#include "model/RecordingFields.h"
#include "model/RecordingList.h"
#include "store/ProfileStore.h"
#include "store/StoreLayout.h"
#include "tests/support/StoredSettings.h"
#include "tests/support/TempDir.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <tuple>
#include <vector>

namespace {

constexpr std::int64_t kLoadMoment = 1700000000;
const QString kOrganization = QStringLiteral("Fuzz");

std::filesystem::path g_configDir;
unsigned long g_round = 0;

struct Snapshot {
    std::string standardTargetDir;
    std::string logFile;
    std::vector<std::tuple<int, std::int64_t, std::uint32_t, std::int32_t, std::string, std::string, std::string>>
        entries;
    bool operator==(const Snapshot&) const = default;
};

Snapshot Take(const CRecordingList& list) {
    Snapshot snapshot{list.m_standardTargetDir, list.m_logFile, {}};
    for (std::size_t i = 0; i < list.Count(); ++i) {
        const CRecording& entry = list.At(i);
        snapshot.entries.emplace_back(static_cast<int>(entry.m_type), entry.m_start, entry.m_duration, entry.m_bufferKB,
                                      entry.m_url, entry.m_name, entry.m_destDir);
    }
    return snapshot;
}

// How many sections below the count the INI reader on its own makes of the file; nothing when it reads no count.
std::optional<std::size_t> CountedSectionsReadPlainly(const std::filesystem::path& path) {
    const ProfileStore plain(QString::fromStdString(path.string()));
    const std::optional<int> count = plain.FindProfileInt(QString(), QStringLiteral("recordings"));
    if (!count) {
        return std::nullopt;
    }
    std::size_t counted = 0;
    for (const QString& section : plain.Sections()) {
        const std::optional<std::uint32_t> number = RecordingSectionNumber(section);
        counted += number && *number < static_cast<std::uint32_t>(*count) ? 1 : 0;
    }
    return counted;
}

void WriteFile(const std::filesystem::path& path, const char* data, std::size_t size) {
    Require(WriteFileBytes(path, std::string(data, size)), "the settings file can be written");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Removed when the process exits normally; a crash leaves it for a look.
    static const TempDir scratch(std::filesystem::temp_directory_path(), "fuzz");
    g_configDir = scratch / "config";
    std::filesystem::create_directories(g_configDir / "Fuzz");
    // The defaults name the home folder; keep them away from the real one.
    ::setenv("HOME", scratch.Path().c_str(), 1);
    RedirectUserSettings(g_configDir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A new file name every round: QSettings keeps parsed files in a process-wide cache keyed by path, and a
    // file rewritten within its time stamp's resolution could come from there instead of the disk.
    const QString first = QStringLiteral("first-%1").arg(++g_round);
    const QString second = QStringLiteral("second-%1").arg(g_round);
    const std::filesystem::path firstPath = g_configDir / "Fuzz" / (first.toStdString() + ".conf");
    const std::filesystem::path secondPath = g_configDir / "Fuzz" / (second.toStdString() + ".conf");
    WriteFile(firstPath, reinterpret_cast<const char*>(data), size);
    const auto clock = [] { return kLoadMoment; };

    // Read under another name, so the store's own reading of firstPath below starts from the disk.
    const std::filesystem::path plainPath = g_configDir / ("plain-" + std::to_string(g_round) + ".conf");
    WriteFile(plainPath, reinterpret_cast<const char*>(data), size);
    const std::optional<std::size_t> readPlainly = CountedSectionsReadPlainly(plainPath);

    Snapshot loaded;
    {
        ProfileStore store(kOrganization, first);
        CRecordingList list(&store, clock);
        loaded = Take(list);
        const SettingsLoadReport& report = list.LoadReport();
        Require(report.sectionsRead == list.Count(), "the report counts the entries read");
        for (std::size_t index = 0; index < list.Count(); ++index) {
            const CRecording& entry = list.At(index);
            Require(entry.m_bufferKB >= kMinBufferKB && entry.m_bufferKB <= kMaxBufferKB,
                    "a loaded buffer size lies in the slider's range");
            Require(!HasControlCharacters(entry.m_name), "a loaded name has no control characters");
        }
        Require(!readPlainly || list.Count() >= *readPlainly,
                "the load has an entry for every counted section the INI reader sees");
        if (report.fileDamaged) {
            Require(!report.damagedCopy.empty(), "a file not read whole is copied");
            Require(ReadFileBytes(report.damagedCopy) == std::string(reinterpret_cast<const char*>(data), size),
                    "the damaged copy holds the file as it was");
        }
        Require(list.Save(false), "the save of a loaded list succeeds");
    }
    // The saved file under a new name, so the second load reads the disk and not the cache.
    std::filesystem::copy_file(firstPath, secondPath);
    {
        ProfileStore store(kOrganization, second);
        CRecordingList list(&store, clock);
        Require(Take(list) == loaded, "the saved file loads as the list that was saved");
        Require(!list.LoadReport().fileDamaged, "a saved file is read whole");
        Require(list.LoadReport().sectionsMissing == 0, "a saved file counts only the sections it holds");
        Require(list.LoadReport().repairs.empty(), "a saved file holds nothing to repair");
    }
    // The copies and backups of this round go too.
    std::error_code ignored;
    for (const auto& file : std::filesystem::directory_iterator(g_configDir / "Fuzz", ignored)) {
        std::filesystem::remove(file.path(), ignored);
    }
    std::filesystem::remove(plainPath, ignored);
    return 0;
}
