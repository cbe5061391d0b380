#pragma once

#include <functional>

// Shows "Finishing N recordings…" in a small window while the recordings end after the main window has closed,
// so the user sees why the program is still there. Runs its own event loop until finished says so; the count is
// read anew every tenth of a second. running counts the runs that record: a failing run waiting to try again is not
// one. Shows nothing when no recording runs at the start.
void ShowShutdownProgress(const std::function<int()>& running, const std::function<bool()>& finished);
