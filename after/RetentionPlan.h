#pragma once

#include "after/RetentionRule.h"
#include "history/HistoryRecord.h"

#include <cstdint>
#include <string>
#include <vector>

// One recorded file the rule has an opinion on, and why.
struct RetentionFile {
    std::string m_path;
    std::int64_t m_plannedStart = 0; // of the window that wrote it
    std::string m_why;               // "beyond the last 3 windows, older than 7 days", or why it stays
};

struct RetentionPlan {
    std::vector<RetentionFile> m_remove;      // oldest first
    std::vector<RetentionFile> m_keep;        // beyond a limit, but changed since it was recorded or not a plain file
    std::vector<RetentionFile> m_alreadyGone; // beyond a limit, and no longer there
};

// A file may be this far from its record's last byte and still count as untouched since: the recorder stamps the
// last byte when it has written it, the file system when the write lands.
inline constexpr std::int64_t kModifiedSlackSeconds = 5;

// The files of an entry's own records (newest first) that the rule no longer keeps, at the moment now (seconds
// since 1970 UTC). Only files listed as parts are considered, and of those only the ones still exactly as
// recorded (same size as the part's bytes, modified within kModifiedSlackSeconds of its last byte); the files of a
// window still open are never removed. Nothing else in the folder is looked at.
RetentionPlan PlanRetention(const RetentionRule& rule, const std::vector<HistoryRecord>& records, std::int64_t now);
