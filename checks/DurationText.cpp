/*
 * Turns the number at the front of a text into a 64-bit value in one pass over a bounded view: it
 * skips white space, takes a sign, then gathers digits, clamping where the sum would overflow.
 */
#include "checks/DurationText.h"

#include <QStringView>

#include <limits>

namespace {

constexpr qsizetype kReadLength = 63;

// The C locale's white space.
bool IsSpace(QChar character) {
    const char16_t code = character.unicode();
    return code == u' ' || (code >= u'\t' && code <= u'\r');
}

bool IsDigit(QChar character) {
    return character.unicode() >= u'0' && character.unicode() <= u'9';
}

} // namespace

std::optional<std::int64_t> ParseDurationText(const QString& text) {
    const QStringView read = QStringView(text).left(kReadLength);
    qsizetype position = 0;
    while (position < read.size() && IsSpace(read[position])) {
        ++position;
    }
    bool negative = false;
    if (position < read.size() && (read[position] == u'+' || read[position] == u'-')) {
        negative = read[position] == u'-';
        ++position;
    }
    if (position >= read.size() || !IsDigit(read[position])) {
        return std::nullopt;
    }
    constexpr std::int64_t kLargest = std::numeric_limits<std::int64_t>::max();
    std::int64_t magnitude = 0;
    for (; position < read.size() && IsDigit(read[position]); ++position) {
        const int digit = read[position].unicode() - u'0';
        // The limit is divided rather than the magnitude multiplied, so the test itself can't
        // overflow. With 922337203685477580 held, a next digit 7 gives exactly the limit, while 8
        // clamps; once clamped, each further digit clamps again.
        magnitude = magnitude > (kLargest - digit) / 10 ? kLargest : magnitude * 10 + digit;
    }
    return negative ? -magnitude : magnitude;
}
