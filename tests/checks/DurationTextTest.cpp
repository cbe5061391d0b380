/*
 * Pins down how ParseDurationText turns typed text into an optional 64-bit number. A table drives
 * one parameterised test: blanks and a single sign may come before the digits, reading stops at
 * the first character that is no digit, and text without a leading number gives an empty result.
 * Zero, negative and very large input still counts as a number, so a range has to be applied by
 * the caller. A separate test looks at the low 32 bits of a negative result.
 */
#include "checks/DurationText.h"
#include "tests/support/QStringPrinter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>

namespace {

// Longer digit strings stop at this bound. The negative bound is its negation, one above the
// smallest std::int64_t, so both limits have the same size.
constexpr std::int64_t kLargest = std::numeric_limits<std::int64_t>::max();

struct DurationCase {
    QString text;
    std::optional<std::int64_t> expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// DurationCase.
void PrintTo(const DurationCase& value, std::ostream* out) {
    *out << '"' << value.text.toStdString() << '"';
}

class DurationTextTest : public ::testing::TestWithParam<DurationCase> {};

TEST_P(DurationTextTest, ReadsTheLeadingNumber) {
    EXPECT_EQ(ParseDurationText(GetParam().text), GetParam().expected) << "text: " << GetParam().text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Texts, DurationTextTest,
    ::testing::Values(DurationCase{QStringLiteral("30"), 30}, DurationCase{QStringLiteral(" 30 minutes"), 30},
                      DurationCase{QStringLiteral("+7"), 7}, DurationCase{QStringLiteral("1440"), 1440},
                      DurationCase{QStringLiteral("0"), 0}, DurationCase{QStringLiteral("-5"), -5},
                      DurationCase{QStringLiteral("\t\n\v\f\r 12x"), 12}, DurationCase{QStringLiteral("007"), 7},
                      DurationCase{QString(), std::nullopt}, DurationCase{QStringLiteral("abc"), std::nullopt},
                      DurationCase{QStringLiteral("+"), std::nullopt}, DurationCase{QStringLiteral("-"), std::nullopt},
                      DurationCase{QStringLiteral("+-5"), std::nullopt},
                      DurationCase{QStringLiteral("- 5"), std::nullopt},
                      // Digits of other scripts are no decimal digits here.
                      DurationCase{QStringLiteral("\u0663\u0660"), std::nullopt},
                      // Too large for 32 bits: kept large, never wrapped into range.
                      DurationCase{QStringLiteral("4294967297"), 4294967297},
                      DurationCase{QStringLiteral("99999999999999999999"), kLargest},
                      DurationCase{QStringLiteral("-99999999999999999999"), -kLargest},
                      // Only the first 63 characters are read.
                      DurationCase{QString(62, u' ') + QStringLiteral("5"), 5},
                      DurationCase{QString(63, u' ') + QStringLiteral("5"), std::nullopt},
                      DurationCase{QString(61, u' ') + QStringLiteral("123"), 12}));

TEST(DurationTextLowBitsTest, MinusNegatesModuloTwoToThe32) {
    // The sign applies to the whole 64-bit number: -5 cut to 32 unsigned bits is 2^32 - 5 =
    // 4294967291.
    const auto value = ParseDurationText(QStringLiteral("-5"));
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(static_cast<std::uint32_t>(*value), 4294967291u);
}

} // namespace
