#pragma once

#include "history/HistoryRecord.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class SqliteDatabase;
class HistoryStore;

// How long a write waits for a lock another connection holds before it gives up and says so.
inline constexpr std::chrono::milliseconds kHistoryBusyTimeout{5000};

// What opening the history gave: the store, or nothing when it cannot be used now; and what happened, in words
// for the activity log (a damaged file moved aside, a locked or unreadable one).
struct HistoryOpenResult {
    std::unique_ptr<HistoryStore> m_store;
    std::vector<std::string> m_notes;
};

// The history of every recording window, in one SQLite file. One connection, used from one thread at a time.
// The writes and reads throw SqliteError when SQLite fails (IsLocked() when another process holds the file longer
// than the busy timeout); the what() text says why in words.
class HistoryStore {
public:
    // Opens the file at path, creating it (mode 0600, its missing folders 0700) with the latest schema, or bringing
    // an older one up to it. A file that is not SQLite or fails its integrity check is renamed once to
    // "<name>.damaged-<UTC time of now>" (never over an earlier copy) and a fresh one begun. now: seconds since
    // 1970-01-01 UTC, for that name.
    static HistoryOpenResult Open(const std::filesystem::path& path, std::int64_t now,
                                  std::chrono::milliseconds busyTimeout = kHistoryBusyTimeout);

    // Opens an existing file for reading only: no history is made, nothing is migrated or moved aside, so a reader
    // (the history command, the window's history view) never changes what the program keeps. (SQLite may add the
    // file's -wal and -shm companions, with the file's own mode, to read a file in write-ahead mode.) Throws
    // SqliteError when the file is missing, damaged or locked, HistorySchemaTooNew for a newer program's file.
    static std::unique_ptr<HistoryStore> OpenForReading(const std::filesystem::path& path,
                                                        std::chrono::milliseconds busyTimeout = kHistoryBusyTimeout);

    ~HistoryStore();
    HistoryStore(const HistoryStore&) = delete;
    HistoryStore& operator=(const HistoryStore&) = delete;

    const std::filesystem::path& Path() const { return m_path; }

    // The record of entryId's window planned from plannedStart: a new, open one, or the one an earlier run of the
    // program began for the same window. Returns the record's id.
    std::int64_t OpenWindow(const HistoryWindow& window);
    // The same for a window without padding, run by a punctual program.
    std::int64_t OpenWindow(const std::string& entryId, const std::string& entryName, std::int64_t plannedStart,
                            std::int64_t plannedEnd);
    // Takes back the outcome of a closed record whose window records again (the user stopped it, then edited the
    // entry, which lets it start in the same window).
    void ReopenWindow(std::int64_t recordId);
    // A new part of the record whose first byte arrived at firstByte; returns the part's id.
    std::int64_t AddPart(std::int64_t recordId, const std::string& file, std::int64_t firstByte);
    // The part's file was renamed; the titles that named it follow.
    void RenamePart(std::int64_t partId, const std::string& file);
    // The part's last byte so far and its size in bytes.
    void ExtendPart(std::int64_t partId, std::int64_t lastByte, std::int64_t bytes);
    // A failure at time. The same reason as the record's last failure, with no part begun since, counts as a repeat
    // of it instead of a new line.
    void AddFailure(std::int64_t recordId, std::int64_t time, const std::string& reason);
    // A track title that began in file at seconds of its playing time, announced at time.
    void AddTitle(std::int64_t recordId, const HistoryTitle& title);
    // Makes the outcome final; stoppedBy names who stopped the window, empty when nobody did.
    void CloseWindow(std::int64_t recordId, HistoryOutcome outcome, std::int64_t closedAt,
                     const std::string& stoppedBy = {});

    // The last moment the program was known to run.
    void WriteHeartbeat(std::int64_t time);
    std::optional<std::int64_t> ReadHeartbeat();

    // The matching records, newest planned start first, each with its parts and failures in order.
    std::vector<HistoryRecord> Records(const HistoryQuery& query = {});

private:
    HistoryStore(std::filesystem::path path, std::unique_ptr<SqliteDatabase> database);

    std::filesystem::path m_path;
    std::unique_ptr<SqliteDatabase> m_database;
};
