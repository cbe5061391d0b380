/*
 * Sorts an entry's recorded files against the retention rule, and only plans: the disk is read
 * with lstat and nothing is changed. The records are flattened into one list, newest file first,
 * because the window count and the size budget both build up from the newest file onwards. Each
 * file beyond a limit then lands in one of three lists: to remove, to keep after all, or already
 * gone. The list points into the caller's records, which must stay unchanged while the plan is
 * made.
 */
#include "after/RetentionPlan.h"

#include "model/Calendar.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <set>

namespace {

constexpr double kBytesPerGiB = 1024.0 * 1024.0 * 1024.0;

// A part as the plan walks them, newest first.
struct Candidate {
    const HistoryPart* m_part = nullptr;
    std::int64_t m_plannedStart = 0;
    std::int64_t m_windowIndex = 0; // 0 for the newest window that wrote a file
    bool m_windowOpen = false;
};

std::string Plural(std::int64_t count, const std::string& word) {
    return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

// std::to_string writes six decimals, so 1.5 arrives as "1.500000" and is cut to "1.5", while 2
// becomes "2." and then loses its point as well.
std::string GiBText(double gib) {
    std::string text = std::to_string(gib);
    text.erase(text.find_last_not_of('0') + 1);
    if (text.ends_with('.')) {
        text.pop_back();
    }
    return text + " GiB";
}

void AppendReason(std::string& reasons, const std::string& reason) {
    reasons += (reasons.empty() ? "" : ", ") + reason;
}

// Every part once, at its newest mention, newest first; windows without files take no place in the count.
std::vector<Candidate> CandidatesNewestFirst(const std::vector<HistoryRecord>& records) {
    std::vector<Candidate> candidates;
    std::set<std::string> seen;
    std::int64_t windowIndex = 0;
    for (const HistoryRecord& record : records) {
        std::vector<const HistoryPart*> parts;
        for (const HistoryPart& part : record.m_parts) {
            parts.push_back(&part);
        }
        // Sorts within one window only; the order between windows is taken from the records as
        // they come. Parts with the same last byte keep their recorded order.
        std::stable_sort(parts.begin(), parts.end(),
                         [](const HistoryPart* a, const HistoryPart* b) { return a->m_lastByte > b->m_lastByte; });
        bool wroteAny = false;
        for (const HistoryPart* part : parts) {
            // An empty name is skipped before it reaches the set. A file named by two windows
            // counts for the first one met, the newer.
            if (part->m_file.empty() || !seen.insert(part->m_file).second) {
                continue;
            }
            wroteAny = true;
            candidates.push_back({part, record.m_plannedStart, windowIndex, !record.m_outcome.has_value()});
        }
        // With windows A (two files), B (none) and C (one file), A gets index 0 and C index 1.
        windowIndex += wroteAny ? 1 : 0;
    }
    return candidates;
}

// Why a file beyond the limits must stay anyway; nothing when it may go.
std::optional<std::string> ReasonToKeep(const HistoryPart& part, const struct stat& status) {
    // The status comes from lstat, so a symbolic link is seen as a link and stays.
    if (!S_ISREG(status.st_mode)) {
        return "not a plain file";
    }
    if (status.st_size != part.m_bytes) {
        return "changed since it was recorded (" + std::to_string(status.st_size) + " bytes, recorded " +
               std::to_string(part.m_bytes) + ")";
    }
    // The distance counts both ways: with a last byte at 1000, times from 995 to 1005 pass.
    if (std::abs(static_cast<std::int64_t>(status.st_mtim.tv_sec) - part.m_lastByte) > kModifiedSlackSeconds) {
        return "changed since it was recorded (modified after its last recorded byte)";
    }
    return std::nullopt;
}

} // namespace

RetentionPlan PlanRetention(const RetentionRule& rule, const std::vector<HistoryRecord>& records, std::int64_t now) {
    RetentionPlan plan;
    if (rule.KeepsEverything()) {
        return plan;
    }
    const double budgetBytes = rule.m_keepGiB.value_or(0.0) * kBytesPerGiB;
    double bytesKept = 0;
    bool overBudget = false;
    for (const Candidate& candidate : CandidatesNewestFirst(records)) {
        const HistoryPart& part = *candidate.m_part;
        struct stat status {};
        const bool present = lstat(part.m_file.c_str(), &status) == 0;
        // With a budget of 1 GiB and files of 0.6, 0.5 and 0.1 GiB, the second would make 1.1, so
        // it and the third are both over. Missing files use up no budget.
        if (present && rule.m_keepGiB && !overBudget) {
            // Once one file does not fit, no older one is kept for the size alone: the newest files are the ones kept.
            overBudget = bytesKept + static_cast<double>(status.st_size) > budgetBytes;
            bytesKept += overBudget ? 0 : static_cast<double>(status.st_size);
        }
        std::string reasons;
        // The index starts at 0, so a limit of 3 keeps 0, 1 and 2.
        if (rule.m_keepLastWindows && candidate.m_windowIndex >= *rule.m_keepLastWindows) {
            AppendReason(reasons, "beyond the last " + Plural(*rule.m_keepLastWindows, "window"));
        }
        // A file exactly the given number of days old is already beyond the limit.
        if (rule.m_keepDays && now - part.m_lastByte >= *rule.m_keepDays * kSecondsPerDay) {
            AppendReason(reasons, "older than " + Plural(*rule.m_keepDays, "day"));
        }
        if (present && overBudget) {
            AppendReason(reasons, "beyond " + GiBText(*rule.m_keepGiB));
        }
        if (reasons.empty()) {
            continue;
        }
        RetentionFile file{part.m_file, candidate.m_plannedStart, reasons};
        // A missing file has no status to compare, so this comes first. The open window comes
        // before the comparison with the record, as its file may still be growing.
        if (!present) {
            plan.m_alreadyGone.push_back(std::move(file));
        } else if (candidate.m_windowOpen) {
            file.m_why = "its window is still open";
            plan.m_keep.push_back(std::move(file));
        } else if (const auto keep = ReasonToKeep(part, status)) {
            file.m_why = *keep;
            plan.m_keep.push_back(std::move(file));
        } else {
            plan.m_remove.push_back(std::move(file));
        }
    }
    // The walk ran newest first; only the removals are turned round.
    std::reverse(plan.m_remove.begin(), plan.m_remove.end());
    return plan;
}
