#include "recorder/IcyMetadataText.h"

#include "model/RecordingFields.h"

#include <cstddef>

namespace {

bool IsKeyCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// The length of the "Key=" at the start of text, 0 when text does not start with one.
std::size_t KeyLength(std::string_view text) {
    std::size_t length = 0;
    while (length < text.size() && IsKeyCharacter(text[length])) {
        ++length;
    }
    return length > 0 && length < text.size() && text[length] == '=' ? length + 1 : 0;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

std::string_view TrimSpaces(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// Where a value that starts at text's front ends: at a terminator (";" or, quoted, "';") that the block's end or
// the next key follows. Returns the value's length and sets next to where the next key starts.
std::size_t ValueLength(std::string_view text, std::string_view terminator, std::size_t& next) {
    for (std::size_t at = text.find(terminator); at != std::string_view::npos; at = text.find(terminator, at + 1)) {
        const std::string_view rest = text.substr(at + terminator.size());
        const std::string_view trimmed = TrimSpaces(rest);
        if (trimmed.empty() || KeyLength(trimmed) > 0) {
            next = text.size() - trimmed.size();
            return at;
        }
    }
    next = text.size();
    // No terminator at all: the value runs to the end, less a closing quote that lost its ";".
    if (terminator.size() == 2 && text.ends_with('\'')) {
        return text.size() - 1;
    }
    return text.size();
}

// The length of the UTF-8 sequence at text's front; 0 when it is not a valid one (overlong forms, surrogates and
// code points past U+10FFFF included).
std::size_t Utf8SequenceLength(std::string_view text) {
    const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char first = byte(0);
    if (first < 0x80) {
        return 1;
    }
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (first >= 0xC2 && first <= 0xDF) {
        length = 2;
    } else if (first >= 0xE0 && first <= 0xEF) {
        length = 3;
        low = first == 0xE0 ? 0xA0 : 0x80;
        high = first == 0xED ? 0x9F : 0xBF;
    } else if (first >= 0xF0 && first <= 0xF4) {
        length = 4;
        low = first == 0xF0 ? 0x90 : 0x80;
        high = first == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (text.size() < length || byte(1) < low || byte(1) > high) {
        return 0;
    }
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xBF) {
            return 0;
        }
    }
    return length;
}

bool IsValidUtf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = Utf8SequenceLength(text.substr(at));
        if (length == 0) {
            return false;
        }
        at += length;
    }
    return true;
}

} // namespace

std::string StationTextAsUtf8(std::string_view text) {
    if (IsValidUtf8(text)) {
        return std::string(text);
    }
    std::string utf8;
    utf8.reserve(text.size() * 2);
    for (const char c : text) {
        const auto code = static_cast<unsigned char>(c);
        if (code < 0x80) {
            utf8 += c;
        } else {
            utf8 += static_cast<char>(0xC0 | (code >> 6));
            utf8 += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return utf8;
}

std::string CleanStationText(std::string_view raw) {
    return std::string(TrimSpaces(ReplaceControlCharacters(StationTextAsUtf8(raw))));
}

std::optional<IcyFields> ParseIcyMetadata(std::string_view block) {
    // The block is padded to a multiple of 16 bytes with NULs; a NUL before the padding means binary bytes.
    const std::size_t end = block.find_last_not_of('\0');
    std::string_view text = end == std::string_view::npos ? std::string_view() : block.substr(0, end + 1);
    if (text.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    text = TrimSpaces(text);
    IcyFields fields;
    if (text.empty()) {
        return fields;
    }
    if (KeyLength(text) == 0) {
        return std::nullopt;
    }
    while (!text.empty()) {
        const std::size_t keyLength = KeyLength(text);
        if (keyLength == 0) {
            break;
        }
        const std::string_view key = text.substr(0, keyLength - 1);
        text.remove_prefix(keyLength);
        const bool quoted = text.starts_with('\'');
        if (quoted) {
            text.remove_prefix(1);
        }
        std::size_t next = 0;
        const std::size_t length = ValueLength(text, quoted ? "';" : ";", next);
        const std::string_view value = text.substr(0, length);
        if (EqualsNoCase(key, "StreamTitle")) {
            fields.hasTitle = true;
            fields.title = CleanStationText(value);
        } else if (EqualsNoCase(key, "StreamUrl")) {
            fields.url = CleanStationText(value);
        }
        text.remove_prefix(next);
    }
    return fields;
}
