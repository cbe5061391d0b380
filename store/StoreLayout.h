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

// The values of one recording's section, in the order they are read and written.
inline constexpr QLatin1String kTypeEntry("type");
inline constexpr QLatin1String kStartHighEntry("start time 1");
inline constexpr QLatin1String kStartLowEntry("start time 2");
inline constexpr QLatin1String kDurationEntry("duration");
inline constexpr QLatin1String kBufferSizeEntry("buffer size KB");
inline constexpr QLatin1String kUrlEntry("url");
inline constexpr QLatin1String kRecordingNameEntry("recording name");
inline constexpr QLatin1String kDestinationDirEntry("destination dir");

// "recording 0", "recording 1", ...: the section of the entry with that number among the saved ones.
QString RecordingSection(std::uint32_t number);

inline constexpr QLatin1String kDefaultStreamUrl("http://radio.example:31337/fm4-hq.ogg");
inline constexpr QLatin1String kDefaultRecordingName("fm4");

// The user's home folder with a trailing separator.
QString DefaultStandardTargetDir();
// "Wendlow.log" in the user's home folder.
QString DefaultLogFile();

// "recording 7" -> 7; empty for any other name (leading zeros and signs included, as Save never writes them).
std::optional<std::uint32_t> RecordingSectionNumber(const QString& section);
