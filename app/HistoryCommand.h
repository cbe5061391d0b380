#pragma once

#include "app/ListCommands.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

// What "quillmoor history" was asked for, its ID already looked up in the list.
struct HistoryAsk {
    // Only this entry's windows; empty for every entry's.
    std::optional<std::string> m_entryId;
    // m_entryId names no entry of the list: this refusal, unless the history keeps windows of a removed entry of
    // that id.
    std::optional<CommandReply> m_unknownId;
    std::optional<std::int64_t> m_since; // windows planned to start at or after it
    bool m_json = false;
    std::int64_t m_now = 0;
    // The running program keeps its open windows up to date; without it an open window ends at the last heartbeat.
    bool m_live = false;
    // The zone of each entry of the list by its id; the times of others are shown in local time.
    std::map<std::string, std::string> m_zones;
};

// The history command's reply from the history file, which it opens for reading only and never changes. No file
// yet: a line that says so, exit 0. A file that cannot be read (damaged, locked, of another version): its name and
// why, exit 1.
CommandReply HistoryReply(const std::optional<std::filesystem::path>& file, const HistoryAsk& ask);
