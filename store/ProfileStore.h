#pragma once

#include "model/RecordingListStorage.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>

class QSettings;

// The user's own store of this application's settings: named sections of named 32-bit integers and strings,
// section "" being the top level. Backed by QSettings in native format and user scope (on Linux the INI file
// ~/.config/<organization>/<application>.conf, on Windows the registry).
//
// Reads never fail: a missing value, or one stored with the other kind, yields the caller's default. Writes are
// kept in memory until Sync, which is the one place that learns whether they reached the disk.
class ProfileStore final : public RecordingListStorage {
public:
    ProfileStore(const QString& organization, const QString& application);
    // A store over the INI file at that path, for reading a text other than the user's own settings.
    explicit ProfileStore(const QString& fileName);
    // Syncs what was written and not synced yet.
    ~ProfileStore();

    ProfileStore(const ProfileStore&) = delete;
    ProfileStore& operator=(const ProfileStore&) = delete;

    // Accepts decimal numbers from -2^31 to 2^32 - 1, taken as the 32 bits they stand for, so a value stored
    // unsigned ("4294967295") reads as -1 and its unsigned reading is unchanged.
    int GetProfileInt(const QString& section, const QString& entry, int defaultValue) const;
    // The same, empty when the value is missing or not such a number.
    std::optional<int> FindProfileInt(const QString& section, const QString& entry) const;
    QString GetProfileString(const QString& section, const QString& entry, const QString& defaultValue) const;
    // The names of the sections below the top level.
    QStringList Sections() const;

    // False when the store cannot be written at all; true only means the value is waiting for Sync.
    bool WriteProfileInt(const QString& section, const QString& entry, int value);
    bool WriteProfileString(const QString& section, const QString& entry, const QString& value);
    // Deletes a section below the top level with every value in it; pending until Sync like a write.
    bool RemoveSection(const QString& section);

    // Writes every pending value to disk (through a temporary file and a rename, so the file on disk is always
    // complete) and keeps the file readable by its owner only. False when the file could not be written; the
    // values stay pending and the next Sync tries again.
    //
    // The file it replaces is kept first as BackupFileName(), owner-only, one generation; a file marked damaged
    // is not, so the backup goes on holding the last good file.
    bool Sync();

    QString FileName() const;
    // FileName() with ".bak".
    QString BackupFileName() const;

    // Keeps the file as it is now beside it, as FileName() with ".damaged-YYYYMMDD-HHMMSS" (the local time of
    // the moment given; "-2", "-3", ... added when that name is taken), owner-only and never over another file.
    // Once the copy is written, the next Sync does not make the damaged file the backup. Returns the copy's
    // name; empty when no copy could be written (the damaged file then becomes the backup as usual). A file with the
    // same bytes as an earlier copy (by content hash) is not copied again: that copy's name is returned.
    QString KeepDamagedCopy(std::int64_t now);

    // The list's layout in the store: store/RecordingListStore.cpp.
    SettingsLoadReport LoadRecordingList(CRecordingList& list, const std::function<std::int64_t()>& clock) override;
    bool SaveRecordingList(const CRecordingList& list) override;

private:
    std::unique_ptr<QSettings> Open() const;
    void RestrictFileToOwner() const;

    void BackUpFile() const;
    // Whether values can be written, asked once between two Syncs.
    bool Writable();

    QString m_organization;
    QString m_application;
    QString m_fileName; // set for a store over a given file
    std::unique_ptr<QSettings> m_settings;
    bool m_unsynced = false;        // values written since the last successful Sync
    bool m_fileDamaged = false;     // the file on disk is not to become the backup
    std::optional<bool> m_writable; // Writable()'s answer since the last Sync
};
