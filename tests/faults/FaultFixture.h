#pragma once

#include "tests/support/BodyPattern.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/LogMessages.h"
#include "tests/support/StoredSettings.h"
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
    return bytes == BodyPattern::Bytes(0, bytes.size());
}

} // namespace faults
