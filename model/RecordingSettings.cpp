/*
 * Copies the settings part of an entry out or in, leaving its run-time state alone.
 */
#include "model/RecordingSettings.h"

#include "model/Recording.h"

RecordingSettings RecordingSettings::Of(const CRecording& entry) {
    return static_cast<const RecordingSettings&>(entry);
}

void RecordingSettings::ApplyTo(CRecording& entry) const {
    static_cast<RecordingSettings&>(entry) = *this;
}
