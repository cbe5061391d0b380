/*
 * Keeps one constant table with a row per recording field, and the helpers that reach a field's
 * value through its row. A row holds a pointer to member in a variant, so generic code gets at the
 * text, the number or the stored form by visiting that variant instead of switching over the
 * fields. The functions above the table are the rows' load hooks: a repair changes the settings
 * and returns a sentence for the log, while the zone's fault finder only returns the sentence.
 * Both give nullopt for a good value. No function here takes a lock, so guarding the settings
 * passed in is up to the caller.
 */
#include "model/RecordingFields.h"

#include "model/EntryZone.h"

#include <algorithm>
#include <array>
#include <type_traits>

namespace {

// Joins several lambdas into one visitor for std::visit. The using declaration brings each base's
// operator() into one overload set; without it a call would be ambiguous between the bases.
template <class... Callables> struct Overloaded : Callables... { using Callables::operator()...; };
// Spelled out for clang 14, which does not deduce an aggregate's template arguments.
template <class... Callables> Overloaded(Callables...) -> Overloaded<Callables...>;

// The length of the control character at the start of text, 0 when there is none.
std::size_t ControlLength(std::string_view text) {
    // Needs a non-empty text; both callers pass a substr that starts before the end. The cast
    // matters where char is signed: a UTF-8 byte such as 0xC3 would be negative there and pass as
    // less than 0x20.
    const auto first = static_cast<unsigned char>(text[0]);
    if (first < 0x20 || first == 0x7F) {
        return 1;
    }
    // 0xC2 leads U+0080 to U+00BF, of which only the first half is control characters: C2 85 gives
    // 2, C2 A0 (the no-break space) gives 0. A lone C2 at the end of the text counts as none.
    if (first == 0xC2 && text.size() > 1) {
        const auto second = static_cast<unsigned char>(text[1]);
        return second >= 0x80 && second <= 0x9F ? 2 : 0;
    }
    return 0;
}

// A second load finds nothing more to repair, since none of the placeholder's three bytes is
// itself taken for a control character.
std::optional<std::string> RepairName(RecordingSettings& settings) {
    if (!HasControlCharacters(settings.m_name)) {
        return std::nullopt;
    }
    settings.m_name = ReplaceControlCharacters(settings.m_name);
    return "the name held control characters; each is now shown as " + std::string(kControlPlaceholder);
}

// A stored 4 becomes 8 and 5000 becomes 1024; 256 is left alone and gives no log text.
std::optional<std::string> ClampBufferKB(RecordingSettings& settings) {
    const std::int32_t clamped = std::clamp(settings.m_bufferKB, kMinBufferKB, kMaxBufferKB);
    if (clamped == settings.m_bufferKB) {
        return std::nullopt;
    }
    // Taken before the assignment, so that the message can name both the old and the new value.
    const std::string stored = std::to_string(settings.m_bufferKB);
    settings.m_bufferKB = clamped;
    return "buffer size " + stored + " KB lies outside " + std::to_string(kMinBufferKB) + " to " +
           std::to_string(kMaxBufferKB) + " KB; it is now " + std::to_string(clamped) + " KB";
}

// Works for both paddings: minutes refers to the member inside the settings, so assigning to it
// changes the entry. With most at 30, a stored 45 becomes 30 and -5 becomes 0.
std::optional<std::string> ClampPadding(std::int32_t& minutes, std::int32_t most, const char* what) {
    const std::int32_t clamped = std::clamp(minutes, 0, most);
    if (clamped == minutes) {
        return std::nullopt;
    }
    const std::string stored = std::to_string(minutes);
    minutes = clamped;
    return std::string(what) + " " + stored + " minutes lies outside 0 to " + std::to_string(most) + "; it is now " +
           std::to_string(clamped);
}

std::optional<std::string> ClampEarly(RecordingSettings& settings) {
    return ClampPadding(settings.m_earlyMinutes, kMaxEarlyMinutes, "early start");
}

std::optional<std::string> ClampLate(RecordingSettings& settings) {
    return ClampPadding(settings.m_lateMinutes, kMaxLateMinutes, "late end");
}

// The settings are const here because the zone stays as stored; only the log hears of it. An empty
// reason covers both an entry without a zone and one whose zone is known.
std::optional<std::string> FindUnknownZone(const RecordingSettings& settings) {
    const std::string reason = UnknownZoneReason(settings);
    if (reason.empty()) {
        return std::nullopt;
    }
    return reason + "; the recording will not start until it is corrected";
}

// Any number other than 0 counts as on, so 2 and -1 both become 1. This holds whatever the row's
// default is: split titles defaults to 0, yet a stored 2 turns it on.
std::optional<std::string> RepairSwitch(std::int32_t& value, const char* what) {
    if (value == 0 || value == 1) {
        return std::nullopt;
    }
    const std::string stored = std::to_string(value);
    value = 1;
    return std::string(what) + " " + stored + " is neither 0 nor 1; it is now 1";
}

std::optional<std::string> RepairReadTitles(RecordingSettings& settings) {
    return RepairSwitch(settings.m_readTitles, "read track titles");
}

std::optional<std::string> RepairSplitTitles(RecordingSettings& settings) {
    return RepairSwitch(settings.m_splitTitles, "split titles");
}

using Default = StoredDefault::Kind;

// The array's size is written out, so a new row needs a higher number too, and one raised without
// a row would leave an empty row that claims RecordingField::Name. A row leaves out what keeps its
// default: no m_default means 0 or an empty text. The default for a missing stored value and
// m_addText are separate and may differ: a file without a type loads as Weekly, while add takes
// "once". The string views point at literals and so stay valid for the whole run.
const std::array<RecordingFieldRow, 16> kRows = {{
    {.m_field = RecordingField::Name,
     .m_fieldName = "name",
     .m_member = &RecordingSettings::m_name,
     .m_settingsKey = "recording name",
     .m_default = {.m_text = "fm4"},
     .m_option = "name",
     .m_optionHelp = "The name; it begins the names of the recorded files.",
     .m_valueName = "NAME",
     .m_jsonName = "name",
     .m_repairOnLoad = RepairName},
    {.m_field = RecordingField::DestDir,
     .m_fieldName = "destDir",
     .m_member = &RecordingSettings::m_destDir,
     .m_settingsKey = "destination dir",
     .m_default = {.m_kind = Default::HomeFolder},
     .m_option = "folder",
     .m_optionHelp = "The full path of the folder the files go to.",
     .m_valueName = "DIR",
     .m_jsonName = "folder"},
    {.m_field = RecordingField::Url,
     .m_fieldName = "url",
     .m_member = &RecordingSettings::m_url,
     .m_settingsKey = "url",
     .m_default = {.m_text = "http://radio.example:31337/fm4-hq.ogg"},
     .m_option = "url",
     .m_optionHelp = "The stream's address, http:// or https://.",
     .m_valueName = "URL",
     .m_jsonName = "url",
     .m_holdsSecret = true},
    {.m_field = RecordingField::Zone,
     .m_fieldName = "zone",
     .m_member = &RecordingSettings::m_zone,
     .m_settingsKey = "time zone",
     .m_option = "zone",
     .m_optionHelp = "The time zone the start is read in, such as Europe/Berlin (default: the local zone).",
     .m_valueName = "ZONE",
     .m_jsonName = "zone",
     .m_writtenWhenSet = true,
     .m_faultKeptOnLoad = FindUnknownZone},
    {.m_field = RecordingField::Start,
     .m_fieldName = "start",
     .m_member = &RecordingSettings::m_start,
     .m_settingsKey = "start time 1",
     .m_settingsLowKey = "start time 2",
     .m_default = {.m_kind = Default::LoadMoment},
     .m_option = "start",
     .m_optionHelp =
         "Day and time of the start in its zone, \"YYYY-MM-DD HH:MM\" (or with \"T\", seconds, an offset or "
         "\"Z\" for a moment anywhere).",
     .m_valueName = "WHEN",
     .m_jsonName = "start"},
    {.m_field = RecordingField::Duration,
     .m_fieldName = "duration",
     .m_member = &RecordingSettings::m_duration,
     .m_settingsKey = "duration",
     .m_default = {.m_number = 3600},
     .m_option = "duration",
     .m_optionHelp = "Length, 1 minute to 24 hours: 90, 90m, 1h30m or 1:30.",
     .m_valueName = "MIN",
     .m_jsonName = "duration_minutes"},
    {.m_field = RecordingField::Type,
     .m_fieldName = "type",
     .m_member = &RecordingSettings::m_type,
     .m_settingsKey = "type",
     .m_default = {.m_number = static_cast<std::int64_t>(RecordingType::Weekly)},
     .m_option = "repeat",
     .m_optionHelp = "once (the default for add), daily, weekly or weekdays (with --days).",
     .m_valueName = "REPEAT",
     .m_addText = "once",
     .m_jsonName = "repeat"},
    {.m_field = RecordingField::Weekdays,
     .m_fieldName = "weekdays",
     .m_member = &RecordingSettings::m_weekdays,
     .m_settingsKey = "weekdays",
     .m_option = "days",
     .m_optionHelp = "The days of --repeat weekdays: mon-fri, sat,sun, mon-wed,fri.",
     .m_valueName = "DAYS",
     .m_jsonName = "days",
     .m_writtenWhenSet = true},
    {.m_field = RecordingField::FirstDay,
     .m_fieldName = "firstDay",
     .m_member = &RecordingSettings::m_firstDay,
     .m_settingsKey = "first day",
     .m_option = "from",
     .m_optionHelp = "A repeating recording's first day, YYYY-MM-DD in its zone; \"none\" clears it.",
     .m_valueName = "DATE",
     .m_jsonName = "first_day",
     .m_writtenWhenSet = true},
    {.m_field = RecordingField::LastDay,
     .m_fieldName = "lastDay",
     .m_member = &RecordingSettings::m_lastDay,
     .m_settingsKey = "last day",
     .m_option = "until",
     .m_optionHelp = "A repeating recording's last day, YYYY-MM-DD in its zone; \"none\" clears it.",
     .m_valueName = "DATE",
     .m_jsonName = "last_day",
     .m_writtenWhenSet = true},
    {.m_field = RecordingField::BufferKB,
     .m_fieldName = "bufferKB",
     .m_member = &RecordingSettings::m_bufferKB,
     .m_settingsKey = "buffer size KB",
     .m_default = {.m_number = 256},
     .m_option = "buffer",
     .m_optionHelp = "Read buffer in KiB, 8 to 1024 (256 for add).",
     .m_valueName = "KB",
     .m_addText = "256",
     .m_jsonName = "buffer_kb",
     .m_repairOnLoad = ClampBufferKB},
    {.m_field = RecordingField::Early,
     .m_fieldName = "earlyMinutes",
     .m_member = &RecordingSettings::m_earlyMinutes,
     .m_settingsKey = "early minutes",
     .m_option = "early",
     .m_optionHelp = "Start this many minutes early, 0 to 30 (0 for add).",
     .m_valueName = "MIN",
     .m_addText = "0",
     .m_jsonName = "early_minutes",
     .m_writtenWhenSet = true,
     .m_repairOnLoad = ClampEarly},
    {.m_field = RecordingField::Late,
     .m_fieldName = "lateMinutes",
     .m_member = &RecordingSettings::m_lateMinutes,
     .m_settingsKey = "late minutes",
     .m_option = "late",
     .m_optionHelp = "End this many minutes late, 0 to 60 (0 for add).",
     .m_valueName = "MIN",
     .m_addText = "0",
     .m_jsonName = "late_minutes",
     .m_writtenWhenSet = true,
     .m_repairOnLoad = ClampLate},
    {.m_field = RecordingField::ReadTitles,
     .m_fieldName = "readTitles",
     .m_member = &RecordingSettings::m_readTitles,
     .m_settingsKey = "read track titles",
     .m_default = {.m_number = 1},
     .m_option = "titles",
     .m_optionHelp = "Ask the station for its track titles and write them to a cue sheet beside the file (the "
                     "default); --no-titles for stations that send broken ones.",
     .m_addText = kSwitchOn,
     .m_jsonName = "read_titles",
     .m_writtenWhenSet = true,
     .m_repairOnLoad = RepairReadTitles},
    {.m_field = RecordingField::SplitTitles,
     .m_fieldName = "splitTitles",
     .m_member = &RecordingSettings::m_splitTitles,
     .m_settingsKey = "split titles",
     .m_option = "split-titles",
     .m_optionHelp = "One file per track title, cut at a frame (MP3 and AAC streams); --no-split-titles: one file "
                     "for the whole show (the default).",
     .m_addText = kSwitchOff,
     .m_jsonName = "split_titles",
     .m_writtenWhenSet = true,
     .m_repairOnLoad = RepairSplitTitles},
    // Given by the list, never typed: no option, and the form leaves it as it was.
    {.m_field = RecordingField::Id,
     .m_fieldName = "id",
     .m_member = &RecordingSettings::m_id,
     .m_settingsKey = "id",
     .m_jsonName = "id"},
}};

} // namespace

// The span looks at the constant table itself, so it and references to its rows may be kept.
std::span<const RecordingFieldRow> RecordingFields() {
    return kRows;
}

// The search result is dereferenced without a comparison with end(), which relies on the table
// having a row for every enumerator. A new RecordingField must therefore get its row along with
// it.
const RecordingFieldRow& RowOf(RecordingField field) {
    return *std::find_if(kRows.begin(), kRows.end(), [field](const auto& row) { return row.m_field == field; });
}

// Looks only at which pointer type the row's variant holds; no settings object is needed. The two
// exact lambdas win over the generic one, so 32-bit numbers and RecordingType end up as Number. A
// further 64-bit member would be treated as a Moment, whatever it means.
StoredForm StoredFormOf(const RecordingFieldRow& row) {
    return std::visit(Overloaded{[](std::string RecordingSettings::*) { return StoredForm::Text; },
                                 [](std::int64_t RecordingSettings::*) { return StoredForm::Moment; },
                                 [](auto) { return StoredForm::Number; }},
                      row.m_member);
}

// Only for rows whose stored form is Text: std::get throws std::bad_variant_access for any other.
const std::string& TextOf(const RecordingSettings& settings, const RecordingFieldRow& row) {
    return settings.*std::get<std::string RecordingSettings::*>(row.m_member);
}

// Returns the member itself, so assigning to the result changes the settings. The same limit to
// Text rows applies.
std::string& TextOf(RecordingSettings& settings, const RecordingFieldRow& row) {
    return settings.*std::get<std::string RecordingSettings::*>(row.m_member);
}

// The lambda is compiled once for each member type in the variant, and the one matching the row
// runs.
std::int64_t NumberOf(const RecordingSettings& settings, const RecordingFieldRow& row) {
    return std::visit(
        [&settings](auto member) -> std::int64_t {
            using Value = std::remove_cvref_t<decltype(settings.*member)>;
            // The test must be if constexpr, since the cast below would not compile for a string.
            // A text row reads as 0, which can't be told from a stored 0; ask StoredFormOf first
            // where that matters.
            if constexpr (std::is_same_v<Value, std::string>) {
                return 0;
            } else {
                // An unsigned 4294967295 stays that number, a signed -1 stays -1, and
                // RecordingType::Weekly gives 1.
                return static_cast<std::int64_t>(settings.*member);
            }
        },
        row.m_member);
}

// The counterpart of NumberOf. It checks no range; keeping a value within its limits is left to
// the load hooks and to the callers.
void SetNumber(RecordingSettings& settings, const RecordingFieldRow& row, std::int64_t number) {
    std::visit(
        [&settings, number](auto member) {
            using Value = std::remove_cvref_t<decltype(settings.*member)>;
            // RecordingType has a fixed underlying type, so it can hold numbers without an
            // enumerator: a stored 7 stays 7 and is written back as 7. Only the low 32 bits count,
            // so 4294967297 becomes 1.
            if constexpr (std::is_enum_v<Value>) {
                settings.*member = static_cast<Value>(static_cast<std::underlying_type_t<Value>>(number));
            } else if constexpr (!std::is_same_v<Value, std::string>) {
                // A -1 stored in an unsigned member becomes 4294967295. A text row matches neither
                // branch and is left unchanged, without any error.
                settings.*member = static_cast<Value>(number);
            }
        },
        row.m_member);
}

// An empty zone is settled first, as it means the local zone and needs no lookup.
std::string UnknownZoneReason(const RecordingSettings& settings) {
    if (settings.m_zone.empty() || EntryZone::IsKnown(settings.m_zone)) {
        return {};
    }
    return "unknown time zone \"" + ReplaceControlCharacters(settings.m_zone) + "\"";
}

// Moving on by single bytes is enough even inside longer UTF-8 characters: their later bytes lie
// in 0x80 to 0xBF, which ControlLength never takes as a start. An empty text gives false.
bool HasControlCharacters(std::string_view utf8) {
    for (std::size_t at = 0; at < utf8.size(); ++at) {
        if (ControlLength(utf8.substr(at)) > 0) {
            return true;
        }
    }
    return false;
}

std::string ReplaceControlCharacters(std::string_view utf8) {
    std::string result;
    // Only a first estimate: the placeholder takes three bytes for one or two, so the result can
    // outgrow it. "a", 0x01, "b" goes from 3 bytes to 5.
    result.reserve(utf8.size());
    for (std::size_t at = 0; at < utf8.size();) {
        if (const std::size_t length = ControlLength(utf8.substr(at)); length > 0) {
            result += kControlPlaceholder;
            // Skips both bytes of a C1 pair, so C2 85 gives one placeholder and no stray 85 is
            // left behind.
            at += length;
        } else {
            // Other bytes are copied unchanged, so text that isn't valid UTF-8 stays just as
            // invalid as it was.
            result += utf8[at];
            ++at;
        }
    }
    return result;
}
