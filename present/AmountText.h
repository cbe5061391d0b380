#pragma once

#include <QString>

#include <cstdint>

// Lengths and sizes as every display and command writes them.

// A recording's length: "45 min", "1 h", "2 h 30 min".
QString LengthText(std::uint32_t minutes);
// How long a run lasted: seconds in its first minute, then as LengthText in whole minutes.
QString RunLengthText(std::int64_t seconds);
// "57.6 MB": bytes in decimal units, one decimal from kilobytes on.
QString SizeText(std::uint64_t bytes);
