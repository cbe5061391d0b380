#include "model/EntryId.h"
#include "model/RecordingFields.h"
#include "model/RecordingList.h"

#include "store/ProfileStore.h"
#include "store/StoreLayout.h"
#include "tests/store/StoreFixture.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>

#include <cstdint>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using testing::ElementsAre;
using testing::EndsWith;
using testing::StartsWith;

constexpr std::int64_t kLoadTime = 1'700'000'123;

class RecordingListStoreTest : public RecordingListStoreFixture {
protected:
    RecordingListStoreTest() : RecordingListStoreFixture(kLoadTime) {}

    // Saves and closes the store, then loads from a new one, as a restart of the program does.
    std::unique_ptr<CRecordingList> Restart(std::unique_ptr<CRecordingList> list) {
        list.reset();
        m_store = OpenStore();
        return LoadList();
    }

    static CRecording& AddEntry(CRecordingList& list, const std::string& name) {
        auto entry = std::make_unique<CRecording>();
        entry->m_type = RecordingType::Once;
        entry->m_start = 1'600'000'000;
        entry->m_duration = 90;
        entry->m_url = "http://host.example/" + name;
        entry->m_name = name;
        entry->m_destDir = "/rec/" + name + "/";
        entry->m_bufferKB = 64;
        return list.Append(std::move(entry));
    }
};

void ExpectDefaultEntry(const CRecording& entry, std::int64_t start, const std::string& home) {
    EXPECT_EQ(entry.m_type, RecordingType::Weekly);
    EXPECT_EQ(entry.m_start, start);
    EXPECT_EQ(entry.m_duration, 3600u);
    EXPECT_EQ(entry.m_bufferKB, 256);
    EXPECT_THAT(entry.m_url, StartsWith("http://"));
    EXPECT_THAT(entry.m_url, EndsWith(":31337/fm4-hq.ogg"));
    EXPECT_EQ(entry.m_name, "fm4");
    EXPECT_EQ(entry.m_destDir, home + "/");
}

TEST_F(RecordingListStoreTest, EmptyStoreGivesDefaultsAndHoldsThemAfterShutdown) {
    auto list = LoadList();
    EXPECT_EQ(list->Count(), 0u);
    EXPECT_EQ(list->m_standardTargetDir, Home() + "/");
    EXPECT_EQ(list->m_logFile, Home() + "/Wendlow.log");

    list.reset();
    EXPECT_EQ(OnDiskString(QStringLiteral("standard target directory")), Home() + "/");
    EXPECT_EQ(OnDiskString(QStringLiteral("logfile")), Home() + "/Wendlow.log");
    EXPECT_EQ(OnDiskString(QStringLiteral("recordings")), "0");
}

TEST_F(RecordingListStoreTest, EverySettingSurvivesARestart) {
    auto list = LoadList();
    list->m_standardTargetDir = "/srv/radio/";
    list->m_logFile = "/var/log/q.log";
    CRecording& entry = AddEntry(*list, "Morgen \xC3\xBC\xE2\x98\x83");
    entry.m_type = RecordingType::Daily;
    entry.m_url = "http://user:secret@host.example:8000/a b?x=1";
    AddEntry(*list, "second").m_isRecording = true; // run-time flags are not stored

    list = Restart(std::move(list));
    EXPECT_EQ(list->m_standardTargetDir, "/srv/radio/");
    EXPECT_EQ(list->m_logFile, "/var/log/q.log");
    ASSERT_EQ(list->Count(), 2u);
    const CRecording& loaded = list->At(0);
    EXPECT_EQ(loaded.m_type, RecordingType::Daily);
    EXPECT_EQ(loaded.m_start, 1'600'000'000);
    EXPECT_EQ(loaded.m_duration, 90u);
    EXPECT_EQ(loaded.m_bufferKB, 64);
    EXPECT_EQ(loaded.m_url, "http://user:secret@host.example:8000/a b?x=1");
    EXPECT_EQ(loaded.m_name, "Morgen \xC3\xBC\xE2\x98\x83");
    EXPECT_EQ(loaded.m_destDir, "/rec/Morgen \xC3\xBC\xE2\x98\x83/");
    EXPECT_FALSE(list->At(1).m_isRecording);
}

TEST_F(RecordingListStoreTest, CountAboveTheSectionsGivesEntriesOnlyForStoredSections) {
    PutConf("[General]\nrecordings=5\n\n[recording%200]\ntype=2\nstart%20time%201=0\nstart%20time%202=1000\n"
            "duration=5\nbuffer%20size%20KB=8\nurl=http://a.example/\nrecording%20name=first\n"
            "destination%20dir=/a/\n\n[recording%201]\nnone%20of%20its%20values=1\n\n"
            "[recording%203]\nurl=http://c.example/\n");
    auto list = LoadList();
    ASSERT_EQ(list->Count(), 3u);
    EXPECT_EQ(list->At(0).m_name, "first");
    EXPECT_EQ(list->At(0).m_start, 1000);
    // A section that lacks some or all of its values gives an entry with defaults for them.
    ExpectDefaultEntry(list->At(1), kLoadTime, Home());
    EXPECT_EQ(list->At(2).m_url, "http://c.example/");
    EXPECT_EQ(list->At(2).m_name, "fm4");
    EXPECT_EQ(list->LoadReport().sectionsMissing, 2u);

    ASSERT_TRUE(list->Save(false));
    EXPECT_EQ(OnDiskString(QStringLiteral("recordings")), "3");
    EXPECT_EQ(OnDiskString(QStringLiteral("recording 1/recording name")), "fm4");
    EXPECT_EQ(OnDiskString(QStringLiteral("recording 1/start time 2")), std::to_string(kLoadTime));
    EXPECT_EQ(OnDiskString(QStringLiteral("recording 1/duration")), "3600");
    EXPECT_EQ(OnDiskString(QStringLiteral("recording 1/type")), "1");
    EXPECT_EQ(OnDiskString(QStringLiteral("recording 2/url")), "http://c.example/");
}

// A stale section is what a removed entry leaves behind, its credentials included: the next save drops it, and only
// recording sections go (a section of another program's making stays).
TEST_F(RecordingListStoreTest, SectionsAboveTheCountAreNotReadAndTheNextSaveDropsThem) {
    PutConf("[General]\nrecordings=1\n\n[recording%200]\nrecording%20name=kept\n\n"
            "[recording%201]\nrecording%20name=stale\nurl=http://listener:s3cr3t-word@radio.example/live\n\n"
            "[recording%207]\nurl=http://other:an0ther-secret@radio.example/\n\n"
            "[notes]\ntext=mine\n");
    auto list = LoadList();
    EXPECT_THAT(Names(*list), ElementsAre("kept"));
    ASSERT_TRUE(list->Save(false));
    const std::string text = ReadFileBytes(ConfPath());
    EXPECT_EQ(text.find("s3cr3t-word"), std::string::npos) << text;
    EXPECT_EQ(text.find("an0ther-secret"), std::string::npos) << text;
    EXPECT_EQ(text.find("stale"), std::string::npos) << text;
    EXPECT_EQ(OnDiskString(QStringLiteral("recording 0/recording name")), "kept");
    EXPECT_EQ(OnDiskString(QStringLiteral("notes/text")), "mine");
    EXPECT_EQ(ModeOf(ConfPath()), 0600u);
}

TEST_F(RecordingListStoreTest, RemovedEntryIsSkippedAndLaterOnesMoveDown) {
    auto list = LoadList();
    AddEntry(*list, "a");
    AddEntry(*list, "b");
    AddEntry(*list, "c");
    ASSERT_TRUE(list->Save(false));
    list->At(1).m_isRemoved = true;
    ASSERT_TRUE(list->Save(false));
    EXPECT_THAT(Names(*list), ElementsAre("a", "b", "c")); // saving changes nothing in memory

    EXPECT_EQ(OnDiskString(QStringLiteral("recordings")), "2");
    EXPECT_EQ(OnDiskString(QStringLiteral("recording 0/recording name")), "a");
    EXPECT_EQ(OnDiskString(QStringLiteral("recording 1/recording name")), "c");
    EXPECT_EQ(OnDiskString(QStringLiteral("recording 1/url")), "http://host.example/c");
    EXPECT_FALSE(OnDisk(QStringLiteral("recording 2/recording name")).isValid()); // the third section is gone

    list = Restart(std::move(list));
    EXPECT_THAT(Names(*list), ElementsAre("a", "c"));
}

TEST_F(RecordingListStoreTest, MissingLowHalfOfTheStartIsTheLoadTimeTakenOncePerEntry) {
    PutConf("[General]\nrecordings=3\n\n[recording%200]\nduration=1\n\n"
            "[recording%201]\nstart%20time%201=1\n\n"
            "[recording%202]\nstart%20time%202=77\n");
    int calls = 0;
    // Times past 2^32 show that only the low 32 bits are taken.
    const std::int64_t base = (std::int64_t{5} << 32) + 100;
    auto list = LoadList([&] { return base + 1000 * calls++; });
    EXPECT_EQ(calls, 3);
    ASSERT_EQ(list->Count(), 3u);
    EXPECT_EQ(list->At(0).m_start, 100);
    EXPECT_EQ(list->At(1).m_start, (std::int64_t{1} << 32) + 1100);
    EXPECT_EQ(list->At(2).m_start, 77);
}

TEST_F(RecordingListStoreTest, StartMomentsRoundTripExactly) {
    constexpr std::int64_t k2To31 = std::int64_t{1} << 31;
    constexpr std::int64_t k2To32 = std::int64_t{1} << 32;
    const std::vector<std::int64_t> moments = {0,
                                               1,
                                               k2To31 - 1,
                                               k2To31,
                                               k2To31 + 1,
                                               k2To32 - 1,
                                               k2To32,
                                               k2To32 + 1,
                                               k2To32 * 7 + 12345,
                                               -1,
                                               -k2To31,
                                               -k2To32 - 1,
                                               std::numeric_limits<std::int64_t>::min(),
                                               std::numeric_limits<std::int64_t>::max()};
    auto list = LoadList();
    for (const std::int64_t moment : moments) {
        AddEntry(*list, std::to_string(moment)).m_start = moment;
    }
    list = Restart(std::move(list));
    ASSERT_EQ(list->Count(), moments.size());
    for (std::size_t i = 0; i < moments.size(); ++i) {
        EXPECT_EQ(list->At(i).m_start, moments[i]) << list->At(i).m_name;
    }
    // The stored halves: the high one signed, the low one as its 32 bits stand.
    EXPECT_EQ(OnDiskString(QStringLiteral("recording 3/start time 1")), "0");
    EXPECT_EQ(OnDiskString(QStringLiteral("recording 3/start time 2")), "-2147483648");
    EXPECT_EQ(OnDiskString(QStringLiteral("recording 6/start time 1")), "1");
    EXPECT_EQ(OnDiskString(QStringLiteral("recording 6/start time 2")), "0");
    EXPECT_EQ(OnDiskString(QStringLiteral("recording 9/start time 1")), "-1");
    EXPECT_EQ(OnDiskString(QStringLiteral("recording 9/start time 2")), "-1");
}

TEST_F(RecordingListStoreTest, EmptyStringsStayEmptyAndOnlyMissingOnesTakeDefaults) {
    auto list = LoadList();
    list->m_standardTargetDir.clear();
    list->m_logFile.clear();
    CRecording& entry = AddEntry(*list, "");
    entry.m_url.clear();
    entry.m_destDir.clear();
    list = Restart(std::move(list));
    EXPECT_EQ(list->m_standardTargetDir, "");
    EXPECT_EQ(list->m_logFile, "");
    ASSERT_EQ(list->Count(), 1u);
    EXPECT_EQ(list->At(0).m_url, "");
    EXPECT_EQ(list->At(0).m_name, "");
    EXPECT_EQ(list->At(0).m_destDir, "");
}

TEST_F(RecordingListStoreTest, ValuesNoEditorWouldAcceptAreKept) {
    auto list = LoadList();
    CRecording& entry = AddEntry(*list, "odd");
    entry.m_type = static_cast<RecordingType>(5);
    entry.m_duration = std::numeric_limits<std::uint32_t>::max();
    list = Restart(std::move(list));
    ASSERT_EQ(list->Count(), 1u);
    EXPECT_EQ(static_cast<int>(list->At(0).m_type), 5);
    EXPECT_EQ(list->At(0).m_duration, std::numeric_limits<std::uint32_t>::max());
    EXPECT_TRUE(list->LoadReport().repairs.empty());
    list.reset();
    EXPECT_EQ(OnDiskString(QStringLiteral("recording 0/type")), "5");
}

TEST_F(RecordingListStoreTest, ValuesOfTheWrongKindTakeTheirDefaults) {
    PutConf("[General]\nrecordings=abc\nlogfile=a, b\n");
    auto list = LoadList();
    EXPECT_EQ(list->Count(), 0u);
    EXPECT_EQ(list->m_logFile, Home() + "/Wendlow.log");
    list.reset();

    PutConf("[General]\nrecordings=1\n\n"
            "[recording%200]\ntype=weekly\nstart%20time%201=x\nstart%20time%202=@Invalid()\nduration=1.5\n"
            "buffer%20size%20KB=\nurl=http://a.example/x,y\nrecording%20name=kept\n"
            "destination%20dir=@ByteArray(d)\n");
    list = LoadList();
    ASSERT_EQ(list->Count(), 1u);
    const CRecording& entry = list->At(0);
    EXPECT_EQ(entry.m_type, RecordingType::Weekly);
    EXPECT_EQ(entry.m_start, kLoadTime);
    EXPECT_EQ(entry.m_duration, 3600u);
    EXPECT_EQ(entry.m_bufferKB, 256);
    EXPECT_THAT(entry.m_url, EndsWith(":31337/fm4-hq.ogg"));
    EXPECT_EQ(entry.m_name, "kept");
    EXPECT_EQ(entry.m_destDir, Home() + "/");
}

TEST_F(RecordingListStoreTest, HugeCountMakesNoEntriesBeyondTheStoredSections) {
    struct Case {
        const char* count;
        const char* sections;
        std::size_t expected;
    };
    const Case cases[] = {
        {"4294967295", "", 0},
        {"-1", "", 0},
        {"4294967295", "[recording%200]\nrecording%20name=a\n[recording%204]\nrecording%20name=e\n", 2},
        // Sections Save never writes do not count as stored.
        {"4294967295", "[recording%2007]\nrecording%20name=x\n[recording%20-3]\n[recording%20x]\n", 0},
        {"3", "[recording%200]\nrecording%20name=a\n", 1},
    };
    for (const Case& c : cases) {
        PutConf(std::string("[General]\nrecordings=") + c.count + "\n" + c.sections);
        auto list = LoadList();
        EXPECT_EQ(list->Count(), c.expected) << c.count << " " << c.sections;
    }
}

TEST_F(RecordingListStoreTest, EveryStoredSectionIsReadHoweverManyAreMissing) {
    const std::uint32_t last = 4'000'000'000u;
    PutConf("[General]\nrecordings=4294967295\n[recording%200]\nrecording%20name=first\n"
            "[recording%205000]\nrecording%20name=middle\n[recording%20" +
            std::to_string(last) + "]\nrecording%20name=last\n");
    auto list = LoadList();
    EXPECT_THAT(Names(*list), ElementsAre("first", "middle", "last"));
    // A count that reads as negative is no count: reported as damaged rather than as billions of missing sections.
    EXPECT_EQ(list->LoadReport().sectionsMissing, 0u);
    EXPECT_EQ(list->LoadReport().damagedCount, "4294967295");
}

TEST_F(RecordingListStoreTest, LongStoredListLoadsWhole) {
    constexpr std::uint32_t kLong = 100000;
    std::string conf = "[General]\nrecordings=" + std::to_string(kLong) + "\n";
    for (std::uint32_t number = 0; number < kLong; ++number) {
        conf += "[recording%20" + std::to_string(number) + "]\nrecording%20name=r" + std::to_string(number) + "\n";
    }
    PutConf(conf);
    auto list = LoadList();
    ASSERT_EQ(list->Count(), kLong);
    EXPECT_EQ(list->At(kLong - 1).m_name, "r" + std::to_string(kLong - 1));
    // Nothing to save at the end: writing 100,000 sections back would take minutes under the sanitizers.
    for (std::size_t i = 0; i < list->Count(); ++i) {
        list->At(i).m_isRemoved = true;
    }
}

TEST_F(RecordingListStoreTest, GarbageFilesLoadAsDefaults) {
    std::mt19937 random(20240601);
    for (int round = 0; round < 20; ++round) {
        std::string garbage(4096, '\0');
        for (char& byte : garbage) {
            byte = static_cast<char>(random() % 256);
        }
        if (round % 2 == 1) {
            garbage = "[General]\nrecordings=1\n[recording%200]\n" + garbage;
        }
        PutConf(garbage);
        auto list = LoadList();
        EXPECT_LE(list->Count(), 1u);
        EXPECT_EQ(list->m_logFile, Home() + "/Wendlow.log");
        list->Save(true);
    }
}

TEST_F(RecordingListStoreTest, SaveTellsWhetherTheListReachedTheDisk) {
    EXPECT_FALSE(CRecordingList().Save(false)); // nowhere to save to

    auto list = LoadList();
    AddEntry(*list, "a");
    std::filesystem::create_directories(ConfPath()); // a folder where the file belongs
    EXPECT_FALSE(list->Save(false));
    std::filesystem::remove(ConfPath());
    EXPECT_TRUE(list->Save(false));
    EXPECT_EQ(OnDiskString(QStringLiteral("recording 0/recording name")), "a");
}

TEST_F(RecordingListStoreTest, FreedEntriesAreNotSavedAgain) {
    auto list = LoadList();
    AddEntry(*list, "a");
    AddEntry(*list, "b");
    EXPECT_TRUE(list->Save(true));
    EXPECT_FALSE(list->Save(false));
    list.reset(); // saves once more on destruction
    EXPECT_EQ(OnDiskString(QStringLiteral("recordings")), "2");
}

// The same list in two versions of different sizes: version A holds kSmall entries, version B kSmall + 5. Long
// URLs make writing the file take a while.
constexpr std::size_t kSmall = 100;
constexpr std::size_t kLarge = kSmall + 5;

void ApplyVersion(CRecordingList& list, char version) {
    for (std::size_t i = 0; i < list.Count(); ++i) {
        CRecording& entry = list.At(i);
        entry.m_name = std::string(1, version) + "-" + std::to_string(i);
        entry.m_url = "http://stream.example/" + std::string(1000, version) + "/" + std::to_string(i);
        entry.m_isRemoved = version == 'A' && i >= kSmall;
    }
}

// Whether the process has a file open in the settings file's folder other than the file itself, its lock and its
// backup: the new version that a save writes (an unnamed file, or a named temporary one) before it renames it into
// place.
bool IsWritingNewVersion(pid_t process, const std::filesystem::path& file) {
    const std::string folder = file.parent_path().string() + "/";
    std::error_code error;
    for (const auto& descriptor :
         std::filesystem::directory_iterator("/proc/" + std::to_string(process) + "/fd", error)) {
        const std::string target = std::filesystem::read_symlink(descriptor.path(), error).string();
        // The backup of the old version is written before and is no part of the new one.
        if (!error && target.starts_with(folder) && target != file.string() && target != file.string() + ".lock" &&
            !target.starts_with(file.string() + ".bak")) {
            return true;
        }
    }
    return false;
}

// Saving replaces the file in one step: a save killed while it writes leaves the complete old file (or the
// complete new one when the rename got in first), never a mixture or a truncated file, and does not block later
// saves.
TEST_F(RecordingListStoreTest, SaveKilledWhileWritingLeavesACompleteFile) {
    auto list = LoadList();
    for (std::size_t i = 0; i < kLarge; ++i) {
        AddEntry(*list, "");
    }
    ApplyVersion(*list, 'B');
    ASSERT_TRUE(list->Save(false));
    const std::string fileB = ReadFileBytes(ConfPath());
    ApplyVersion(*list, 'A');
    ASSERT_TRUE(list->Save(false));
    const std::string fileA = ReadFileBytes(ConfPath());
    ASSERT_NE(fileA, fileB);

    int roundsEndingOnTheNewVersion = 0;
    for (int round = 0; round < 10; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (char version = 'B';; version = version == 'A' ? 'B' : 'A') {
                ApplyVersion(*list, version);
                list->Save(false);
            }
        }
        bool writing = false;
        for (long poll = 0; poll < 1'000'000 && !writing; ++poll) {
            writing = IsWritingNewVersion(child, ConfPath());
        }
        ASSERT_EQ(::kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));
        ASSERT_TRUE(writing) << "the save never got to writing";

        const std::string onDisk = ReadFileBytes(ConfPath());
        ASSERT_TRUE(onDisk == fileA || onDisk == fileB) << "round " << round << ": " << onDisk.size() << " bytes";
        const char version = onDisk == fileA ? 'A' : 'B';
        roundsEndingOnTheNewVersion += version == 'B' ? 1 : 0;
        {
            ProfileStore reader(QStringLiteral("Vennacott"), QStringLiteral("quillmoor"));
            CRecordingList loaded(&reader);
            ASSERT_EQ(loaded.Count(), version == 'A' ? kSmall : kLarge);
            EXPECT_EQ(loaded.At(kSmall - 1).m_name, std::string(1, version) + "-" + std::to_string(kSmall - 1));
        }
        // The old version back for the next round; the killed save's lock must not stand in the way.
        ApplyVersion(*list, 'A');
        ASSERT_TRUE(list->Save(false));
        ASSERT_EQ(ReadFileBytes(ConfPath()), fileA);
    }
    RecordProperty("RoundsEndingOnTheNewVersion", roundsEndingOnTheNewVersion);
}

// Every field of the table, each with a value of its own, comes back after a restart and is on disk under its key.
TEST_F(RecordingListStoreTest, EveryFieldOfTheTableSurvivesARestartUnderItsKey) {
    auto list = LoadList();
    CRecording& entry = AddEntry(*list, "any");
    std::int64_t number = 1; // small enough for the padding minutes too
    for (const RecordingFieldRow& row : RecordingFields()) {
        switch (StoredFormOf(row)) {
        case StoredForm::Text:
            // The id is the list's to give: any other form is replaced on loading.
            TextOf(entry, row) = row.m_field == RecordingField::Id
                                     ? "0a1b2c3d"
                                     : std::string(row.m_fieldName) + " \xE2\x98\x83 \"quoted\", ; = [x]";
            break;
        case StoredForm::Moment:
            SetNumber(entry, row, (std::int64_t{1} << 33) + number);
            break;
        case StoredForm::Number:
            // Inside every field's range, so no repair applies; a switch takes the value that is not its default.
            SetNumber(entry, row, IsSwitch(row) ? 1 - row.m_default.m_number : number);
            break;
        }
        ++number;
    }
    const RecordingSettings saved = RecordingSettings::Of(entry);
    list = Restart(std::move(list));
    ASSERT_EQ(list->Count(), 1u);
    EXPECT_TRUE(list->LoadReport().repairs.empty());
    const RecordingSettings loaded = RecordingSettings::Of(list->At(0));
    for (const RecordingFieldRow& row : RecordingFields()) {
        const QString key = QStringLiteral("recording 0/") + QString::fromLatin1(row.m_settingsKey);
        if (StoredFormOf(row) == StoredForm::Text) {
            EXPECT_EQ(TextOf(loaded, row), TextOf(saved, row)) << row.m_fieldName;
            EXPECT_EQ(OnDiskString(key), TextOf(saved, row)) << row.m_fieldName;
        } else if (StoredFormOf(row) == StoredForm::Moment) {
            // Two 32-bit halves under two keys; the values set above are positive, so each half reads as written.
            const std::int64_t moment = NumberOf(saved, row);
            const QString lowKey = QStringLiteral("recording 0/") + QString::fromLatin1(row.m_settingsLowKey);
            EXPECT_EQ(NumberOf(loaded, row), moment) << row.m_fieldName;
            EXPECT_EQ(OnDiskString(key), std::to_string(moment >> 32)) << row.m_fieldName;
            EXPECT_EQ(OnDiskString(lowKey), std::to_string(moment & 0xFFFF'FFFF)) << row.m_fieldName;
        } else {
            EXPECT_EQ(NumberOf(loaded, row), NumberOf(saved, row)) << row.m_fieldName;
            EXPECT_EQ(OnDiskString(key), std::to_string(NumberOf(saved, row))) << row.m_fieldName;
        }
    }
}

// The file as earlier versions wrote it, byte for byte: key names, value forms and their order.
TEST_F(RecordingListStoreTest, SavedFileKeepsItsFormatByteForByte) {
    auto list = LoadList();
    list->m_standardTargetDir = "/srv/radio/";
    list->m_logFile = "/var/log/q.log";
    CRecording& entry = AddEntry(*list, "Night Jazz");
    entry.m_type = RecordingType::Daily;
    entry.m_start = (std::int64_t{1} << 32) + 5;
    entry.m_id = "0a1b2c3d";
    list.reset();
    EXPECT_EQ(ReadFileBytes(ConfPath()), "[General]\n"
                                         "logfile=/var/log/q.log\n"
                                         "recordings=1\n"
                                         "standard%20target%20directory=/srv/radio/\n"
                                         "\n"
                                         "[recording%200]\n"
                                         "buffer%20size%20KB=64\n"
                                         "destination%20dir=/rec/Night Jazz/\n"
                                         "duration=90\n"
                                         "id=0a1b2c3d\n"
                                         "recording%20name=Night Jazz\n"
                                         "start%20time%201=1\n"
                                         "start%20time%202=5\n"
                                         "type=0\n"
                                         "url=http://host.example/Night Jazz\n");
}

// Values the program cannot work with are put right on loading, each said once; the next save stores the repair,
// so the load after it has nothing left to say.
TEST_F(RecordingListStoreTest, DamagedValuesAreRepairedOnLoadAndReportedOnce) {
    m_store.reset();
    std::vector<StoredRecording> stored(5);
    const std::vector<std::pair<int, int>> buffers = {{0, 8}, {-1, 8}, {1'000'000'000, 1024}, {8, 8}, {1024, 1024}};
    for (std::size_t i = 0; i < stored.size(); ++i) {
        stored[i].name = "entry " + std::to_string(i);
        stored[i].bufferKB = buffers[i].first;
    }
    stored[3].name = "\x1b[2Jclear\nscreen";
    stored[4].name = "next\xC2\x85line";
    ASSERT_TRUE(WriteStoredSettings(m_dir / "log", stored));
    m_store = OpenStore();

    auto list = LoadList();
    ASSERT_EQ(list->Count(), stored.size());
    for (std::size_t i = 0; i < stored.size(); ++i) {
        EXPECT_EQ(list->At(i).m_bufferKB, buffers[i].second) << i;
    }
    const std::string mark(kControlPlaceholder);
    EXPECT_EQ(list->At(3).m_name, mark + "[2Jclear" + mark + "screen");
    EXPECT_EQ(list->At(4).m_name, "next" + mark + "line");
    EXPECT_THAT(list->LoadReport().repairs,
                ElementsAre("recording 0 (\"entry 0\"): buffer size 0 KB lies outside 8 to 1024 KB; it is now 8 KB",
                            "recording 1 (\"entry 1\"): buffer size -1 KB lies outside 8 to 1024 KB; it is now 8 KB",
                            "recording 2 (\"entry 2\"): buffer size 1000000000 KB lies outside 8 to 1024 KB; it is "
                            "now 1024 KB",
                            "recording 3 (\"" + list->At(3).m_name +
                                "\"): the name held control characters; each is now shown as " + mark,
                            "recording 4 (\"" + list->At(4).m_name +
                                "\"): the name held control characters; each is now shown as " + mark));
    EXPECT_THAT(SettingsLoadLogLines(list->LoadReport()),
                ElementsAre(StartsWith("settings: recording 0 "), StartsWith("settings: recording 1 "),
                            StartsWith("settings: recording 2 "), StartsWith("settings: recording 3 "),
                            StartsWith("settings: recording 4 ")));
    EXPECT_FALSE(list->LoadReport().fileDamaged) << "a repaired value is no damaged file";

    list = Restart(std::move(list));
    EXPECT_TRUE(list->LoadReport().repairs.empty());
    EXPECT_TRUE(SettingsLoadLogLines(list->LoadReport()).empty());
    EXPECT_EQ(list->At(2).m_bufferKB, 1024);
    EXPECT_EQ(list->At(3).m_name, mark + "[2Jclear" + mark + "screen");
}

// A zone name the time zone database does not know may be one a later database knows: it is kept as stored, through
// every save, and each load says once which recording will not start until it is corrected.
TEST_F(RecordingListStoreTest, UnknownZoneIsKeptAndReportedOnEveryLoad) {
    m_store.reset();
    std::vector<StoredRecording> stored(3);
    const std::pair<const char*, const char*> entries[] = {
        {"Berlin Jazz", "Europe/Berlin"}, {"Red Planet", "Mars/Olympus"}, {"Escaped", "Bad\x1bZone"}};
    for (std::size_t i = 0; i < stored.size(); ++i) {
        stored[i].name = entries[i].first;
        stored[i].zone = entries[i].second;
    }
    ASSERT_TRUE(WriteStoredSettings(m_dir / "log", stored));
    m_store = OpenStore();

    auto list = LoadList();
    ASSERT_EQ(list->Count(), stored.size());
    const std::string mark(kControlPlaceholder);
    const std::vector<std::string> expected = {
        "recording 1 (\"Red Planet\"): unknown time zone \"Mars/Olympus\"; the recording will not start until it is "
        "corrected",
        "recording 2 (\"Escaped\"): unknown time zone \"Bad" + mark +
            "Zone\"; the recording will not start until it is corrected"};
    EXPECT_EQ(list->LoadReport().faultsKept, expected);
    EXPECT_TRUE(list->LoadReport().repairs.empty()) << "nothing was changed";
    EXPECT_THAT(SettingsLoadLogLines(list->LoadReport()),
                ElementsAre("settings: " + expected[0], "settings: " + expected[1]));
    EXPECT_FALSE(list->LoadReport().fileDamaged);
    EXPECT_EQ(list->At(1).m_zone, "Mars/Olympus");
    EXPECT_EQ(list->At(2).m_zone, "Bad\x1bZone") << "kept byte for byte, only the log line replaces the escape";

    ASSERT_TRUE(list->Save(false));
    list = Restart(std::move(list));
    EXPECT_EQ(list->At(1).m_zone, "Mars/Olympus") << "a save never erases it";
    EXPECT_EQ(list->LoadReport().faultsKept, expected);
}

// A file of an earlier version holds no ids: each entry gets its own on loading, the next save stores it and every
// later load keeps it. Ids that are malformed or another entry's are replaced, each said once.
TEST_F(RecordingListStoreTest, StableIdsAreGivenOnLoadAndKeptAcrossRestarts) {
    m_store.reset();
    std::vector<StoredRecording> stored(5);
    for (std::size_t i = 0; i < stored.size(); ++i) {
        stored[i].name = "entry " + std::to_string(i);
    }
    stored[1].id = "0a1b2c3d";
    stored[2].id = "0a1b2c3d"; // a copied section
    stored[3].id = "Jazz\x1b";
    ASSERT_TRUE(WriteStoredSettings(m_dir / "log", stored));
    m_store = OpenStore();

    auto list = LoadList();
    ASSERT_EQ(list->Count(), stored.size());
    std::set<std::string> ids;
    for (std::size_t i = 0; i < list->Count(); ++i) {
        EXPECT_TRUE(IsEntryId(list->At(i).m_id)) << list->At(i).m_id;
        ids.insert(list->At(i).m_id);
    }
    EXPECT_EQ(ids.size(), stored.size()) << "ids are unique within the list";
    EXPECT_EQ(list->At(1).m_id, "0a1b2c3d");
    const std::string mark(kControlPlaceholder);
    EXPECT_THAT(list->LoadReport().repairs,
                ElementsAre("recording 2 (\"entry 2\"): the id \"0a1b2c3d\" was malformed or another recording's; it "
                            "is now \"" +
                                list->At(2).m_id + "\"",
                            "recording 3 (\"entry 3\"): the id \"Jazz" + mark +
                                "\" was malformed or another recording's; it is now \"" + list->At(3).m_id + "\""));

    std::vector<std::string> before;
    for (std::size_t i = 0; i < list->Count(); ++i) {
        before.push_back(list->At(i).m_id);
    }
    list = Restart(std::move(list));
    EXPECT_TRUE(list->LoadReport().repairs.empty());
    for (std::size_t i = 0; i < list->Count(); ++i) {
        EXPECT_EQ(list->At(i).m_id, before[i]) << i;
        EXPECT_EQ(OnDiskString(QStringLiteral("recording %1/id").arg(i)), before[i]) << i;
    }
}

TEST_F(RecordingListStoreTest, NegativeCountIsReportedAsDamagedAndEverySectionIsRead) {
    PutConf("[General]\nrecordings=-5\n[recording%200]\nrecording%20name=a\n[recording%202]\nrecording%20name=c\n");
    auto list = LoadList();
    EXPECT_THAT(Names(*list), ElementsAre("a", "c"));
    const SettingsLoadReport& report = list->LoadReport();
    EXPECT_EQ(report.sectionsMissing, 0u);
    EXPECT_EQ(report.damagedCount, "-5");
    EXPECT_THAT(SettingsLoadLogLines(report),
                ElementsAre("settings: the count of recordings in " + ConfPath().string() +
                            " is damaged (\"-5\"); every recording section found was read instead: 2 entries"));

    // The next save writes the true count, and the load after it has nothing to say.
    list = Restart(std::move(list));
    EXPECT_EQ(OnDiskString(QStringLiteral("recordings")), "2");
    EXPECT_TRUE(SettingsLoadLogLines(list->LoadReport()).empty());
    list.reset();

    // A count above the sections there are is no damage: the sections missing are said as such.
    PutConf("[General]\nrecordings=3\n[recording%200]\nrecording%20name=a\n");
    EXPECT_THAT(SettingsLoadLogLines(LoadList()->LoadReport()),
                ElementsAre("settings: 2 counted recording sections were missing from " + ConfPath().string() +
                            "; the list holds the 1 entry found"));
}

} // namespace
