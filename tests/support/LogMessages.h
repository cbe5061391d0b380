#pragma once

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

// The messages of an activity log: each line's "%Y-%m-%d %H:%M:%S " time stamp and CR LF checked and cut off.
// A line without its stamp or its CR LF fails the calling test.
inline std::vector<std::string> LogMessages(const std::filesystem::path& log) {
    static const std::regex stamp(R"(^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2} )");
    std::vector<std::string> messages;
    const std::string content = ReadFileBytes(log);
    std::size_t begin = 0;
    while (begin < content.size()) {
        const std::size_t end = content.find("\r\n", begin);
        if (end == std::string::npos) {
            ADD_FAILURE() << "line without CR LF: " << content.substr(begin);
            break;
        }
        const std::string line = content.substr(begin, end - begin);
        EXPECT_TRUE(std::regex_search(line, stamp)) << line;
        messages.push_back(line.size() >= 20 ? line.substr(20) : line);
        begin = end + 2;
    }
    return messages;
}
