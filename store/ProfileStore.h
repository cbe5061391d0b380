#pragma once

#include "model/RecordingListStorage.h"

#include <QString>
#include <QStringList>

#include <memory>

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
    // Syncs what was written and not synced yet.
    ~ProfileStore();

    ProfileStore(const ProfileStore&) = delete;
    ProfileStore& operator=(const ProfileStore&) = delete;

    // Accepts decimal numbers from -2^31 to 2^32 - 1, taken as the 32 bits they stand for, so a value stored
    // unsigned ("4294967295") reads as -1 and its unsigned reading is unchanged.
    int GetProfileInt(const QString& section, const QString& entry, int defaultValue) const;
    QString GetProfileString(const QString& section, const QString& entry, const QString& defaultValue) const;
    // The names of the sections below the top level.
    QStringList Sections() const;

    // False when the store cannot be written at all; true only means the value is waiting for Sync.
    bool WriteProfileInt(const QString& section, const QString& entry, int value);
    bool WriteProfileString(const QString& section, const QString& entry, const QString& value);

    // Writes every pending value to disk (through a temporary file and a rename, so the file on disk is always
    // complete) and keeps the file readable by its owner only. False when the file could not be written; the
    // values stay pending and the next Sync tries again.
    bool Sync();

    QString FileName() const;

    // The list's layout in the store: store/RecordingListStore.cpp.
    void LoadRecordingList(CRecordingList& list, const std::function<std::int64_t()>& clock) override;
    bool SaveRecordingList(const CRecordingList& list) override;

private:
    std::unique_ptr<QSettings> Open() const;
    void RestrictFileToOwner() const;

    QString m_organization;
    QString m_application;
    std::unique_ptr<QSettings> m_settings;
    bool m_unsynced = false; // values written since the last successful Sync
};
