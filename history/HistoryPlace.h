#pragma once

#include <filesystem>
#include <optional>

// Where the history file lives: "quillmoor/history.sqlite" under $XDG_DATA_HOME, or under ~/.local/share when that
// is unset, empty or not an absolute path. Nothing when neither that nor $HOME gives a folder.
std::optional<std::filesystem::path> DefaultHistoryPath();
// The same from the two variables' values (null: unset).
std::optional<std::filesystem::path> HistoryPathFrom(const char* xdgDataHome, const char* home);
// The user's data folder those rules give ($XDG_DATA_HOME or ~/.local/share), without the program's part.
std::optional<std::filesystem::path> DataHomeFrom(const char* xdgDataHome, const char* home);
