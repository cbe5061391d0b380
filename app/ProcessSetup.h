#pragma once

// What every Quillmoor process does first, before any thread or Qt object exists: ignore SIGPIPE, raise the
// open-file limit, and set up libcurl. Returns whether the network layer is ready; the caller decides how to say
// it is not (a message box with the window, stderr without).
bool PrepareProcess();

// libcurl's global clean-up, after the last recording has ended.
void FinishProcess();
