#pragma once

#include <QStringList>

// A command-line run ("quillmoor list", "quillmoor add ...", --help, --version): the command goes to the instance
// that runs for this user's settings store, or, when none runs, edits the store directly while holding the
// instance lock for the whole read-change-save. Prints the reply and returns the exit status.
int RunCommandLine(const QStringList& arguments);
