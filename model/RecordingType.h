#pragma once

#include <cstdint>

// Repetition of a recording. The numbers are stored in the settings file, so they are fixed; an entry may
// hold any other number read from there, which is kept as it is and never scheduled.
enum class RecordingType : std::int32_t {
    Daily = 0,
    Weekly = 1,
    Once = 2,
    // On the days of the entry's weekday set (RecordingSettings::m_weekdays). A program that knows only the three
    // above keeps such an entry and never starts it.
    Weekdays = 3,
};
