/*
 * Exercises the settings store against real files: the tests write through the store or put
 * hand-made bytes in its place, then judge the outcome through a reopened store, the text on disk
 * or the file's permission bits. Stores are closed before another one reads their values back, by
 * an inner block or by being a temporary, so that what is read has been through the file. Broken
 * values must come back as the caller's default, and a failed save must not lose what was written.
 */
#include "store/ProfileStore.h"

#include "tests/store/StoreFixture.h"

#include <climits>
#include <string>
#include <vector>

namespace {

class ProfileStoreTest : public StoreFixture {
protected:
    // A store whose section "values" holds v0, v1, ... written by hand as each case's stored text.
    template <typename Case> std::unique_ptr<ProfileStore> StoreHolding(const std::vector<Case>& cases) const {
        // The stored text goes in raw, with no quoting or escaping, so the store parses just what
        // a person could have typed. With "-7" as the second case the file gets the line v1=-7.
        // Case needs a member named stored that appends to a std::string.
        std::string conf = "[values]\n";
        for (std::size_t i = 0; i < cases.size(); ++i) {
            conf += "v" + std::to_string(i) + "=" + cases[i].stored + "\n";
        }
        WriteConf(conf);
        return OpenStore();
    }
};

TEST_F(ProfileStoreTest, ValuesSurviveReopeningAndSectionEmptyIsTheTopLevel) {
    {
        auto store = OpenStore();
        EXPECT_TRUE(store->WriteProfileInt(QString(), QStringLiteral("recordings"), 3));
        EXPECT_TRUE(store->WriteProfileString(QString(), QStringLiteral("logfile"), QStringLiteral("/var/x.log")));
        EXPECT_TRUE(store->WriteProfileInt(QStringLiteral("recording 0"), QStringLiteral("type"), -5));
        // A null string is written here and must be found again as an empty value; the read below
        // passes "d" as default to tell the two apart.
        EXPECT_TRUE(store->WriteProfileString(QStringLiteral("recording 0"), QStringLiteral("url"), QString()));
        EXPECT_TRUE(store->Sync());
        EXPECT_EQ(store->FileName(), ToQString(ConfPath()));
    }
    auto store = OpenStore();
    EXPECT_EQ(store->GetProfileInt(QString(), QStringLiteral("recordings"), 0), 3);
    EXPECT_EQ(store->GetProfileString(QString(), QStringLiteral("logfile"), {}), QStringLiteral("/var/x.log"));
    EXPECT_EQ(store->GetProfileInt(QStringLiteral("recording 0"), QStringLiteral("type"), 1), -5);
    // Present but empty is not missing.
    const QString url =
        store->GetProfileString(QStringLiteral("recording 0"), QStringLiteral("url"), QStringLiteral("d"));
    EXPECT_TRUE(url.isEmpty());
    EXPECT_EQ(store->GetProfileString(QStringLiteral("recording 0"), QStringLiteral("nothing"), QStringLiteral("d")),
              QStringLiteral("d"));
    // A section that was never written yields the default just as a missing key does.
    EXPECT_EQ(store->GetProfileInt(QStringLiteral("recording 9"), QStringLiteral("type"), 77), 77);

    EXPECT_EQ(OnDiskString(QStringLiteral("recordings")), "3");
    EXPECT_EQ(OnDiskString(QStringLiteral("recording 0/type")), "-5");
}

TEST_F(ProfileStoreTest, HandEditedValuesReadAsIntegersOrTheDefault) {
    struct Case {
        std::string stored;
        int expected;
    };
    // Differs from every expected number below, so a fallback cannot pass for a parsed value, not
    // even for the stored 0.
    constexpr int kDefault = 4711;
    // Accepted are -2147483648 to 4294967295, and the upper half wraps to negative: 4294967295 is
    // 0xFFFFFFFF and reads as -1. One step beyond either end gives the default instead of a
    // truncated number.
    const std::vector<Case> cases = {
        {"42", 42},
        {"-7", -7},
        {"0", 0},
        {"2147483647", INT_MAX},
        {"-2147483648", INT_MIN},
        {"2147483648", INT_MIN}, // unsigned form of the same 32 bits
        {"4294967295", -1},
        {"4294967296", kDefault}, // more than 32 bits
        {"-2147483649", kDefault},
        {"99999999999999999999999", kDefault},
        {"abc", kDefault},
        {"12abc", kDefault},
        {"1.5", kDefault},
        {"", kDefault},
        {"1, 2", kDefault}, // read back as a list
        {"@Invalid()", kDefault},
        {"@Variant(\\0\\0\\0\\x7f\\0\\0\\0\\x5garbage)", kDefault},
    };
    auto store = StoreHolding(cases);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // The key is built from the index in the same way as in StoreHolding, so case i reads its
        // own line.
        EXPECT_EQ(store->GetProfileInt(QStringLiteral("values"), QStringLiteral("v%1").arg(i), kDefault),
                  cases[i].expected)
            << "stored: " << cases[i].stored;
    }
}

TEST_F(ProfileStoreTest, HandEditedValuesReadAsStringsOrTheDefault) {
    struct Case {
        std::string stored;
        QString expected;
    };
    // Not empty, so the case with empty stored text shows that an empty value is returned as such
    // and not replaced.
    const QString kDefault = QStringLiteral("default");
    // Quotes keep a comma inside one string, and a doubled @ stands for a literal leading one. A
    // single @ that introduces a typed value is no string and gives the default.
    const std::vector<Case> cases = {
        {"plain", QStringLiteral("plain")},
        {"", QString()},
        {"42", QStringLiteral("42")},
        {"\"a, b\"", QStringLiteral("a, b")},
        {"@@at", QStringLiteral("@at")},
        {"caf\xC3\xA9", QStringLiteral("caf\u00E9")},
        {"a, b", kDefault}, // an unquoted comma makes a list
        {"@Invalid()", kDefault},
        {"@ByteArray(raw)", kDefault},
    };
    auto store = StoreHolding(cases);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(store->GetProfileString(QStringLiteral("values"), QStringLiteral("v%1").arg(i), kDefault),
                  cases[i].expected)
            << "stored: " << cases[i].stored;
    }
}

TEST_F(ProfileStoreTest, GarbageFileGivesDefaultsAndIsReplacedBySync) {
    constexpr char kGarbage[] =
        "\0\x01\xff[[[recording 0\n=\n==\n[]\nrecordings\n\xc3(\n[General\n\x80=@Variant(\\xff)\n";
    // The length is passed because the first byte is a NUL, at which a plain C string would end;
    // the 1 taken off is the literal's own terminator.
    const std::string garbage(kGarbage, sizeof kGarbage - 1);
    WriteConf(garbage);
    {
        auto store = OpenStore();
        EXPECT_EQ(store->GetProfileInt(QString(), QStringLiteral("recordings"), 0), 0);
        EXPECT_EQ(store->GetProfileString(QString(), QStringLiteral("logfile"), QStringLiteral("d")),
                  QStringLiteral("d"));
        EXPECT_TRUE(store->WriteProfileInt(QString(), QStringLiteral("recordings"), 2));
        EXPECT_TRUE(store->Sync());
    }
    EXPECT_EQ(OpenStore()->GetProfileInt(QString(), QStringLiteral("recordings"), 0), 2);
}

TEST_F(ProfileStoreTest, StringsAreUtf8OnDisk) {
    const QString name = QStringLiteral("Gr\u00FC\u00DFe \u2603");
    {
        auto store = OpenStore();
        store->WriteProfileString(QStringLiteral("recording 0"), QStringLiteral("recording name"), name);
        ASSERT_TRUE(store->Sync());
    }
    // Searches the raw bytes, since an escaped spelling would also survive the reread below. The
    // literal is split because a hex escape swallows every hex digit after it, and the e would
    // become part of \x9F.
    EXPECT_NE(ReadFileBytes(ConfPath())
                  .find("Gr\xC3\xBC\xC3\x9F"
                        "e \xE2\x98\x83"),
              std::string::npos);
    EXPECT_EQ(OpenStore()->GetProfileString(QStringLiteral("recording 0"), QStringLiteral("recording name"), {}), name);
}

TEST_F(ProfileStoreTest, FileIsOwnerOnlyFromItsCreationOn) {
    auto store = OpenStore();
    // The value changes every round, so each sync has something to write and the mode is checked
    // after repeated saves, not just after the one that creates the file.
    for (int round = 0; round < 3; ++round) {
        store->WriteProfileInt(QString(), QStringLiteral("recordings"), round);
        ASSERT_TRUE(store->Sync());
        EXPECT_EQ(ModeOf(ConfPath()), 0600u) << "after save " << round;
    }
}

TEST_F(ProfileStoreTest, ValuesNeverSyncedAreWrittenOwnerOnlyOnClosing) {
    // The temporary store is destroyed at the end of this statement, and that alone has to bring
    // the value to disk.
    OpenStore()->WriteProfileInt(QString(), QStringLiteral("recordings"), 4);
    EXPECT_EQ(ModeOf(ConfPath()), 0600u);
    EXPECT_EQ(OnDiskString(QStringLiteral("recordings")), "4");
}

TEST_F(ProfileStoreTest, ExistingFileOpenToOthersIsTightened) {
    WriteConf("[General]\nlogfile=/tmp/a.log\n");
    // Set explicitly, so the starting mode does not depend on the umask.
    std::filesystem::permissions(ConfPath(), std::filesystem::perms(0644));
    auto store = OpenStore();
    store->WriteProfileInt(QString(), QStringLiteral("recordings"), 1);
    ASSERT_TRUE(store->Sync());
    EXPECT_EQ(ModeOf(ConfPath()), 0600u);
    EXPECT_EQ(OnDiskString(QStringLiteral("logfile")), "/tmp/a.log");
}

// Running as root, permissions do not stop a write, so these block the file's place with the wrong kind of entry.
TEST_F(ProfileStoreTest, SyncReportsAFailedWriteAndRetriesLater) {
    const std::vector<std::filesystem::path> blockers = {ConfPath(), ConfPath().parent_path()};
    for (const auto& blocker : blockers) {
        SCOPED_TRACE(blocker.string());
        // Clears what the previous round left; the second blocker needs the folder's own path free
        // to put a plain file there.
        std::filesystem::remove_all(ConfPath().parent_path());
        if (blocker == ConfPath()) {
            std::filesystem::create_directories(blocker); // a folder where the file belongs
        } else {
            WriteFileBytes(blocker, "not a folder");
        }
        auto store = OpenStore();
        store->WriteProfileInt(QString(), QStringLiteral("recordings"), 5);
        EXPECT_FALSE(store->Sync());
        store->WriteProfileString(QString(), QStringLiteral("logfile"), QStringLiteral("/l.log"));
        EXPECT_FALSE(store->Sync());

        std::filesystem::remove_all(blocker);
        // With the second blocker the folder itself is gone by now, so this sync has to create it
        // as well. The key is a new one, so the two earlier values can reach the disk only if the
        // store kept them through both failed syncs.
        store->WriteProfileInt(QString(), QStringLiteral("duration"), 9);
        EXPECT_TRUE(store->Sync());
        // What failed before went to disk with the later value.
        EXPECT_EQ(OnDiskString(QStringLiteral("recordings")), "5");
        EXPECT_EQ(OnDiskString(QStringLiteral("logfile")), "/l.log");
        EXPECT_EQ(OnDiskString(QStringLiteral("duration")), "9");
    }
}

} // namespace
