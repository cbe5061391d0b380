/*
 * Splits a command line into words by a small set of quoting rules, and writes words back as text
 * that splits the same way. SplitCommandLine is one pass over the text: a word stays open across
 * quoted and unquoted pieces until a blank or the end of the text closes it, and an error drops
 * the words gathered so far. JoinForDisplay quotes a word as soon as one of its characters fails
 * ShowsPlain.
 */
#include "after/CommandWords.h"

#include <optional>

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Characters a word may hold and still be shown without quotes.
bool ShowsPlain(char c) {
    // Plain ASCII ranges, so the locale has no say; a byte of a UTF-8 letter falls outside them
    // and gets its word quoted.
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
        return true;
    }
    return std::string_view("-_./=:,+@%{}").find(c) != std::string_view::npos;
}

} // namespace

SplitCommand SplitCommandLine(std::string_view text) {
    SplitCommand split;
    std::optional<std::string> word; // set once a word has begun, so '' is a word of its own
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (IsBlank(c)) {
            if (word) {
                split.m_words.push_back(std::move(*word));
                // Moving the string out leaves the optional set; without the reset the next blank
                // would add another word.
                word.reset();
            }
            ++i;
            continue;
        }
        if (!word) {
            word.emplace();
        }
        if (c == '\\') {
            if (i + 1 == text.size()) {
                return {.m_words = {}, .m_error = "the command ends with a backslash"};
            }
            word->push_back(text[i + 1]);
            i += 2;
        } else if (c == '\'') {
            const std::size_t close = text.find('\'', i + 1);
            if (close == std::string_view::npos) {
                return {.m_words = {}, .m_error = "a single quote (') is not closed"};
            }
            word->append(text.substr(i + 1, close - i - 1));
            i = close + 1;
        } else if (c == '"') {
            ++i;
            while (i < text.size() && text[i] != '"') {
                // "a\n" keeps its backslash, "a\"b" loses it. A backslash that ends the text is
                // kept, and the open quote is then reported.
                if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == '"' || text[i + 1] == '\\')) {
                    ++i;
                }
                word->push_back(text[i]);
                ++i;
            }
            if (i == text.size()) {
                return {.m_words = {}, .m_error = "a double quote (\") is not closed"};
            }
            ++i;
        } else {
            word->push_back(c);
            ++i;
        }
    }
    if (word) {
        split.m_words.push_back(std::move(*word));
    }
    return split;
}

std::string JoinForDisplay(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words) {
        if (!text.empty()) {
            text.push_back(' ');
        }
        // An empty word has to appear as '', or splitting the text again would lose it.
        bool plain = !word.empty();
        for (const char c : word) {
            plain = plain && ShowsPlain(c);
        }
        if (plain) {
            text += word;
            continue;
        }
        // A single quote cannot stand inside single quotes: close them, give it escaped, open them again.
        text.push_back('\'');
        for (const char c : word) {
            if (c == '\'') {
                // The word it's comes out as 'it'\''s'.
                text += "'\\''";
            } else {
                text.push_back(c);
            }
        }
        text.push_back('\'');
    }
    return text;
}
