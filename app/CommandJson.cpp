/*
 * Builds the JSON that commands answer with: entries with their stored fields and current state,
 * results of shows, and history records. EntryJson starts from the stored fields, adds what
 * EntryOutlook works out from the schedule and state, and then the status of the run; a show's
 * result is nested inside it. Members stay present when their value is unknown, mostly as null, so
 * a script can rely on the keys. Moments are written in the zone handed down by the caller or
 * stored with the entry. JsonReply wraps the finished object last.
 */
#include "app/CommandJson.h"

#include "checks/RecordingForm.h"
#include "history/ShowSummary.h"
#include "model/RecordingFields.h"
#include "present/DisplayUrl.h"
#include "present/MomentText.h"
#include "present/ShowText.h"
#include "present/StatusText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

#include <string_view>
#include <variant>

namespace {

QString Key(std::string_view name) {
    // A string_view need not end in a zero, so the length is passed along.
    return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

// A moment in the zone's RFC 3339 form; null for one without a local date.
QJsonValue TimeJson(std::int64_t moment, const std::string& zone) {
    // An empty text marks a moment that could not be written; a default QJsonValue is null.
    const QString text = Rfc3339Text(moment, zone);
    return text.isEmpty() ? QJsonValue() : QJsonValue(text);
}

QJsonValue TimeJson(const std::optional<std::int64_t>& moment, const std::string& zone) {
    // The dereferenced value picks the overload above, so this does not call itself.
    return moment ? TimeJson(*moment, zone) : QJsonValue();
}

QJsonValue TextOrNull(const std::string& text) {
    return text.empty() ? QJsonValue() : QJsonValue(QString::fromStdString(text));
}

// The stored fields of a recording, one member per field under its JSON name: texts as they are (a URL without its
// password), the start in the entry's zone, the repetition by name, numbers as numbers; null for no zone, days or
// first and last day.
QJsonObject FieldsJson(const RecordingSettings& settings) {
    QJsonObject json;
    // The members follow the table of fields, so a row added there appears in the output under its
    // own name.
    for (const RecordingFieldRow& row : RecordingFields()) {
        QJsonValue value;
        if (std::holds_alternative<RecordingType RecordingSettings::*>(row.m_member)) {
            // The repetition is recognised by the type of its member, before anything asks for its
            // stored form.
            value = RepeatName(settings.*std::get<RecordingType RecordingSettings::*>(row.m_member));
        } else if (row.m_field == RecordingField::Weekdays || row.m_field == RecordingField::FirstDay ||
                   row.m_field == RecordingField::LastDay) {
            // Days and dates as the options take them.
            const QString text = FieldText(settings, row.m_field);
            value = text.isEmpty() ? QJsonValue() : QJsonValue(text);
        } else {
            switch (StoredFormOf(row)) {
            case StoredForm::Text:
                // A field marked as holding a secret must pass through DisplayUrl, or its password
                // would end up in the output. Of the other texts only an empty zone becomes null;
                // an empty name stays "".
                value = row.m_holdsSecret ? QJsonValue(DisplayUrl(TextOf(settings, row)))
                        : row.m_field == RecordingField::Zone
                            ? TextOrNull(TextOf(settings, row))
                            : QJsonValue(QString::fromStdString(TextOf(settings, row)));
                break;
            case StoredForm::Moment:
                value = TimeJson(NumberOf(settings, row), settings.m_zone);
                break;
            case StoredForm::Number:
                // A switch is a truth for scripts, whatever number the file keeps for it.
                value = IsSwitch(row) ? QJsonValue(NumberOf(settings, row) != 0)
                                      : QJsonValue(static_cast<qint64>(NumberOf(settings, row)));
                break;
            }
        }
        // insert replaces a member of the same name, and EntryJson adds its own members to this
        // object later, so a field's JSON name must differ from those.
        json.insert(Key(row.m_jsonName), value);
    }
    return json;
}

// A run has begun and not yet ended: its file, bytes and start are the entry's "file", "bytes" and "since".
bool RunUnderWay(const RunStatusSnapshot& status) {
    // Waiting after a failure still belongs to the run, so the file and bytes stay visible between
    // two attempts.
    return status.m_state == RunState::Connecting || status.m_state == RunState::Recording ||
           status.m_state == RunState::WaitingAfterFailure;
}

} // namespace

EntryOutlook EntryOutlook::Of(const RecordingSnapshot& entry, std::int64_t now) {
    const Schedule schedule = Schedule::Of(entry.m_settings);
    EntryOutlook outlook;
    // Without a running program the file alone is known: a stop or a failure lives only in the program.
    outlook.m_state = StateOf(entry, now);
    outlook.m_nextStart = schedule.NextStart(now);
    // A window open now records as soon as a program runs (or is being retried by the one that runs), even when a
    // Once entry has no later start; after the user's stop the entry waits for its next window.
    if (outlook.m_state != EntryState::Stopped) {
        // Left empty for a stopped entry, even if its window is open right now.
        outlook.m_openUntil = schedule.OpenWindowEnd(now);
    }
    if (outlook.m_state != EntryState::Finished) {
        // A finished entry has no show to name, so its window stays empty; a stopped one still
        // gets it.
        outlook.m_window = schedule.CurrentOrNextWindow(now);
    }
    return outlook;
}

// Works on a copy of the members and sets the schema last, so a member already called "schema" is
// replaced. The exit code passes through unchanged, and the reply's last text stays empty.
CommandReply JsonReply(const QJsonObject& members, int exitCode) {
    QJsonObject document = members;
    document.insert(QStringLiteral("schema"), kJsonSchema);
    return CommandReply{exitCode, QString::fromUtf8(QJsonDocument(document).toJson(QJsonDocument::Indented)),
                        QString()};
}

QString LastResultCell(const RunStatusSnapshot& status, bool live) {
    // While a retry is pending there is something to tell even without a valid last result.
    // Without a running program the cell is "-", whatever the status holds.
    const bool known = status.m_lastResult.m_valid || status.m_state == RunState::WaitingAfterFailure;
    return live && known ? LastResultText(status) : QStringLiteral("-");
}

// live says whether the status comes from a running program. When it is false, the members about
// the run, the retry and the last show are null, while the stored fields and the schedule are
// still given.
QJsonObject EntryJson(const RecordingSnapshot& entry, std::size_t number, std::int64_t now, bool live) {
    const RecordingSettings& settings = entry.m_settings;
    const RunStatusSnapshot& status = entry.m_status;
    const std::string& zone = settings.m_zone;
    const EntryOutlook outlook = EntryOutlook::Of(entry, now);
    const bool underWay = live && RunUnderWay(status);
    // A retry time of 0 means none is set and must not be written as a moment in 1970.
    const bool retryKnown = live && outlook.m_state == EntryState::Retrying && status.m_retryAt != 0;

    QJsonObject json = FieldsJson(settings);
    // QJsonValue takes bool, int, double or qint64, and a size_t fits none of them exactly, so the
    // call would be ambiguous without the cast.
    json.insert(QStringLiteral("index"), static_cast<qint64>(number));
    json.insert(QStringLiteral("state"), StateName(outlook.m_state));
    json.insert(QStringLiteral("recording"), outlook.m_state == EntryState::Recording);
    // The status holds a name relative to the destination folder, so the two are joined. During a
    // run that has no file yet, this is null.
    json.insert(QStringLiteral("file"), underWay && !status.m_currentFile.empty()
                                            ? QJsonValue(FilePath(settings.m_destDir, status.m_currentFile))
                                            : QJsonValue());
    json.insert(QStringLiteral("bytes"), underWay ? QJsonValue(static_cast<qint64>(status.m_bytes)) : QJsonValue());
    json.insert(QStringLiteral("since"), underWay ? TimeJson(status.m_runStarted, zone) : QJsonValue());
    json.insert(QStringLiteral("title"), underWay ? TextOrNull(status.m_currentTitle) : QJsonValue());
    json.insert(QStringLiteral("retry_at"), retryKnown ? TimeJson(status.m_retryAt, zone) : QJsonValue());
    // An empty optional turns into null here, so the window and the next start need no test of
    // their own.
    json.insert(QStringLiteral("window_open_until"), TimeJson(outlook.m_openUntil, zone));
    json.insert(QStringLiteral("next_start"), TimeJson(outlook.m_nextStart, zone));
    json.insert(QStringLiteral("show_start"),
                outlook.m_window ? TimeJson(outlook.m_window->m_showStart, zone) : QJsonValue());
    json.insert(QStringLiteral("show_end"),
                outlook.m_window ? TimeJson(outlook.m_window->m_showEnd, zone) : QJsonValue());
    // Unlike its neighbours this is a text in every case, with "-" for nothing known.
    json.insert(QStringLiteral("last_result"), LastResultCell(status, live));
    json.insert(QStringLiteral("last_outcome"),
                live && status.m_lastShow ? QJsonValue(ShowJson(*status.m_lastShow, zone)) : QJsonValue());
    json.insert(QStringLiteral("troubled_shows"),
                live ? QJsonValue(static_cast<qint64>(status.m_troubledShows)) : QJsonValue());
    return json;
}

// Here "parts" is a number, while in a history record it is a list. "file" is the last file as the
// result holds it, not joined with a folder. An empty reason or file becomes null.
QJsonObject ShowJson(const ShowResult& show, const std::string& zone) {
    return QJsonObject{
        {QStringLiteral("outcome"), OutcomeName(show.m_outcome)},
        {QStringLiteral("planned_start"), TimeJson(show.m_plannedStart, zone)},
        {QStringLiteral("planned_end"), TimeJson(show.m_plannedEnd, zone)},
        {QStringLiteral("closed_at"), TimeJson(show.m_closedAt, zone)},
        {QStringLiteral("parts"), show.m_parts},
        {QStringLiteral("bytes"), static_cast<qint64>(show.m_bytes)},
        {QStringLiteral("recorded_seconds"), static_cast<qint64>(show.m_recordedSeconds)},
        {QStringLiteral("gap_seconds"), static_cast<qint64>(show.m_gapSeconds)},
        {QStringLiteral("late_seconds"), static_cast<qint64>(show.m_lateSeconds)},
        {QStringLiteral("reason"), TextOrNull(show.m_reason)},
        {QStringLiteral("file"), TextOrNull(show.m_lastFile)},
        {QStringLiteral("text"), ShowSummaryText(show)},
    };
}

// The lists keep the record's order, and an empty one is written as [] rather than null. The
// moment until is only handed to SummaryOf.
QJsonObject RecordJson(const HistoryRecord& record, const std::string& zone, std::int64_t until) {
    QJsonArray parts;
    for (const HistoryPart& part : record.m_parts) {
        parts.append(QJsonObject{{QStringLiteral("file"), QString::fromStdString(part.m_file)},
                                 {QStringLiteral("bytes"), static_cast<qint64>(part.m_bytes)},
                                 {QStringLiteral("first_byte"), TimeJson(part.m_firstByte, zone)},
                                 {QStringLiteral("last_byte"), TimeJson(part.m_lastByte, zone)}});
    }
    QJsonArray failures;
    for (const HistoryFailure& failure : record.m_failures) {
        // One element can stand for several failures: "count" says how many, "time" and
        // "last_time" give the two moments stored with it.
        failures.append(QJsonObject{{QStringLiteral("time"), TimeJson(failure.m_time, zone)},
                                    {QStringLiteral("last_time"), TimeJson(failure.m_lastTime, zone)},
                                    {QStringLiteral("reason"), QString::fromStdString(failure.m_reason)},
                                    {QStringLiteral("count"), static_cast<qint64>(failure.m_count)}});
    }
    QJsonArray titles;
    for (const HistoryTitle& title : record.m_titles) {
        titles.append(QJsonObject{{QStringLiteral("file"), QString::fromStdString(title.m_file)},
                                  {QStringLiteral("seconds"), title.m_seconds},
                                  {QStringLiteral("time"), TimeJson(title.m_time, zone)},
                                  {QStringLiteral("title"), QString::fromStdString(title.m_title)}});
    }
    // The record keeps its parts singly, so the total bytes and the gaps are taken from the
    // summary; the lateness comes from the record itself.
    const ShowResult summary = SummaryOf(record, until);
    return QJsonObject{
        {QStringLiteral("record_id"), static_cast<qint64>(record.m_id)},
        {QStringLiteral("entry_id"), QString::fromStdString(record.m_entryId)},
        {QStringLiteral("name"), QString::fromStdString(record.m_entryName)},
        {QStringLiteral("planned_start"), TimeJson(record.m_plannedStart, zone)},
        {QStringLiteral("planned_end"), TimeJson(record.m_plannedEnd, zone)},
        {QStringLiteral("window_open"), TimeJson(record.m_windowOpen, zone)},
        {QStringLiteral("window_close"), TimeJson(record.m_windowClose, zone)},
        {QStringLiteral("outcome"), record.m_outcome ? QJsonValue(OutcomeName(*record.m_outcome)) : QJsonValue()},
        {QStringLiteral("closed_at"), TimeJson(record.m_closedAt, zone)},
        {QStringLiteral("stopped_by"), TextOrNull(record.m_stoppedBy)},
        {QStringLiteral("late_seconds"), static_cast<qint64>(record.m_lateSeconds)},
        {QStringLiteral("gap_seconds"), static_cast<qint64>(summary.m_gapSeconds)},
        {QStringLiteral("bytes"), static_cast<qint64>(summary.m_bytes)},
        {QStringLiteral("parts"), parts},
        {QStringLiteral("failures"), failures},
        {QStringLiteral("titles"), titles},
    };
}

QString FilePath(const std::string& folder, const std::string& fileName) {
    // Both "/rec" and "/rec/" with "a.mp3" give "/rec/a.mp3". An empty folder gives just "a.mp3",
    // since a slash there would point to the root.
    const std::string separator = folder.empty() || folder.ends_with('/') ? "" : "/";
    return QString::fromStdString(folder + separator + fileName);
}
