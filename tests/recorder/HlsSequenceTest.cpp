/*
 * Feeds made-up playlists to an HlsSequence and checks where each one says to go on. A table row
 * gives a playlist, the time since the one before and the expected step; the test then reports
 * some of the segments as handled, and that state decides what the next row must yield. Next
 * therefore comes before Handled for the same playlist, and rows cannot be reordered within a
 * scenario. A second test checks the media sequences named by jumps and restarts.
 */
#include "recorder/HlsSequence.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr std::uint64_t kLargest = std::numeric_limits<std::uint64_t>::max();

// A media playlist of count segments from mediaSequence, numbered as the parser numbers them.
HlsPlaylist Playlist(std::uint64_t mediaSequence, std::size_t count, bool endList = false) {
    HlsPlaylist playlist;
    playlist.targetDuration = 1;
    playlist.mediaSequence = mediaSequence;
    playlist.endList = endList;
    for (std::size_t i = 0; i < count; ++i) {
        // The addition is unsigned and wraps: three segments from kLargest - 1 are numbered
        // kLargest - 1, kLargest and 0.
        playlist.segments.push_back(HlsSegment{mediaSequence + i, "seg" + std::to_string(i) + ".ts", {}, {}, false});
    }
    return playlist;
}

// One playlist read, the decision expected for it, and how many of the segments from there are then handled.
struct Read {
    std::uint64_t mediaSequence;
    std::size_t count;
    std::chrono::milliseconds since;
    HlsSequenceChange change;
    // An index into this playlist, not a media sequence. It equals count when the playlist holds
    // nothing to handle.
    std::size_t first;
    bool grew;
    std::size_t handled; // from the step's first segment; more than there are means all
    std::uint64_t missed = 0;
    bool endList = false;
};

// The reads share one HlsSequence and run in order, so a row's expectation depends on what the
// rows above it handled.
struct Scenario {
    std::string name;
    std::vector<Read> reads;
};

// Larger than any count in the table, so the end of the playlist is what stops the handling loop.
constexpr std::size_t kAll = 1000;
constexpr auto First = HlsSequenceChange::First;
constexpr auto Follows = HlsSequenceChange::Follows;
constexpr auto Missed = HlsSequenceChange::Missed;
constexpr auto Jumped = HlsSequenceChange::Jumped;
constexpr auto Restarted = HlsSequenceChange::Restarted;

TEST(HlsSequenceTest, DecidesWhereToGoOnFromEachPlaylist) {
    // With 5 handled segments from 0 the next position is 5, so a playlist from 10 has missed 10 -
    // 5 = 5. Going back is judged by reach: after 5 to 7 the next is 8, which 4 to 8 still lists
    // at index 4, while 4 to 6 does not and counts as a restart. Near kLargest positions must not
    // wrap: three segments from kLargest - 1 would wrap to 1 as the next number, yet a playlist
    // from 0 is expected to restart at 2, not to follow at 1.
    const Scenario scenarios[] = {
        {"live start three before the edge, then one new each time",
         {{0, 5, 0ms, First, 2, true, kAll}, {1, 5, 1s, Follows, 4, true, kAll}, {2, 5, 1s, Follows, 4, true, kAll}}},
        {"a closed playlist from its start", {{7, 5, 0ms, First, 0, true, kAll, 0, true}}},
        {"a short live playlist whole", {{7, 2, 0ms, First, 0, true, kAll}}},
        {"the same playlist again holds nothing new",
         {{0, 5, 0ms, First, 2, true, kAll}, {0, 5, 1s, Follows, 5, false, kAll}}},
        {"a failed segment is where the next playlist goes on",
         {{0, 5, 0ms, First, 2, true, 1}, {1, 5, 1s, Follows, 2, true, kAll}}},
        {"segments that left in the time since are missed",
         {{0, 5, 0ms, First, 2, true, kAll}, {10, 5, 1s, Missed, 0, true, kAll, 5}}},
        {"a minute without a playlist can miss hundreds",
         {{0, 5, 0ms, First, 2, true, kAll}, {505, 5, 60s, Missed, 0, true, kAll, 500}}},
        {"a leap to an epoch in milliseconds is a jump",
         {{0, 5, 0ms, First, 2, true, kAll},
          {1'700'000'000'000, 5, 1s, Jumped, 2, true, kAll},
          {1'700'000'000'001, 5, 1s, Follows, 4, true, kAll}}},
        {"standing at the largest media sequence, positions go on past it",
         {{0, 3, 0ms, First, 0, true, kAll},
          {kLargest - 1, 3, 1s, Jumped, 0, true, kAll},
          {kLargest - 1, 4, 1s, Follows, 3, true, kAll},
          {kLargest - 1, 4, 1s, Follows, 4, false, kAll},
          {kLargest, 4, 1s, Follows, 3, true, kAll}}},
        {"the largest at the start",
         {{kLargest - 1, 5, 0ms, First, 2, true, kAll}, {kLargest - 1, 6, 1s, Follows, 5, true, kAll}}},
        {"numbers that come back to 0 after the largest are a restart",
         {{kLargest - 1, 3, 0ms, First, 0, true, kAll}, {0, 5, 1s, Restarted, 2, true, kAll}}},
        {"a media sequence that goes back is a restart",
         {{5, 3, 0ms, First, 0, true, kAll}, {4, 3, 1s, Restarted, 0, true, kAll}}},
        {"going back but still listing what comes next is no restart",
         {{5, 3, 0ms, First, 0, true, kAll}, {4, 5, 1s, Follows, 4, true, kAll}}},
        {"an older, shorter copy holds nothing new and changes nothing",
         {{5, 10, 0ms, First, 7, true, kAll},
          {5, 3, 1s, Follows, 3, false, kAll},
          {6, 10, 1s, Follows, 9, true, kAll}}},
    };
    for (const Scenario& scenario : scenarios) {
        HlsSequence sequence;
        for (std::size_t at = 0; at < scenario.reads.size(); ++at) {
            const Read& read = scenario.reads[at];
            const HlsPlaylist playlist = Playlist(read.mediaSequence, read.count, read.endList);
            const HlsSequenceStep step = sequence.Next(playlist, read.since);
            const std::string where = scenario.name + ", read " + std::to_string(at + 1);
            EXPECT_EQ(step.change, read.change) << where;
            EXPECT_EQ(step.first, read.first) << where;
            EXPECT_EQ(step.grew, read.grew) << where;
            EXPECT_EQ(step.missed, read.missed) << where;
            // Handled takes an index into the playlist last given to Next. Handling just one
            // segment from index 2 of a playlist from 0 leaves 3 as the next number, which a
            // playlist from 1 lists at index 2. When first equals count the loop does not run and
            // the position stays.
            for (std::size_t index = step.first; index < read.count && index - step.first < read.handled; ++index) {
                sequence.Handled(index);
            }
        }
    }
}

// Nothing is reported as handled here, so from has to come from the playlist read before, not from
// handled segments.
TEST(HlsSequenceTest, JumpsAndRestartsNameBothMediaSequences) {
    HlsSequence sequence;
    sequence.Next(Playlist(0, 5), 0ms);
    HlsSequenceStep step = sequence.Next(Playlist(1'700'000'000'000, 5), 1s);
    EXPECT_EQ(step.from, 0U);
    EXPECT_EQ(step.to, 1'700'000'000'000U);
    step = sequence.Next(Playlist(kLargest - 1, 5), 1s);
    EXPECT_EQ(step.change, Jumped);
    EXPECT_EQ(step.to, kLargest - 1);
    step = sequence.Next(Playlist(3, 5), 1s);
    EXPECT_EQ(step.change, Restarted);
    EXPECT_EQ(step.from, kLargest - 1);
    EXPECT_EQ(step.to, 3U);
}

} // namespace
