#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// An entry's stable id: 8 lowercase hexadecimal digits, at least one of them a letter, so that it never reads as a
// list number. It stays with the entry for its life (edits keep it) and names it in the history and on the
// command line.

bool IsEntryId(std::string_view text);

// 32 random bits from the system's source of randomness.
std::uint32_t RandomEntryBits();

// A new id that taken refuses; random gives the bits (RandomEntryBits unless a test gives its own).
std::string NewEntryId(const std::function<bool(const std::string&)>& taken,
                       const std::function<std::uint32_t()>& random = RandomEntryBits);
