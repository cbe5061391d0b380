/*
 * Trims and splits playlist text without copying it: the results are views into the caller's text,
 * which must outlive them.
 */
#include "recorder/PlaylistText.h"

std::string_view TrimBlanks(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

std::vector<std::string_view> TrimmedLines(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) {
        text.remove_prefix(3);
    }
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        // CR LF is cut twice, so "a\r\nb" gives "a", "" and "b"; callers must expect empty lines.
        const std::size_t end = text.find_first_of("\r\n");
        lines.push_back(TrimBlanks(text.substr(0, end)));
        if (end == std::string_view::npos) {
            break;
        }
        text.remove_prefix(end + 1);
    }
    return lines;
}
