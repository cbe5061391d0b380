#pragma once

#include "model/RecordingSettings.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

// The one list of a recording's fields. The settings file's reader and writer, the command line's options and JSON
// and the checks of the editor and of add/edit all go through it, so a new field is one row here (and its check,
// checks/RecordingForm.cpp).

enum class RecordingField {
    Name,
    DestDir,
    Url,
    Zone,
    Start,
    Duration,
    Type,
    Weekdays,
    FirstDay,
    LastDay,
    BufferKB,
    Early,
    Late,
    ReadTitles,
    SplitTitles,
    Id
};

// The field of RecordingSettings a row stands for. Its type decides how the settings file holds it: a string as one
// text value, the 64-bit start moment as two 32-bit numbers (high half signed, low half unsigned), anything else as
// one 32-bit number.
using RecordingFieldMember = std::variant<std::string RecordingSettings::*, std::int64_t RecordingSettings::*,
                                          std::uint32_t RecordingSettings::*, std::int32_t RecordingSettings::*,
                                          RecordingType RecordingSettings::*>;

// What a read of the settings file gives for a missing or unreadable value.
struct StoredDefault {
    enum class Kind {
        Value,      // m_number or m_text
        LoadMoment, // a moment: the time of loading (its low half; the high half reads as 0)
        HomeFolder, // the user's home folder with a trailing separator
    };
    Kind m_kind = Kind::Value;
    std::int64_t m_number = 0;
    std::string_view m_text{};
};

struct RecordingFieldRow {
    RecordingField m_field{};
    std::string_view m_fieldName{}; // as the code and the tests call it
    RecordingFieldMember m_member{};
    // The value's name in the recording's section of the settings file (a moment: its high half), and the low
    // half's for a moment. The names are the stored format: renaming one loses what users have saved.
    std::string_view m_settingsKey{};
    std::string_view m_settingsLowKey{};
    StoredDefault m_default{};
    // The command line's add and edit option, its help text and the name of its value in the help. Empty for a field
    // that neither the command line nor the editor changes. A switch (a 0 or 1 field) has no value name: its option
    // is a flag that turns it on, and "no-" before the option turns it off.
    std::string_view m_option{};
    std::string_view m_optionHelp{};
    std::string_view m_valueName{};
    // What "add" takes when the option is not given; empty: nothing, which the check refuses.
    std::string_view m_addText{};
    // The name in the command line's JSON of a recording.
    std::string_view m_jsonName{};
    // The value may hold a secret (a URL's password): shown and printed without it.
    bool m_holdsSecret = false;
    // Written only once it differs from its default (or the file holds it already), so that a file whose entries
    // use none of the later keys stays as an older program wrote it.
    bool m_writtenWhenSet = false;
    // Puts right on loading what the settings file may hold but no entry may have; what it did, for the log,
    // or nothing when the value was fine. Null for a field that takes any stored value.
    std::optional<std::string> (*m_repairOnLoad)(RecordingSettings& settings) = nullptr;
    // Finds on loading a value no entry should have but that is kept as it is, since a later program or database
    // may know it (a zone name); what is wrong, for the log, or nothing when the value is fine.
    std::optional<std::string> (*m_faultKeptOnLoad)(const RecordingSettings& settings) = nullptr;
};

// Every field, in the order the editor and add/edit check them (the order of the editor's fields on the screen).
std::span<const RecordingFieldRow> RecordingFields();
const RecordingFieldRow& RowOf(RecordingField field);

// Whether the command line's add and edit (and the editor) set the field; the others keep their value.
inline bool IsEditable(const RecordingFieldRow& row) {
    return !row.m_option.empty();
}

// Whether the field is a switch, set on the command line by a flag and its "no-" form.
inline bool IsSwitch(const RecordingFieldRow& row) {
    return IsEditable(row) && row.m_valueName.empty();
}
// A switch's text as the checks read it.
inline constexpr std::string_view kSwitchOn = "on";
inline constexpr std::string_view kSwitchOff = "off";

// How the settings file holds a row's value (see RecordingFieldMember).
enum class StoredForm { Text, Moment, Number };
StoredForm StoredFormOf(const RecordingFieldRow& row);

// A text field's value.
const std::string& TextOf(const RecordingSettings& settings, const RecordingFieldRow& row);
std::string& TextOf(RecordingSettings& settings, const RecordingFieldRow& row);
// A number or moment field's value, widened to 64 bits as its own type reads (an unsigned one never negative).
std::int64_t NumberOf(const RecordingSettings& settings, const RecordingFieldRow& row);
// Stores number in a number or moment field, converted to the field's own type (cut to its width).
void SetNumber(RecordingSettings& settings, const RecordingFieldRow& row, std::int64_t number);

// The read buffer's size in KiB: what the editor's slider offers and what a loaded entry is held to.
inline constexpr std::int32_t kMinBufferKB = 8;
inline constexpr std::int32_t kMaxBufferKB = 1024;
// How far a window may open before the start and close after the planned end, in minutes.
inline constexpr std::int32_t kMaxEarlyMinutes = 30;
inline constexpr std::int32_t kMaxLateMinutes = 60;

// Why an entry with a zone the database does not know never records: "unknown time zone \"Mars/Olympus\"", the name
// with its control characters replaced; empty for a known zone or none.
std::string UnknownZoneReason(const RecordingSettings& settings);

// Whether text holds a control character: C0 (U+0000 to U+001F), DEL (U+007F) or C1 (U+0080 to U+009F, in UTF-8
// the pairs C2 80 to C2 9F). Names become file names and are printed on terminals, where these do harm.
bool HasControlCharacters(std::string_view utf8);
// text with every control character replaced by kControlPlaceholder.
std::string ReplaceControlCharacters(std::string_view utf8);
inline constexpr std::string_view kControlPlaceholder = "\xEF\xBF\xBD"; // U+FFFD REPLACEMENT CHARACTER
