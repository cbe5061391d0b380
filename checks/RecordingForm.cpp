/*
 * Turns the texts given for a recording's fields into checked settings, and turns stored settings
 * back into such texts. CheckRecordingForm walks the field table and hands each given text to the
 * Read function that kChecks names for it. That function either writes the value into a shared
 * CheckedRecording or returns a refusal, which ends the walk. Some readers look at what is already
 * in that struct: the start needs the zone, the weekdays need the repetition, and the last day
 * needs the first, so the table must list those fields in that order. FieldText goes the other
 * way, and ReadStart also uses it to recognise a start that was not changed.
 */
#include "checks/RecordingForm.h"

#include "model/Calendar.h"
#include "model/EntryZone.h"
#include "scheduler/Schedule.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

namespace {

using Refusal = std::optional<CheckRefusal>;

// The words of the repetitions, as the command line takes them.
constexpr std::array<std::pair<RecordingType, const char*>, 4> kRepeatWords = {{
    {RecordingType::Once, "once"},
    {RecordingType::Daily, "daily"},
    {RecordingType::Weekly, "weekly"},
    {RecordingType::Weekdays, "weekdays"},
}};

// English three-letter day names, Sunday first as the weekday bits count.
constexpr std::array<const char*, 7> kDayWords = {"sun", "mon", "tue", "wed", "thu", "fri", "sat"};

// The result doubles as the bit number in the weekday mask: "sun" gives 0, "sat" gives 6. The
// match is exact, so the caller lowers the case first, and "monday" or an empty word gives
// nothing.
std::optional<int> DayWord(const QString& word) {
    for (std::size_t index = 0; index < kDayWords.size(); ++index) {
        if (word == QLatin1String(kDayWords[index])) {
            return static_cast<int>(index);
        }
    }
    return std::nullopt;
}

// "mon-fri", "sat,sun", "mon-wed,fri": a range runs forward through the week ("fri-mon" is Friday to Monday).
std::optional<std::int32_t> ParseDays(const QString& text) {
    std::int32_t days = 0;
    // An empty part, as in "mon,,fri" or after a trailing comma, is kept by split and matches no
    // day word, so the whole text is rejected rather than the part skipped.
    for (const QString& part : text.toLower().remove(u' ').split(u',')) {
        const QStringList ends = part.split(u'-');
        const auto first = DayWord(ends.value(0));
        // A single day is a range whose two ends are equal. "mon-" still splits into two ends, the
        // second one empty, and is rejected below.
        const auto last = ends.size() == 2 ? DayWord(ends.value(1)) : first;
        if (!first || !last || ends.size() > 2) {
            return std::nullopt;
        }
        // The end is tested after the bit is set, so "mon" sets one bit and a range includes its
        // last day. "mon-fri" sets bits 1 to 5, which is 62; "fri-mon" goes 5, 6, 0, 1 and gives
        // 99. The loop ends because both ends lie in 0 to 6 and the step wraps at 7.
        for (int day = *first;; day = (day + 1) % 7) {
            days |= 1 << day;
            if (day == *last) {
                break;
            }
        }
    }
    return days;
}

// Writes single days and no ranges, in a form ParseDays reads back to the same bits: 62 becomes
// "mon,tue,wed,thu,fri". No bits give an empty text.
QString DaysText(std::int32_t days) {
    QStringList words;
    // Monday first, as people read a week.
    for (int step = 1; step <= 7; ++step) {
        // Steps 1 to 6 are Monday to Saturday, and step 7 wraps to bit 0, Sunday.
        const int day = step % 7;
        if ((days & (1 << day)) != 0) {
            words << QLatin1String(kDayWords[static_cast<std::size_t>(day)]);
        }
    }
    return words.join(u',');
}

// A number that stands for no day gives an empty text, which ReadDay reads back as 0, no limit.
QString DateNumberText(std::int32_t dateNumber) {
    const auto day = DayOfDateNumber(dateNumber);
    if (!day) {
        return {};
    }
    const CalendarDate date = DateOfDay(*day);
    return QDate(date.m_year, date.m_month, date.m_day).toString(QStringLiteral("yyyy-MM-dd"));
}

// The name is stored exactly as given, including blanks around it, since nothing here trims it.
Refusal ReadName(const QString& text, CheckedRecording& checked) {
    if (auto refusal = CheckName(text)) {
        return refusal;
    }
    checked.m_settings.m_name = text.toStdString();
    return std::nullopt;
}

Refusal ReadDestDir(const QString& text, CheckedRecording& checked) {
    // The "~/" has to be expanded before the check, which accepts full paths only.
    const QString folder = ExpandHomeFolder(text);
    if (auto refusal = CheckDestDir(folder, checked.m_folderMissing)) {
        return refusal;
    }
    // Without a missing folder this is cleared, so m_folderToCreate holds a path exactly when
    // m_folderMissing is set. It is the expanded path, before the trailing separator is added.
    checked.m_folderToCreate = checked.m_folderMissing ? folder : QString();
    checked.m_settings.m_destDir = FolderWithSeparator(folder).toStdString();
    return std::nullopt;
}

Refusal ReadUrl(const QString& text, CheckedRecording& checked) {
    // The trimmed text is both what is checked and what is stored, so the two cannot differ.
    const QString url = TrimmedUrl(text);
    if (auto refusal = CheckUrl(url)) {
        return refusal;
    }
    checked.m_settings.m_url = url.toStdString();
    return std::nullopt;
}

// An empty zone is accepted and stored as empty; ReadStart then keeps the local-zone moment that
// CheckStart returns.
Refusal ReadZone(const QString& text, CheckedRecording& checked) {
    const QString zone = text.trimmed();
    if (!zone.isEmpty() && !EntryZone::IsKnown(zone.toStdString())) {
        return CheckRefusal{
            RecordingField::Zone,
            QStringLiteral("Zone: \"%1\" is not a known time zone; give one such as Europe/Berlin.").arg(zone)};
    }
    checked.m_settings.m_zone = zone.toStdString();
    return std::nullopt;
}

// The start read in the entry's zone; a time the clocks skip or pass twice names the moment the schedule uses.
std::optional<std::int64_t> ZoneStart(const std::string& zoneName, QDate date, QTime time) {
    const auto zone = EntryZone::Named(zoneName);
    // The years are limited to the same range the refusal in ReadStart names, and the parts are
    // checked before DayNumber gets them.
    if (!zone || !date.isValid() || !time.isValid() || date.year() < 1970 || date.year() > 3000) {
        return std::nullopt;
    }
    const auto moment =
        zone->MomentOf(DayNumber(date.year(), date.month(), date.day()), time.msecsSinceStartOfDay() / 1000);
    return moment ? std::optional(moment->m_moment) : std::nullopt;
}

// A start as the command line takes it: "2026-12-24 20:00", "2026-12-24T20:00", either with seconds, and either
// with an offset ("+01:00", "-0500") or "Z" that makes it an absolute moment rather than a time in the entry's zone.
struct StartWords {
    QDate m_date;
    QTime m_time;
    std::optional<int> m_offsetSeconds; // east of UTC; empty: a local time
};

// Splits the text without deciding which moment it means. Blanks around it are dropped and runs of
// blanks inside count as one, so two spaces between day and time are accepted. Nothing comes back
// if the shape is wrong or if the day, the clock time or the offset is out of range.
std::optional<StartWords> ParseStartWords(const QString& text) {
    static const QRegularExpression kStart(
        QStringLiteral("^(\\d{4}-\\d{2}-\\d{2})[ T](\\d{2}:\\d{2}(?::\\d{2})?)(Z|[+-]\\d{2}:?\\d{2})?$"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = kStart.match(text.simplified());
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    StartWords words;
    // The pattern tests only the count of digits. "2026-02-30" or "25:00" gets this far and yields
    // an invalid date or time, which the test at the end rejects.
    words.m_date = QDate::fromString(match.captured(1), QStringLiteral("yyyy-MM-dd"));
    const QString clock = match.captured(2);
    // The pattern leaves two possible lengths: 5 characters for "20:00" and 8 for "20:00:30".
    words.m_time = QTime::fromString(clock, clock.size() == 5 ? QStringLiteral("HH:mm") : QStringLiteral("HH:mm:ss"));
    // Without its colon, "+01:00" becomes "+0100", so the hours and minutes sit at the same places
    // in both spellings. A start without an offset gives an empty text here and leaves
    // m_offsetSeconds unset.
    const QString offset = match.captured(3).remove(u':');
    if (offset.compare(QStringLiteral("Z"), Qt::CaseInsensitive) == 0) {
        words.m_offsetSeconds = 0;
    } else if (!offset.isEmpty()) {
        const int hours = offset.mid(1, 2).toInt();
        const int minutes = offset.mid(3, 2).toInt();
        if (hours > 23 || minutes > 59) {
            return std::nullopt;
        }
        // East is positive: "+01:00" gives 3600 and "-0500" gives -18000. The sign covers the
        // minutes too, so "-0330" is -12600.
        words.m_offsetSeconds = (offset.front() == u'-' ? -1 : 1) * (hours * 3600 + minutes * 60);
    }
    if (!words.m_date.isValid() || !words.m_time.isValid()) {
        return std::nullopt;
    }
    return words;
}

// The moment a start with an offset names; empty outside the years 1970 to 3000.
std::optional<std::int64_t> OffsetStart(const StartWords& words) {
    // m_offsetSeconds must be set, because it is dereferenced below; ReadStart calls this only
    // after testing it.
    const QDate date = words.m_date;
    if (date.year() < 1970 || date.year() > 3000) {
        return std::nullopt;
    }
    // The offset is subtracted to get from the given clock time to UTC: 20:00 at "+01:00" is 72000
    // - 3600 = 68400 seconds into the day, 19:00 UTC. The 64-bit day count matters, since the
    // product outgrows 32 bits long before the year 3000.
    const std::int64_t moment = std::int64_t{DayNumber(date.year(), date.month(), date.day())} * kSecondsPerDay +
                                words.m_time.msecsSinceStartOfDay() / 1000 - *words.m_offsetSeconds;
    // The year test alone does not keep the moment from going below zero: "1970-01-01 00:00+01:00"
    // comes out as -3600 and is refused.
    return moment >= 0 ? std::optional(moment) : std::nullopt;
}

// There are three ways to a moment: the text's own offset, the entry's zone, or the local zone
// when neither is given. The zone is taken from checked, so a zone given in the same form must
// have been read already.
Refusal ReadStart(const QString& text, CheckedRecording& checked) {
    const auto words = ParseStartWords(text);
    if (!words) {
        return CheckRefusal{RecordingField::Start,
                            QStringLiteral("Start: please give the day and the local time as \"YYYY-MM-DD HH:MM\", "
                                           "for example \"2026-12-24 20:00\".")};
    }
    const QDate date = words->m_date;
    const QTime time = words->m_time;
    // An offset fixes the moment by itself, so the entry's zone and the comparison with the stored
    // start play no part.
    if (words->m_offsetSeconds) {
        const auto moment = OffsetStart(*words);
        if (!moment) {
            return CheckRefusal{RecordingField::Start, QStringLiteral("Date: please pick a day from 1970 to 3000; "
                                                                      "the start must lie in that time.")};
        }
        checked.m_settings.m_start = *moment;
        return std::nullopt;
    }
    // This runs even when the entry has a zone, so its refusals apply to both cases; the moment it
    // returns is replaced below if a zone is set.
    auto start = CheckStart(date, time);
    if (const auto* refusal = std::get_if<CheckRefusal>(&start)) {
        return *refusal;
    }
    if (!checked.m_settings.m_zone.empty()) {
        const auto inZone = ZoneStart(checked.m_settings.m_zone, date, time);
        if (!inZone) {
            return CheckRefusal{RecordingField::Start, QStringLiteral("Date: please pick a day from 1970 to 3000; "
                                                                      "the start must lie in that time.")};
        }
        start = *inZone;
    }
    // The text of the start already held keeps that very moment: in the hour that repeats when daylight saving ends,
    // a local time names two moments, and an edit that leaves the start alone must not move it by an hour.
    if (text.simplified() != FieldText(checked.m_settings, RecordingField::Start)) {
        // FieldText writes seconds, so a stored "2026-12-24 20:00:00" is kept only when given in
        // that full form; "2026-12-24 20:00" is calculated anew.
        checked.m_settings.m_start = std::get<std::int64_t>(start);
    }
    return std::nullopt;
}

Refusal ReadDuration(const QString& text, CheckedRecording& checked) {
    const auto duration = CheckDuration(text);
    if (const auto* refusal = std::get_if<CheckRefusal>(&duration)) {
        return *refusal;
    }
    checked.m_settings.m_duration = std::get<std::uint32_t>(duration);
    return std::nullopt;
}

Refusal ReadType(const QString& text, CheckedRecording& checked) {
    const QString word = text.trimmed().toLower();
    // The text was trimmed and lowered, so " Weekly" matches too.
    const auto found = std::find_if(kRepeatWords.begin(), kRepeatWords.end(),
                                    [&word](const auto& repeat) { return word == QLatin1String(repeat.second); });
    if (found == kRepeatWords.end()) {
        return CheckRefusal{RecordingField::Type, QStringLiteral("Repeat must be once, daily, weekly or weekdays.")};
    }
    checked.m_settings.m_type = found->first;
    return std::nullopt;
}

Refusal ReadBufferKB(const QString& text, CheckedRecording& checked) {
    bool isNumber = false;
    const int kb = text.trimmed().toInt(&isNumber);
    // toInt also reports failure for an empty text and for a number too large for an int, so both
    // end in this refusal.
    if (!isNumber || kb < kMinBufferKB || kb > kMaxBufferKB) {
        return CheckRefusal{
            RecordingField::BufferKB,
            QStringLiteral("Buffer must be a whole number of KiB from %1 to %2.").arg(kMinBufferKB).arg(kMaxBufferKB)};
    }
    checked.m_settings.m_bufferKB = kb;
    return std::nullopt;
}

Refusal ReadWeekdays(const QString& text, CheckedRecording& checked) {
    // Any other repetition clears the days without looking at the text, so leftover days cannot be
    // refused or stored. This reads the repetition in checked, which must already be the new one
    // if the form changes it.
    if (checked.m_settings.m_type != RecordingType::Weekdays) {
        checked.m_settings.m_weekdays = 0;
        return std::nullopt;
    }
    // No day at all: the editor's toggles all off, or an empty --days.
    if (text.trimmed().isEmpty()) {
        return CheckRefusal{RecordingField::Weekdays,
                            QStringLiteral("Days: please choose at least one day of the week.")};
    }
    const auto days = ParseDays(text);
    if (!days || *days == 0) {
        return CheckRefusal{RecordingField::Weekdays,
                            QStringLiteral("Days: please give the days of the week as three-letter English names, "
                                           "ranges and lists, for example mon-fri, sat,sun or mon-wed,fri.")};
    }
    checked.m_settings.m_weekdays = *days;
    return std::nullopt;
}

// Shared by the first and the last day; 0 stands for no limit and is what an empty text or "none"
// gives. The value is written through day, while field and label only shape the refusal.
Refusal ReadDay(const QString& text, std::int32_t& day, RecordingField field, const char* label) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || trimmed == QStringLiteral("none")) {
        day = 0;
        return std::nullopt;
    }
    const QDate date = QDate::fromString(trimmed, QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid() || date.year() < 1970 || date.year() > 3000) {
        return CheckRefusal{field, QStringLiteral("%1: please give the day as \"YYYY-MM-DD\", for example "
                                                  "\"2027-06-30\", or \"none\".")
                                       .arg(QLatin1String(label))};
    }
    // Year, month and day become decimal digits of one number: 2027-06-30 is 20270630. Such
    // numbers sort like the dates they stand for, so days can be compared with a plain "<".
    day = date.year() * 10000 + date.month() * 100 + date.day();
    return std::nullopt;
}

Refusal ReadFirstDay(const QString& text, CheckedRecording& checked) {
    return ReadDay(text, checked.m_settings.m_firstDay, RecordingField::FirstDay, "From");
}

Refusal ReadLastDay(const QString& text, CheckedRecording& checked) {
    if (auto refusal = ReadDay(text, checked.m_settings.m_lastDay, RecordingField::LastDay, "Until")) {
        return refusal;
    }
    const RecordingSettings& settings = checked.m_settings;
    // The first day here is the one just read, or base's if none was given. Equal days pass and
    // leave a range of one day, and a 0 on either side means there is nothing to compare.
    if (settings.m_firstDay != 0 && settings.m_lastDay != 0 && settings.m_lastDay < settings.m_firstDay) {
        return CheckRefusal{RecordingField::LastDay, QStringLiteral("Until: the last day lies before the first.")};
    }
    return std::nullopt;
}

// Shared by the early and the late minutes. The upper limit most is itself allowed.
Refusal ReadMinutes(const QString& text, std::int32_t& minutes, std::int32_t most, RecordingField field,
                    const char* label) {
    bool isNumber = false;
    const int number = text.trimmed().isEmpty() ? 0 : text.trimmed().toInt(&isNumber);
    // An empty text counts as 0 and leaves isNumber false, which is why that flag is held against
    // non-empty texts only.
    if ((!isNumber && !text.trimmed().isEmpty()) || number < 0 || number > most) {
        return CheckRefusal{
            field,
            QStringLiteral("%1 must be a whole number of minutes from 0 to %2.").arg(QLatin1String(label)).arg(most)};
    }
    minutes = number;
    return std::nullopt;
}

Refusal ReadEarly(const QString& text, CheckedRecording& checked) {
    return ReadMinutes(text, checked.m_settings.m_earlyMinutes, kMaxEarlyMinutes, RecordingField::Early, "Early");
}

Refusal ReadLate(const QString& text, CheckedRecording& checked) {
    return ReadMinutes(text, checked.m_settings.m_lateMinutes, kMaxLateMinutes, RecordingField::Late, "Late");
}

// The result points at the word's own characters and copies nothing, so the word must outlive it.
// The length is passed along because a string_view need not end in a NUL.
QLatin1String SwitchWord(std::string_view word) {
    return QLatin1String(word.data(), static_cast<qsizetype>(word.size()));
}

// A switch: "on" or "off" (the command line's flags give these words).
Refusal ReadSwitch(const QString& text, std::int32_t& value, RecordingField field, const char* label) {
    const QString word = text.trimmed().toLower();
    if (word != SwitchWord(kSwitchOn) && word != SwitchWord(kSwitchOff)) {
        return CheckRefusal{field, QStringLiteral("%1 must be on or off.").arg(QLatin1String(label))};
    }
    // Only the two words get this far, so anything that is not "on" is "off". The switch is stored
    // as the number 1 or 0.
    value = word == SwitchWord(kSwitchOn) ? 1 : 0;
    return std::nullopt;
}

Refusal ReadReadTitles(const QString& text, CheckedRecording& checked) {
    return ReadSwitch(text, checked.m_settings.m_readTitles, RecordingField::ReadTitles, "Read track titles");
}

Refusal ReadSplitTitles(const QString& text, CheckedRecording& checked) {
    return ReadSwitch(text, checked.m_settings.m_splitTitles, RecordingField::SplitTitles, "Split by title");
}

// The check column of the field table: how each field's text is read and checked. A text field without a row here
// takes its text as it is.
struct FieldCheck {
    RecordingField m_field;
    // An empty result means the text passed and its value is in checked. After a refusal checked
    // may be partly changed, as when ReadLastDay has stored the day before comparing it;
    // CheckRecordingForm then returns the refusal alone.
    Refusal (*m_read)(const QString& text, CheckedRecording& checked);
};

// The order of these rows has no effect, since they are looked up by field and run in the order of
// RecordingFields(). The size must match the number of rows: a larger one would add rows whose
// m_read is null.
constexpr std::array<FieldCheck, 15> kChecks = {{
    {RecordingField::Name, ReadName},
    {RecordingField::DestDir, ReadDestDir},
    {RecordingField::Url, ReadUrl},
    {RecordingField::Zone, ReadZone},
    {RecordingField::Start, ReadStart},
    {RecordingField::Duration, ReadDuration},
    {RecordingField::Type, ReadType},
    {RecordingField::Weekdays, ReadWeekdays},
    {RecordingField::FirstDay, ReadFirstDay},
    {RecordingField::LastDay, ReadLastDay},
    {RecordingField::BufferKB, ReadBufferKB},
    {RecordingField::Early, ReadEarly},
    {RecordingField::Late, ReadLate},
    {RecordingField::ReadTitles, ReadReadTitles},
    {RecordingField::SplitTitles, ReadSplitTitles},
}};

// Null means the field has no row. Otherwise the pointer refers to the constant table and stays
// valid.
const FieldCheck* CheckOf(RecordingField field) {
    const auto found = std::find_if(kChecks.begin(), kChecks.end(),
                                    [field](const FieldCheck& check) { return check.m_field == field; });
    return found == kChecks.end() ? nullptr : &*found;
}

} // namespace

// The seconds are always written, so a start that does not fall on a full minute survives being
// written and read again.
QString StartText(QDate date, QTime time) {
    return date.toString(QStringLiteral("yyyy-MM-dd")) + u' ' + time.toString(QStringLiteral("HH:mm:ss"));
}

// Fields with words of their own come first: the repetition, the switches, the weekdays and the
// two days. What is left is written by its stored form alone.
QString FieldText(const RecordingSettings& settings, RecordingField field) {
    const RecordingFieldRow& row = RowOf(field);
    if (std::holds_alternative<RecordingType RecordingSettings::*>(row.m_member)) {
        const auto type = static_cast<RecordingType>(NumberOf(settings, row));
        const auto found = std::find_if(kRepeatWords.begin(), kRepeatWords.end(),
                                        [type](const auto& repeat) { return repeat.first == type; });
        return QLatin1String(found == kRepeatWords.end() ? "once" : found->second);
    }
    if (IsSwitch(row)) {
        return SwitchWord(NumberOf(settings, row) != 0 ? kSwitchOn : kSwitchOff);
    }
    switch (field) {
    case RecordingField::Weekdays:
        return DaysText(settings.m_weekdays);
    case RecordingField::FirstDay:
    case RecordingField::LastDay:
        return DateNumberText(static_cast<std::int32_t>(NumberOf(settings, row)));
    default:
        break;
    }
    switch (StoredFormOf(row)) {
    case StoredForm::Text:
        return QString::fromStdString(TextOf(settings, row));
    case StoredForm::Moment: {
        const auto zone = EntryZone::Named(settings.m_zone);
        // Both an unknown zone and a moment without a local time there end in the empty text.
        const auto local = zone ? zone->LocalOf(NumberOf(settings, row)) : std::nullopt;
        if (!local) {
            return {};
        }
        const CalendarDate date = DateOfDay(local->m_day);
        // The time of day is built from milliseconds, hence the factor: 20:00 is second 72000 and
        // becomes 72000000.
        return StartText(QDate(date.m_year, date.m_month, date.m_day),
                         QTime::fromMSecsSinceStartOfDay(local->m_secondOfDay * 1000));
    }
    case StoredForm::Number:
        return QString::number(NumberOf(settings, row));
    }
    return {};
}

std::variant<CheckedRecording, CheckRefusal> CheckRecordingForm(const RecordingTexts& texts,
                                                                const RecordingSettings& base, std::int64_t now) {
    // Work starts on a copy of base, so a field without a text already holds its old value when a
    // later check looks at it.
    CheckedRecording checked{.m_settings = base};
    for (const RecordingFieldRow& row : RecordingFields()) {
        const auto text = texts.find(row.m_field);
        // A text for a field that cannot be edited is passed over without a refusal.
        if (text == texts.end() || !IsEditable(row)) {
            continue;
        }
        if (const FieldCheck* check = CheckOf(row.m_field)) {
            if (auto refusal = check->m_read(text->second, checked)) {
                return *refusal;
            }
        } else if (StoredFormOf(row) == StoredForm::Text) {
            // A field that is not stored as text and has no check row is left at base's value,
            // even if a text was given for it.
            TextOf(checked.m_settings, row) = text->second.toStdString();
        }
    }
    const RecordingSettings& settings = checked.m_settings;
    // This has to wait until every field is read, because it depends on the finished settings. It
    // only sets a flag; the caller decides what follows.
    checked.m_windowPassed = settings.m_type == RecordingType::Once && Schedule::Of(settings).IsOver(now);
    // A last day already behind the entry's today is refused when it is given anew; today itself is accepted.
    const auto lastText = texts.find(RecordingField::LastDay);
    const auto zone = EntryZone::Named(settings.m_zone);
    // Today is taken in the entry's zone, which can already be on another date than the local one.
    // If the zone or its local time cannot be had, the test below is skipped.
    const auto today = zone ? zone->LocalOf(now) : std::nullopt;
    // The comparison with base lets an old entry be edited: with a stored last day of 20261231,
    // giving that same day again on 2027-01-05 passes, while changing it to 20270101 is refused.
    if (lastText != texts.end() && settings.m_lastDay != 0 && settings.m_lastDay != base.m_lastDay && today &&
        settings.m_lastDay < DateNumberOfDay(today->m_day)) {
        return CheckRefusal{RecordingField::LastDay, QStringLiteral("Until: that day has passed.")};
    }
    return checked;
}
