#pragma once

#include "checks/RecordingChecks.h"
#include "model/RecordingFields.h"
#include "model/RecordingSettings.h"

#include <QDate>
#include <QString>
#include <QTime>

#include <cstdint>
#include <map>
#include <variant>

// The one check of a whole recording, shared by the editor's OK and the command line's add and edit, so both refuse
// the same fault with the same words.
//
// Every field is given as text in the command line's value syntax ("2026-12-24 20:00", "weekly", "256"): the
// command line passes its options as they are, the editor writes its controls in these words.

using RecordingTexts = std::map<RecordingField, QString>;

// The text that reads back as the field's value: what edit takes for an option not given. A start that has no
// local time reads back as nothing (and is refused); a repetition the program does not know reads as "once", as
// the editor shows it.
QString FieldText(const RecordingSettings& settings, RecordingField field);
// The start's text of a day and a time of day (local time).
QString StartText(QDate date, QTime time);

struct CheckedRecording {
    RecordingSettings m_settings; // the values as they are to be stored
    // The destination folder does not exist yet (m_folderToCreate, as typed): the editor asks, the command line
    // creates it (CreateDestDir).
    bool m_folderMissing = false;
    QString m_folderToCreate{};
    // A once window wholly before now: the editor asks (PassedWindowQuestion), the command line refuses
    // (PassedWindowRefusal).
    bool m_windowPassed = false;
};

// Reads and checks each given text, field by field in the table's order; the first refusal ends it. A field without
// a text keeps base's value unchecked. now decides whether the window has passed.
std::variant<CheckedRecording, CheckRefusal> CheckRecordingForm(const RecordingTexts& texts,
                                                                const RecordingSettings& base, std::int64_t now);
