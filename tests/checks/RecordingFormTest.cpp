/*
 * Sends whole forms, maps from field to typed text, through CheckRecordingForm and examines its
 * result, which is either the values to store or a refusal that names one field. Many tests begin
 * with the same valid texts and change a few, so that the outcome can be put down to the change.
 * The settings passed in supply the value of a field without a text, and the current time is
 * passed in as well, so results do not depend on the day of the run. Other tests turn stored
 * values back into text to show that nothing is lost on the way.
 */
#include "checks/RecordingForm.h"

#include "tests/support/RecordingFaults.h"
#include "tests/support/TempDir.h"
#include "tests/support/TzGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

namespace {

// 2030-01-01 10:00:00 in central Europe.
constexpr std::int64_t kStart2030 = 1'893'488'400;
// 2024-03-12 10:20:30 in central Europe.
constexpr std::int64_t kNow = 1'710'235'230;

// Table rows name a field by its command line option; this looks the option up in the same field
// table the program offers.
RecordingField FieldOfOption(const std::string& option) {
    for (const RecordingFieldRow& row : RecordingFields()) {
        if (row.m_option == option) {
            return row.m_field;
        }
    }
    // An ASSERT cannot be used in a function that returns a value, so the failure is recorded and
    // the search still returns some field.
    ADD_FAILURE() << "no field takes --" << option;
    return RecordingField::Name;
}

class RecordingFormTest : public ::testing::Test {
protected:
    // Some texts are deliberately not in stored form: the address has blanks around it and
    // "Weekly" a capital letter, and both must still be read. Zone, weekdays, first and last day
    // and padding are absent, so they keep the value of the settings passed in. The folder is the
    // fixture's own, so it exists.
    RecordingTexts ValidTexts() const {
        return {
            {RecordingField::Name, QStringLiteral("Night Jazz")},
            {RecordingField::DestDir, QString::fromStdString(m_dir.DirWithSeparator())},
            {RecordingField::Url, QStringLiteral(" http://radio.example/jazz ")},
            {RecordingField::Start, QStringLiteral("2030-01-01 10:00")},
            {RecordingField::Duration, QStringLiteral("90")},
            {RecordingField::Type, QStringLiteral("Weekly")},
            {RecordingField::BufferKB, QStringLiteral("512")},
        };
    }

    // Starts without a zone are read in the local one, so the expected moments hold only while
    // this is in force: 10:00 here is 09:00 UTC.
    TzGuard m_zone{kZoneCentralEurope};
    TempDir m_dir;
};

TEST_F(RecordingFormTest, ValidTextsGiveTheValuesToStore) {
    const auto result = CheckRecordingForm(ValidTexts(), RecordingSettings{}, kNow);
    ASSERT_TRUE(std::holds_alternative<CheckedRecording>(result))
        << std::get<CheckRefusal>(result).m_message.toStdString();
    const CheckedRecording& checked = std::get<CheckedRecording>(result);
    EXPECT_EQ(checked.m_settings.m_name, "Night Jazz");
    EXPECT_EQ(checked.m_settings.m_destDir, m_dir.DirWithSeparator());
    EXPECT_EQ(checked.m_settings.m_url, "http://radio.example/jazz");
    EXPECT_EQ(checked.m_settings.m_start, kStart2030);
    EXPECT_EQ(checked.m_settings.m_duration, 90u);
    EXPECT_EQ(checked.m_settings.m_type, RecordingType::Weekly);
    EXPECT_EQ(checked.m_settings.m_bufferKB, 512);
    EXPECT_FALSE(checked.m_folderMissing);
    // A weekly recording has no single window that could be over, and this one begins after kNow
    // in any case.
    EXPECT_FALSE(checked.m_windowPassed);
}

// The editor and the command line both pass through here: one fault, one message, one field to put right.
class RecordingFormFaultTest : public RecordingFormTest, public ::testing::WithParamInterface<RecordingFault> {};

TEST_P(RecordingFormFaultTest, RefusesWithTheMessageOfItsField) {
    const RecordingFault& fault = GetParam();
    const std::filesystem::path file = m_dir / "a-file";
    WriteFileBytes(file, "x");
    RecordingTexts texts = ValidTexts();
    const RecordingField field = FieldOfOption(fault.option);
    texts[field] = QString::fromStdString(fault.text == "<file>" ? file.string() : fault.text);

    const auto result = CheckRecordingForm(texts, RecordingSettings{}, kNow);
    ASSERT_TRUE(std::holds_alternative<CheckRefusal>(result));
    const CheckRefusal& refusal = std::get<CheckRefusal>(result);
    EXPECT_TRUE(refusal.m_message.contains(QString::fromStdString(fault.message))) << refusal.m_message.toStdString();
    // The field that was spoilt must be the one named, or the editor would move the focus to the
    // wrong place.
    EXPECT_EQ(refusal.m_field, field);
}

INSTANTIATE_TEST_SUITE_P(EachFault, RecordingFormFaultTest, ::testing::ValuesIn(RecordingFaults()),
                         [](const auto& caseInfo) {
                             std::string name = caseInfo.param.what;
                             // GoogleTest allows letters, digits and underscores in a test name,
                             // while the descriptions are written with blanks.
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

// Three fields are wrong at once, and the name is spoilt last, so the order in which the texts
// were set cannot explain the result.
TEST_F(RecordingFormTest, TheFirstFieldOnTheScreenIsRefusedFirst) {
    RecordingTexts texts = ValidTexts();
    texts[RecordingField::BufferKB] = QStringLiteral("4");
    texts[RecordingField::Duration] = QStringLiteral("0");
    texts[RecordingField::Name] = QString();
    const auto result = CheckRecordingForm(texts, RecordingSettings{}, kNow);
    ASSERT_TRUE(std::holds_alternative<CheckRefusal>(result));
    EXPECT_EQ(std::get<CheckRefusal>(result).m_field, RecordingField::Name);
}

TEST_F(RecordingFormTest, FieldsWithoutATextKeepTheirValueUnchecked) {
    RecordingSettings base;
    base.m_duration = 5000; // no check would pass it
    RecordingTexts texts = ValidTexts();
    // Erased rather than set to an empty text: an empty text counts as input and is checked, as
    // the empty name in the test above is.
    texts.erase(RecordingField::Duration);
    const auto result = CheckRecordingForm(texts, base, kNow);
    ASSERT_TRUE(std::holds_alternative<CheckedRecording>(result));
    EXPECT_EQ(std::get<CheckedRecording>(result).m_settings.m_duration, 5000u);
}

TEST_F(RecordingFormTest, MissingFolderAndPassedWindowAreLeftToTheCaller) {
    RecordingTexts texts = ValidTexts();
    // Two levels are missing and the path has no closing separator. The folder to create is
    // reported as typed, while the value to store gets the "/" added.
    const std::string missing = (m_dir / "new" / "shows").string();
    texts[RecordingField::DestDir] = QString::fromStdString(missing);
    // Only a recording that runs once can have passed; with the "Weekly" of the valid texts the
    // flag would stay false.
    texts[RecordingField::Type] = QStringLiteral("once");
    texts[RecordingField::Start] = QStringLiteral("2020-01-01 10:00");
    const auto result = CheckRecordingForm(texts, RecordingSettings{}, kNow);
    ASSERT_TRUE(std::holds_alternative<CheckedRecording>(result));
    const CheckedRecording& checked = std::get<CheckedRecording>(result);
    EXPECT_TRUE(checked.m_folderMissing);
    EXPECT_EQ(checked.m_folderToCreate.toStdString(), missing);
    EXPECT_EQ(checked.m_settings.m_destDir, missing + "/");
    EXPECT_TRUE(checked.m_windowPassed);
    EXPECT_FALSE(std::filesystem::exists(missing)) << "the check itself creates nothing";
}

// What edit keeps for an option not given: every field's text reads back as the value it came from.
TEST_F(RecordingFormTest, EveryFieldsTextReadsBackAsItsValue) {
    RecordingSettings settings;
    // The literal is split because a hex escape takes in all hex digits that follow: with the "e"
    // joined on, the compiler would read \x9Fe as one character.
    settings.m_name = "Gr\xC3\xBC\xC3\x9F"
                      "e";
    settings.m_destDir = m_dir.DirWithSeparator();
    settings.m_url = "https://user:pw@radio.example:8443/a.mp3?x=1";
    settings.m_start = kStart2030 + 15; // seconds are kept
    settings.m_duration = 1440;
    settings.m_type = RecordingType::Daily;
    settings.m_bufferKB = 8;
    RecordingTexts texts;
    // Goes through the field table instead of a list written here, so a field added to the table
    // is covered too. Fields not set above give the text of their default value, and that has to
    // be accepted as well.
    for (const RecordingFieldRow& row : RecordingFields()) {
        texts[row.m_field] = FieldText(settings, row.m_field);
    }
    // The base is a default object and not the settings from above. Otherwise a field whose text
    // was ignored would keep the right value from the base, and the loss would go unseen.
    const auto result = CheckRecordingForm(texts, RecordingSettings{}, kNow);
    ASSERT_TRUE(std::holds_alternative<CheckedRecording>(result))
        << std::get<CheckRefusal>(result).m_message.toStdString();
    const RecordingSettings& back = std::get<CheckedRecording>(result).m_settings;
    for (const RecordingFieldRow& row : RecordingFields()) {
        // A row is stored either as text or as a number, and the accessor has to fit that form.
        if (StoredFormOf(row) == StoredForm::Text) {
            EXPECT_EQ(TextOf(back, row), TextOf(settings, row)) << row.m_fieldName;
        } else {
            EXPECT_EQ(NumberOf(back, row), NumberOf(settings, row)) << row.m_fieldName;
        }
    }
}

// 2024-10-27 02:30 happens twice in central Europe; the first time (CEST) is 00:30 UTC, and the C library's reading of
// the local time gives the second.
TEST_F(RecordingFormTest, AStartLeftAsItWasKeepsItsMomentInTheRepeatedHour) {
    // 00:30 UTC on that day. The second 02:30 on the clock is an hour later, at 01:30 UTC, and
    // both give the same text.
    constexpr std::int64_t kFirstHalfPastTwo = 1'729'989'000;
    RecordingSettings base;
    base.m_start = kFirstHalfPastTwo;
    RecordingTexts texts = ValidTexts();
    texts[RecordingField::Start] = FieldText(base, RecordingField::Start);
    // The text alone cannot tell the two moments apart, so the expected result below can come only
    // from the start held in the base.
    ASSERT_EQ(texts[RecordingField::Start], QStringLiteral("2024-10-27 02:30:00"));
    auto result = CheckRecordingForm(texts, base, kNow);
    ASSERT_TRUE(std::holds_alternative<CheckedRecording>(result));
    EXPECT_EQ(std::get<CheckedRecording>(result).m_settings.m_start, kFirstHalfPastTwo);

    // A start typed anew is the local time's own moment.
    texts[RecordingField::Start] = QStringLiteral("2024-10-27 03:30");
    result = CheckRecordingForm(texts, base, kNow);
    ASSERT_TRUE(std::holds_alternative<CheckedRecording>(result));
    // The clock moves from 02:30 to 03:30, but the hour between is repeated: 03:30 in winter time
    // is 02:30 UTC, two hours after the first 02:30.
    EXPECT_EQ(std::get<CheckedRecording>(result).m_settings.m_start, kFirstHalfPastTwo + 2 * 3600);
}

TEST_F(RecordingFormTest, AnUnknownRepetitionReadsAsOnceAsTheEditorShowsIt) {
    RecordingSettings settings;
    // Stands for a stored number that matches no known repetition; the text must still be one that
    // the form accepts when it comes back.
    settings.m_type = static_cast<RecordingType>(5);
    EXPECT_EQ(FieldText(settings, RecordingField::Type), QStringLiteral("once"));
}

} // namespace

namespace {

// The later fields: a zone, a weekday set, first and last days, padding.
struct LaterFieldCase {
    const char* name;
    // Laid over the valid texts: an entry replaces the text of its field or adds a field that was
    // absent.
    RecordingTexts extra;
    // Acceptance is marked by nullptr and not by an empty string, because an empty string is
    // contained in any message and such a row would pass with any refusal.
    const char* refusal; // a part of the message; nullptr: accepted
};

class LaterFieldsTest : public RecordingFormTest, public ::testing::WithParamInterface<LaterFieldCase> {};

TEST_P(LaterFieldsTest, AreReadOrRefused) {
    RecordingTexts texts = ValidTexts();
    for (const auto& [field, text] : GetParam().extra) {
        texts[field] = text;
    }
    const auto result = CheckRecordingForm(texts, RecordingSettings{}, kNow);
    if (GetParam().refusal == nullptr) {
        EXPECT_TRUE(std::holds_alternative<CheckedRecording>(result))
            << std::get<CheckRefusal>(result).m_message.toStdString();
    } else {
        ASSERT_TRUE(std::holds_alternative<CheckRefusal>(result));
        EXPECT_TRUE(std::get<CheckRefusal>(result).m_message.contains(QLatin1String(GetParam().refusal)))
            << std::get<CheckRefusal>(result).m_message.toStdString();
    }
}

// Several rows sit on both sides of a limit: 30 minutes early and 60 late are accepted, 31 and 61
// are not. kNow falls on 2024-03-12, so a last day of that date is still good and the day before
// has passed. Days are taken as short names and ranges, "mon-wed,fri", but not as "monday", and
// with the repetition "weekdays" an empty set is refused. 30 February has the right form but is no
// date.
const LaterFieldCase kLaterCases[] = {
    {"zone_known", {{RecordingField::Zone, QStringLiteral("Asia/Kolkata")}}, nullptr},
    {"zone_unknown", {{RecordingField::Zone, QStringLiteral("Mars/Base")}}, "\"Mars/Base\" is not a known time zone"},
    {"days_list",
     {{RecordingField::Type, QStringLiteral("weekdays")}, {RecordingField::Weekdays, QStringLiteral("mon-wed,fri")}},
     nullptr},
    {"days_missing",
     {{RecordingField::Type, QStringLiteral("weekdays")}, {RecordingField::Weekdays, QString()}},
     "Days: please choose at least one day of the week."},
    {"days_misspelt",
     {{RecordingField::Type, QStringLiteral("weekdays")}, {RecordingField::Weekdays, QStringLiteral("monday")}},
     "Days:"},
    {"from_not_a_date", {{RecordingField::FirstDay, QStringLiteral("2030-02-30")}}, "From:"},
    {"until_before_from",
     {{RecordingField::FirstDay, QStringLiteral("2030-02-01")},
      {RecordingField::LastDay, QStringLiteral("2030-01-31")}},
     "lies before the first"},
    {"until_today", {{RecordingField::LastDay, QStringLiteral("2024-03-12")}}, nullptr},
    {"until_passed", {{RecordingField::LastDay, QStringLiteral("2024-03-11")}}, "has passed"},
    {"early_most",
     {{RecordingField::Early, QStringLiteral("30")}, {RecordingField::Late, QStringLiteral("60")}},
     nullptr},
    {"early_too_much", {{RecordingField::Early, QStringLiteral("31")}}, "Early must be"},
    {"late_too_much", {{RecordingField::Late, QStringLiteral("61")}}, "Late must be"},
};

INSTANTIATE_TEST_SUITE_P(Cases, LaterFieldsTest, ::testing::ValuesIn(kLaterCases),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(RecordingFormTest, AStartIsReadInItsZoneAndShownBackInIt) {
    RecordingTexts texts = ValidTexts();
    texts[RecordingField::Zone] = QStringLiteral("Asia/Kolkata");
    texts[RecordingField::Type] = QStringLiteral("weekdays");
    texts[RecordingField::Weekdays] = QStringLiteral("sat,sun");
    const auto result = CheckRecordingForm(texts, RecordingSettings{}, kNow);
    ASSERT_TRUE(std::holds_alternative<CheckedRecording>(result));
    const RecordingSettings& settings = std::get<CheckedRecording>(result).m_settings;
    // 10:00 in Kolkata is 04:30 UTC.
    EXPECT_EQ(settings.m_start, 1'893'472'200);
    // Sunday is bit 0 and Saturday bit 6, so the value is 1 + 64 = 65.
    EXPECT_EQ(settings.m_weekdays, (1 << 0) | (1 << 6));
    // The entry's zone decides the display and not the local one, in which the same moment would
    // read 05:30.
    EXPECT_EQ(FieldText(settings, RecordingField::Start), QStringLiteral("2030-01-01 10:00:00"));
    // Saturday comes first although its bit is the higher one, so the text does not follow the
    // order of the bits.
    EXPECT_EQ(FieldText(settings, RecordingField::Weekdays), QStringLiteral("sat,sun"));

    // A start with an offset is that moment, shown back in the entry's zone.
    texts[RecordingField::Start] = QStringLiteral("2030-01-01T04:30Z");
    // The entry's zone is still Kolkata, but the "Z" overrides it for reading: 04:30 UTC is the
    // same moment as 10:00 there.
    const auto absolute = CheckRecordingForm(texts, RecordingSettings{}, kNow);
    ASSERT_TRUE(std::holds_alternative<CheckedRecording>(absolute));
    EXPECT_EQ(std::get<CheckedRecording>(absolute).m_settings.m_start, 1'893'472'200);
    EXPECT_EQ(FieldText(std::get<CheckedRecording>(absolute).m_settings, RecordingField::Start),
              QStringLiteral("2030-01-01 10:00:00"));
}

// Every form of a start the command line takes, read in a zone an hour east of UTC (central Europe, winter) or as the
// absolute moment an offset names; and the forms it refuses.
struct StartCase {
    const char* name;
    const char* text;
    std::optional<std::int64_t> start; // empty: refused
};

class StartFormTest : public RecordingFormTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(StartFormTest, IsReadOrRefused) {
    RecordingTexts texts = ValidTexts();
    texts[RecordingField::Start] = QString::fromUtf8(GetParam().text);
    const auto result = CheckRecordingForm(texts, RecordingSettings{}, kNow);
    if (!GetParam().start) {
        ASSERT_TRUE(std::holds_alternative<CheckRefusal>(result));
        // Only the field is fixed for a refused form, not the wording, since the table carries no
        // messages.
        EXPECT_EQ(std::get<CheckRefusal>(result).m_field, RecordingField::Start);
        return;
    }
    ASSERT_TRUE(std::holds_alternative<CheckedRecording>(result))
        << std::get<CheckRefusal>(result).m_message.toStdString();
    EXPECT_EQ(std::get<CheckedRecording>(result).m_settings.m_start, *GetParam().start);
}

// An offset is subtracted to reach UTC: 14:30+05:30 and 04:00-05:00 both give 09:00 UTC, which is
// kStart2030. Extra blanks are accepted around the text and between day and time, but not before
// an offset. An offset needs its minutes, which must stay below 60. The limit of 1970 applies
// after the conversion: 00:30+01:00 on the first day is 23:30 UTC on the last day of 1969 and is
// refused.
const StartCase kStartCases[] = {
    {"space", "2030-01-01 10:00", kStart2030},
    {"letter_t", "2030-01-01T10:00", kStart2030},
    {"small_t", "2030-01-01t10:00", kStart2030},
    {"seconds", "2030-01-01 10:00:15", kStart2030 + 15},
    {"letter_t_seconds", "2030-01-01T10:00:15", kStart2030 + 15},
    {"blanks_around", "  2030-01-01   10:00 ", kStart2030},
    {"utc", "2030-01-01T09:00Z", kStart2030},
    {"utc_seconds", "2030-01-01 09:00:15Z", kStart2030 + 15},
    {"offset_east", "2030-01-01T14:30+05:30", kStart2030},
    {"offset_west", "2030-01-01T04:00-05:00", kStart2030},
    {"offset_without_colon", "2030-01-01T04:00-0500", kStart2030},
    {"offset_zero", "2030-01-01T09:00+00:00", kStart2030},
    {"no_time", "2030-01-01", std::nullopt},
    {"hour_only", "2030-01-01T10", std::nullopt},
    {"other_separator", "2030-01-01_10:00", std::nullopt},
    {"day_first", "01.01.2030 10:00", std::nullopt},
    {"no_such_hour", "2030-01-01T25:00", std::nullopt},
    {"no_such_day", "2030-02-30T10:00", std::nullopt},
    {"offset_too_large", "2030-01-01T10:00+24:00", std::nullopt},
    {"offset_bad_minutes", "2030-01-01T10:00+01:60", std::nullopt},
    {"offset_hours_only", "2030-01-01T10:00+01", std::nullopt},
    {"zone_letter", "2030-01-01T10:00Q", std::nullopt},
    {"offset_after_blank", "2030-01-01 10:00 +01:00", std::nullopt},
    {"before_1970_by_offset", "1970-01-01T00:30+01:00", std::nullopt},
    {"after_3000", "3001-01-01T10:00Z", std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Forms, StartFormTest, ::testing::ValuesIn(kStartCases),
                         [](const auto& param) { return std::string(param.param.name); });

} // namespace
