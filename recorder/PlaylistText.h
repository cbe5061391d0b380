#pragma once

#include <string_view>
#include <vector>

// Text helpers shared by the playlist readers (PLS, M3U, XSPF and HLS).

// text without the blanks (spaces, tabs, line ends) around it.
std::string_view TrimBlanks(std::string_view text);

// The lines of a text, each without its line end and the blanks around it; a UTF-8 byte order mark before the first
// is dropped. CR, LF and CR LF all end a line.
std::vector<std::string_view> TrimmedLines(std::string_view text);
