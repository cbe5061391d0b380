/*
 * Measures how much of a recording window holds bytes and turns that into an outcome and a short
 * result. Both public functions choose an end for the window and hand it to the same walk over the
 * parts. The outcome then follows from the stop, the number of parts, the lateness and the longest
 * gap. Nothing is kept between calls and the record is not changed, so an open window can be
 * summed up again at every look.
 */
#include "history/ShowSummary.h"

#include <algorithm>
#include <vector>

namespace {

struct Coverage {
    std::int64_t m_gapSeconds = 0; // all the time without bytes
    std::int64_t m_longestGap = 0; // the longest stretch of it
    std::int64_t m_recordedSeconds = 0;
    std::int32_t m_parts = 0; // parts that hold bytes
    std::int64_t m_bytes = 0;
};

// Walks the parts in the order of their first byte over the window from open to end.
Coverage CoverageOf(const HistoryRecord& record, std::int64_t end) {
    std::vector<HistoryPart> parts;
    for (const HistoryPart& part : record.m_parts) {
        if (part.m_bytes > 0) {
            parts.push_back(part);
        }
    }
    std::sort(parts.begin(), parts.end(),
              [](const HistoryPart& a, const HistoryPart& b) { return a.m_firstByte < b.m_firstByte; });
    Coverage coverage;
    // The furthest moment reached so far. The max below keeps it from going back when a short part
    // lies inside a longer one. With a window from 0 to 100 and parts 10–40 and 50–90, the gaps
    // are 10, 10 and 10: 30 seconds missing, 10 the longest, 70 recorded.
    std::int64_t covered = record.m_windowOpen;
    const auto gap = [&](std::int64_t from, std::int64_t to) {
        if (to > from) {
            coverage.m_gapSeconds += to - from;
            coverage.m_longestGap = std::max(coverage.m_longestGap, to - from);
        }
    };
    for (const HistoryPart& part : parts) {
        gap(covered, std::min(part.m_firstByte, end));
        covered = std::max(covered, part.m_lastByte);
        coverage.m_recordedSeconds += std::max<std::int64_t>(0, part.m_lastByte - part.m_firstByte);
        coverage.m_bytes += part.m_bytes;
        ++coverage.m_parts;
    }
    gap(covered, end);
    return coverage;
}

std::int64_t EndOf(const HistoryRecord& record, std::int64_t until) {
    if (record.m_outcome) {
        // A stopped window ends at the stop.
        return std::min(record.m_windowClose, record.m_closedAt.value_or(record.m_windowClose));
    }
    // An until before the window opened gives an empty window, so no gap is counted yet.
    return std::min(record.m_windowClose, std::max(until, record.m_windowOpen));
}

} // namespace

HistoryOutcome DecideOutcome(const HistoryRecord& record, std::int64_t closedAt) {
    if (!record.m_stoppedBy.empty()) {
        return HistoryOutcome::Stopped;
    }
    const Coverage coverage = CoverageOf(record, std::min(record.m_windowClose, closedAt));
    if (coverage.m_parts == 0) {
        return HistoryOutcome::Failed;
    }
    // A single part that begins 20 seconds after the open and runs to the end is still whole; at
    // 21 seconds the window is partial.
    const bool whole = coverage.m_parts == 1 && record.m_lateSeconds == 0 && coverage.m_longestGap <= kReconnectSeconds;
    return whole ? HistoryOutcome::Recorded : HistoryOutcome::Partial;
}

ShowResult SummaryOf(const HistoryRecord& record, std::int64_t until) {
    const std::int64_t end = EndOf(record, until);
    const Coverage coverage = CoverageOf(record, end);
    ShowResult show;
    show.m_outcome = record.m_outcome.value_or(DecideOutcome(record, end));
    show.m_plannedStart = record.m_plannedStart;
    show.m_plannedEnd = record.m_plannedEnd;
    show.m_closedAt = record.m_closedAt.value_or(end);
    show.m_parts = coverage.m_parts;
    show.m_bytes = coverage.m_bytes;
    show.m_recordedSeconds = coverage.m_recordedSeconds;
    // A missed window has no parts: all of it is missing.
    show.m_gapSeconds = coverage.m_gapSeconds;
    show.m_lateSeconds = record.m_lateSeconds;
    if (!record.m_failures.empty()) {
        show.m_reason = record.m_failures.back().m_reason;
    }
    for (const HistoryPart& part : record.m_parts) {
        if (part.m_bytes > 0) {
            show.m_lastFile = part.m_file;
        }
    }
    return show;
}
