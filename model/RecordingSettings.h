#pragma once

#include "model/RecordingType.h"

#include <cstdint>
#include <string>

struct CRecording;

// The stored settings of one recording, apart from its run-time state. model/RecordingFields.h names every field
// once, with its key in the settings file, its command-line option and its JSON name.
struct RecordingSettings {
    RecordingType m_type = RecordingType::Weekly;
    std::int64_t m_start = 0;        // seconds since 1970-01-01 00:00 UTC
    std::uint32_t m_duration = 3600; // minutes
    std::string m_url;
    std::string m_name;
    std::string m_destDir;
    std::int32_t m_bufferKB = 256;
    // The entry's stable id (model/EntryId.h); the list gives one to an entry it takes in without one.
    std::string m_id;
    // The IANA zone the start is read in ("Europe/Berlin"); empty: the local zone of the program that reads it.
    std::string m_zone;
    // The days a Weekdays entry records on, one bit per day: Sunday 1 << 0 to Saturday 1 << 6.
    std::int32_t m_weekdays = 0;
    // A repeating entry's first and last day in its zone as YYYYMMDD; 0: none.
    std::int32_t m_firstDay = 0;
    std::int32_t m_lastDay = 0;
    // Minutes the window opens before the start (0 to 30) and closes after the planned end (0 to 60).
    std::int32_t m_earlyMinutes = 0;
    std::int32_t m_lateMinutes = 0;
    // 1: ask the station for its track titles (ICY metadata) and write them to a cue sheet; 0: do not ask.
    std::int32_t m_readTitles = 1;
    // 1: one file per title (MPEG audio and AAC); 0: one file for the whole run.
    std::int32_t m_splitTitles = 0;

    static RecordingSettings Of(const CRecording& entry);
    void ApplyTo(CRecording& entry) const;

    bool operator==(const RecordingSettings&) const = default;
};
