#pragma once

#include <optional>
#include <string>
#include <string_view>

// The fields a station puts in one ICY metadata block: StreamTitle='Artist - Song';StreamUrl='http://...';
struct IcyFields {
    bool hasTitle = false; // the block named a StreamTitle (maybe empty: nothing is playing that has a title)
    std::string title;     // UTF-8, control characters replaced, spaces at both ends trimmed
    std::string url;       // StreamUrl, the same way
};

// Reads one metadata block as it came (with its NUL padding). Stations are sloppy, so this takes values without
// quotes, values holding "';" (a value ends at the "';" that is followed by the next key or the block's end), and
// text in UTF-8 or, where it is no valid UTF-8, Latin-1. Empty for a block that is no metadata text at all (binary
// bytes, no "Key=" at its start): the stream and the reader have lost step.
std::optional<IcyFields> ParseIcyMetadata(std::string_view block);

// text as UTF-8: itself when it is valid UTF-8, else read as Latin-1.
std::string StationTextAsUtf8(std::string_view text);
// A title as the program keeps it: UTF-8 (StationTextAsUtf8), control characters replaced, spaces at both ends
// trimmed.
std::string CleanStationText(std::string_view raw);
