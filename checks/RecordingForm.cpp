#include "checks/RecordingForm.h"

#include "model/Calendar.h"

#include <QStringList>

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

namespace {

using Refusal = std::optional<CheckRefusal>;

// The words of the repetitions, as the command line takes them.
constexpr std::array<std::pair<RecordingType, const char*>, 3> kRepeatWords = {{
    {RecordingType::Once, "once"},
    {RecordingType::Daily, "daily"},
    {RecordingType::Weekly, "weekly"},
}};

Refusal ReadName(const QString& text, CheckedRecording& checked) {
    if (auto refusal = CheckName(text)) {
        return refusal;
    }
    checked.m_settings.m_name = text.toStdString();
    return std::nullopt;
}

Refusal ReadDestDir(const QString& text, CheckedRecording& checked) {
    const QString folder = ExpandHomeFolder(text);
    if (auto refusal = CheckDestDir(folder, checked.m_folderMissing)) {
        return refusal;
    }
    checked.m_folderToCreate = checked.m_folderMissing ? folder : QString();
    checked.m_settings.m_destDir = FolderWithSeparator(folder).toStdString();
    return std::nullopt;
}

Refusal ReadUrl(const QString& text, CheckedRecording& checked) {
    const QString url = TrimmedUrl(text);
    if (auto refusal = CheckUrl(url)) {
        return refusal;
    }
    checked.m_settings.m_url = url.toStdString();
    return std::nullopt;
}

Refusal ReadStart(const QString& text, CheckedRecording& checked) {
    const QStringList parts = text.simplified().split(u' ');
    const QDate date = QDate::fromString(parts.value(0), QStringLiteral("yyyy-MM-dd"));
    QTime time = QTime::fromString(parts.value(1), QStringLiteral("HH:mm"));
    if (!time.isValid()) {
        time = QTime::fromString(parts.value(1), QStringLiteral("HH:mm:ss"));
    }
    if (parts.size() != 2 || !date.isValid() || !time.isValid()) {
        return CheckRefusal{RecordingField::Start,
                            QStringLiteral("Start: please give the day and the local time as \"YYYY-MM-DD HH:MM\", "
                                           "for example \"2026-12-24 20:00\".")};
    }
    const auto start = CheckStart(date, time);
    if (const auto* refusal = std::get_if<CheckRefusal>(&start)) {
        return *refusal;
    }
    // The text of the start already held keeps that very moment: in the hour that repeats when daylight saving ends,
    // a local time names two moments, and an edit that leaves the start alone must not move it by an hour.
    if (text.simplified() != FieldText(checked.m_settings, RecordingField::Start)) {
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
    const auto found = std::find_if(kRepeatWords.begin(), kRepeatWords.end(),
                                    [&word](const auto& repeat) { return word == QLatin1String(repeat.second); });
    if (found == kRepeatWords.end()) {
        return CheckRefusal{RecordingField::Type, QStringLiteral("Repeat must be once, daily or weekly.")};
    }
    checked.m_settings.m_type = found->first;
    return std::nullopt;
}

Refusal ReadBufferKB(const QString& text, CheckedRecording& checked) {
    bool isNumber = false;
    const int kb = text.trimmed().toInt(&isNumber);
    if (!isNumber || kb < kMinBufferKB || kb > kMaxBufferKB) {
        return CheckRefusal{
            RecordingField::BufferKB,
            QStringLiteral("Buffer must be a whole number of KiB from %1 to %2.").arg(kMinBufferKB).arg(kMaxBufferKB)};
    }
    checked.m_settings.m_bufferKB = kb;
    return std::nullopt;
}

// The check column of the field table: how each field's text is read and checked. A text field without a row here
// takes its text as it is.
struct FieldCheck {
    RecordingField m_field;
    Refusal (*m_read)(const QString& text, CheckedRecording& checked);
};

constexpr std::array<FieldCheck, 7> kChecks = {{
    {RecordingField::Name, ReadName},
    {RecordingField::DestDir, ReadDestDir},
    {RecordingField::Url, ReadUrl},
    {RecordingField::Start, ReadStart},
    {RecordingField::Duration, ReadDuration},
    {RecordingField::Type, ReadType},
    {RecordingField::BufferKB, ReadBufferKB},
}};

const FieldCheck* CheckOf(RecordingField field) {
    const auto found = std::find_if(kChecks.begin(), kChecks.end(),
                                    [field](const FieldCheck& check) { return check.m_field == field; });
    return found == kChecks.end() ? nullptr : &*found;
}

} // namespace

QString StartText(QDate date, QTime time) {
    return date.toString(QStringLiteral("yyyy-MM-dd")) + u' ' + time.toString(QStringLiteral("HH:mm:ss"));
}

QString FieldText(const RecordingSettings& settings, RecordingField field) {
    const RecordingFieldRow& row = RowOf(field);
    if (std::holds_alternative<RecordingType RecordingSettings::*>(row.m_member)) {
        const auto type = static_cast<RecordingType>(NumberOf(settings, row));
        const auto found = std::find_if(kRepeatWords.begin(), kRepeatWords.end(),
                                        [type](const auto& repeat) { return repeat.first == type; });
        return QLatin1String(found == kRepeatWords.end() ? "once" : found->second);
    }
    switch (StoredFormOf(row)) {
    case StoredForm::Text:
        return QString::fromStdString(TextOf(settings, row));
    case StoredForm::Moment: {
        const auto fields = BreakLocalTime(NumberOf(settings, row));
        if (!fields) {
            return {};
        }
        return StartText(QDate(fields->tm_year + 1900, fields->tm_mon + 1, fields->tm_mday),
                         QTime(fields->tm_hour, fields->tm_min, fields->tm_sec));
    }
    case StoredForm::Number:
        return QString::number(NumberOf(settings, row));
    }
    return {};
}

std::variant<CheckedRecording, CheckRefusal> CheckRecordingForm(const RecordingTexts& texts,
                                                                const RecordingSettings& base, std::int64_t now) {
    CheckedRecording checked{.m_settings = base};
    for (const RecordingFieldRow& row : RecordingFields()) {
        const auto text = texts.find(row.m_field);
        if (text == texts.end() || !IsEditable(row)) {
            continue;
        }
        if (const FieldCheck* check = CheckOf(row.m_field)) {
            if (auto refusal = check->m_read(text->second, checked)) {
                return *refusal;
            }
        } else if (StoredFormOf(row) == StoredForm::Text) {
            TextOf(checked.m_settings, row) = text->second.toStdString();
        }
    }
    const RecordingSettings& settings = checked.m_settings;
    checked.m_windowPassed = WindowHasPassed(settings.m_type, settings.m_start, settings.m_duration, now);
    return checked;
}
