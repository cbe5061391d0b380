#pragma once

// Whether the window can open at all, decided before a Qt application object exists: without a display Qt's
// platform plug-in aborts the process, so a start over SSH is told how to run without a window instead.

// The words said, on standard error, when there is none.
inline constexpr char kNoDisplayMessage[] =
    "No display found. To record without a window: quillmoor --headless (see man quillmoor).";

// display, waylandDisplay and platform are $DISPLAY, $WAYLAND_DISPLAY and $QT_QPA_PLATFORM (null when unset). A
// platform that needs no display server (offscreen, minimal, vnc, eglfs, linuxfb) can always open; one of the two
// display servers only when its variable names one; without a choice either will do.
bool WindowCanOpen(const char* display, const char* waylandDisplay, const char* platform);
