#pragma once

#include <QLatin1String>
#include <QString>

#include <cstdint>
#include <optional>

// Where the recording list and the two global settings live in the profile store, and what a read falls back
// to. The names are the stored format: renaming one loses what users have saved.

// Section "" is the top level.
inline const QString kTopSection;
inline constexpr QLatin1String kStandardTargetDirEntry("standard target directory");
inline constexpr QLatin1String kLogFileEntry("logfile");
inline constexpr QLatin1String kRecordingCountEntry("recordings");

// The values of one recording's section: model/RecordingFields.h (read and written by store/RecordingSection.h).

// "recording 0", "recording 1", ...: the section of the entry with that number among the saved ones.
QString RecordingSection(std::uint32_t number);

// The user's home folder with a trailing separator.
QString DefaultStandardTargetDir();
// "Wendlow.log" in the user's home folder.
QString DefaultLogFile();

// "recording 7" -> 7; empty for any other name (leading zeros and signs included, as Save never writes them).
std::optional<std::uint32_t> RecordingSectionNumber(const QString& section);
