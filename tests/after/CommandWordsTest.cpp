/*
 * Checks that a command line is split into words by shell-like quoting rules while nothing in it
 * is expanded or run. It also checks that words shown as one line split into the same words again.
 * In the cases here a split gives either its words or an error with an empty word list, so both
 * are compared.
 */
#include "after/CommandWords.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Words = std::vector<std::string>;

TEST(CommandWordsTest, SplitsLikeAShellWithoutRunningOne) {
    struct Case {
        std::string m_text;
        Words m_words;
    };
    // Inside double quotes a backslash escapes a quote or another backslash and otherwise stays,
    // so \n keeps both its characters. An empty pair of quotes is a word of its own, while quoted
    // pieces that touch form one word.
    const std::vector<Case> cases = {
        {"", {}},
        {"  \t ", {}},
        {"tag-it  --quiet\t{file}", {"tag-it", "--quiet", "{file}"}},
        {"'/opt/my tools/tag' {file}", {"/opt/my tools/tag", "{file}"}},
        {R"cmd(echo "a \"quoted\" \\ word" '$HOME' "$(touch x)")cmd",
         {"echo", R"(a "quoted" \ word)", "$HOME", "$(touch x)"}},
        {R"(one\ word two\'s)", {"one word", "two's"}},
        {R"("keeps \n as is")", {R"(keeps \n as is)"}},
        {"'' \"\" x", {"", "", "x"}},
        {"glued'single'\"double\"", {"gluedsingledouble"}},
    };
    for (const Case& c : cases) {
        const SplitCommand split = SplitCommandLine(c.m_text);
        EXPECT_EQ(split.m_error, "") << c.m_text;
        EXPECT_EQ(split.m_words, c.m_words) << c.m_text;
    }
}

TEST(CommandWordsTest, RefusesUnbalancedQuotesAndATrailingBackslash) {
    struct Case {
        std::string m_text;
        std::string m_error;
    };
    // In the third case the last quote is escaped, so it does not close the one before "it".
    const std::vector<Case> cases = {
        {"tag 'it", "a single quote (') is not closed"},
        {R"(tag "it)", "a double quote (\") is not closed"},
        {R"(tag "it\")", "a double quote (\") is not closed"},
        {"tag it\\", "the command ends with a backslash"},
    };
    for (const Case& c : cases) {
        const SplitCommand split = SplitCommandLine(c.m_text);
        EXPECT_EQ(split.m_error, c.m_error) << c.m_text;
        EXPECT_THAT(split.m_words, testing::IsEmpty()) << c.m_text;
    }
}

TEST(CommandWordsTest, ShowsTheWordsBackSoTheySplitTheSameAgain) {
    struct Case {
        Words m_words;
        std::string m_shown;
    };
    // A quote inside a quoted word is shown by closing the quotes, adding an escaped quote and
    // opening them again, so it's becomes 'it'\''s'.
    const std::vector<Case> cases = {
        {{"tag-it", "--title={name}", "{file}"}, "tag-it --title={name} {file}"},
        {{"/opt/my tools/tag", "it's", ""}, R"('/opt/my tools/tag' 'it'\''s' '')"},
        {{"$(touch x)", "a\"b", "back\\slash", "tab\there"}, "'$(touch x)' 'a\"b' 'back\\slash' 'tab\there'"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(JoinForDisplay(c.m_words), c.m_shown);
        EXPECT_EQ(SplitCommandLine(c.m_shown).m_words, c.m_words) << c.m_shown;
    }
}

} // namespace
