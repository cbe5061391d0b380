#pragma once

#include "model/ShowOutcome.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Times are seconds since 1970-01-01 00:00 UTC.

// One file of a window: from its first body byte to its last.
struct HistoryPart {
    std::int64_t m_id = 0;
    std::string m_file;
    std::int64_t m_firstByte = 0;
    std::int64_t m_lastByte = 0;
    std::int64_t m_bytes = 0;
};

// A failure, with the repeats of the same reason that followed it at once folded into m_count.
struct HistoryFailure {
    std::int64_t m_time = 0;     // of the first of the run
    std::int64_t m_lastTime = 0; // of the last of the run
    std::string m_reason;
    std::int64_t m_count = 1;
};

// A track title the station announced: in which part's file, where in its playing time, and when it came.
struct HistoryTitle {
    std::string m_file;
    double m_seconds = 0.0;
    std::int64_t m_time = 0;
    std::string m_title;
};

// One window of one entry.
struct HistoryRecord {
    std::int64_t m_id = 0;
    std::string m_entryId;
    std::string m_entryName; // as it was called at the time
    std::int64_t m_plannedStart = 0;
    std::int64_t m_plannedEnd = 0;
    // The window the recorder ran in: the planned show with its padding, cut at the next show's window.
    std::int64_t m_windowOpen = 0;
    std::int64_t m_windowClose = 0;
    std::int64_t m_lateSeconds = 0;            // the program started this long after the window opened
    std::optional<HistoryOutcome> m_outcome{}; // nothing while the window is open
    std::optional<std::int64_t> m_closedAt{};
    std::string m_stoppedBy{}; // empty unless someone stopped it
    std::vector<HistoryPart> m_parts{};
    std::vector<HistoryFailure> m_failures{};
    std::vector<HistoryTitle> m_titles{}; // in the order they came
};

// One window as the scheduler opens it.
struct HistoryWindow {
    std::string m_entryId;
    std::string m_entryName;
    std::int64_t m_plannedStart = 0;
    std::int64_t m_plannedEnd = 0;
    std::int64_t m_windowOpen = 0;
    std::int64_t m_windowClose = 0;
    std::int64_t m_lateSeconds = 0;
};

// Which records a query returns; every part left empty matches all.
struct HistoryQuery {
    std::optional<std::string> m_entryId{};
    // Windows planned to start at or after this moment.
    std::optional<std::int64_t> m_since{};
    std::optional<std::int64_t> m_limit{};
    // Only the record of the window planned to start at exactly this moment.
    std::optional<std::int64_t> m_plannedStart{};
    // Only the records whose window is still open (no outcome yet).
    bool m_openOnly = false;
    // Only the records whose window closes at or after this moment.
    std::optional<std::int64_t> m_closesAfter{};
    // Only each entry's newest record with an outcome.
    bool m_lastClosedPerEntry = false;
};
