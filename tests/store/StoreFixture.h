#pragma once

#include "model/RecordingList.h"
#include "store/ProfileStore.h"
#include "tests/support/EnvironmentGuard.h"
#include "tests/support/QStringPrinter.h"
#include "tests/support/StoredSettings.h"
#include "tests/support/TempDir.h"

#include <QSettings>
#include <QString>
#include <QVariant>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// A throwaway user settings folder and home directory for each test, so nothing touches the real ones.
class StoreFixture : public testing::Test {
protected:
    StoreFixture() {
        RedirectUserSettings(m_dir.Path() / "config");
        std::filesystem::create_directories(m_dir / "home");
    }

    static QString ToQString(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

    std::string Home() const { return (m_dir / "home").string(); }
    std::filesystem::path ConfPath() const { return m_dir / "config" / "Vennacott" / "quillmoor.conf"; }

    static std::unique_ptr<ProfileStore> OpenStore() {
        return std::make_unique<ProfileStore>(QStringLiteral("Vennacott"), QStringLiteral("quillmoor"));
    }

    // Puts a hand-written settings file in place, as a user editing it would.
    void WriteConf(const std::string& text) const {
        std::filesystem::create_directories(ConfPath().parent_path());
        WriteFileBytes(ConfPath(), text);
    }

    // A value as it is on disk. Reads a copy, because QSettings shares one in-memory view per file path across
    // the process, which would show values still waiting to be written.
    QVariant OnDisk(const QString& key) {
        const std::filesystem::path copy = m_dir / ("disk-copy-" + std::to_string(++m_copies) + ".conf");
        std::filesystem::copy_file(ConfPath(), copy);
        return QSettings(ToQString(copy), QSettings::IniFormat).value(key);
    }
    std::string OnDiskString(const QString& key) { return OnDisk(key).toString().toStdString(); }

    // The permission bits of a file (0600 for a settings file only its user may read).
    static unsigned ModeOf(const std::filesystem::path& path) {
        struct stat status {};
        EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
        return status.st_mode & 07777u;
    }

    TempDir m_dir;

private:
    EnvironmentGuard m_home{"HOME", Home()};
    int m_copies = 0;
};

// A store over the throwaway settings file and the recording list loaded from it, at a fixed moment of loading.
class RecordingListStoreFixture : public StoreFixture {
protected:
    explicit RecordingListStoreFixture(std::int64_t loadTime) : m_loadTime(loadTime) {}

    std::unique_ptr<CRecordingList> LoadList() {
        return LoadList([loadTime = m_loadTime] { return loadTime; });
    }
    std::unique_ptr<CRecordingList> LoadList(CRecordingList::Clock clock) {
        return std::make_unique<CRecordingList>(m_store.get(), std::move(clock));
    }

    // A hand-written settings file, read by a store opened afterwards. No list may be using the old store.
    void PutConf(const std::string& text) {
        m_store.reset();
        WriteConf(text);
        m_store = OpenStore();
    }

    // The entries' names in list order.
    static std::vector<std::string> Names(const CRecordingList& list) {
        std::vector<std::string> names;
        for (std::size_t i = 0; i < list.Count(); ++i) {
            names.push_back(list.At(i).m_name);
        }
        return names;
    }

    std::unique_ptr<ProfileStore> m_store = OpenStore();

private:
    std::int64_t m_loadTime;
};
