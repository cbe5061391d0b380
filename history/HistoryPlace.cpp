/*
 * Works out the history file's path from two environment values, without touching the disk;
 * DefaultHistoryPath only supplies the process's own values.
 */
#include "history/HistoryPlace.h"

#include <cstdlib>
#include <string_view>

namespace {

// The null test must come first, since a string_view cannot be built from null.
bool IsAbsolute(const char* value) {
    return value != nullptr && std::string_view(value).starts_with('/');
}

} // namespace

std::optional<std::filesystem::path> HistoryPathFrom(const char* xdgDataHome, const char* home) {
    std::filesystem::path data;
    if (IsAbsolute(xdgDataHome)) {
        data = xdgDataHome;
    } else if (IsAbsolute(home)) {
        data = std::filesystem::path(home) / ".local/share";
    } else {
        return std::nullopt;
    }
    return data / "quillmoor" / "history.sqlite";
}

std::optional<std::filesystem::path> DefaultHistoryPath() {
    return HistoryPathFrom(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
}
