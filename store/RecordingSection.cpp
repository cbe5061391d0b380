/*
 * Carries one recording between a RecordingSettings and its section of the profile store, driven
 * by the rows of RecordingFields(). Reader and writer each walk the rows and let StoredFormOf()
 * choose between a text, a number and a 64-bit moment split over two keys. Their two switches
 * mirror each other, so a change to how one form is stored has to be made in both. The row also
 * supplies the default, which the reader falls back to and the writer compares with before it
 * leaves a key out.
 */
#include "store/RecordingSection.h"

#include "model/RecordingFields.h"
#include "store/ProfileStore.h"
#include "store/StoreLayout.h"

namespace {

// The size goes along because a string_view need not end in a null character.
QString KeyOf(std::string_view key) {
    return QString::fromLatin1(key.data(), static_cast<qsizetype>(key.size()));
}

QString DefaultText(const StoredDefault& stored) {
    if (stored.m_kind == StoredDefault::Kind::HomeFolder) {
        return DefaultStandardTargetDir();
    }
    return QString::fromUtf8(stored.m_text.data(), static_cast<qsizetype>(stored.m_text.size()));
}

// A later key at its default that the section does not hold yet: writing it would change nothing an entry means.
bool IsUnsetAndAbsent(const ProfileStore& store, const QString& section, const RecordingFieldRow& row,
                      const RecordingSettings& settings) {
    const bool isDefault = StoredFormOf(row) == StoredForm::Text
                               ? TextOf(settings, row) == std::string(row.m_default.m_text)
                               : NumberOf(settings, row) == row.m_default.m_number;
    // A fallback that stands for "no such key". With the row's default as the fallback, a stored
    // default would look the same as a missing key.
    const QString absent = QStringLiteral("\x01absent");
    return isDefault && store.GetProfileString(section, KeyOf(row.m_settingsKey), absent) == absent;
}

} // namespace

RecordingSettings ReadRecordingSection(const ProfileStore& store, const QString& section, std::int64_t now) {
    RecordingSettings settings;
    for (const RecordingFieldRow& row : RecordingFields()) {
        const QString key = KeyOf(row.m_settingsKey);
        switch (StoredFormOf(row)) {
        case StoredForm::Text:
            TextOf(settings, row) = store.GetProfileString(section, key, DefaultText(row.m_default)).toStdString();
            break;
        case StoredForm::Moment: {
            // Two 32-bit values: the high half signed, the low half unsigned. Without a stored low half the moment
            // is the time of loading, cut to 32 bits as it would have been stored.
            const std::int64_t fallback =
                row.m_default.m_kind == StoredDefault::Kind::LoadMoment ? now : row.m_default.m_number;
            const std::int32_t high = store.GetProfileInt(section, key, 0);
            const auto low = static_cast<std::uint32_t>(store.GetProfileInt(
                section, KeyOf(row.m_settingsLowKey), static_cast<std::int32_t>(static_cast<std::uint32_t>(fallback))));
            // Undoes the split made on writing: -1 is stored as high -1 and low -1, which reads
            // back as -4294967296 + 4294967295 = -1.
            SetNumber(settings, row, std::int64_t{high} * (std::int64_t{1} << 32) + std::int64_t{low});
            break;
        }
        case StoredForm::Number:
            SetNumber(settings, row,
                      store.GetProfileInt(section, key, static_cast<std::int32_t>(row.m_default.m_number)));
            break;
        }
    }
    return settings;
}

bool WriteRecordingSection(ProfileStore& store, const QString& section, const RecordingSettings& settings) {
    bool written = true;
    for (const RecordingFieldRow& row : RecordingFields()) {
        const QString key = KeyOf(row.m_settingsKey);
        // A key that is already there is overwritten even with its default; skipping it would let
        // a reused section's old value pass to the new entry.
        if (row.m_writtenWhenSet && IsUnsetAndAbsent(store, section, row, settings)) {
            continue;
        }
        switch (StoredFormOf(row)) {
        case StoredForm::Text:
            written &= store.WriteProfileString(section, key, QString::fromStdString(TextOf(settings, row)));
            break;
        case StoredForm::Moment: {
            const std::int64_t moment = NumberOf(settings, row);
            // The shift keeps the sign in the high half. The low half may look negative in the
            // store: 3000000000 is written as 0 and -1294967296, and the reader's cast to unsigned
            // restores it.
            written &= store.WriteProfileInt(section, key, static_cast<std::int32_t>(moment >> 32));
            written &= store.WriteProfileInt(section, KeyOf(row.m_settingsLowKey),
                                             static_cast<std::int32_t>(static_cast<std::uint32_t>(moment)));
            break;
        }
        case StoredForm::Number:
            written &= store.WriteProfileInt(section, key, static_cast<std::int32_t>(NumberOf(settings, row)));
            break;
        }
    }
    return written;
}
