// Two HLS media playlists read one after the other, as a live origin may send them: the media-sequence decision
// between them must finish in time proportional to the segments listed, never fetch a segment twice or skip one
// without counting it, and tell jumps and restarts the right way round.

#include "fuzz/FuzzRequire.h"
#include "recorder/HlsPlaylist.h"
#include "recorder/HlsSequence.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace {

std::optional<HlsPlaylist> MediaPlaylist(const std::string& text) {
    std::optional<HlsPlaylist> playlist = ParseHlsPlaylist(text);
    if (!playlist || playlist->isMaster) {
        return std::nullopt;
    }
    return playlist;
}

// One past the playlist's last position, counted on past 2^64 - 1: whether it went past, and the rest.
std::pair<bool, std::uint64_t> End(const HlsPlaylist& playlist) {
    const std::uint64_t end = playlist.mediaSequence + playlist.segments.size();
    return {end < playlist.mediaSequence, end};
}

std::size_t StartIndex(const HlsPlaylist& playlist) {
    const std::size_t count = playlist.segments.size();
    return !playlist.endList && count > 3 ? count - 3 : 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const auto since = std::chrono::milliseconds(input.ConsumeIntegral<std::uint32_t>());
    const std::size_t handledCount = input.ConsumeIntegral<std::uint16_t>();
    const std::optional<HlsPlaylist> before = MediaPlaylist(input.ConsumeRandomLengthString());
    const std::optional<HlsPlaylist> after = MediaPlaylist(input.ConsumeRemainingBytesAsString());
    if (!before || !after) {
        return 0;
    }

    HlsSequence sequence;
    const HlsSequenceStep start = sequence.Next(*before, std::chrono::milliseconds(0));
    Require(start.change == HlsSequenceChange::First && start.grew, "the first playlist is a start");
    Require(start.first == StartIndex(*before), "recording starts at the live edge or a closed playlist's start");
    // The media sequence number of the next segment to handle, as the parser numbers segments.
    std::uint64_t expected = before->mediaSequence + start.first;
    for (std::size_t index = start.first; index < before->segments.size() && index - start.first < handledCount;
         ++index) {
        sequence.Handled(index);
        expected = before->segments[index].sequence + 1;
    }

    const HlsSequenceStep step = sequence.Next(*after, since);
    const std::size_t count = after->segments.size();
    Require(step.first <= count, "the first segment to fetch is one of the playlist's or none");
    const std::uint64_t firstNumber = after->mediaSequence + step.first;
    if (step.change == HlsSequenceChange::Follows || step.change == HlsSequenceChange::Missed) {
        Require(step.grew == (End(*after) > End(*before)), "it grew when it lists a segment beyond the first");
    }
    switch (step.change) {
    case HlsSequenceChange::First:
        Require(false, "only the first playlist is a start");
        break;
    case HlsSequenceChange::Follows:
        Require(step.first == count || firstNumber == expected, "nothing is fetched twice and nothing skipped");
        break;
    case HlsSequenceChange::Missed:
        Require(step.first == 0 && step.missed > 0, "after missed segments every listed one is new");
        Require(after->mediaSequence - expected == step.missed, "the missed segments are the gap, counted");
        break;
    case HlsSequenceChange::Jumped:
        Require(step.to > step.from && step.to == after->mediaSequence, "a jump goes ahead");
        Require(step.first == StartIndex(*after) && step.grew, "after a jump recording starts as at the start");
        break;
    case HlsSequenceChange::Restarted:
        Require(step.to < step.from && step.to == after->mediaSequence, "a restart goes back");
        Require(step.first == StartIndex(*after) && step.grew, "after a restart recording starts as at the start");
        break;
    }

    // Read again once everything is handled, the same playlist holds nothing new.
    for (std::size_t index = step.first; index < count; ++index) {
        sequence.Handled(index);
    }
    const HlsSequenceStep again = sequence.Next(*after, since);
    Require(again.change == HlsSequenceChange::Follows && again.first == count && !again.grew,
            "the same playlist again holds nothing new");
    return 0;
}
