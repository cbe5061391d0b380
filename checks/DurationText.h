#pragma once

#include <QString>

#include <cstdint>
#include <optional>

// Reads the number at the start of a duration text, the way an unsigned decimal field is read: only the first
// 63 characters count; leading white space is skipped; one optional "+" or "-" sign; then decimal digits;
// anything after the digits is ignored. Empty when no digit follows.
//
// The value is returned without 32-bit wrap-around (saturated at the limits of 64 bits), so that a number too
// large for the field, or a negative one, can never pass a range test by wrapping. Its low 32 bits are the
// field's unsigned reading, in which a minus sign negates modulo 2^32.
std::optional<std::int64_t> ParseDurationText(const QString& text);
