#pragma once

#include "store/ProfileStore.h"
#include "tests/support/QStringPrinter.h"
#include "tests/support/StoredSettings.h"
#include "tests/support/TempDir.h"

#include <QSettings>
#include <QString>
#include <QVariant>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

// A throwaway user settings folder and home directory for each test, so nothing touches the real ones.
class StoreFixture : public testing::Test {
protected:
    StoreFixture() {
        RedirectUserSettings(m_dir.Path() / "config");
        std::filesystem::create_directories(m_dir / "home");
        if (const char* home = std::getenv("HOME")) {
            m_previousHome = home;
        }
        ::setenv("HOME", Home().c_str(), 1);
    }

    ~StoreFixture() override {
        if (m_previousHome) {
            ::setenv("HOME", m_previousHome->c_str(), 1);
        } else {
            ::unsetenv("HOME");
        }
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

    TempDir m_dir;

private:
    std::optional<std::string> m_previousHome;
    int m_copies = 0;
};
