/*
 * Carries out a retention plan and words the outcome of each file as one line. Removals are tried
 * one by one, and a failure does not stop the rest. Files the plan keeps or found gone are only
 * reported, not touched.
 */
#include "after/RetentionReport.h"

#include "after/Trash.h"

std::vector<std::string> RetentionReport::Lines() const {
    std::vector<std::string> lines = m_removed;
    lines.insert(lines.end(), m_kept.begin(), m_kept.end());
    lines.insert(lines.end(), m_gone.begin(), m_gone.end());
    return lines;
}

RetentionReport ApplyRetention(const RetentionRule& rule, const RetentionPlan& plan, std::int64_t now) {
    RetentionReport report;
    for (const RetentionFile& file : plan.m_remove) {
        const RemovalResult result = rule.m_delete ? RemoveFile(file.m_path) : MoveToTrash(file.m_path, now);
        // A file that could not be removed is reported among the kept ones, with the error in
        // place of the limit it exceeded. These lines come before those of the files the plan
        // itself keeps, since this loop runs first.
        if (!result.m_removed) {
            report.m_kept.push_back("kept old file " + file.m_path + ": could not " +
                                    (rule.m_delete ? "delete it: " : "move it to the trash: ") + result.m_error);
        } else if (rule.m_delete) {
            report.m_removed.push_back("deleted old file " + file.m_path + " (" + file.m_why + ")");
        } else {
            report.m_removed.push_back("moved old file " + file.m_path + " to the trash (" + file.m_why + ")");
        }
    }
    for (const RetentionFile& file : plan.m_keep) {
        report.m_kept.push_back("kept old file " + file.m_path + ": " + file.m_why);
    }
    for (const RetentionFile& file : plan.m_alreadyGone) {
        report.m_gone.push_back("old file " + file.m_path + " is already gone");
    }
    return report;
}
