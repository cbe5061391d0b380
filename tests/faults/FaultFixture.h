#pragma once

#include "store/ProfileStore.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/LogMessages.h"
#include "tests/support/TempDir.h"

#include <QString>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

// What the fault tests share: the settings a run starts from, and what a user looks at afterwards.
namespace faults {

inline const QString kVendor = QStringLiteral("Vennacott");
inline const QString kApplication = QStringLiteral("quillmoor");

// One recording as the settings file holds it.
struct StoredRecording {
    int type = 2; // Once
    std::int64_t start = 0;
    int duration = 10;
    int bufferKB = 8;
    std::string url;
    std::string name;
    std::string destDir;
};

// Writes the log path and the recordings to the settings store that QSettings' user scope points at now.
inline void WriteSettings(const std::filesystem::path& log, const std::vector<StoredRecording>& recordings) {
    ProfileStore store(kVendor, kApplication);
    const QString top;
    store.WriteProfileString(top, QStringLiteral("logfile"), QString::fromStdString(log.string()));
    for (std::size_t i = 0; i < recordings.size(); ++i) {
        const StoredRecording& recording = recordings[i];
        const QString section = QStringLiteral("recording %1").arg(i);
        store.WriteProfileInt(section, QStringLiteral("type"), recording.type);
        store.WriteProfileInt(section, QStringLiteral("start time 1"), static_cast<int>(recording.start >> 32));
        store.WriteProfileInt(section, QStringLiteral("start time 2"),
                              static_cast<int>(static_cast<std::uint32_t>(recording.start)));
        store.WriteProfileInt(section, QStringLiteral("duration"), recording.duration);
        store.WriteProfileInt(section, QStringLiteral("buffer size KB"), recording.bufferKB);
        store.WriteProfileString(section, QStringLiteral("url"), QString::fromStdString(recording.url));
        store.WriteProfileString(section, QStringLiteral("recording name"), QString::fromStdString(recording.name));
        store.WriteProfileString(section, QStringLiteral("destination dir"), QString::fromStdString(recording.destDir));
    }
    store.WriteProfileInt(top, QStringLiteral("recordings"), static_cast<int>(recordings.size()));
    store.Sync();
}

// The messages of one recording, in order.
inline std::vector<std::string> MessagesOf(const std::vector<std::string>& messages, const std::string& name) {
    std::vector<std::string> own;
    std::copy_if(messages.begin(), messages.end(), std::back_inserter(own),
                 [&](const std::string& message) { return message.starts_with(name + ": "); });
    return own;
}

inline bool Contains(const std::vector<std::string>& messages, const std::string& message) {
    return std::find(messages.begin(), messages.end(), message) != messages.end();
}

// Every "start by timer" of the recording is followed by its "finished recording" before the next start.
inline bool StartsAndEndsPair(const std::vector<std::string>& messages, const std::string& name) {
    bool open = false;
    for (const std::string& message : MessagesOf(messages, name)) {
        if (message == name + ": start by timer") {
            if (open) {
                return false;
            }
            open = true;
        } else if (message == name + ": finished recording") {
            if (!open) {
                return false;
            }
            open = false;
        }
    }
    return !open;
}

// The names of the files the recording created, as its log lines give them.
inline std::vector<std::string> CreatedFiles(const std::vector<std::string>& messages, const std::string& name) {
    const std::string prefix = name + ": created output file ";
    std::vector<std::string> files;
    for (const std::string& message : messages) {
        if (message.starts_with(prefix)) {
            files.push_back(message.substr(prefix.size()));
        }
    }
    return files;
}

// Every regular file below folder, as paths relative to it.
inline std::set<std::string> FilesBelow(const std::filesystem::path& folder) {
    std::set<std::string> files;
    std::error_code error;
    for (auto item = std::filesystem::recursive_directory_iterator(folder, error);
         item != std::filesystem::recursive_directory_iterator(); item.increment(error)) {
        if (!item->is_directory()) {
            files.insert(std::filesystem::relative(item->path(), folder).string());
        }
    }
    return files;
}

// True when bytes are the first bytes of what the test server sends as a body.
inline bool IsStreamPrefix(const std::string& bytes) {
    return bytes == HttpTestServer::BodyPattern(0, bytes.size());
}

} // namespace faults
