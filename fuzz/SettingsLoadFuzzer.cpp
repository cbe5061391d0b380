// An arbitrary settings file: load it, save it, load the saved file again. The two loads must agree, so a file
// the program has written once is read back exactly as the program held it.

#include "fuzz/FuzzRequire.h"
#include "fuzz/FuzzScratchDir.h"
#include "model/Recording.h"
#include "model/RecordingList.h"
#include "store/ProfileStore.h"

#include <QSettings>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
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

void WriteFile(const std::filesystem::path& path, const char* data, std::size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data, static_cast<std::streamsize>(size));
    Require(out.good(), "the settings file can be written");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const std::filesystem::path scratch = MakeScratchDir();
    g_configDir = scratch / "config";
    std::filesystem::create_directories(g_configDir / "Fuzz");
    // The defaults name the home folder; keep them away from the real one.
    ::setenv("HOME", scratch.c_str(), 1);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(g_configDir.string()));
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

    Snapshot loaded;
    {
        ProfileStore store(kOrganization, first);
        CRecordingList list(&store, clock);
        loaded = Take(list);
        Require(list.Save(false), "the save of a loaded list succeeds");
    }
    // The saved file under a new name, so the second load reads the disk and not the cache.
    std::filesystem::copy_file(firstPath, secondPath);
    {
        ProfileStore store(kOrganization, second);
        CRecordingList list(&store, clock);
        Require(Take(list) == loaded, "the saved file loads as the list that was saved");
    }
    std::filesystem::remove(firstPath);
    std::filesystem::remove(secondPath);
    return 0;
}
