#pragma once

#include <string>

// The program without a window (--headless and the list commands) is a second executable that links Qt Core and
// Qt Network only, so a service that idles for days never maps Qt Widgets, Qt Gui and their libraries. The window's
// executable hands such a start over to it with exec, keeping the process, its arguments and argv[0]: the program's
// name, which names the settings store, stays the one the user typed.

inline constexpr char kWindowlessProgramName[] = "quillmoor-headless";

// Where the windowless program is for the executable at ownPath: beside it (the build tree), else at
// installedRelative from the executable's folder (an installed program keeps it in libexec). Empty when neither
// exists.
std::string FindWindowlessProgram(const std::string& ownPath, const std::string& installedRelative);

// Replaces this process with the windowless program, with the same arguments. Returns only when that fails, after
// saying why on stderr; the caller ends with a failure status.
void HandOverToWindowlessProgram(char* argv[]);
