/*
 * Checks how the record of a recording window and the entry's settings become the arguments and
 * the environment of a hook. The tests share one record with two parts and one set of settings, so
 * the same values are expected in both forms. Times are checked separately, because their text
 * depends on the offset that the zone has at that moment.
 */
#include "after/HookArguments.h"

#include "tests/support/EnvironmentGuard.h"
#include "tests/support/TzGuard.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using testing::ElementsAre;
using Words = std::vector<std::string>;

// A partial window of two parts in Berlin: planned 2027-03-28 20:00 to 21:30 local time, the first day of summer
// time there.
HistoryRecord TwoPartRecord() {
    HistoryRecord record;
    record.m_entryId = "e-42";
    record.m_entryName = "Night {id} Jazz";
    // 18:00 UTC, which is 20:00 at +02:00; the end is 5400 seconds, or 90 minutes, later.
    record.m_plannedStart = 1806256800;
    record.m_plannedEnd = 1806262200;
    record.m_outcome = HistoryOutcome::Partial;
    record.m_parts = {{.m_id = 1, .m_file = "/music/night jazz 1.mp3", .m_bytes = 1000},
                      {.m_id = 2, .m_file = "/music/it's \"2\".mp3", .m_bytes = 234}};
    // Two failures, so that a test can tell which one gives the reason: the later one, HTTP 503.
    record.m_failures = {{.m_time = 1806258000, .m_reason = "the station closed the connection"},
                         {.m_time = 1806259000, .m_reason = "HTTP 503"}};
    return record;
}

RecordingSettings BerlinSettings() {
    RecordingSettings settings;
    // Differs from the name in the record, which wins while it is not empty.
    settings.m_name = "Renamed since";
    settings.m_id = "e-42";
    settings.m_zone = "Europe/Berlin";
    return settings;
}

TEST(HookArgumentsTest, ReplacesEveryPlaceholderInsideWords) {
    struct Case {
        Words m_words;
        Words m_arguments;
    };
    // A word that is just {files} becomes one argument per file, but inside a longer word the
    // files are joined with spaces. The bytes are the sum over the parts, 1000 + 234 = 1234.
    // Unknown or unclosed placeholders stay as they are, and of doubled braces only the inner pair
    // is replaced.
    const std::vector<Case> cases = {
        {{"tag", "{file}"}, {"tag", "/music/night jazz 1.mp3"}},
        {{"copy", "{files}", "/phone"}, {"copy", "/music/night jazz 1.mp3", "/music/it's \"2\".mp3", "/phone"}},
        {{"--all={files}"}, {"--all=/music/night jazz 1.mp3 /music/it's \"2\".mp3"}},
        // The name holds "{id}": a value is never read again for placeholders.
        {{"{name}/{id}/{outcome}"}, {"Night {id} Jazz/e-42/partial"}},
        {{"{start}", "{end}"}, {"2027-03-28T20:00:00+02:00", "2027-03-28T21:30:00+02:00"}},
        {{"{bytes} bytes", "why: {reason}"}, {"1234 bytes", "why: HTTP 503"}},
        {{"{unknown}", "{file", "{{file}}"}, {"{unknown}", "{file", "{/music/night jazz 1.mp3}"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ExpandHookArguments(c.m_words, TwoPartRecord(), BerlinSettings()), c.m_arguments)
            << testing::PrintToString(c.m_words);
    }
}

TEST(HookArgumentsTest, AMissedWindowWithoutPartsGivesEmptyValuesAndNoFileArguments) {
    HistoryRecord record;
    record.m_outcome = HistoryOutcome::Missed;
    record.m_plannedStart = 1806256800;
    record.m_plannedEnd = 1806262200;
    // {files} alone vanishes when there are no files, while {file} inside a word leaves the rest
    // of that word. The record has no name or id, so both come from the settings.
    EXPECT_THAT(
        ExpandHookArguments({"notify", "{files}", "[{file}]", "{name} {id}", "{outcome}", "{bytes}", "[{reason}]"},
                            record, BerlinSettings()),
        ElementsAre("notify", "[]", "Renamed since e-42", "missed", "0", "[]"));
}

TEST(HookArgumentsTest, TimesCarryTheZonesOffsetAtThatMoment) {
    struct Case {
        std::string m_zone;
        std::int64_t m_moment;
        std::string m_text;
    };
    // Fixes the local zone, which the case with an empty zone name falls back to. An unknown zone
    // gives empty text and not local time.
    const TzGuard tz(kZoneCentralEurope);
    const std::vector<Case> cases = {
        {"Europe/Berlin", 1799089200, "2027-01-04T20:00:00+01:00"},
        {"America/New_York", 1814486400, "2027-07-01T20:00:00-04:00"},
        {"Asia/Kolkata", 1814465107, "2027-07-01T23:35:07+05:30"},
        {"", 1806256800, "2027-03-28T20:00:00+02:00"}, // the local zone, here TZ
        {"Nowhere/Atlantis", 1806256800, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Rfc3339InZone(c.m_moment, c.m_zone), c.m_text) << c.m_zone;
    }
}

TEST(HookArgumentsTest, TheEnvironmentIsTheUsersWithTheValuesAdded) {
    const EnvironmentGuard own("QUILLMOOR_TEST_OWN", "kept");
    // A variable of the same name that is already set must be replaced, not joined by a second
    // entry.
    const EnvironmentGuard stale("QUILLMOOR_NAME", "stale");
    const std::vector<std::string> environment = HookEnvironment(TwoPartRecord(), BerlinSettings());
    const auto has = [&](const std::string& entry) {
        return std::count(environment.begin(), environment.end(), entry);
    };
    EXPECT_EQ(has("QUILLMOOR_TEST_OWN=kept"), 1);
    EXPECT_EQ(has("QUILLMOOR_NAME=stale"), 0);
    EXPECT_EQ(has("QUILLMOOR_NAME=Night {id} Jazz"), 1);
    EXPECT_EQ(has("QUILLMOOR_FILE=/music/night jazz 1.mp3"), 1);
    // Files are separated by line breaks here, not by the spaces used inside an argument.
    EXPECT_EQ(has("QUILLMOOR_FILES=/music/night jazz 1.mp3\n/music/it's \"2\".mp3"), 1);
    EXPECT_EQ(has("QUILLMOOR_ID=e-42"), 1);
    EXPECT_EQ(has("QUILLMOOR_OUTCOME=partial"), 1);
    EXPECT_EQ(has("QUILLMOOR_START=2027-03-28T20:00:00+02:00"), 1);
    EXPECT_EQ(has("QUILLMOOR_END=2027-03-28T21:30:00+02:00"), 1);
    EXPECT_EQ(has("QUILLMOOR_BYTES=1234"), 1);
    EXPECT_EQ(has("QUILLMOOR_REASON=HTTP 503"), 1);
}

} // namespace
