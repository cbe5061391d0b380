#include "recorder/HlsSequence.h"

#include <algorithm>

namespace {

// Players start this many segments before the live edge: enough to ride out a slow refetch.
constexpr std::size_t kLiveEdgeSegments = 3;
// Segments are taken to last at least this share of the target duration when reckoning how far the stream can
// have moved; a playlist without a target duration is taken to have one of a second.
constexpr double kShortestSegmentShare = 0.1;
constexpr double kMostSegmentsPublished = 1e15;

// Where recording starts in a playlist that cannot be related to what was handled before: at the live edge, or
// at the start of a closed playlist.
std::size_t StartIndex(const HlsPlaylist& playlist) {
    const std::size_t count = playlist.segments.size();
    return !playlist.endList && count > kLiveEdgeSegments ? count - kLiveEdgeSegments : 0;
}

// The most segments that can have left the playlist since the previous one was read: every one that listed, and
// those the stream can have published meanwhile.
std::uint64_t MostSegmentsGone(std::size_t previousCount, double targetDuration, std::chrono::milliseconds since) {
    const double shortest = std::max(targetDuration, 1.0) * kShortestSegmentShare;
    const double seconds = static_cast<double>(std::max<std::chrono::milliseconds::rep>(since.count(), 0)) / 1000.0;
    const double published = std::min(seconds / shortest, kMostSegmentsPublished);
    return previousCount + static_cast<std::uint64_t>(published) + 1;
}

} // namespace

HlsSequenceStep HlsSequence::Next(const HlsPlaylist& playlist, std::chrono::milliseconds sincePrevious) {
    HlsSequenceStep step = Decide(playlist, sincePrevious);
    const Position first{0, playlist.mediaSequence};
    const Position end = first + playlist.segments.size();
    const bool renumbered = step.change == HlsSequenceChange::First || step.change == HlsSequenceChange::Jumped ||
                            step.change == HlsSequenceChange::Restarted;
    step.grew = renumbered || end > m_furthestEnd;
    m_furthestEnd = renumbered ? end : std::max(m_furthestEnd, end);
    m_started = true;
    m_first = first;
    if (step.change != HlsSequenceChange::Follows) {
        m_next = first + step.first; // when it follows, the next segment is where it was
    }
    m_mediaSequence = playlist.mediaSequence;
    m_count = playlist.segments.size();
    return step;
}

HlsSequenceStep HlsSequence::Decide(const HlsPlaylist& playlist, std::chrono::milliseconds sincePrevious) const {
    HlsSequenceStep step;
    const std::size_t count = playlist.segments.size();
    if (!m_started) {
        step.first = StartIndex(playlist);
        return step;
    }
    const Position first{0, playlist.mediaSequence};
    const Position end = first + count;
    if (m_next >= first && m_next <= end) {
        step.change = HlsSequenceChange::Follows;
        step.first = static_cast<std::size_t>(m_next.After(first).value_or(0)); // at most count
        return step;
    }
    if (m_next > end) {
        // It ends before the next segment to handle: behind a media sequence that went back is another stream;
        // with the media sequence where it was or ahead, it is an older copy that holds nothing new.
        if (playlist.mediaSequence >= m_mediaSequence) {
            step.change = HlsSequenceChange::Follows;
            step.first = count;
            return step;
        }
        step.change = HlsSequenceChange::Restarted;
    } else {
        const std::optional<std::uint64_t> gap = first.After(m_next);
        if (gap && *gap <= MostSegmentsGone(m_count, playlist.targetDuration, sincePrevious)) {
            step.change = HlsSequenceChange::Missed;
            step.missed = *gap;
            step.first = 0;
            return step;
        }
        step.change = HlsSequenceChange::Jumped;
    }
    step.from = m_mediaSequence;
    step.to = playlist.mediaSequence;
    step.first = StartIndex(playlist);
    return step;
}

void HlsSequence::Handled(std::size_t index) {
    m_next = std::max(m_next, m_first + index + 1);
}

HlsSequence::Position HlsSequence::Position::operator+(std::uint64_t count) const {
    Position sum{laps, number + count};
    if (sum.number < number) {
        ++sum.laps;
    }
    return sum;
}

std::optional<std::uint64_t> HlsSequence::Position::After(const Position& earlier) const {
    const std::uint64_t borrow = number < earlier.number ? 1 : 0;
    if (laps - earlier.laps - borrow != 0) {
        return std::nullopt;
    }
    return number - earlier.number;
}
