/*
 * Builds the history file's path from two environment values by text checks alone; the disk isn't
 * touched, so the folders may not exist yet.
 */
#include "history/HistoryPlace.h"

#include <cstdlib>
#include <string_view>

namespace {

bool IsAbsolute(const char* value) {
    // Null is tested first because a string_view must not be built from it.
    return value != nullptr && std::string_view(value).starts_with('/');
}

} // namespace

std::optional<std::filesystem::path> DataHomeFrom(const char* xdgDataHome, const char* home) {
    if (IsAbsolute(xdgDataHome)) {
        return std::filesystem::path(xdgDataHome);
    }
    if (IsAbsolute(home)) {
        return std::filesystem::path(home) / ".local/share";
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> HistoryPathFrom(const char* xdgDataHome, const char* home) {
    // With "data" and "/home/a", the relative first value is passed over, giving
    // /home/a/.local/share.
    const auto data = DataHomeFrom(xdgDataHome, home);
    if (!data) {
        return std::nullopt;
    }
    return *data / "quillmoor" / "history.sqlite";
}

std::optional<std::filesystem::path> DefaultHistoryPath() {
    return HistoryPathFrom(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
}
