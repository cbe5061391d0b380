#pragma once

#include "after/RetentionPlan.h"
#include "after/RetentionRule.h"

#include <cstdint>
#include <string>
#include <vector>

// What tidying an entry's folder did, in the words the activity log shows: one line per file removed, kept or
// found gone.
struct RetentionReport {
    std::vector<std::string> m_removed;
    std::vector<std::string> m_kept;
    std::vector<std::string> m_gone;

    // Every line, removals first (oldest first), then the files kept, then those already gone.
    std::vector<std::string> Lines() const;
};

// Carries out a plan: each file to remove goes to the trash, or is deleted when the rule says so; now (seconds since
// 1970 UTC) is the trash's deletion date.
RetentionReport ApplyRetention(const RetentionRule& rule, const RetentionPlan& plan, std::int64_t now);
