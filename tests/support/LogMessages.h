#pragma once

#include "tests/support/ActivityLogFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

// The messages of an activity log, each line's time stamp and CR LF checked and cut off. A line without its stamp
// or its CR LF fails the calling test.
inline std::vector<std::string> LogMessages(const std::filesystem::path& log) {
    ActivityLogFile file = ReadActivityLogFile(log);
    for (const std::string& line : file.malformed) {
        ADD_FAILURE() << "log line without its time stamp or CR LF: " << line;
    }
    return std::move(file.messages);
}
