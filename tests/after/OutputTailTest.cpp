/*
 * Checks that the last lines of output are kept when it arrives in pieces, and that an overlong
 * line is cut.
 */
#include "after/OutputTail.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace {

using testing::ElementsAre;

TEST(OutputTailTest, KeepsTheLastLinesAcrossPiecesThatSplitLines) {
    OutputTail tail(3);
    tail.Add("one\ntw");
    tail.Add("o\nthree\nfo");
    tail.Add("ur\nfive");
    // An unfinished line counts as a line. The line break added next only ends "five" and opens no
    // empty line.
    EXPECT_THAT(tail.Lines(), ElementsAre("three", "four", "five"));
    tail.Add("\n");
    EXPECT_THAT(tail.Lines(), ElementsAre("three", "four", "five"));
}

TEST(OutputTailTest, KeepsTheBeginningOfAnEndlessLine) {
    OutputTail tail(2);
    tail.Add(std::string(3 * OutputTail::kLineLimit, 'x'));
    tail.Add("\nafter");
    EXPECT_THAT(tail.Lines(), ElementsAre(std::string(OutputTail::kLineLimit, 'x'), "after"));
}

} // namespace
