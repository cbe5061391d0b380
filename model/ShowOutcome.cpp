/*
 * Maps outcomes to words and back through one table, which keeps both directions in step.
 */
#include "model/ShowOutcome.h"

#include <array>
#include <utility>

namespace {

constexpr std::array<std::pair<HistoryOutcome, std::string_view>, 5> kWords = {{
    {HistoryOutcome::Recorded, "recorded"},
    {HistoryOutcome::Partial, "partial"},
    {HistoryOutcome::Failed, "failed"},
    {HistoryOutcome::Stopped, "stopped"},
    {HistoryOutcome::Missed, "missed"},
}};

} // namespace

// The view points at a string literal, so it stays valid for the whole program; a value without a
// row gives an empty one.
std::string_view OutcomeWord(HistoryOutcome outcome) {
    for (const auto& [value, word] : kWords) {
        if (value == outcome) {
            return word;
        }
    }
    return {};
}

// The match is exact, case included: "Failed" gives nothing.
std::optional<HistoryOutcome> OutcomeFromWord(std::string_view word) {
    for (const auto& [value, known] : kWords) {
        if (known == word) {
            return value;
        }
    }
    return std::nullopt;
}
