/*
 * Checks the table that describes each recording field, and the helpers that work from it. One
 * test walks all rows for names that clash, another writes numbers through a row into the typed
 * settings, and the last covers the detection and replacement of control characters in UTF-8 text.
 */
#include "model/RecordingFields.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

TEST(RecordingFieldsTest, EveryNameOfAFieldIsItsOwn) {
    std::set<std::string_view> keys;
    std::set<std::string_view> options;
    std::set<std::string_view> jsonNames;
    std::set<RecordingField> fields;
    for (const RecordingFieldRow& row : RecordingFields()) {
        EXPECT_TRUE(fields.insert(row.m_field).second) << row.m_fieldName;
        EXPECT_TRUE(keys.insert(row.m_settingsKey).second) << row.m_fieldName;
        if (!row.m_settingsLowKey.empty()) {
            // Both halves of a moment go into the same set as the single keys, so a low key may
            // not equal any other field's key either.
            EXPECT_TRUE(keys.insert(row.m_settingsLowKey).second) << row.m_fieldName;
        }
        // The option name is checked only for rows that can be edited.
        if (IsEditable(row)) {
            EXPECT_TRUE(options.insert(row.m_option).second) << row.m_fieldName;
        }
        EXPECT_TRUE(jsonNames.insert(row.m_jsonName).second) << row.m_fieldName;
        // Compares addresses: RowOf must return the table's own row, not an equal copy.
        EXPECT_EQ(&RowOf(row.m_field), &row);
        // A moment is stored in two halves, anything else in one value.
        EXPECT_EQ(StoredFormOf(row) == StoredForm::Moment, !row.m_settingsLowKey.empty()) << row.m_fieldName;
    }
}

TEST(RecordingFieldsTest, NumbersAreStoredInTheirOwnTypesWidth) {
    RecordingSettings settings;
    // The duration is 32 bits wide and unsigned, so -1 wraps to 2^32 - 1 = 4294967295 and reads
    // back as that positive number.
    SetNumber(settings, RowOf(RecordingField::Duration), -1);
    EXPECT_EQ(settings.m_duration, 4294967295u);
    EXPECT_EQ(NumberOf(settings, RowOf(RecordingField::Duration)), 4294967295);
    SetNumber(settings, RowOf(RecordingField::Type), 5);
    EXPECT_EQ(static_cast<int>(settings.m_type), 5);
    // -(2^40) does not fit in 32 bits, so a start cut to that width would come back changed.
    SetNumber(settings, RowOf(RecordingField::Start), -(std::int64_t{1} << 40));
    EXPECT_EQ(settings.m_start, -(std::int64_t{1} << 40));
}

TEST(ControlCharactersTest, C0DelAndC1AreReplacedOneForOne) {
    struct Case {
        std::string text;
        bool control;
        std::string repaired;
    };
    const std::string mark(kControlPlaceholder);
    // Some literals are split because a hex escape takes in every hex digit after it: "\x9F"
    // followed directly by "e" would be read as one escape. The last case ends in a lone lead
    // byte, which is not a control and stays as it is.
    const Case cases[] = {
        {"Night Jazz", false, "Night Jazz"},
        {"Gr\xC3\xBC\xC3\x9F"
         "e",
         false,
         "Gr\xC3\xBC\xC3\x9F"
         "e"},
        {"no\xC2\xA0"
         "break",
         false,
         "no\xC2\xA0"
         "break"}, // U+00A0 is a space, not a control
        {"\x1b[2Jnews", true, mark + "[2Jnews"},
        {"a\nb\r\t", true, "a" + mark + "b" + mark + mark},
        {std::string("nul\0in", 6), true, "nul" + mark + "in"},
        {"del\x7f", true, "del" + mark},
        {"next\xC2\x85line", true, "next" + mark + "line"}, // U+0085, two bytes, one placeholder
        {"csi\xC2\x9B", true, "csi" + mark},
        {"cut\xC2", false, "cut\xC2"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HasControlCharacters(c.text), c.control) << c.text;
        EXPECT_EQ(ReplaceControlCharacters(c.text), c.repaired) << c.text;
    }
}

} // namespace
