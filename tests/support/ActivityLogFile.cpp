/*
 * Cuts the log's bytes at each CR LF and sorts the pieces by whether they open with a time stamp.
 */
#include "tests/support/ActivityLogFile.h"

#include "tests/support/TempDir.h"

#include <regex>

ActivityLogFile ReadActivityLogFile(const std::filesystem::path& path) {
    static const std::regex stamp(R"(^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2} )");
    // Ten characters of date, a space, eight of time and a space, 10 + 1 + 8 + 1, as the pattern
    // matches.
    constexpr std::size_t kStampLength = 20;
    ActivityLogFile log;
    const std::string content = ReadFileBytes(path);
    std::size_t begin = 0;
    while (begin < content.size()) {
        const std::size_t end = content.find("\r\n", begin);
        if (end == std::string::npos) {
            log.malformed.push_back(content.substr(begin));
            break;
        }
        std::string line = content.substr(begin, end - begin);
        if (std::regex_search(line, stamp)) {
            log.messages.push_back(line.substr(kStampLength));
        } else {
            log.malformed.push_back(std::move(line));
        }
        begin = end + 2;
    }
    return log;
}
