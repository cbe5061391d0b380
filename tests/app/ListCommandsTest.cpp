// The commands that tell how things stand, in-process over a real list at a fixed moment in a fixed zone: status and
// its exit codes, the JSON every script reads (each documented field by name and type), and history over a real
// SQLite file filled through HistoryStore.

#include "app/ListCommands.h"

#include "history/HistoryStore.h"
#include "model/ListOperations.h"
#include "model/RecordingList.h"
#include "tests/support/QStringPrinter.h"
#include "tests/support/TempDir.h"
#include "tests/support/TzGuard.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace {

using ::testing::ContainsRegex;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// 2026-12-16 (a Wednesday) at a local time of day in Central Europe (UTC+1 in December).
std::int64_t Local(int day, int hour, int minute) {
    return MakeLocalTime(2026, 12, day, hour, minute, 0).value();
}

ShowResult Show(HistoryOutcome outcome, std::int64_t plannedStart) {
    return ShowResult{.m_outcome = outcome,
                      .m_plannedStart = plannedStart,
                      .m_plannedEnd = plannedStart + 3600,
                      .m_closedAt = plannedStart + 3600,
                      .m_parts = outcome == HistoryOutcome::Failed ? 0 : 1,
                      .m_bytes = outcome == HistoryOutcome::Failed ? 0 : 54'000'000,
                      .m_recordedSeconds = outcome == HistoryOutcome::Failed ? 0 : 3480,
                      .m_reason = outcome == HistoryOutcome::Failed ? "connection refused" : "",
                      .m_lastFile = outcome == HistoryOutcome::Failed ? "" : "/music/jazz_001.mp3"};
}

class ListCommandsTest : public ::testing::Test {
protected:
    CRecording& Add(const std::string& name, const std::string& id, std::int64_t start) {
        auto entry = std::make_unique<CRecording>();
        entry->m_id = id;
        entry->m_name = name;
        entry->m_type = RecordingType::Daily;
        entry->m_start = start;
        entry->m_duration = 60;
        entry->m_destDir = (m_dir.Path() / "").string();
        entry->m_url = "http://user:secret@radio.example/" + id + ".mp3";
        return m_list.Append(std::move(entry));
    }
    // A run that writes its file since runStarted.
public:
    static void Writing(CRecording& entry, std::int64_t runStarted) {
        entry.m_isRecording = true;
        entry.m_runStatus.BeginRun(runStarted);
        entry.m_runStatus.Recording(entry.m_name + ".mp3");
        entry.m_runStatus.AddBytes(1'234'567);
    }
    // A run that failed and waits for its next try.
    void Failing(CRecording& entry) const {
        entry.m_isRecording = true;
        entry.m_runStatus.BeginRun(m_now - 60);
        entry.m_runStatus.RecordFailure("connection refused", m_now - 5);
        entry.m_runStatus.WaitUntil(m_now + 10);
    }

protected:
    CommandReply Command(const QStringList& arguments, bool live = true) {
        ListCommands commands(
            m_operations, live, QString(), [this] { return m_now; }, HistoryFile());
        return commands.Run(QStringList{QStringLiteral("quillmoor")} + arguments);
    }
    QJsonObject Json(const QStringList& arguments, bool live = true) {
        const CommandReply reply = Command(arguments + QStringList{QStringLiteral("--json")}, live);
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(reply.out.toUtf8(), &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << reply.out.toStdString() << reply.err.toStdString();
        return document.object();
    }

    std::filesystem::path HistoryFile() const { return m_dir.Path() / "data" / "quillmoor" / "history.sqlite"; }
    std::unique_ptr<HistoryStore> WritableHistory() const {
        HistoryOpenResult opened = HistoryStore::Open(HistoryFile(), m_now);
        EXPECT_TRUE(opened.m_store) << (opened.m_notes.empty() ? "" : opened.m_notes.front());
        return std::move(opened.m_store);
    }

    const TzGuard m_zone{kZoneCentralEurope};
    std::int64_t m_now = Local(16, 21, 30);
    TempDir m_dir;
    CRecordingList m_list;
    std::mutex m_listLock;
    ListOperations m_operations{m_list, m_listLock, {}, [this] { return m_now; }};
};

// --- status -------------------------------------------------------------------------------------------------------

struct StatusCase {
    const char* what;
    std::function<void(CRecording& entry, std::int64_t now)> prepare;
    int exitCode;
    const char* attention; // the line under "Needs attention:", empty for none
};

void PrintTo(const StatusCase& statusCase, std::ostream* out) {
    *out << statusCase.what;
}

class StatusExitTest : public ListCommandsTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(StatusExitTest, TextAndJsonEndWithTheSameCode) {
    CRecording& jazz = Add("Jazz Hour", "abcd0001", Local(16, 20, 0));
    Add("News", "abcd0002", Local(16, 7, 0))
        .m_runStatus.SetLastShow(Show(HistoryOutcome::Recorded, Local(16, 7, 0)), true);
    GetParam().prepare(jazz, m_now);

    const CommandReply text = Command({QStringLiteral("status")});
    EXPECT_EQ(text.exitCode, GetParam().exitCode) << text.out.toStdString();
    EXPECT_EQ(Command({QStringLiteral("status"), QStringLiteral("--json")}).exitCode, GetParam().exitCode);
    if (*GetParam().attention == '\0') {
        EXPECT_THAT(text.out.toStdString(), Not(HasSubstr("Needs attention:")));
    } else {
        EXPECT_THAT(text.out.toStdString(),
                    HasSubstr(std::string("Needs attention:\n  Jazz Hour: ") + GetParam().attention + "\n"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StatusExitTest,
    ::testing::Values(
        StatusCase{"AllWell", [](CRecording&, std::int64_t) {}, kExitOk, ""},
        StatusCase{"Recording", [](CRecording& entry, std::int64_t now) { ListCommandsTest::Writing(entry, now - 60); },
                   kExitOk, ""},
        StatusCase{"Retrying",
                   [](CRecording& entry, std::int64_t now) {
                       entry.m_isRecording = true;
                       entry.m_runStatus.BeginRun(now - 60);
                       entry.m_runStatus.RecordFailure("connection refused", now - 5);
                       entry.m_runStatus.WaitUntil(now + 10);
                   },
                   kExitTroubled, "retrying"},
        StatusCase{"FailedSinceTheStart",
                   [](CRecording& entry, std::int64_t now) {
                       entry.m_runStatus.SetLastShow(Show(HistoryOutcome::Failed, now - 7200), true);
                   },
                   kExitTroubled, "1 window failed or was missed since Quillmoor started"},
        StatusCase{"MissedTwiceSinceTheStart",
                   [](CRecording& entry, std::int64_t now) {
                       entry.m_runStatus.SetLastShow(Show(HistoryOutcome::Missed, now - 90000), true);
                       entry.m_runStatus.SetLastShow(Show(HistoryOutcome::Missed, now - 7200), true);
                   },
                   kExitTroubled, "2 windows failed or were missed since Quillmoor started"},
        // A failure from before this program started is history, not trouble now.
        StatusCase{"FailedBeforeTheStart",
                   [](CRecording& entry, std::int64_t now) {
                       entry.m_runStatus.SetLastShow(Show(HistoryOutcome::Failed, now - 7200), false);
                   },
                   kExitOk, ""},
        // A later good show does not undo the trouble since the start: a monitor polling now and then still sees it.
        StatusCase{"FailedThenRecorded",
                   [](CRecording& entry, std::int64_t now) {
                       entry.m_runStatus.SetLastShow(Show(HistoryOutcome::Failed, now - 90000), true);
                       entry.m_runStatus.SetLastShow(Show(HistoryOutcome::Recorded, now - 7200), true);
                   },
                   kExitTroubled, "1 window failed or was missed since Quillmoor started"}),
    [](const auto& testInfo) { return std::string(testInfo.param.what); });

TEST_F(ListCommandsTest, StatusWithoutARunningProgramExits3) {
    Failing(Add("Jazz Hour", "abcd0001", Local(16, 20, 0)));
    const CommandReply text = Command({QStringLiteral("status")}, false);
    EXPECT_EQ(text.exitCode, kExitNotRunning);
    EXPECT_EQ(text.out, QStringLiteral("Quillmoor is not running: nothing records.\n"));
    const CommandReply json = Command({QStringLiteral("status"), QStringLiteral("--json")}, false);
    EXPECT_EQ(json.exitCode, kExitNotRunning);
    const QJsonObject document = QJsonDocument::fromJson(json.out.toUtf8()).object();
    EXPECT_EQ(document[QStringLiteral("running")], QJsonValue(false));
    EXPECT_EQ(document[QStringLiteral("entries")], QJsonValue(QJsonArray()));
}

// --- list ---------------------------------------------------------------------------------------------------------

// After the user's stop the window open now is no longer the entry's: list says what the window's when column says,
// the next window, or "stopped" for a single show, never "now, until".
TEST_F(ListCommandsTest, ListAfterAStopTellsTheNextWindowNotTheOpenOne) {
    CRecording& daily = Add("Jazz Hour", "abcd0001", Local(16, 21, 0));
    daily.m_earlyMinutes = 2;
    Writing(daily, Local(16, 21, 0));
    CRecording& once = Add("Concert", "abcd0002", Local(16, 21, 0));
    once.m_type = RecordingType::Once;
    Writing(once, Local(16, 21, 0));
    const QString before = Command({QStringLiteral("list")}).out;
    EXPECT_THAT(before.toStdString(), HasSubstr("now, until 22:00"));

    // The fixture's list has no file to save to: each change is told as kept by the running program.
    EXPECT_THAT(Command({QStringLiteral("stop"), QStringLiteral("Jazz Hour")}).err.toStdString(),
                HasSubstr("Stopping \"Jazz Hour\" all the same."));
    EXPECT_THAT(Command({QStringLiteral("stop"), QStringLiteral("abcd0002")}).err.toStdString(),
                HasSubstr("Stopping \"Concert\" all the same."));
    const QString after = Command({QStringLiteral("list")}).out;
    EXPECT_THAT(after.toStdString(), Not(HasSubstr("now, until")));
    EXPECT_THAT(after.toStdString(), HasSubstr("stopped  2026-12-17 20:58 (show 21:00 to 22:00)"));
    EXPECT_THAT(after.toStdString(), ContainsRegex("Concert +stopped +stopped "));
}

// An ID is the stable id, the number in "list" or the exact name, for every command that takes one.
TEST_F(ListCommandsTest, EveryCommandTakesTheIdTheNumberOrTheName) {
    Add("Jazz Hour", "abcd0001", Local(17, 21, 0));
    Add("News", "abcd0002", Local(17, 7, 0));
    // The fixture's list has no file to save to: each change is told as kept by the running program.
    for (const QString& id : {QStringLiteral("abcd0002"), QStringLiteral("2"), QStringLiteral("News")}) {
        m_list.At(1).m_duration = 5;
        const CommandReply edited =
            Command({QStringLiteral("edit"), id, QStringLiteral("--duration"), QStringLiteral("1h")});
        EXPECT_THAT(edited.err.toStdString(), HasSubstr("the change of \"News\"")) << id.toStdString();
        EXPECT_EQ(m_list.At(1).m_duration, 60u) << id.toStdString();
        EXPECT_EQ(Command({QStringLiteral("stop"), id}).err, QStringLiteral("\"News\" is not recording.\n"))
            << id.toStdString();
        const CommandReply history = Command({QStringLiteral("history"), id});
        EXPECT_EQ(history.exitCode, kExitOk) << id.toStdString() << history.err.toStdString();
    }
    EXPECT_THAT(Command({QStringLiteral("remove"), QStringLiteral("abcd0001")}).err.toStdString(),
                HasSubstr("removed \"Jazz Hour\""));
    // The numbers are those list shows: News is the first now.
    EXPECT_THAT(Command({QStringLiteral("remove"), QStringLiteral("1")}).err.toStdString(),
                HasSubstr("removed \"News\""));
}

TEST_F(ListCommandsTest, StatusTellsTheRunTheNextStartAndTheLastShow) {
    CRecording& jazz = Add("Jazz Hour", "abcd0001", Local(16, 21, 0));
    Writing(jazz, Local(16, 21, 0));
    CRecording& news = Add("News", "abcd0002", Local(16, 7, 0));
    news.m_runStatus.SetLastShow(Show(HistoryOutcome::Recorded, Local(16, 7, 0)), true);

    const std::string out = Command({QStringLiteral("status")}).out.toStdString();
    EXPECT_THAT(out, HasSubstr("Recording:\n  Jazz Hour: " + (m_dir.Path() / "Jazz Hour.mp3").string() +
                               ", 1234567 bytes, since 2026-12-16 21:00:00\n"));
    EXPECT_THAT(out, HasSubstr("Last shows:\n  News: recorded, 58 min, 54.0 MB (2026-12-16 07:00\u201308:00)\n"));
    EXPECT_THAT(out, HasSubstr("Next starts:\n  News: 2026-12-17 07:00\n"));
}

// --- JSON ---------------------------------------------------------------------------------------------------------

enum class Kind { Text, Time, Integer, Number, Bool, Object, Array };

// Every field of a documented object with its kind; nullable ones may also be null.
struct Field {
    const char* name;
    Kind kind;
    bool nullable = false;
};

const std::vector<Field> kEntryFields = {
    {"id", Kind::Text},
    {"index", Kind::Integer},
    {"name", Kind::Text},
    {"folder", Kind::Text},
    {"url", Kind::Text},
    {"zone", Kind::Text, true},
    {"start", Kind::Time},
    {"duration_minutes", Kind::Integer},
    {"repeat", Kind::Text},
    {"days", Kind::Text, true},
    {"first_day", Kind::Text, true},
    {"last_day", Kind::Text, true},
    {"buffer_kb", Kind::Integer},
    {"early_minutes", Kind::Integer},
    {"late_minutes", Kind::Integer},
    {"read_titles", Kind::Bool},
    {"split_titles", Kind::Bool},
    {"state", Kind::Text},
    {"recording", Kind::Bool},
    {"file", Kind::Text, true},
    {"bytes", Kind::Integer, true},
    {"since", Kind::Time, true},
    {"title", Kind::Text, true},
    {"retry_at", Kind::Time, true},
    {"window_open_until", Kind::Time, true},
    {"next_start", Kind::Time, true},
    {"show_start", Kind::Time, true},
    {"show_end", Kind::Time, true},
    {"last_result", Kind::Text},
    {"last_outcome", Kind::Object, true},
    {"troubled_shows", Kind::Integer, true},
};
const std::vector<Field> kShowFields = {
    {"outcome", Kind::Text},
    {"planned_start", Kind::Time},
    {"planned_end", Kind::Time},
    {"closed_at", Kind::Time},
    {"parts", Kind::Integer},
    {"bytes", Kind::Integer},
    {"recorded_seconds", Kind::Integer},
    {"gap_seconds", Kind::Integer},
    {"late_seconds", Kind::Integer},
    {"reason", Kind::Text, true},
    {"file", Kind::Text, true},
    {"text", Kind::Text},
};
const std::vector<Field> kRecordFields = {
    {"record_id", Kind::Integer},     {"entry_id", Kind::Text},        {"name", Kind::Text},
    {"planned_start", Kind::Time},    {"planned_end", Kind::Time},     {"window_open", Kind::Time},
    {"window_close", Kind::Time},     {"outcome", Kind::Text, true},   {"closed_at", Kind::Time, true},
    {"stopped_by", Kind::Text, true}, {"late_seconds", Kind::Integer}, {"gap_seconds", Kind::Integer},
    {"bytes", Kind::Integer},         {"parts", Kind::Array},          {"failures", Kind::Array},
    {"titles", Kind::Array},
};
const std::vector<Field> kPartFields = {
    {"file", Kind::Text}, {"bytes", Kind::Integer}, {"first_byte", Kind::Time}, {"last_byte", Kind::Time}};
const std::vector<Field> kFailureFields = {
    {"time", Kind::Time}, {"last_time", Kind::Time}, {"reason", Kind::Text}, {"count", Kind::Integer}};
const std::vector<Field> kTitleFields = {
    {"file", Kind::Text}, {"seconds", Kind::Number}, {"time", Kind::Time}, {"title", Kind::Text}};

bool HasKind(const QJsonValue& value, Kind kind) {
    static const QRegularExpression rfc3339(
        QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d[+-]\\d\\d:\\d\\d$"));
    switch (kind) {
    case Kind::Text:
        return value.isString();
    case Kind::Time:
        return value.isString() && rfc3339.match(value.toString()).hasMatch();
    case Kind::Integer:
        return value.isDouble() && value.toDouble() == static_cast<double>(value.toInteger());
    case Kind::Number:
        return value.isDouble();
    case Kind::Bool:
        return value.isBool();
    case Kind::Object:
        return value.isObject();
    case Kind::Array:
        return value.isArray();
    }
    return false;
}

// Each object holds exactly the documented fields, each of its kind (or null where that is allowed), and across the
// objects every field is seen with a value at least once, so its kind was checked.
void ExpectFields(const std::vector<QJsonObject>& objects, const std::vector<Field>& fields, const char* what) {
    ASSERT_FALSE(objects.empty()) << what;
    std::set<QString> documented;
    for (const Field& field : fields) {
        documented.insert(QString::fromLatin1(field.name));
    }
    std::set<QString> seenWithValue;
    for (const QJsonObject& object : objects) {
        const QStringList keys = object.keys();
        EXPECT_EQ(std::set<QString>(keys.begin(), keys.end()), documented) << what;
        for (const Field& field : fields) {
            const QJsonValue value = object[QString::fromLatin1(field.name)];
            if (value.isNull() && field.nullable) {
                continue;
            }
            EXPECT_TRUE(HasKind(value, field.kind)) << what << "." << field.name << " = "
                                                    << QJsonDocument(QJsonObject{{QStringLiteral("v"), value}})
                                                           .toJson(QJsonDocument::Compact)
                                                           .toStdString();
            seenWithValue.insert(QString::fromLatin1(field.name));
        }
    }
    EXPECT_EQ(seenWithValue, documented) << what << ": a field never had a value to check";
}

std::vector<QJsonObject> Objects(const QJsonValue& array) {
    std::vector<QJsonObject> objects;
    for (const QJsonValue& value : array.toArray()) {
        objects.push_back(value.toObject());
    }
    return objects;
}

TEST_F(ListCommandsTest, TheJsonHoldsTheDocumentedFieldsOfTheDocumentedKinds) {
    // Values in every field: a recording entry with a zone, days and a first and last day, and a retrying one.
    CRecording& jazz = Add("Jazz Hour", "abcd0001", Local(16, 21, 0));
    jazz.m_zone = "Europe/Berlin";
    jazz.m_type = RecordingType::Weekdays;
    jazz.m_weekdays = 0x7f;
    jazz.m_firstDay = 20261201;
    jazz.m_lastDay = 20271231;
    Writing(jazz, Local(16, 21, 0));
    jazz.m_runStatus.AddTitle({.m_title = "Miles Davis - So What"});
    jazz.m_runStatus.SetLastShow(Show(HistoryOutcome::Failed, Local(15, 21, 0)), true);
    CRecording& news = Add("News", "abcd0002", Local(16, 21, 0));
    Failing(news);
    news.m_runStatus.SetLastShow(Show(HistoryOutcome::Recorded, Local(15, 21, 0)), true);

    EXPECT_THAT(Command({QStringLiteral("status")}).out.toStdString(),
                HasSubstr(" \u2014 now: Miles Davis - So What\n"))
        << "the title now playing, on the recording's line";
    for (const char* command : {"list", "status"}) {
        const QJsonObject document = Json({QString::fromLatin1(command)});
        EXPECT_EQ(document[QStringLiteral("schema")], QJsonValue(1)) << command;
        EXPECT_EQ(document[QStringLiteral("running")], QJsonValue(true)) << command;
        QStringList members{QStringLiteral("entries"), QStringLiteral("running"), QStringLiteral("schema")};
        if (std::string_view(command) == "status") {
            // null while the settings file was read whole
            members.append(QStringLiteral("settings_problem"));
            EXPECT_EQ(document[QStringLiteral("settings_problem")], QJsonValue(QJsonValue::Null));
        }
        EXPECT_EQ(document.keys(), members) << command;
        const std::vector<QJsonObject> entries = Objects(document[QStringLiteral("entries")]);
        ExpectFields(entries, kEntryFields, command);
        std::vector<QJsonObject> shows;
        for (const QJsonObject& entry : entries) {
            shows.push_back(entry[QStringLiteral("last_outcome")].toObject());
        }
        ExpectFields(shows, kShowFields, "last_outcome");
    }
    const QJsonObject first = Objects(Json({QStringLiteral("status")})[QStringLiteral("entries")]).at(0);
    EXPECT_EQ(first[QStringLiteral("url")].toString(), QStringLiteral("http://radio.example/abcd0001.mp3"));
    EXPECT_EQ(first[QStringLiteral("bytes")].toInteger(), 1'234'567);
    EXPECT_EQ(first[QStringLiteral("file")].toString(),
              QString::fromStdString((m_dir.Path() / "Jazz Hour.mp3").string()));
    // In the entry's zone (Berlin is the test's zone too: UTC+1 in December).
    EXPECT_EQ(first[QStringLiteral("since")].toString(), QStringLiteral("2026-12-16T21:00:00+01:00"));
    EXPECT_EQ(first[QStringLiteral("last_outcome")][QStringLiteral("outcome")].toString(), QStringLiteral("failed"));

    // Without a running program the run and its shows are unknown: null, not zero.
    const QJsonObject offline = Objects(Json({QStringLiteral("list")}, false)[QStringLiteral("entries")]).at(1);
    for (const char* field : {"file", "bytes", "since", "retry_at", "last_outcome", "troubled_shows"}) {
        EXPECT_TRUE(offline[QString::fromLatin1(field)].isNull()) << field;
    }
}

// --- history ------------------------------------------------------------------------------------------------------

class HistoryCommandTest : public ListCommandsTest {
protected:
    // Jazz Hour (abcd0001) and News (abcd0002) in the list, Old Show (abcd0009) removed long ago; their windows:
    //   Jazz 15 Dec 20:00  recorded, one part
    //   Jazz 16 Dec 20:00  partial, two parts with 5 minutes between, refused three times
    //   News 16 Dec 00:30  failed, refused
    //   News 16 Dec 21:00  open, one part so far
    //   News 16 Dec 07:00  stopped by the command line (nothing missing: the window ended at the stop)
    //   Old  01 Dec 10:00  missed
    void FillHistory() {
        Add("Jazz Hour", "abcd0001", Local(16, 20, 0));
        Add("News", "abcd0002", Local(16, 7, 0));
        auto store = WritableHistory();
        ASSERT_TRUE(store);
        const std::int64_t jazz15 = store->OpenWindow("abcd0001", "Jazz Hour", Local(15, 20, 0), Local(15, 21, 0));
        store->ExtendPart(store->AddPart(jazz15, "/music/jazz_001.mp3", Local(15, 20, 0)), Local(15, 21, 0),
                          54'000'000);
        store->CloseWindow(jazz15, HistoryOutcome::Recorded, Local(15, 21, 0));

        const std::int64_t jazz16 = store->OpenWindow("abcd0001", "Jazz Hour", Local(16, 20, 0), Local(16, 21, 0));
        store->ExtendPart(store->AddPart(jazz16, "/music/jazz_002.mp3", Local(16, 20, 0)), Local(16, 20, 25),
                          20'000'000);
        for (int minute = 26; minute < 29; ++minute) {
            store->AddFailure(jazz16, Local(16, 20, minute), "connection refused");
        }
        store->ExtendPart(store->AddPart(jazz16, "/music/jazz_003.mp3", Local(16, 20, 30)), Local(16, 21, 0),
                          25'000'000);
        store->AddTitle(jazz16, {.m_file = "/music/jazz_003.mp3",
                                 .m_seconds = 61.25,
                                 .m_time = Local(16, 20, 31),
                                 .m_title = "Miles Davis - So What"});
        store->CloseWindow(jazz16, HistoryOutcome::Partial, Local(16, 21, 0));

        const std::int64_t night = store->OpenWindow("abcd0002", "News", Local(16, 0, 30), Local(16, 1, 0));
        store->AddFailure(night, Local(16, 0, 30), "connection refused");
        store->CloseWindow(night, HistoryOutcome::Failed, Local(16, 1, 0));

        const std::int64_t morning = store->OpenWindow("abcd0002", "News", Local(16, 7, 0), Local(16, 7, 30));
        store->ExtendPart(store->AddPart(morning, "/music/news_001.mp3", Local(16, 7, 0)), Local(16, 7, 10), 9'000'000);
        store->CloseWindow(morning, HistoryOutcome::Stopped, Local(16, 7, 10), "the command line");

        const std::int64_t evening = store->OpenWindow("abcd0002", "News", Local(16, 21, 0), Local(16, 22, 0));
        store->ExtendPart(store->AddPart(evening, "/music/news_002.mp3", Local(16, 21, 0)), Local(16, 21, 30),
                          3'000'000);

        const std::int64_t old = store->OpenWindow("abcd0009", "Old Show", Local(1, 10, 0), Local(1, 11, 0));
        store->CloseWindow(old, HistoryOutcome::Missed, Local(1, 11, 0));
    }

    // The planned starts of history --json, in order.
    std::vector<QString> PlannedStarts(const QStringList& arguments) {
        std::vector<QString> starts;
        for (const QJsonObject& record : Objects(Json(arguments)[QStringLiteral("records")])) {
            starts.push_back(record[QStringLiteral("name")].toString() + u' ' +
                             record[QStringLiteral("planned_start")].toString());
        }
        return starts;
    }
};

TEST_F(HistoryCommandTest, TheTableTellsEveryWindowNewestFirst) {
    FillHistory();
    const std::string before = ReadFileBytes(HistoryFile());
    const CommandReply reply = Command({QStringLiteral("history")});
    ASSERT_EQ(reply.exitCode, kExitOk) << reply.err.toStdString();
    const QStringList lines = reply.out.split(u'\n', Qt::SkipEmptyParts);
    std::vector<QString> simplified;
    for (const QString& line : lines) {
        simplified.push_back(line.simplified());
    }
    EXPECT_THAT(
        simplified,
        ElementsAre(QStringLiteral("Planned Name Outcome Parts Gaps Size Reason / stopped by"),
                    QStringLiteral("2026-12-16 21:00\u201322:00 News in progress 1 - 3.0 MB -"),
                    QStringLiteral("2026-12-16 20:00\u201321:00 Jazz Hour partial 2 5 min 45.0 MB "
                                   "connection refused (3 times)"),
                    QStringLiteral("2026-12-16 07:00\u201307:30 News stopped 1 - 9.0 MB stopped by the "
                                   "command line"),
                    QStringLiteral("2026-12-16 00:30\u201301:00 News failed 0 30 min 0 bytes connection refused"),
                    QStringLiteral("2026-12-15 20:00\u201321:00 Jazz Hour recorded 1 - 54.0 MB -"),
                    QStringLiteral("2026-12-01 10:00\u201311:00 Old Show missed 0 1 h 0 bytes Quillmoor was "
                                   "not running")));
    EXPECT_EQ(ReadFileBytes(HistoryFile()), before) << "reading must not change the history";
}

TEST_F(HistoryCommandTest, APaddedWindowIsShownBesideThePlannedShow) {
    Add("Jazz Hour", "abcd0001", Local(16, 20, 0));
    auto store = WritableHistory();
    ASSERT_TRUE(store);
    store->OpenWindow(HistoryWindow{.m_entryId = "abcd0001",
                                    .m_entryName = "Jazz Hour",
                                    .m_plannedStart = Local(16, 20, 0),
                                    .m_plannedEnd = Local(16, 21, 0),
                                    .m_windowOpen = Local(16, 19, 58),
                                    .m_windowClose = Local(16, 21, 5)});
    store.reset();
    const CommandReply reply = Command({QStringLiteral("history")});
    ASSERT_EQ(reply.exitCode, kExitOk) << reply.err.toStdString();
    EXPECT_THAT(reply.out.toStdString(), HasSubstr("2026-12-16 20:00\u201321:00 (window 19:58\u201321:05)  Jazz Hour"));
}

TEST_F(HistoryCommandTest, TheJsonTellsPartsGapsFailuresAndAnOpenWindowAsNull) {
    FillHistory();
    const QJsonObject document = Json({QStringLiteral("history")});
    EXPECT_EQ(document[QStringLiteral("schema")], QJsonValue(1));
    EXPECT_EQ(document[QStringLiteral("file")].toString(), QString::fromStdString(HistoryFile().string()));
    const std::vector<QJsonObject> records = Objects(document[QStringLiteral("records")]);
    ASSERT_EQ(records.size(), 6u);
    ExpectFields(records, kRecordFields, "records");
    std::vector<QJsonObject> parts;
    std::vector<QJsonObject> failures;
    std::vector<QJsonObject> titles;
    for (const QJsonObject& record : records) {
        const auto own = Objects(record[QStringLiteral("parts")]);
        parts.insert(parts.end(), own.begin(), own.end());
        const auto failed = Objects(record[QStringLiteral("failures")]);
        failures.insert(failures.end(), failed.begin(), failed.end());
        const auto announced = Objects(record[QStringLiteral("titles")]);
        titles.insert(titles.end(), announced.begin(), announced.end());
    }
    ExpectFields(parts, kPartFields, "parts");
    ExpectFields(failures, kFailureFields, "failures");
    ExpectFields(titles, kTitleFields, "titles");
    ASSERT_EQ(titles.size(), 1u);
    EXPECT_EQ(titles[0][QStringLiteral("seconds")].toDouble(), 61.25);
    EXPECT_EQ(titles[0][QStringLiteral("title")].toString(), QStringLiteral("Miles Davis - So What"));

    const QJsonObject& open = records[0];
    EXPECT_TRUE(open[QStringLiteral("outcome")].isNull());
    EXPECT_TRUE(open[QStringLiteral("closed_at")].isNull());
    const QJsonObject& partial = records[1];
    EXPECT_EQ(partial[QStringLiteral("outcome")].toString(), QStringLiteral("partial"));
    EXPECT_EQ(partial[QStringLiteral("gap_seconds")].toInteger(), 300);
    EXPECT_EQ(partial[QStringLiteral("bytes")].toInteger(), 45'000'000);
    EXPECT_EQ(partial[QStringLiteral("planned_start")].toString(), QStringLiteral("2026-12-16T20:00:00+01:00"));
    const auto partialParts = Objects(partial[QStringLiteral("parts")]);
    ASSERT_EQ(partialParts.size(), 2u);
    EXPECT_EQ(partialParts[1][QStringLiteral("file")].toString(), QStringLiteral("/music/jazz_003.mp3"));
    EXPECT_EQ(partialParts[1][QStringLiteral("first_byte")].toString(), QStringLiteral("2026-12-16T20:30:00+01:00"));
    const auto partialFailures = Objects(partial[QStringLiteral("failures")]);
    ASSERT_EQ(partialFailures.size(), 1u);
    EXPECT_EQ(partialFailures[0][QStringLiteral("count")].toInteger(), 3);
    EXPECT_EQ(partialFailures[0][QStringLiteral("last_time")].toString(), QStringLiteral("2026-12-16T20:28:00+01:00"));
    EXPECT_EQ(records[2][QStringLiteral("stopped_by")].toString(), QStringLiteral("the command line"));
    EXPECT_TRUE(records[1][QStringLiteral("stopped_by")].isNull());
}

struct HistoryIdCase {
    const char* id;
    std::vector<const char*> names; // of the records it gives, newest first; empty: refused
};

TEST_F(HistoryCommandTest, AnIdIsANumberANameOrAStableIdAlsoOfARemovedEntry) {
    FillHistory();
    const std::vector<HistoryIdCase> cases = {
        {"1", {"Jazz Hour", "Jazz Hour"}},
        {"Jazz Hour", {"Jazz Hour", "Jazz Hour"}},
        {"abcd0002", {"News", "News", "News"}},
        {"abcd0009", {"Old Show"}},
        // A removed entry's name is gone with it; its id stays.
        {"Old Show", {}},
        {"3", {}},
        {"abcd0003", {}},
    };
    for (const HistoryIdCase& idCase : cases) {
        const QString id = QString::fromLatin1(idCase.id);
        if (idCase.names.empty()) {
            const CommandReply refused = Command({QStringLiteral("history"), id});
            EXPECT_EQ(refused.exitCode, kExitFailed) << idCase.id;
            EXPECT_THAT(refused.err.toStdString(), HasSubstr(std::string("No recording \"") + idCase.id + "\""))
                << idCase.id;
            continue;
        }
        std::vector<QString> names;
        for (const QJsonObject& record : Objects(Json({QStringLiteral("history"), id})[QStringLiteral("records")])) {
            names.push_back(record[QStringLiteral("name")].toString());
        }
        std::vector<QString> expected;
        for (const char* name : idCase.names) {
            expected.push_back(QString::fromLatin1(name));
        }
        EXPECT_EQ(names, expected) << idCase.id;
    }
}

// The day begins at local midnight: the News window at 00:30 on the 16th (23:30 UTC on the 15th) belongs to it.
TEST_F(HistoryCommandTest, SinceTakesTheWindowsFromTheStartOfTheLocalDay) {
    FillHistory();
    EXPECT_THAT(PlannedStarts({QStringLiteral("history"), QStringLiteral("--since"), QStringLiteral("2026-12-16")}),
                ElementsAre(QStringLiteral("News 2026-12-16T21:00:00+01:00"),
                            QStringLiteral("Jazz Hour 2026-12-16T20:00:00+01:00"),
                            QStringLiteral("News 2026-12-16T07:00:00+01:00"),
                            QStringLiteral("News 2026-12-16T00:30:00+01:00")));
    EXPECT_THAT(PlannedStarts({QStringLiteral("history"), QStringLiteral("Jazz Hour"), QStringLiteral("--since"),
                               QStringLiteral("2026-12-16")}),
                ElementsAre(QStringLiteral("Jazz Hour 2026-12-16T20:00:00+01:00")));
    const CommandReply none =
        Command({QStringLiteral("history"), QStringLiteral("--since"), QStringLiteral("2026-12-17")});
    EXPECT_EQ(none.exitCode, kExitOk);
    EXPECT_EQ(none.out, QStringLiteral("No window in the history matches.\n"));
}

TEST_F(HistoryCommandTest, ABadSinceIsRefusedWithExit2) {
    FillHistory();
    for (const char* since : {"2026-13-01", "2026-02-30", "yesterday", "16.12.2026", "2026-12-16 10:00", ""}) {
        const CommandReply refused =
            Command({QStringLiteral("history"), QStringLiteral("--since"), QString::fromLatin1(since)});
        EXPECT_EQ(refused.exitCode, kExitBadInput) << since;
        EXPECT_EQ(refused.out, QString()) << since;
        EXPECT_EQ(refused.err, QStringLiteral("--since: please give the day as \"YYYY-MM-DD\", for example "
                                              "\"2027-06-30\"; \"%1\" is not one.\n")
                                   .arg(QString::fromLatin1(since)))
            << since;
    }
}

TEST_F(HistoryCommandTest, WithoutAHistoryFileItSaysSoAndMakesNone) {
    Add("Jazz Hour", "abcd0001", Local(16, 20, 0));
    const CommandReply table = Command({QStringLiteral("history")});
    EXPECT_EQ(table.exitCode, kExitOk);
    EXPECT_EQ(table.out, QStringLiteral("No recording has a history yet.\n"));
    EXPECT_EQ(Json({QStringLiteral("history"), QStringLiteral("Jazz Hour")})[QStringLiteral("records")],
              QJsonValue(QJsonArray()));
    EXPECT_EQ(Command({QStringLiteral("history"), QStringLiteral("nope")}).exitCode, kExitFailed);
    EXPECT_FALSE(std::filesystem::exists(HistoryFile().parent_path()));
}

TEST_F(HistoryCommandTest, ADamagedFileIsNamedWithTheReasonAndLeftAsItIs) {
    Add("Jazz Hour", "abcd0001", Local(16, 20, 0));
    std::filesystem::create_directories(HistoryFile().parent_path());
    const std::string garbage(4096, 'x');
    WriteFileBytes(HistoryFile(), garbage);
    for (const QStringList& arguments :
         {QStringList{QStringLiteral("history")}, QStringList{QStringLiteral("history"), QStringLiteral("--json")}}) {
        const CommandReply reply = Command(arguments);
        EXPECT_EQ(reply.exitCode, kExitFailed) << arguments.join(u' ').toStdString();
        EXPECT_EQ(reply.out, QString());
        EXPECT_THAT(reply.err.toStdString(), HasSubstr("The history " + HistoryFile().string() + " cannot be read: "));
    }
    EXPECT_EQ(ReadFileBytes(HistoryFile()), garbage);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(HistoryFile().parent_path()),
                            std::filesystem::directory_iterator()),
              1);
}

} // namespace
