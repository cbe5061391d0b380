#pragma once

#include <string>
#include <string_view>

// The extension for a file of HLS segments, from the first segment's bytes: "ts" for MPEG-TS, "aac" for ADTS,
// "mp3" for MPEG audio (an ID3 tag in front of packed audio is skipped), "m4a" for fragmented MP4 (also whenever
// the stream has an initialisation section). Segment links are no help: streams name TS segments ".aac" too.
// Otherwise the extension of the segment's link, else "ts".
std::string HlsSegmentExtension(std::string_view firstBytes, bool hasInitSection, const std::string& segmentUrl);

// Packed audio without the ID3 tags in front (each segment's timestamp): a decoder takes a tag only at the start
// of a file, so the segments after the first one of a file are written without theirs.
std::string_view WithoutId3Tags(std::string_view bytes);

// True for the extensions of packed audio segments, whose ID3 tags are dropped after a file's first segment.
bool IsPackedAudio(const std::string& extension);
