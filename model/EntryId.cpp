/*
 * Checks and makes entry ids. NewEntryId draws bits, spells them as hexadecimal and draws again
 * until IsEntryId accepts the text and taken refuses it, so random must vary between calls.
 */
#include "model/EntryId.h"

#include <algorithm>
#include <random>

namespace {

constexpr std::size_t kLength = 8;

bool IsLowerHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

bool IsLetter(char c) {
    return c >= 'a' && c <= 'f';
}

} // namespace

bool IsEntryId(std::string_view text) {
    return text.size() == kLength && std::all_of(text.begin(), text.end(), IsLowerHex) &&
           std::any_of(text.begin(), text.end(), IsLetter);
}

std::uint32_t RandomEntryBits() {
    std::random_device source;
    return static_cast<std::uint32_t>(source());
}

std::string NewEntryId(const std::function<bool(const std::string&)>& taken,
                       const std::function<std::uint32_t()>& random) {
    static constexpr char kDigits[] = "0123456789abcdef";
    for (;;) {
        std::uint32_t bits = random();
        std::string id(kLength, '0');
        // Fills from the last digit, four bits at a time: 0x1a gives 0000001a.
        for (std::size_t at = kLength; at-- > 0; bits >>= 4) {
            id[at] = kDigits[bits & 0xF];
        }
        // A draw of digits alone, such as 12345678, is dropped here.
        if (IsEntryId(id) && !taken(id)) {
            return id;
        }
    }
}
