#pragma once

#include "model/RecordingFields.h"
#include "model/RecordingType.h"

#include <QDate>
#include <QString>
#include <QTime>

#include <cstdint>
#include <optional>
#include <variant>

// The tests a recording's values must pass before they are stored, as plain functions: each one says what is
// wrong, in words that name the field and what to do, and which field to put right. The editor shows the
// message and focuses the field; nothing in here shows anything.

struct CheckRefusal {
    RecordingField m_field;
    QString m_message;
};

inline constexpr std::int64_t kMinDurationMinutes = 1;
inline constexpr std::int64_t kMaxDurationMinutes = 1440;

// The name becomes the start of every file name and is printed on terminals: not blank, no "/", no control
// characters (a line break, an escape).
std::optional<CheckRefusal> CheckName(const QString& name);

// The URL as it will be stored: without the blanks around it.
QString TrimmedUrl(const QString& url);
// The trimmed URL must be http or https and name a host.
std::optional<CheckRefusal> CheckUrl(const QString& url);

// A folder typed as "~/..." means the user's home folder, as in a shell; the recorder takes paths literally.
QString ExpandHomeFolder(const QString& typed);
// The folder as it will be stored: a typed folder gets the trailing "/" that the browse button gives too, since
// the recorder puts the file name directly behind it.
QString FolderWithSeparator(const QString& folder);
// The folder must be a full path to a folder that this user can create files in. A folder that does not exist
// yet passes with missing set: the caller offers to create it.
std::optional<CheckRefusal> CheckDestDir(const QString& folder, bool& missing);
// Creates a missing folder with its parents; a refusal with the system's reason when that fails.
std::optional<CheckRefusal> CreateDestDir(const QString& folder);
QString CreateFolderQuestion(const QString& folder);

// The start moment from the date picker's day and the time picker's time of day, in the local zone.
std::variant<std::int64_t, CheckRefusal> CheckStart(QDate date, QTime time);

// The duration text: a whole number of minutes from 1 to 1440, optionally followed by the word "minutes".
std::variant<std::uint32_t, CheckRefusal> CheckDuration(const QString& text);

// A once recording whose whole window lies before now will never run.
bool WindowHasPassed(RecordingType type, std::int64_t start, std::uint32_t durationMinutes, std::int64_t now);
QString PassedWindowQuestion();
// The same fault where no one can be asked (the command line): the entry is refused.
QString PassedWindowRefusal();
