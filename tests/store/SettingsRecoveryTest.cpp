// Settings files damaged by hand: what the load recovers, the dated copy of the damaged file, the backup a save
// keeps of the file it replaces, and what the next save writes.

#include "model/RecordingList.h"
#include "store/ProfileStore.h"
#include "tests/store/StoreFixture.h"
#include "tests/support/TzGuard.h"

#include <gmock/gmock.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

// 2023-11-14 22:13:20 UTC
constexpr std::int64_t kLoadTime = 1'700'000'000;

class SettingsRecoveryTest : public RecordingListStoreFixture {
protected:
    SettingsRecoveryTest() : RecordingListStoreFixture(kLoadTime) {}

    // Saves a list of the given names as the program does, closes the store and returns the file it wrote.
    std::string SaveGoodFile(const std::vector<std::string>& names) {
        {
            auto list = LoadList();
            for (const std::string& name : names) {
                auto entry = std::make_unique<CRecording>();
                entry->m_type = RecordingType::Daily;
                entry->m_start = 1'600'000'000;
                entry->m_duration = 30;
                entry->m_bufferKB = 64;
                entry->m_url = "http://host.example/" + name;
                entry->m_name = name;
                entry->m_destDir = "/rec/";
                list->Append(std::move(entry));
            }
            // Saved twice, as a run that ends without changes does: the backup then holds this file too.
            list->Save(false);
        }
        m_store = OpenStore();
        return ReadFileBytes(ConfPath());
    }

    std::filesystem::path BackupPath() const { return ConfPath().string() + ".bak"; }
    std::filesystem::path DamagedCopyPath() const { return ConfPath().string() + ".damaged-20231114-221320"; }

    // The names of the files beside the settings file, other than the file itself.
    std::vector<std::string> FilesBeside() const {
        std::vector<std::string> names;
        for (const auto& file : std::filesystem::directory_iterator(ConfPath().parent_path())) {
            if (file.path() != ConfPath()) {
                names.push_back(file.path().filename().string());
            }
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    TzGuard m_zone{"UTC0"};
};

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
}

// Hand edits of a good file that the INI reader does not read whole: a quote or a backslash that runs a line into
// the lines after it swallows every section below.
TEST_F(SettingsRecoveryTest, DamagedFileIsKeptReadAsFarAsItCanBeAndSavedWithoutLosingWhatWasRead) {
    struct Case {
        const char* what;
        std::string (*damage)(const std::string& good);
    };
    const Case cases[] = {
        {"stray quote in logfile", [](const std::string& good) { return Replaced(good, "logfile=", "logfile=\""); }},
        {"random bytes before a section",
         [](const std::string& good) {
             return Replaced(good, "[recording%201]", std::string("\x93\"\x01\xfe\\\n[recording%201]"));
         }},
        {"stray quote in a value of the first section",
         [](const std::string& good) { return Replaced(good, "url=http://host.example/a", "url=\"http://x"); }},
        {"quote after a section header",
         [](const std::string& good) { return Replaced(good, "[recording%201]", "[recording%201] \"b"); }},
        {"backslash at the end of a line",
         [](const std::string& good) { return Replaced(good, "[recording%201]", "x=\\\n[recording%201]"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_store.reset();
        std::filesystem::remove_all(ConfPath().parent_path());
        m_store = OpenStore();
        const std::string good = SaveGoodFile({"a", "b", "c"});
        const std::string damaged = c.damage(good);
        PutConf(damaged);

        auto list = LoadList();
        EXPECT_THAT(Names(*list), ElementsAre("a", "b", "c"));
        const SettingsLoadReport& report = list->LoadReport();
        EXPECT_TRUE(report.fileDamaged);
        EXPECT_EQ(report.sectionsRead, 3u);
        EXPECT_EQ(report.damagedCopy, DamagedCopyPath().string());
        EXPECT_EQ(ReadFileBytes(DamagedCopyPath()), damaged);
        EXPECT_EQ(ModeOf(DamagedCopyPath()), 0600u);
        EXPECT_THAT(SettingsRecoveryNotice(report), HasSubstr(DamagedCopyPath().string()));

        // The save writes what was read; the backup stays the last good file, which the damaged one would
        // otherwise have replaced (the dated copy keeps the damaged one).
        const std::string backupBefore = ReadFileBytes(BackupPath());
        ASSERT_TRUE(list->Save(false));
        EXPECT_EQ(OnDiskString(QStringLiteral("recordings")), "3");
        EXPECT_EQ(OnDiskString(QStringLiteral("recording 2/recording name")), "c");
        EXPECT_EQ(ReadFileBytes(BackupPath()), backupBefore);
        EXPECT_EQ(backupBefore, good);
        list.reset();

        m_store = OpenStore();
        list = LoadList();
        EXPECT_THAT(Names(*list), ElementsAre("a", "b", "c"));
        EXPECT_FALSE(list->LoadReport().fileDamaged);
        EXPECT_THAT(SettingsRecoveryNotice(list->LoadReport()), IsEmpty());
    }
}

TEST_F(SettingsRecoveryTest, StrayQuoteInLogfileNeverSavesAnEmptyListOverRecordings) {
    PutConf("[General]\nlogfile=\"/var/log/q.log\nrecordings=2\nstandard%20target%20directory=/srv/\n"
            "[recording%200]\nrecording%20name=a\n[recording%201]\nrecording%20name=b\n");
    auto list = LoadList();
    EXPECT_EQ(list->m_standardTargetDir, "/srv/");
    // The damaged line is left out: its value takes the default rather than the rest of the file.
    EXPECT_EQ(list->m_logFile, Home() + "/Wendlow.log");
    list.reset();
    EXPECT_EQ(OnDiskString(QStringLiteral("recordings")), "2");
    EXPECT_EQ(OnDiskString(QStringLiteral("recording 1/recording name")), "b");
}

// A counted section absent from the file gives no entry; one that lacks only some values gives one with defaults.
TEST_F(SettingsRecoveryTest, CountedSectionsMissingFromTheFileGiveNoEntryAndTheTrueCountIsSaved) {
    struct Case {
        const char* count;
        const char* sections;
        std::vector<std::string> names;
        std::uint32_t missing;
        bool countDamaged = false;
    };
    // A count that reads as negative is damaged rather than counting billions of missing sections (see
    // damagedCount); every section there is gives an entry all the same.
    const Case cases[] = {
        {"4294967295",
         "[recording%200]\nrecording%20name=a\n[recording%201]\nrecording%20name=b\n",
         {"a", "b"},
         0,
         true},
        {"-1", "[recording%200]\nrecording%20name=a\n[recording%201]\nrecording%20name=b\n", {"a", "b"}, 0, true},
        {"4", "[recording%201]\nrecording%20name=b\n[recording%203]\nduration=5\n", {"b", "fm4"}, 2},
        // Sections above the count are left over from a longer list, and sections Save never writes are no entries.
        {"2",
         "[recording%200]\nrecording%20name=a\n[recording%202]\nrecording%20name=stale\n[recording%2001]\nx=1\n",
         {"a"},
         1},
        {"0", "[recording%200]\nrecording%20name=a\n", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.count) + " " + c.sections);
        PutConf(std::string("[General]\nrecordings=") + c.count + "\n" + c.sections);
        auto list = LoadList();
        EXPECT_EQ(Names(*list), c.names);
        EXPECT_EQ(list->LoadReport().sectionsMissing, c.missing);
        EXPECT_EQ(!list->LoadReport().damagedCount.empty(), c.countDamaged);
        EXPECT_FALSE(list->LoadReport().fileDamaged);
        ASSERT_TRUE(list->Save(false));
        EXPECT_EQ(OnDiskString(QStringLiteral("recordings")), std::to_string(c.names.size()));
        list.reset();
        // A file that was read whole is not copied.
        EXPECT_THAT(FilesBeside(), testing::Not(testing::Contains(testing::StartsWith("quillmoor.conf.damaged"))));
    }
}

TEST_F(SettingsRecoveryTest, EverySaveKeepsTheFileItReplacesAsOwnerOnlyBackup) {
    const std::string first = SaveGoodFile({"a"});
    std::filesystem::permissions(ConfPath(), std::filesystem::perms(0644)); // as a hand copy might leave it
    auto list = LoadList();
    list->At(0).m_name = "renamed";
    ASSERT_TRUE(list->Save(false));
    EXPECT_EQ(ReadFileBytes(BackupPath()), first);
    EXPECT_EQ(ModeOf(BackupPath()), 0600u);

    const std::string second = ReadFileBytes(ConfPath());
    list->At(0).m_name = "again";
    ASSERT_TRUE(list->Save(false));
    EXPECT_EQ(ReadFileBytes(BackupPath()), second); // one generation
    // Written through a temporary file and a rename: nothing else is left beside the settings file.
    EXPECT_THAT(FilesBeside(), ElementsAre("quillmoor.conf.bak"));
}

TEST_F(SettingsRecoveryTest, CopyOfADamagedFileNeverReplacesAnEarlierOne) {
    const std::string damaged = "[General]\nrecordings=1\nlogfile=\"x\n[recording%200]\nrecording%20name=a\n";
    WriteConf(damaged);
    WriteFileBytes(DamagedCopyPath(), "earlier");
    PutConf(damaged);
    auto list = LoadList();
    const SettingsLoadReport& report = list->LoadReport();
    EXPECT_TRUE(report.fileDamaged);
    EXPECT_EQ(ReadFileBytes(DamagedCopyPath()), "earlier");
    ASSERT_FALSE(report.damagedCopy.empty());
    EXPECT_NE(report.damagedCopy, DamagedCopyPath().string());
    EXPECT_EQ(ReadFileBytes(report.damagedCopy), damaged);
}

// Each command loads the list anew: the same damaged bytes are copied once, and a new damage gets its own copy.
TEST_F(SettingsRecoveryTest, DamagedFileIsCopiedOncePerDistinctContent) {
    const std::string damaged = "[General]\nrecordings=1\nlogfile=\"x\n[recording%200]\nrecording%20name=a\n";
    PutConf(damaged);
    const auto clock = [] { return kLoadTime; };
    std::string firstCopy;
    for (int load = 0; load < 3; ++load) {
        SCOPED_TRACE(load);
        m_store = OpenStore();
        CRecordingList list; // no store of its own: it is never saved, as with a command that only reads
        const SettingsLoadReport report = m_store->LoadRecordingList(list, clock);
        ASSERT_TRUE(report.fileDamaged);
        if (load == 0) {
            firstCopy = report.damagedCopy;
        }
        EXPECT_EQ(report.damagedCopy, firstCopy);
    }
    EXPECT_THAT(FilesBeside(), ElementsAre(DamagedCopyPath().filename().string()));

    const std::string otherDamage = damaged + "z=\"y\n";
    PutConf(otherDamage);
    CRecordingList list;
    const SettingsLoadReport report = m_store->LoadRecordingList(list, clock);
    ASSERT_FALSE(report.damagedCopy.empty());
    ASSERT_NE(report.damagedCopy, firstCopy);
    EXPECT_EQ(ReadFileBytes(report.damagedCopy), otherDamage);
    EXPECT_EQ(ReadFileBytes(firstCopy), damaged);
}

// Any bytes before a section: whatever the reader can make of them, the sections after them are all read.
TEST_F(SettingsRecoveryTest, RandomBytesBeforeASectionLoseNoSectionAfterThem) {
    std::mt19937 random(20240917);
    for (int round = 0; round < 30; ++round) {
        std::string garbage(64, '\0');
        for (char& byte : garbage) {
            byte = static_cast<char>(random() % 256);
        }
        // The bytes end their own line, as an insertion by hand would.
        PutConf("[General]\nrecordings=2\n[recording%200]\nrecording%20name=a\n" + garbage +
                "\n[recording%201]\nrecording%20name=b\n");
        auto list = LoadList();
        ASSERT_GE(list->Count(), 1u) << round;
        EXPECT_EQ(list->At(list->Count() - 1).m_name, "b") << round;
        EXPECT_EQ(list->At(0).m_name, "a") << round;
        list->Save(true);
    }
}

} // namespace
