#pragma once

#include <string>
#include <string_view>
#include <vector>

// A hook's command as the words it runs with: split once when it is saved, never handed to a shell.
// Words are separated by blanks; '...' keeps everything inside as it is, "..." keeps everything but a backslash
// before " or \, and outside quotes a backslash keeps the next character as it is.
struct SplitCommand {
    std::vector<std::string> m_words;
    std::string m_error; // empty when the text split; then m_words may still be empty (no command)
};

SplitCommand SplitCommandLine(std::string_view text);

// The words as the user sees them again: plain where a word needs no quotes, in single quotes otherwise, so
// SplitCommandLine gives back the same words.
std::string JoinForDisplay(const std::vector<std::string>& words);
