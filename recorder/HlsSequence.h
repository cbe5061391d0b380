#pragma once

#include "recorder/HlsPlaylist.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>

// What a media playlist, read again, says about the stream since the one before.
enum class HlsSequenceChange {
    First,     // the run's first playlist: recording starts three segments before its live edge
    Follows,   // it goes on from the segments handled so far, perhaps with nothing new yet
    Missed,    // segments left it before they could be fetched; the ones it lists are all new
    Jumped,    // its media sequence leapt further ahead than the stream can have moved: a discontinuity
    Restarted, // its media sequence went back behind what was handled: the stream started again
};

// The decision for one playlist: where to go on fetching, and what to tell about it.
struct HlsSequenceStep {
    HlsSequenceChange change = HlsSequenceChange::First;
    std::size_t first = 0;    // index of the first segment to fetch; the number of segments when none is new
    std::uint64_t missed = 0; // Missed: how many segments left the playlist unfetched
    std::uint64_t from = 0;   // Jumped, Restarted: the previous playlist's media sequence
    std::uint64_t to = 0;     // Jumped, Restarted: this playlist's media sequence
    bool grew = false;        // it lists a segment that no playlist before listed
};

// Follows the media sequence of a live HLS playlist across refetches, by arithmetic alone: each decision costs the
// same whatever the numbers, so a playlist that leaps from 0 to an epoch in milliseconds is one step like any other.
//
// A segment's position is its playlist's media sequence plus its index, counted exactly: in a playlist that stands
// near the largest media sequence (2^64 - 1) the positions go on past it instead of starting from 0 again, so such a
// playlist is followed like any other. A media sequence that then comes back to small numbers went back: a restart.
// A jump ahead is told apart from segments that merely left the playlist by how far the stream can have moved in
// the time since the previous playlist was read.
class HlsSequence final {
public:
    // The decision for the playlist just read; sincePrevious is the time since the previous one was read.
    HlsSequenceStep Next(const HlsPlaylist& playlist, std::chrono::milliseconds sincePrevious);
    // The segment at index of the playlist last given to Next was written or given up: the next decision goes on
    // after it.
    void Handled(std::size_t index);

private:
    // A media sequence plus an index, counted on past 2^64 - 1 instead of from 0 again.
    struct Position {
        std::uint64_t laps = 0; // how many times the count went past 2^64 - 1
        std::uint64_t number = 0;

        auto operator<=>(const Position&) const = default;
        Position operator+(std::uint64_t count) const;
        // How far this lies after earlier, which is not after it; nothing when that is 2^64 or more.
        std::optional<std::uint64_t> After(const Position& earlier) const;
    };

    HlsSequenceStep Decide(const HlsPlaylist& playlist, std::chrono::milliseconds sincePrevious) const;

    bool m_started = false;
    Position m_next;        // the position of the next segment to handle
    Position m_first;       // the current playlist's first position
    Position m_furthestEnd; // one past the furthest position listed since the run's start, jump or restart
    std::uint64_t m_mediaSequence = 0;
    std::size_t m_count = 0; // the current playlist's number of segments
};
