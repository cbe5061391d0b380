/*
 * Pins the checks that a recording's name, address, folder, duration and start go through, and the
 * test for a window that is already over. Table rows give an input with either the accepted value
 * or the refusal, and a refusal is compared by its wording as well as by the field it names. The
 * folder tests work on real files below a temporary directory, and the start tests set a time zone
 * before they convert. Helpers that trim an address, expand the home folder or add the closing
 * separator are tested apart from the checks, as separate steps.
 */
#include "checks/RecordingChecks.h"

#include "model/Calendar.h"
#include "tests/checks/ExpectRefusal.h"
#include "tests/support/TempDir.h"
#include "tests/support/TempDirText.h"
#include "tests/support/TzGuard.h"

#include <QDir>
#include <QString>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>

namespace {

// These texts are compared whole, so a new wording in a check needs the same change here. None of
// them may become empty: ExpectRefusal reads an empty message as "accepted" and would turn the
// meaning of its rows round.
const QString kNameEmpty =
    QStringLiteral("Name: please enter a name for the recording. It begins the names of the recorded files.");
const QString kNameSlash = QStringLiteral("Name must not contain \"/\": it begins the names of the recorded files.");
const QString kNameControl = QStringLiteral("Name must not contain control characters (such as a line break, a tab "
                                            "or an escape): it begins the names of the recorded files.");
const QString kUrlEmpty =
    QStringLiteral("URL: please enter the address of the stream, beginning with http:// or https://.");
const QString kUrlScheme = QStringLiteral("URL must begin with http:// or https://.");
const QString kFolderEmpty = QStringLiteral("DestDir: please choose the folder the recordings go to.");
const QString kFolderRelative = QStringLiteral("DestDir must be a full path beginning with \"/\".");
// Two messages divide the bad durations. This one answers the rows without a number, such as "abc"
// or a lone "+"; the range message answers those that hold digits but give no valid length, such
// as "2.5", "90s" or "1441".
const QString kDurationNoNumber =
    QStringLiteral("Duration: please enter the length of the recording in minutes, a positive whole number.");
const QString kDurationRange = QStringLiteral("Duration must be a whole number of minutes from 1 to 1440.");
const QString kStartRange =
    QStringLiteral("Date: please pick a day from 1970 to 3000; the start must lie in that time.");

// One text field's input: refused with message and field, or accepted (message empty).
struct TextCase {
    // Becomes the last part of the test's name, so it must be unique in its table and made of
    // letters, digits and underscores.
    const char* name;
    QString input;
    QString message;
};

// GoogleTest finds this overload through the namespace of the type, so it has to stay beside the
// struct. Without it a row would be printed as the raw bytes of the object, pointers included.
void PrintTo(const TextCase& value, std::ostream* out) {
    *out << value.name;
}

class NameCheckTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(NameCheckTest, RefusesWhatCannotBeginAFileName) {
    ExpectRefusal(CheckName(GetParam().input), GetParam().message, RecordingField::Name);
}

// The rows fix the order of the checks and their edges. Two blanks and a tab count as an empty
// name, not as a control character, while a tab between letters is refused as one. U+0085 is one
// of the C1 controls and is refused; U+00A0 lies just past their end at U+009F and is accepted.
INSTANTIATE_TEST_SUITE_P(Names, NameCheckTest,
                         ::testing::Values(TextCase{"Empty", QString(), kNameEmpty},
                                           TextCase{"Blanks", QStringLiteral("  \t"), kNameEmpty},
                                           TextCase{"Slash", QStringLiteral("news/evening"), kNameSlash},
                                           TextCase{"LoneSlash", QStringLiteral("/"), kNameSlash},
                                           TextCase{"Newline", QStringLiteral("morning\nnews"), kNameControl},
                                           TextCase{"Tab", QStringLiteral("a\tb"), kNameControl},
                                           TextCase{"ClearScreen", QStringLiteral("\x1b[2Jnews"), kNameControl},
                                           TextCase{"Delete", QStringLiteral("news\x7f"), kNameControl},
                                           TextCase{"NextLineC1", QStringLiteral("news\u0085"), kNameControl},
                                           TextCase{"NoBreakSpace", QStringLiteral("news\u00a0am"), {}},
                                           TextCase{"Words", QStringLiteral("Night Jazz"), {}},
                                           TextCase{"WithExtension", QStringLiteral("news.mp3"), {}},
                                           TextCase{"Unicode", QStringLiteral("Gr\u00fc\u00dfe"), {}}),
                         [](const ::testing::TestParamInfo<TextCase>& caseInfo) { return caseInfo.param.name; });

class UrlCheckTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(UrlCheckTest, AcceptsOnlyHttpAddressesWithAServer) {
    const auto refusal = CheckUrl(GetParam().input);
    // The "~" is a mark of this table and not part of the message: it asks for a comparison of the
    // beginning alone. No full message here starts with it, so the two kinds of row cannot be
    // confused.
    if (GetParam().message.startsWith(u'~')) {
        // Refusals that carry the URL parser's words: only the start is fixed.
        ASSERT_TRUE(refusal.has_value());
        // mid(1) drops the mark, so "~URL is not a valid address (" is compared as "URL is not a
        // valid address (".
        EXPECT_TRUE(refusal->m_message.startsWith(GetParam().message.mid(1))) << refusal->m_message.toStdString();
        EXPECT_EQ(refusal->m_field, RecordingField::Url);
        return;
    }
    // Accepted rows come here too: their message is empty, so it has no mark, and ExpectRefusal
    // then demands that there is no refusal.
    ExpectRefusal(refusal, GetParam().message, RecordingField::Url);
}

INSTANTIATE_TEST_SUITE_P(
    Urls, UrlCheckTest,
    ::testing::Values(TextCase{"Empty", QString(), kUrlEmpty}, TextCase{"Blanks", QStringLiteral(" \r\n"), kUrlEmpty},
                      TextCase{"Words", QStringLiteral("not a url"), kUrlScheme},
                      TextCase{"NoScheme", QStringLiteral("radio.example/live.mp3"), kUrlScheme},
                      TextCase{"Ftp", QStringLiteral("ftp://radio.example/live.mp3"), kUrlScheme},
                      TextCase{"File", QStringLiteral("file:///home/me/song.mp3"), kUrlScheme},
                      TextCase{"NoHost", QStringLiteral("http://"), QStringLiteral("~URL is not a valid address (")},
                      TextCase{"BadPort", QStringLiteral("http://radio.example:99999/"),
                               QStringLiteral("~URL is not a valid address (")},
                      TextCase{"Plain", QStringLiteral("http://radio.example/live.mp3"), {}},
                      TextCase{"Https", QStringLiteral("https://radio.example:8443/live?x=1"), {}},
                      TextCase{"UpperCaseScheme", QStringLiteral("HTTP://Radio.Example/x"), {}},
                      TextCase{"PastedWithBlanks", QStringLiteral("  http://radio.example/a b\r\n"), {}}),
    [](const ::testing::TestParamInfo<TextCase>& caseInfo) { return caseInfo.param.name; });

// A plain TEST can share the name of the fixture class above: the table is registered as
// Urls/UrlCheckTest, so the suites stay apart, and this test does not use the fixture.
TEST(UrlCheckTest, StoredUrlIsTheTrimmedOne) {
    EXPECT_EQ(TrimmedUrl(QStringLiteral(" \thttp://radio.example/a b\r\n")),
              QStringLiteral("http://radio.example/a b"));
}

// Expansion has to come before the folder check. CheckDestDir does not expand the tilde itself:
// the HomeShorthand row further down has it refuse "~/music" as not a full path.
TEST(FolderCheckTest, ALeadingTildeIsTheHomeFolderAndNothingElseIs) {
    const QString home = QDir::homePath();
    // Only a tilde that stands alone or before a "/" is replaced. "~other/radio", which a shell
    // would take for another user's home, stays as typed, and so does a tilde further inside the
    // path. The separator of "~/" is kept.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("~/radio"), home + QStringLiteral("/radio")},
        {QStringLiteral("~/"), home + u'/'},
        {QStringLiteral("~"), home},
        {QStringLiteral("~other/radio"), QStringLiteral("~other/radio")},
        {QStringLiteral("/srv/~/rec"), QStringLiteral("/srv/~/rec")},
        {QStringLiteral("/srv/rec"), QStringLiteral("/srv/rec")},
    };
    for (const auto& [typed, expanded] : cases) {
        EXPECT_EQ(ExpandHomeFolder(typed), expanded) << typed.toStdString();
    }
}

struct DurationCase {
    const char* name;
    QString input;
    // Decides which half of the test runs; with a value here the message of the row is not looked
    // at.
    std::optional<std::uint32_t> minutes; // empty: refused with message
    QString message;
};

void PrintTo(const DurationCase& value, std::ostream* out) {
    *out << value.name;
}

class DurationCheckTest : public ::testing::TestWithParam<DurationCase> {};

TEST_P(DurationCheckTest, AcceptsWholeMinutesFromOneTo1440) {
    const auto checked = CheckDuration(GetParam().input);
    if (GetParam().minutes) {
        // The streamed part is evaluated only when the assertion fails. On success the variant
        // holds the number, and std::get for the refusal would throw.
        ASSERT_TRUE(std::holds_alternative<std::uint32_t>(checked))
            << std::get<CheckRefusal>(checked).m_message.toStdString();
        EXPECT_EQ(std::get<std::uint32_t>(checked), *GetParam().minutes);
        return;
    }
    ASSERT_TRUE(std::holds_alternative<CheckRefusal>(checked)) << std::get<std::uint32_t>(checked);
    EXPECT_EQ(std::get<CheckRefusal>(checked).m_message, GetParam().message);
    EXPECT_EQ(std::get<CheckRefusal>(checked).m_field, RecordingField::Duration);
}

// Hours and minutes are added up: "1h30m" and "1:30" both give 1 * 60 + 30 = 90. "24:00" gives
// 1440 and just fits, "24:01" gives 1441 and does not. After a colon two digits below 60 are
// needed, and after "1h" the minutes need their unit. 4294967297 is 2^32 + 1, which would pass as
// 1 if it were cut to 32 bits before the range check; the twenty nines do not fit into 64 bits
// either.
INSTANTIATE_TEST_SUITE_P(
    Texts, DurationCheckTest,
    ::testing::Values(DurationCase{"Plain", QStringLiteral("30"), 30u, {}},
                      DurationCase{"WithUnit", QStringLiteral(" 30 minutes"), 30u, {}},
                      DurationCase{"PlusSign", QStringLiteral("+7"), 7u, {}},
                      DurationCase{"Smallest", QStringLiteral("1"), 1u, {}},
                      DurationCase{"Largest", QStringLiteral("1440"), 1440u, {}},
                      DurationCase{"ShortUnit", QStringLiteral("90m"), 90u, {}},
                      DurationCase{"HoursAndMinutes", QStringLiteral("1h30m"), 90u, {}},
                      DurationCase{"HoursAndMinutesSpaced", QStringLiteral("1h 30m"), 90u, {}},
                      DurationCase{"HoursOnly", QStringLiteral("2h"), 120u, {}},
                      DurationCase{"Clock", QStringLiteral("1:30"), 90u, {}},
                      DurationCase{"ClockWholeDay", QStringLiteral("24:00"), 1440u, {}},
                      DurationCase{"ClockPastADay", QStringLiteral("24:01"), std::nullopt, kDurationRange},
                      DurationCase{"ClockMinutesPastAnHour", QStringLiteral("1:75"), std::nullopt, kDurationRange},
                      DurationCase{"ClockOneDigit", QStringLiteral("1:3"), std::nullopt, kDurationRange},
                      DurationCase{"HoursMinutesPastAnHour", QStringLiteral("1h75m"), std::nullopt, kDurationRange},
                      DurationCase{"HoursWithoutMinuteUnit", QStringLiteral("1h30"), std::nullopt, kDurationRange},
                      DurationCase{"HugeHours", QStringLiteral("99999999999h"), std::nullopt, kDurationRange},
                      DurationCase{"NegativeClock", QStringLiteral("-1:30"), std::nullopt, kDurationRange},
                      DurationCase{"Empty", QString(), std::nullopt, kDurationNoNumber},
                      DurationCase{"Letters", QStringLiteral("abc"), std::nullopt, kDurationNoNumber},
                      DurationCase{"OnlySign", QStringLiteral("+"), std::nullopt, kDurationNoNumber},
                      DurationCase{"Zero", QStringLiteral("0"), std::nullopt, kDurationRange},
                      DurationCase{"OneTooMany", QStringLiteral("1441"), std::nullopt, kDurationRange},
                      DurationCase{"Negative", QStringLiteral("-5"), std::nullopt, kDurationRange},
                      DurationCase{"Fraction", QStringLiteral("2.5"), std::nullopt, kDurationRange},
                      DurationCase{"OtherUnit", QStringLiteral("90s"), std::nullopt, kDurationRange},
                      DurationCase{"WrapsToOneIn32Bits", QStringLiteral("4294967297"), std::nullopt, kDurationRange},
                      DurationCase{"Huge", QStringLiteral("99999999999999999999"), std::nullopt, kDurationRange}),
    [](const ::testing::TestParamInfo<DurationCase>& caseInfo) { return caseInfo.param.name; });

// Folders are real ones in a temporary directory; "{tmp}" in a row stands for it.
struct FolderCase {
    const char* name;
    QString input;
    QString message; // empty: accepted
    // What the check should report through its second argument; it is compared only when the
    // folder is accepted.
    bool missing;
};

void PrintTo(const FolderCase& value, std::ostream* out) {
    *out << value.name;
}

class FolderCheckTest : public ::testing::TestWithParam<FolderCase> {
protected:
    // GoogleTest makes a new fixture object for each row, so no row sees what another one did. The
    // folder serves the accepted rows, the file those where something else is in the way.
    FolderCheckTest() {
        std::filesystem::create_directory(m_dir / "recordings");
        WriteFileBytes(m_dir / "notes.txt", "x");
    }
    // Used for the input and for the expected message alike, because a refusal can quote the path,
    // which is not known when the table is written.
    QString Resolve(const QString& text) const { return WithTempDir(text, m_dir.Path()); }
    TempDir m_dir;
};

TEST_P(FolderCheckTest, AcceptsAWritableFolderOrOneToCreate) {
    // Starts as the opposite of the expected value, so a check that accepts the folder but forgets
    // to set the flag fails below.
    bool missing = !GetParam().missing;
    const auto refusal = CheckDestDir(Resolve(GetParam().input), missing);
    ExpectRefusal(refusal, Resolve(GetParam().message), RecordingField::DestDir);
    // After a refusal the flag has no agreed value, so it is left out of the comparison.
    if (!refusal) {
        EXPECT_EQ(missing, GetParam().missing);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Folders, FolderCheckTest,
    ::testing::Values(FolderCase{"Empty", QString(), kFolderEmpty, false},
                      FolderCase{"Relative", QStringLiteral("music"), kFolderRelative, false},
                      FolderCase{"HomeShorthand", QStringLiteral("~/music"), kFolderRelative, false},
                      FolderCase{"AFile", QStringLiteral("{tmp}/notes.txt"),
                                 QStringLiteral("DestDir \"{tmp}/notes.txt\" is not a folder. Please choose a folder."),
                                 false},
                      // Counts as missing: the offer to create it then says why that fails.
                      FolderCase{"BelowAFile", QStringLiteral("{tmp}/notes.txt/x"), {}, true},
                      FolderCase{"Folder", QStringLiteral("{tmp}/recordings"), {}, false},
                      FolderCase{"FolderWithSeparator", QStringLiteral("{tmp}/recordings/"), {}, false},
                      FolderCase{"Missing", QStringLiteral("{tmp}/new/deeper"), {}, true}),
    [](const ::testing::TestParamInfo<FolderCase>& caseInfo) { return caseInfo.param.name; });

TEST(FolderCheckTest, RefusesAFolderThatCannotTakeFiles) {
    // Permission bits do not stop root from writing, so the check would rightly accept the folder
    // and the test would fail.
    if (::geteuid() == 0) {
        GTEST_SKIP() << "the superuser can write into every folder";
    }
    const TempDir dir;
    const std::filesystem::path locked = dir / "locked";
    // The mode set next, 0555, lets the folder be listed and entered but takes away the write bit,
    // so no file can be created in it.
    std::filesystem::create_directory(locked);
    ::chmod(locked.c_str(), 0555);
    bool missing = true;
    const QString folder = QString::fromStdString(locked.string());
    // An assertion that fails inside ExpectRefusal leaves that function alone, so the mode is
    // still put back afterwards.
    ExpectRefusal(
        CheckDestDir(folder, missing),
        QStringLiteral("DestDir: you cannot create files in \"%1\". Please choose another folder.").arg(folder),
        RecordingField::DestDir);
    ::chmod(locked.c_str(), 0755);
}

TEST(FolderCheckTest, CreatesAMissingFolderWithItsParentsOrSaysWhyNot) {
    const TempDir dir;
    WriteFileBytes(dir / "notes.txt", "x");
    // Neither "a" nor "a/b" exists yet, so this passes only if the parents are created as well.
    const QString creatable = QString::fromStdString((dir / "a" / "b").string());
    EXPECT_FALSE(CreateDestDir(creatable).has_value());
    EXPECT_TRUE(std::filesystem::is_directory(dir / "a" / "b"));

    // A file stands where a parent folder would have to be. That fails for root too, so unlike the
    // test above this one needs no skip.
    const QString impossible = QString::fromStdString((dir / "notes.txt" / "sub").string());
    const auto refusal = CreateDestDir(impossible);
    ASSERT_TRUE(refusal.has_value());
    EXPECT_EQ(refusal->m_field, RecordingField::DestDir);
    // The comparison stops at the bracket, so the reason given after it may be worded in any way.
    EXPECT_TRUE(refusal->m_message.startsWith(
        QStringLiteral("DestDir: the folder \"%1\" could not be created (").arg(impossible)))
        << refusal->m_message.toStdString();
}

TEST(FolderCheckTest, StoredFolderEndsWithTheSeparator) {
    EXPECT_EQ(FolderWithSeparator(QStringLiteral("/srv/rec")), QStringLiteral("/srv/rec/"));
    EXPECT_EQ(FolderWithSeparator(QStringLiteral("/srv/rec/")), QStringLiteral("/srv/rec/"));
    // The root already ends with its separator and must not become "//".
    EXPECT_EQ(FolderWithSeparator(QStringLiteral("/")), QStringLiteral("/"));
}

struct StartCase {
    const char* name;
    const char* zone;
    QDate date;
    QTime time;
    // Seconds since 1970 in UTC.
    std::optional<std::int64_t> start; // empty: refused
};

void PrintTo(const StartCase& value, std::ostream* out) {
    *out << value.name;
}

class StartCheckTest : public ::testing::TestWithParam<StartCase> {};

TEST_P(StartCheckTest, CombinesTheDayWithTheTimeOfDayInTheLocalZone) {
    // Must stand before the check and outlive it, because CheckStart takes no zone and reads the
    // day and time in the local one.
    const TzGuard zone(GetParam().zone);
    const auto checked = CheckStart(GetParam().date, GetParam().time);
    if (GetParam().start) {
        ASSERT_TRUE(std::holds_alternative<std::int64_t>(checked));
        EXPECT_EQ(std::get<std::int64_t>(checked), *GetParam().start);
        return;
    }
    ASSERT_TRUE(std::holds_alternative<CheckRefusal>(checked));
    EXPECT_EQ(std::get<CheckRefusal>(checked).m_message, kStartRange);
    EXPECT_EQ(std::get<CheckRefusal>(checked).m_field, RecordingField::Start);
}

// The first two rows are the same wall clock time: 23:30:15 is 21:30:15 UTC in central Europe in
// summer but 03:30:15 UTC of the next day in the eastern US, so the values differ by 21600
// seconds. The rows for 1960 and 3001 use noon, where no zone offset could carry them back over
// the limit.
INSTANTIATE_TEST_SUITE_P(
    Moments, StartCheckTest,
    ::testing::Values(StartCase{"CentralEurope", kZoneCentralEurope, QDate(2005, 6, 1), QTime(23, 30, 15), 1117661415},
                      StartCase{"UsEastern", kZoneUsEastern, QDate(2005, 6, 1), QTime(23, 30, 15), 1117683015},
                      StartCase{"Before1970", kZoneCentralEurope, QDate(1960, 5, 5), QTime(12, 0, 0), std::nullopt},
                      StartCase{"After3000", kZoneCentralEurope, QDate(3001, 1, 1), QTime(12, 0, 0), std::nullopt},
                      // The day alone has a moment, but with the early time it lies before 1970 in UTC.
                      StartCase{"FirstDayEastOfUtc", kZoneNoDst, QDate(1970, 1, 1), QTime(5, 0, 0), std::nullopt}),
    [](const ::testing::TestParamInfo<StartCase>& caseInfo) { return caseInfo.param.name; });

TEST(PassedWindowTest, OnlyAOnceRecordingWhoseWholeWindowIsOverHasPassed) {
    // A fixed "now" is handed to the check, so the outcome does not depend on when the test runs.
    constexpr std::int64_t kNow = 1710235230;
    struct Case {
        RecordingType type;
        std::int64_t start;
        std::uint32_t minutes;
        bool passed;
    };
    // Sixty minutes are 3600 seconds. A start 3601 seconds ago ended one second before now and has
    // passed; one 3600 seconds ago ends exactly now and has not. Repeating recordings have not
    // passed even 400 days after their first start.
    const Case cases[] = {
        {RecordingType::Once, kNow - 3601, 60, true},
        // The scheduler still starts a recording at the last second of its window.
        {RecordingType::Once, kNow - 3600, 60, false},
        {RecordingType::Once, kNow - 600, 60, false},
        {RecordingType::Once, kNow + 60, 1, false},
        {RecordingType::Daily, kNow - 86400 * 400, 60, false},
        {RecordingType::Weekly, kNow - 86400 * 400, 60, false},
    };
    for (const Case& row : cases) {
        // The failure text gives the start relative to now, which is how the rows are written, so
        // the failing one is easily found.
        EXPECT_EQ(WindowHasPassed(row.type, row.start, row.minutes, kNow), row.passed)
            << static_cast<int>(row.type) << " " << row.start - kNow;
    }
    EXPECT_EQ(PassedWindowQuestion(),
              QStringLiteral("This recording's time has passed; it will never run. Keep it anyway?"));
}

} // namespace
