#pragma once

#include <cstdint>
#include <string>

// What loading the settings file found: how much of the list it read and, when the file was not read whole,
// where the file as it was is kept.
struct SettingsLoadReport {
    std::string settingsFile;
    // Entries made from the sections read.
    std::uint32_t sectionsRead = 0;
    // Sections below the stored count that the file does not hold; they give no entry.
    std::uint32_t sectionsMissing = 0;
    // The reader would not have seen all of the file: a line ran on into the lines after it, a section or the
    // count in the text was not read. What could be read was.
    bool fileDamaged = false;
    // The copy of the damaged file; empty when the file was read whole or the copy could not be written.
    std::string damagedCopy;
};

// What to tell the user about a damaged settings file, once; empty when there is nothing to tell.
std::string SettingsRecoveryNotice(const SettingsLoadReport& report);

// The activity log's line about counted sections that were missing; empty when none were.
std::string MissingSectionsLogLine(const SettingsLoadReport& report);
