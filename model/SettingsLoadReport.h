#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What loading the settings file found: how much of the list it read and, when the file was not read whole,
// where the file as it was is kept.
struct SettingsLoadReport {
    std::string settingsFile;
    // Entries made from the sections read.
    std::uint32_t sectionsRead = 0;
    // Sections below the stored count that the file does not hold; they give no entry.
    std::uint32_t sectionsMissing = 0;
    // The stored count of recordings as the file spells it, when it cannot be a count (it reads as a negative
    // number): every stored section was read instead, and none counts as missing.
    std::string damagedCount;
    // What was put right in the entries read (a name with control characters, a buffer size out of range), one
    // line each, for the log.
    std::vector<std::string> repairs;
    // Entries that were given a new id (they had none, or a malformed or taken one). The history names entries by
    // id, so such a list is saved at once rather than at exit.
    std::uint32_t idsMade = 0;
    // What was found wrong and kept as it is (a zone the time zone database does not know), one line each, for the
    // log: a later program may know it, and the user corrects it.
    std::vector<std::string> faultsKept;
    // The reader would not have seen all of the file: a line ran on into the lines after it, a section or the
    // count in the text was not read. What could be read was.
    bool fileDamaged = false;
    // Lines of a damaged file that the reader would have run into the lines after them; a save does not keep them.
    std::uint32_t linesUnread = 0;
    // The copy of the damaged file; empty when the file was read whole or the copy could not be written.
    std::string damagedCopy;
};

// What to tell the user about a damaged settings file, once; empty when there is nothing to tell.
std::string SettingsRecoveryNotice(const SettingsLoadReport& report);

// What saving the list read from a damaged file would lose, for a command that asks before it saves; empty when the
// file was read whole.
std::string SettingsSaveLoss(const SettingsLoadReport& report);

// The activity log's lines about what the load found and put right: counted sections that were missing, a damaged
// count, each repaired value, each fault kept. Empty when the file was read as it was.
std::vector<std::string> SettingsLoadLogLines(const SettingsLoadReport& report);
