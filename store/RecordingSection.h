#pragma once

#include "model/RecordingSettings.h"

#include <QString>

#include <cstdint>

class ProfileStore;

// One recording's section of the settings file, value by value as the field table (model/RecordingFields.h) names
// them: the store's list reader and writer and the tests' settings writer all go through these two.

// Every value the section lacks, or holds with the wrong kind, takes its row's default; now is the moment of
// loading, which a missing start takes. Values are taken as stored: nothing is checked or repaired here.
RecordingSettings ReadRecordingSection(const ProfileStore& store, const QString& section, std::int64_t now);

// Writes every field into the section (all of them, so a reused section keeps nothing of its earlier values). False
// when the store refused a value; the others are written all the same.
bool WriteRecordingSection(ProfileStore& store, const QString& section, const RecordingSettings& settings);
