#pragma once

#include "model/RecordingSettings.h"

#include <QString>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// The settings file a run starts from, written the way the program stores it, for tests and benchmarks.

inline const QString kSettingsVendor = QStringLiteral("Vennacott");
inline const QString kSettingsApplication = QStringLiteral("quillmoor");

// One recording as the settings file holds it, with short names and the defaults a test wants (a short Once
// window, the smallest buffer); the file gets it through the store's own section writer.
struct StoredRecording {
    int type = 2; // Once
    std::int64_t start = 0;
    int duration = 10;
    int bufferKB = 8;
    std::string url;
    std::string name;
    std::string destDir;
    std::string id;   // empty: none, as a file of an earlier version holds
    std::string zone; // empty: the local zone, and no "time zone" key at all

    RecordingSettings Settings() const;
};

// Points QSettings' user scope at folder, so every settings store opened afterwards in this process lives below it
// (folder/Vennacott/<application>.conf) instead of in the user's own settings.
void RedirectUserSettings(const std::filesystem::path& folder);

// RedirectUserSettings on construction, for a fixture to declare before the members that open a store. With an
// application name, QCoreApplication takes it too, so the stores the program opens under its own name land there.
class UserSettingsRedirect {
public:
    explicit UserSettingsRedirect(const std::filesystem::path& folder, const QString& application = QString());
};

// Writes the log path and the recordings (and their count) to the store of application in the user scope as it
// points now. False when the file could not be written.
bool WriteStoredSettings(const std::filesystem::path& log, const std::vector<StoredRecording>& recordings,
                         const QString& application = kSettingsApplication);
