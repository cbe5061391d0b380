/*
 * Writes lengths and sizes as short text, choosing the unit by fixed thresholds.
 */
#include "present/AmountText.h"

#include <algorithm>

QString LengthText(std::uint32_t minutes) {
    if (minutes < 60) {
        return QStringLiteral("%1 min").arg(minutes);
    }
    if (minutes % 60 == 0) {
        return QStringLiteral("%1 h").arg(minutes / 60);
    }
    return QStringLiteral("%1 h %2 min").arg(minutes / 60).arg(minutes % 60);
}

QString RunLengthText(std::int64_t seconds) {
    // An end before its start, as after a clock change, reads "0 s".
    seconds = std::max<std::int64_t>(seconds, 0);
    // A run cut short in its first minute would otherwise read "0 min".
    if (seconds < 60) {
        return QStringLiteral("%1 s").arg(seconds);
    }
    // Adding 30 rounds to the nearest minute: 89 seconds give "1 min", 90 give "2 min", and 3570
    // give 60 minutes, which LengthText writes as "1 h".
    return LengthText(static_cast<std::uint32_t>((seconds + 30) / 60));
}

QString SizeText(std::uint64_t bytes) {
    if (bytes < 1000) {
        return QStringLiteral("%1 bytes").arg(bytes);
    }
    const double value = static_cast<double>(bytes);
    if (bytes < 1'000'000) {
        return QStringLiteral("%1 kB").arg(value / 1e3, 0, 'f', 1);
    }
    if (bytes < 1'000'000'000) {
        return QStringLiteral("%1 MB").arg(value / 1e6, 0, 'f', 1);
    }
    return QStringLiteral("%1 GB").arg(value / 1e9, 0, 'f', 2);
}
