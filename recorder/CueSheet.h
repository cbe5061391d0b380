#pragma once

#include "model/TrackTitle.h"

#include <string>
#include <vector>

// The cue sheet's name for an audio file: its name with ".cue" in place of its extension ("show_001.mp3" gives
// "show_001.cue"; a name without an extension gets ".cue" added).
std::string CueSheetName(const std::string& audioFileName);

// The cue sheet of audioFileName with one track per title: FILE "<name>" MP3 for MPEG audio, WAVE for any other
// format; per track TITLE, PERFORMER when the title reads "Performer - Title", and INDEX 01 mm:ss:ff (75 frames a
// second). The first track starts at 00:00:00 whatever its title's own time. Quotes in a title become
// apostrophes, as the format has no way to hold them.
std::string CueSheetText(const std::string& audioFileName, bool mpegAudio, const std::vector<TrackTitle>& titles);
// The sheet's parts, for a writer that adds one track at a time: the FILE line, and track number's lines (from 1).
std::string CueFileLine(const std::string& audioFileName, bool mpegAudio);
std::string CueTrackText(std::size_t number, const TrackTitle& title);

// Replaces the file at path with text through a new file in the same folder and a rename, so a reader (or a crash)
// sees the old sheet or the new one, never half of one. Throws CRecorderFailure with the reason in words.
void WriteFileAtomically(const std::string& path, const std::string& text);
