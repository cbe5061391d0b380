// The duration box's text, compared with a plain model of how an unsigned decimal field is read.

#include "fuzz/FuzzRequire.h"
#include "checks/DurationText.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace {

struct ModelReading {
    bool negative = false;
    std::u16string digits; // without leading zeros; empty for zero
};

// Only the first 63 characters; C-locale blanks; one sign; the digits up to the first other character.
std::optional<ModelReading> ReadLikeAField(const std::u16string& text) {
    const std::u16string read = text.substr(0, 63);
    const std::size_t start = read.find_first_not_of(u" \t\n\v\f\r");
    if (start == std::u16string::npos) {
        return std::nullopt;
    }
    std::size_t position = start;
    ModelReading reading;
    if (read[position] == u'+' || read[position] == u'-') {
        reading.negative = read[position] == u'-';
        ++position;
    }
    const std::size_t end = read.find_first_not_of(u"0123456789", position);
    std::u16string digits = read.substr(position, end == std::u16string::npos ? std::u16string::npos : end - position);
    if (digits.empty()) {
        return std::nullopt;
    }
    const std::size_t firstNonZero = digits.find_first_not_of(u'0');
    reading.digits = firstNonZero == std::u16string::npos ? std::u16string() : digits.substr(firstNonZero);
    return reading;
}

// The magnitude when it fits in 63 bits, compared as text so that no arithmetic can overflow.
std::optional<std::int64_t> Magnitude(const std::u16string& digits) {
    const std::u16string largest = u"9223372036854775807";
    if (digits.size() > largest.size() || (digits.size() == largest.size() && digits > largest)) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    for (const char16_t digit : digits) {
        value = value * 10 + (digit - u'0');
    }
    return value;
}

// The field's own 32-bit reading: digits modulo 2^32, a minus sign negating modulo 2^32.
std::uint32_t FieldValue(const ModelReading& reading) {
    std::uint32_t value = 0;
    for (const char16_t digit : reading.digits) {
        value = value * 10u + static_cast<std::uint32_t>(digit - u'0');
    }
    return reading.negative ? 0u - value : value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Two bytes per UTF-16 code unit, so blanks, signs and digits meet every other character, lone surrogates too.
    // The units go into the QString as they are (fromUtf16 would drop a leading byte order mark).
    std::u16string text(size / 2, u'\0');
    for (std::size_t i = 0; i < text.size(); ++i) {
        text[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    }
    const std::optional<std::int64_t> parsed =
        ParseDurationText(QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size())));
    const std::optional<ModelReading> model = ReadLikeAField(text);

    Require(parsed.has_value() == model.has_value(), "a number is read exactly when a digit follows blanks and sign");
    if (!model) {
        return 0;
    }
    const std::optional<std::int64_t> magnitude = Magnitude(model->digits);
    if (magnitude) {
        Require(*parsed == (model->negative ? -*magnitude : *magnitude), "the value is the signed number read");
        Require(static_cast<std::uint32_t>(*parsed) == FieldValue(*model), "the low 32 bits are the field's reading");
    } else {
        Require(*parsed == (model->negative ? -INT64_MAX : INT64_MAX), "a number beyond 63 bits saturates");
    }
    // The editor's range test on the value read: only a true 1 to 1440 passes, never a wrapped one.
    const bool inRange = !model->negative && magnitude && *magnitude >= 1 && *magnitude <= 1440;
    Require((*parsed >= 1 && *parsed <= 1440) == inRange, "the range test passes exactly for 1 to 1440");
    return 0;
}
