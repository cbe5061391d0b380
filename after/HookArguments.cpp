/*
 * Turns a history record and its entry's settings into the strings a hook receives. ValuesOf
 * builds one table that pairs each placeholder with its variable and value; ExpandHookArguments
 * and HookEnvironment both start from it, so arguments and variables tell the same story. Only the
 * list of files is treated apart, as its form depends on where it goes.
 */
#include "after/HookArguments.h"

#include "model/EntryZone.h"
#include "model/ShowOutcome.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <string_view>

extern char** environ;

namespace {

// The views point at string literals, which outlive every row; only the value is owned.
struct HookValue {
    std::string_view m_placeholder;
    std::string_view m_variable;
    std::string m_value;
};

std::string JoinedFiles(const HistoryRecord& record, char separator) {
    std::string files;
    for (const HistoryPart& part : record.m_parts) {
        if (!files.empty()) {
            files.push_back(separator);
        }
        files += part.m_file;
    }
    return files;
}

std::vector<HookValue> ValuesOf(const HistoryRecord& record, const RecordingSettings& settings) {
    // The 64-bit start value sets the type of the running sum; a plain 0 would cut it down to int
    // at each step.
    const std::int64_t bytes =
        std::accumulate(record.m_parts.begin(), record.m_parts.end(), std::int64_t{0},
                        [](std::int64_t sum, const HistoryPart& part) { return sum + part.m_bytes; });
    // Name and id come from the record, which holds them as they were; the settings only fill in
    // when the record has none.
    return {
        {"{file}", "QUILLMOOR_FILE", record.m_parts.empty() ? std::string() : record.m_parts.front().m_file},
        {"{files}", "QUILLMOOR_FILES", JoinedFiles(record, ' ')},
        {"{name}", "QUILLMOOR_NAME", record.m_entryName.empty() ? settings.m_name : record.m_entryName},
        {"{id}", "QUILLMOOR_ID", record.m_entryId.empty() ? settings.m_id : record.m_entryId},
        {"{outcome}", "QUILLMOOR_OUTCOME",
         record.m_outcome ? std::string(OutcomeWord(*record.m_outcome)) : std::string()},
        {"{start}", "QUILLMOOR_START", Rfc3339InZone(record.m_plannedStart, settings.m_zone)},
        {"{end}", "QUILLMOOR_END", Rfc3339InZone(record.m_plannedEnd, settings.m_zone)},
        {"{bytes}", "QUILLMOOR_BYTES", std::to_string(bytes)},
        {"{reason}", "QUILLMOOR_REASON", record.m_failures.empty() ? std::string() : record.m_failures.back().m_reason},
    };
}

// One pass from left to right, so a value that holds "{name}" stays as it is.
std::string ReplacePlaceholders(std::string_view word, const std::vector<HookValue>& values) {
    std::string expanded;
    std::size_t i = 0;
    while (i < word.size()) {
        const HookValue* found = nullptr;
        if (word[i] == '{') {
            for (const HookValue& value : values) {
                // The closing brace is part of the placeholder, so {file} cannot match the start
                // of {files}. A brace that matches no row is copied alone and the scan moves on by
                // one: "{{id}" gives "{" and then the id.
                if (word.substr(i).starts_with(value.m_placeholder)) {
                    found = &value;
                    break;
                }
            }
        }
        if (found) {
            expanded += found->m_value;
            i += found->m_placeholder.size();
        } else {
            expanded.push_back(word[i]);
            ++i;
        }
    }
    return expanded;
}

} // namespace

std::string Rfc3339InZone(std::int64_t moment, const std::string& zone) {
    const auto entryZone = EntryZone::Named(zone);
    const auto local = entryZone ? entryZone->LocalOf(moment) : std::nullopt;
    if (!local) {
        return {};
    }
    const CalendarDate date = DateOfDay(local->m_day);
    const int offset = entryZone->OffsetSeconds(moment);
    // The sign is printed on its own, so hours and minutes must come from the absolute value:
    // -12600 seconds are 210 minutes, shown as "-03:30".
    const int offsetMinutes = (offset < 0 ? -offset : offset) / 60;
    std::array<char, 40> text{};
    // A second of the day of 73805 gives 20:30:05.
    std::snprintf(text.data(), text.size(), "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", date.m_year, date.m_month,
                  date.m_day, local->m_secondOfDay / 3600, local->m_secondOfDay / 60 % 60, local->m_secondOfDay % 60,
                  offset < 0 ? '-' : '+', offsetMinutes / 60, offsetMinutes % 60);
    return text.data();
}

std::vector<std::string> ExpandHookArguments(const std::vector<std::string>& words, const HistoryRecord& record,
                                             const RecordingSettings& settings) {
    const std::vector<HookValue> values = ValuesOf(record, settings);
    std::vector<std::string> arguments;
    for (const std::string& word : words) {
        // Without parts this word adds no argument at all, while a longer word around {files}
        // still becomes one argument.
        if (word == "{files}") {
            for (const HistoryPart& part : record.m_parts) {
                arguments.push_back(part.m_file);
            }
        } else {
            arguments.push_back(ReplacePlaceholders(word, values));
        }
    }
    return arguments;
}

std::vector<std::string> HookEnvironment(const HistoryRecord& record, const RecordingSettings& settings) {
    std::vector<HookValue> values = ValuesOf(record, settings);
    for (HookValue& value : values) {
        // ValuesOf joined the files with spaces for use inside words; newlines let a script tell
        // apart names that hold spaces.
        if (value.m_variable == "QUILLMOOR_FILES") {
            value.m_value = JoinedFiles(record, '\n');
        }
    }
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view variable(*entry);
        const bool replaced = std::any_of(values.begin(), values.end(), [&](const HookValue& value) {
            // The '=' has to follow directly, because QUILLMOOR_FILE is also the beginning of
            // QUILLMOOR_FILES. An inherited entry of the same name is left out here, so the
            // program does not find the name twice.
            return variable.starts_with(value.m_variable) && variable.substr(value.m_variable.size()).starts_with('=');
        });
        if (!replaced) {
            environment.emplace_back(variable);
        }
    }
    for (const HookValue& value : values) {
        environment.push_back(std::string(value.m_variable) + '=' + value.m_value);
    }
    return environment;
}
