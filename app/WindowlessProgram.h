#pragma once

#include <string>

// The program is three executables. `quillmoor`, the one users start, is a small launcher that links no Qt at all: it
// decides from the arguments whether this start needs a window and replaces itself with exec by one of two companions,
// keeping the process, its arguments and argv[0] (the program's name, which names the settings store, stays the one
// the user typed):
//   quillmoor-window    the window, linking Qt Widgets;
//   quillmoor-headless  --headless and the commands, linking Qt Core and Qt Network only, so a command starts about
//                       as fast as any small program and a service that idles for days never maps a GUI library.
// In the build tree the three sit in one folder; installed, the companions live in libexec/quillmoor.

inline constexpr char kLauncherName[] = "quillmoor";
inline constexpr char kWindowProgramName[] = "quillmoor-window";
inline constexpr char kWindowlessProgramName[] = "quillmoor-headless";

// Where the companion called name is for the executable at ownPath: beside it (the build tree), else at
// installedRelative from the executable's folder (an installed program keeps it in libexec). Empty when neither
// exists.
std::string FindCompanion(const std::string& ownPath, const std::string& name, const std::string& installedRelative);
std::string FindWindowlessProgram(const std::string& ownPath, const std::string& installedRelative);

// Whether these arguments are a start without a window: --headless, a command, --help or --version. Anything else
// (no arguments, --hidden, Qt's own options) opens the window.
bool RunsWithoutWindow(int argc, const char* const argv[]);

// Replaces this process with the companion these arguments need, with the same arguments. Returns only when that
// fails, after saying why on stderr; the caller ends with a failure status.
void HandOverToCompanion(int argc, char* argv[]);
// The same, always to the windowless companion.
void HandOverToWindowlessProgram(char* argv[]);

// The launcher a user starts, as the window's login entry must name it (the window's own executable would take its
// name, and with it another settings file): beside this executable (the build tree) or in the bin folder of the
// installation; this executable's own path when there is none.
std::string LauncherPath();
