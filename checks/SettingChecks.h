#pragma once

#include <QString>

#include <optional>

// The tests the program's own settings must pass before they are stored (the Preferences dialog): as for a
// recording's fields, each refusal says what is wrong in words that name the field, and which field to put right.

enum class SettingField { StandardTargetDir, LogFile };

struct SettingRefusal {
    SettingField m_field;
    QString m_message;
};

// The folder new recordings start in: a full path to a folder this user can create files in. A folder that does
// not exist yet passes with missing set: the caller offers to create it (CreateStandardTargetDir).
std::optional<SettingRefusal> CheckStandardTargetDir(const QString& folder, bool& missing);
std::optional<SettingRefusal> CreateStandardTargetDir(const QString& folder);

// The activity log's path; empty switches the log off. Otherwise a full path that the log can append to: an existing
// regular file (a link to one is followed) or character device (/dev/null, a terminal) that this user can write,
// or a new file in an existing folder this user can create files in. A folder, FIFO or socket is refused, since
// the log would never write a line to it.
std::optional<SettingRefusal> CheckLogFile(const QString& path);
