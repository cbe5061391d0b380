/*
 * Drives ListOperations against a real list, store and settings file, and checks the outcome from
 * several sides: the returned result, the list in memory, the lines it reported and what a second
 * load finds on disk. The fixture wires one store, list, mutex and line sink to one set of
 * operations. No recorder runs here; tests set the run flags and run status on the entries
 * themselves, then see how a change treats them. Entries are addressed by index, and a removed one
 * keeps its index.
 */
#include "model/ListOperations.h"

#include "store/ProfileStore.h"
#include "tests/support/TempDir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QString>

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// The list's clock. The fixture's operations get kNow + 30 instead, so a stored moment tells which
// of the two clocks it came from.
constexpr std::int64_t kNow = 1'700'000'000;

// Sets no id. Two calls with the same name give equal settings, so an Edit with them changes
// nothing but what the edit itself resets.
RecordingSettings Named(const std::string& name) {
    RecordingSettings settings;
    settings.m_type = RecordingType::Daily;
    settings.m_start = kNow;
    settings.m_duration = 60;
    settings.m_url = "http://127.0.0.1:1/" + name;
    settings.m_name = name;
    settings.m_destDir = "/tmp/";
    return settings;
}

// A list over a real settings file in a temporary folder, and the operations over it.
class ListOperationsTest : public testing::Test {
protected:
    // With folderIsAFile the settings file's folder is a plain file, so nothing can be written.
    explicit ListOperationsTest(bool folderIsAFile = false) : m_storeFile(StorePath(folderIsAFile)) {}

    // Called from the constructor's initializer list, when m_folder is the only member already
    // built; it must not touch the others.
    std::filesystem::path StorePath(bool folderIsAFile) const {
        if (!folderIsAFile) {
            return m_folder / "quillmoor.conf";
        }
        // A path that runs through a plain file can't be created, whatever rights the user running
        // the test has.
        WriteFileBytes(m_folder / "not-a-folder", "x");
        return m_folder / "not-a-folder" / "quillmoor.conf";
    }

    // The names that a fresh load of the settings file finds, in stored order.
    std::vector<std::string> StoredNames() const {
        // A second store and list over the same path, so the names come from the file and not from
        // m_list. A removed entry doesn't show up here, although m_list still counts it.
        ProfileStore store(QString::fromStdString(m_storeFile.string()));
        CRecordingList loaded(&store, [] { return kNow; });
        std::vector<std::string> names;
        for (std::size_t i = 0; i < loaded.Count(); ++i) {
            names.push_back(loaded.At(i).m_name);
        }
        return names;
    }

    // Empties the collected lines as it returns them, so a second call sees just what was reported
    // in between. Tests also call it to drop the lines of their setup.
    std::vector<std::string> TakeLines() { return std::exchange(m_lines, {}); }

    // The order of these members matters: each is built from those above it. m_storeFile needs the
    // folder, m_store the path, m_list the store, and m_operations the list, the lock and the
    // lines. Destruction runs backwards, so the folder outlives its users.
    TempDir m_folder;
    std::filesystem::path m_storeFile;
    ProfileStore m_store{QString::fromStdString(m_storeFile.string())};
    CRecordingList m_list{&m_store, [] { return kNow; }};
    std::mutex m_lock;
    std::vector<std::string> m_lines;
    ListOperations m_operations{m_list, m_lock, [this](const std::string& line) { m_lines.push_back(line); },
                                [] { return kNow + 30; }};
};

TEST_F(ListOperationsTest, EveryChangeIsOnDiskWhenItReturns) {
    ASSERT_TRUE(m_operations.Add(Named("news")).m_saved);
    ASSERT_TRUE(m_operations.Add(Named("jazz")).m_saved);
    EXPECT_THAT(StoredNames(), ElementsAre("news", "jazz"));

    // The copy goes to the end of the list: with two entries present it gets index 2, and its name
    // is the source's with " copy" added.
    const ListChange copy = m_operations.Duplicate(1);
    EXPECT_TRUE(copy.m_applied && copy.m_saved);
    EXPECT_EQ(copy.m_index, 2u);
    EXPECT_THAT(StoredNames(), ElementsAre("news", "jazz", "jazz copy"));

    // This overload changes the entry in place through a function, so fields it doesn't touch stay
    // as they are; the one below replaces the settings as a whole.
    EXPECT_TRUE(m_operations.Edit(0, [](CRecording& entry) { entry.m_name = "morning news"; }).m_saved);
    EXPECT_THAT(StoredNames(), ElementsAre("morning news", "jazz", "jazz copy"));

    EXPECT_TRUE(m_operations.Remove(1).m_saved);
    EXPECT_THAT(StoredNames(), ElementsAre("morning news", "jazz copy"));
    // The removed entry stays in memory, in its place, until an edit restores it.
    ASSERT_EQ(m_list.Count(), 3u);
    EXPECT_TRUE(m_list.At(1).m_isRemoved);
    EXPECT_TRUE(m_operations.Edit(1, Named("jazz")).m_saved);
    EXPECT_FALSE(m_list.At(1).m_isRemoved);
    EXPECT_THAT(StoredNames(), ElementsAre("morning news", "jazz", "jazz copy"));
    // One line per change, naming the entry, its id and who changed it.
    const std::string news = m_list.At(0).m_id;
    const std::string jazz = m_list.At(1).m_id;
    const std::string copyId = m_list.At(2).m_id;
    EXPECT_THAT(TakeLines(), ElementsAre("Added news (id " + news + ") from the window",
                                         "Added jazz (id " + jazz + ") from the window",
                                         "Added jazz copy (id " + copyId + ") from the window",
                                         "Changed morning news (id " + news + ") from the window",
                                         "Removed jazz (id " + jazz + ") from the window",
                                         "Restored jazz (id " + jazz + ") from the window"));
}

TEST_F(ListOperationsTest, ChangesFromTheCommandLineSaySo) {
    // Works on the fixture's own list, under the same mutex, and reports to the same lines; only
    // the source differs. The fixture names no source, and its lines say "from the window".
    ListOperations commandLine(
        m_list, m_lock, [this](const std::string& line) { m_lines.push_back(line); }, [] { return kNow; },
        ChangeSource::CommandLine);
    commandLine.Add(Named("Jazz Hour"));
    const std::string id = m_list.At(0).m_id;
    commandLine.Edit(0, Named("Jazz Hour"));
    commandLine.Remove(0);
    EXPECT_THAT(TakeLines(), ElementsAre("Added Jazz Hour (id " + id + ") from the command line",
                                         "Changed Jazz Hour (id " + id + ") from the command line",
                                         "Removed Jazz Hour (id " + id + ") from the command line"));
}

// Add and Duplicate give the new entry an id of its own; Edit keeps the entry's, even from settings that carry
// another.
TEST_F(ListOperationsTest, AnEntryKeepsItsIdThroughEditsAndACopyGetsItsOwn) {
    RecordingSettings settings = Named("a");
    settings.m_id = "0a1b2c3d";
    const std::size_t index = m_operations.Add(settings).m_index;
    const std::string id = m_list.At(index).m_id;
    EXPECT_NE(id, "0a1b2c3d") << "a new entry's id is the list's";

    // The name changes and the id doesn't, which shows that the edit was applied and only the
    // foreign id was left out.
    RecordingSettings edited = Named("b");
    edited.m_id = "feedf00d";
    ASSERT_TRUE(m_operations.Edit(index, edited).m_applied);
    EXPECT_EQ(m_list.At(index).m_id, id);
    EXPECT_EQ(m_list.At(index).m_name, "b");

    const std::size_t copy = m_operations.Duplicate(index).m_index;
    EXPECT_NE(m_list.At(copy).m_id, id);
    EXPECT_EQ(m_list.At(copy).m_name, "b copy");
}

TEST_F(ListOperationsTest, ChangedSettingsAreOnDiskWithTheList) {
    m_operations.Add(Named("news"));
    ASSERT_TRUE(m_operations.ChangeSettings("/srv/radio/", "/srv/radio/quillmoor.log"));

    // StoredNames() returns names alone, so the two list-wide settings are read through a load of
    // their own.
    ProfileStore store(QString::fromStdString(m_storeFile.string()));
    CRecordingList loaded(&store, [] { return kNow; });
    EXPECT_EQ(loaded.m_standardTargetDir, "/srv/radio/");
    EXPECT_EQ(loaded.m_logFile, "/srv/radio/quillmoor.log");
    EXPECT_THAT(StoredNames(), ElementsAre("news"));
}

TEST_F(ListOperationsTest, AnIndexOutsideTheListChangesAndSavesNothing) {
    m_operations.Add(Named("news"));
    // With one entry, index 1 is the first invalid one. The last case is the largest std::size_t:
    // a range check that added 1 to it would wrap to 0 and let it pass.
    const std::vector<std::function<ListChange()>> changes = {
        [this] { return m_operations.Edit(1, Named("x")); },
        [this] { return m_operations.Remove(1); },
        [this] { return m_operations.Duplicate(7); },
        [this] { return m_operations.StopRun(static_cast<std::size_t>(-1)); },
    };
    for (const auto& change : changes) {
        const ListChange result = change();
        EXPECT_FALSE(result.m_applied);
        EXPECT_FALSE(result.m_saved);
    }
    EXPECT_EQ(m_list.Count(), 1u);
    EXPECT_FALSE(m_operations.SnapshotOf(1).has_value());
}

TEST_F(ListOperationsTest, StopAsksTheRunningRecorderToEndAndRemembersTheMoment) {
    m_operations.Add(Named("idle"));
    m_operations.Add(Named("live"));
    // The reference is used across later operations, which works because changes keep the entry
    // object where it is.
    CRecording& live = m_list.At(1);
    live.m_isRecording = true;
    TakeLines();

    // An entry that isn't recording has nothing to stop: the call counts as not applied and leaves
    // no stop time behind.
    const ListChange idleStop = m_operations.StopRun(0);
    EXPECT_FALSE(idleStop.m_applied);
    EXPECT_FALSE(m_list.At(0).m_userStoppedAt.has_value());

    const ListChange stop = m_operations.StopRun(1);
    EXPECT_TRUE(stop.m_applied);
    EXPECT_TRUE(stop.m_saved);
    EXPECT_TRUE(live.m_stopRequested);
    // Compares equal only if the optional holds a value. The 30 shows that the time is from the
    // operations' clock, not the list's.
    EXPECT_EQ(live.m_userStoppedAt, kNow + 30);
    EXPECT_THAT(TakeLines(), ElementsAre("live: stopped by the user"));

    // The recorder ends; its result says the user stopped it. An edit forgets the stop.
    live.m_runStatus.EndRun(kNow + 31);
    live.m_isRecording = false;
    EXPECT_TRUE(m_operations.SnapshotOf(1)->m_status.m_lastResult.m_stoppedByUser);
    // The settings equal those the entry already has, so it is the edit as such that clears the
    // stop, not a difference in a field.
    m_operations.Edit(1, Named("live"));
    EXPECT_FALSE(live.m_userStoppedAt.has_value());
}

TEST_F(ListOperationsTest, RemovingARunningEntryStopsItAndRemovesIt) {
    m_operations.Add(Named("live"));
    CRecording& live = m_list.At(0);
    live.m_isRecording = true;
    TakeLines();
    // A failed run already on its way out is still kept from starting again.
    live.m_stopRequested = true;

    EXPECT_TRUE(m_operations.Remove(0).m_saved);
    EXPECT_TRUE(live.m_isRemoved);
    EXPECT_TRUE(live.m_stopRequested);
    EXPECT_EQ(live.m_userStoppedAt, kNow + 30);
    // The stop is reported before the removal.
    EXPECT_THAT(TakeLines(),
                ElementsAre("live: stopped by the user", "Removed live (id " + live.m_id + ") from the window"));
    EXPECT_THAT(StoredNames(), IsEmpty());
}

// The file as read again, matched by id: the running entry stays the same object with its run, an entry the user
// stopped keeps its stop through a change, one gone from the file is stopped and removed, one removed earlier comes
// back, and a new one is appended with its id. Without save nothing is written: the file already holds it.
TEST_F(ListOperationsTest, ReloadMatchesEntriesByIdAndKeepsWhatRuns) {
    for (const char* name : {"live", "stopped", "gone", "back"}) {
        m_operations.Add(Named(name));
    }
    // These references are read again after Reload, so they also prove that it updates the
    // existing objects and doesn't replace them.
    CRecording& live = m_list.At(0);
    live.m_isRecording = true;
    CRecording& stopped = m_list.At(1);
    stopped.m_userStoppedAt = kNow;
    CRecording& gone = m_list.At(2);
    gone.m_isRecording = true;
    // "back" is now marked as removed but still sits at index 3, ready for the reload to bring it
    // back.
    m_operations.Remove(3);
    TakeLines();
    const std::string savedBefore = ReadFileBytes(m_storeFile);

    CRecordingList fresh;
    // Index 2 is left out, which is how "gone" disappears from the file. The settings carry the
    // ids that Reload matches by, and a duration of 90 instead of 60 makes "stopped" the one
    // changed entry.
    for (std::size_t index : {std::size_t{0}, std::size_t{1}, std::size_t{3}}) {
        RecordingSettings settings = RecordingSettings::Of(m_list.At(index));
        if (index == 1) {
            settings.m_duration = 90;
        }
        auto entry = std::make_unique<CRecording>();
        settings.ApplyTo(*entry);
        fresh.Append(std::move(entry));
    }
    auto added = std::make_unique<CRecording>();
    Named("new").ApplyTo(*added);
    // Named() gives no id, so it is set on the entry itself, as if it had been read from the file.
    added->m_id = "beef0001";
    fresh.Append(std::move(added));
    fresh.m_logFile = "/tmp/other.log";

    const ListReload reload = m_operations.Reload(fresh, false);
    EXPECT_THAT(reload.m_added, ElementsAre("back", "new"));
    EXPECT_THAT(reload.m_changed, ElementsAre("stopped"));
    EXPECT_THAT(reload.m_removed, ElementsAre("gone"));
    EXPECT_TRUE(live.m_isRecording);
    EXPECT_FALSE(live.m_stopRequested);
    EXPECT_EQ(stopped.m_duration, 90u);
    EXPECT_EQ(stopped.m_userStoppedAt, kNow);
    EXPECT_TRUE(gone.m_isRemoved);
    EXPECT_TRUE(gone.m_stopRequested);
    // What was added, changed or removed is told by the returned ListReload; the only line is the
    // one for the stopped run.
    EXPECT_THAT(TakeLines(), ElementsAre("gone: stopped by the user"));
    EXPECT_FALSE(m_list.At(3).m_isRemoved);
    ASSERT_EQ(m_list.Count(), 5u);
    // In the fresh list "new" was at index 3. Here it is appended at 4, because "gone" keeps its
    // place.
    EXPECT_EQ(m_list.At(4).m_id, "beef0001");
    EXPECT_EQ(m_list.m_logFile, "/tmp/other.log");
    // The file still holds live, stopped and gone, as it did after Remove(3), although the list in
    // memory has moved on.
    EXPECT_EQ(ReadFileBytes(m_storeFile), savedBefore);

    // Read again unchanged: nothing to do.
    const ListReload again = m_operations.Reload(fresh, true);
    EXPECT_THAT(again.m_added, IsEmpty());
    EXPECT_THAT(again.m_changed, IsEmpty());
    EXPECT_THAT(again.m_removed, IsEmpty());
    EXPECT_TRUE(again.m_saved);
    // The first reload wrote nothing, so these names prove that a reload with save writes the list
    // even when it finds no difference.
    EXPECT_THAT(StoredNames(), ElementsAre("live", "stopped", "back", "new"));
}

TEST_F(ListOperationsTest, SnapshotCopiesSettingsFlagsAndRunStatus) {
    m_operations.Add(Named("news"));
    m_operations.Add(Named("jazz"));
    CRecording& jazz = m_list.At(1);
    // Plays the recorder's part: the flag and the run status are separate, and the snapshot has to
    // carry both.
    jazz.m_isRecording = true;
    jazz.m_runStatus.BeginRun(kNow);
    jazz.m_runStatus.Recording("jazz_2023-11-14_001.mp3");
    jazz.m_runStatus.AddBytes(4096);
    m_operations.Remove(0);

    const std::vector<RecordingSnapshot> entries = m_operations.Snapshot();
    ASSERT_EQ(entries.size(), 2u);
    // The removed entry is still in the snapshot, so m_index matches the list position that the
    // other operations take.
    EXPECT_EQ(entries[0].m_index, 0u);
    EXPECT_EQ(entries[0].m_settings.m_name, "news");
    EXPECT_TRUE(entries[0].m_isRemoved);
    EXPECT_EQ(entries[0].m_status.m_state, RunState::Idle);

    EXPECT_EQ(entries[1].m_index, 1u);
    EXPECT_EQ(entries[1].m_settings.m_url, "http://127.0.0.1:1/jazz");
    EXPECT_TRUE(entries[1].m_isRecording);
    EXPECT_EQ(entries[1].m_status.m_state, RunState::Recording);
    EXPECT_EQ(entries[1].m_status.m_currentFile, "jazz_2023-11-14_001.mp3");
    EXPECT_EQ(entries[1].m_status.m_bytes, 4096u);
    EXPECT_EQ(entries[1].m_status.m_runStarted, kNow);

    // The live byte count: a new snapshot has the bytes read since, the earlier one keeps its count.
    jazz.m_runStatus.AddBytes(1);
    const std::optional<RecordingSnapshot> later = m_operations.SnapshotOf(1);
    ASSERT_TRUE(later.has_value());
    EXPECT_EQ(later->m_status.m_bytes, 4097u);
    EXPECT_EQ(m_operations.Snapshot().at(1).m_status.m_bytes, 4097u);
    EXPECT_EQ(entries[1].m_status.m_bytes, 4096u);
}

class UnwritableListOperationsTest : public ListOperationsTest {
protected:
    // The base constructor makes the path unwritable before the store and the list are built on
    // it.
    UnwritableListOperationsTest() : ListOperationsTest(true) {}
};

TEST_F(UnwritableListOperationsTest, AFailedSaveIsReportedAndTheChangeStaysInMemory) {
    const ListChange added = m_operations.Add(Named("news"));
    EXPECT_TRUE(added.m_applied);
    // m_applied and m_saved are independent: the change was made, but it didn't reach the disk.
    EXPECT_FALSE(added.m_saved);
    ASSERT_EQ(m_list.Count(), 1u);
    EXPECT_FALSE(m_operations.Edit(0, Named("jazz")).m_saved);
    EXPECT_EQ(m_list.At(0).m_name, "jazz");
    // The plain bool tells whether the save worked, not whether the settings changed; the next
    // check finds the new folder in memory.
    EXPECT_FALSE(m_operations.ChangeSettings("/srv/", ""));
    EXPECT_EQ(m_list.m_standardTargetDir, "/srv/");
}

} // namespace
