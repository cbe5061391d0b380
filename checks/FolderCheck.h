#pragma once

#include <QString>

#include <optional>

// The test of a folder that files will be created in, shared by every field that names one. The messages begin with
// the field's label ("DestDir", "Standard target directory"), so the user knows which field to put right.

// The folder must be a full path to a folder this user can create files in; empty is left to the caller. A folder
// that does not exist yet passes with missing set: the caller offers to create it.
std::optional<QString> WritableFolderRefusal(const QString& label, const QString& folder, bool& missing);

// Creates a missing folder with its parents; the message, with the system's reason, when that fails.
std::optional<QString> CreateFolderRefusal(const QString& label, const QString& folder);
