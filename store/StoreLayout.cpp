/*
 * Translates between recording numbers and section names, and builds the defaults that depend on
 * the home folder. RecordingSectionNumber() accepts just the names RecordingSection() makes, so
 * the two must change together.
 */
#include "store/StoreLayout.h"

#include <QDir>

#include <algorithm>

QString RecordingSection(std::uint32_t number) {
    return QStringLiteral("recording %1").arg(number);
}

std::optional<std::uint32_t> RecordingSectionNumber(const QString& section) {
    static const QString prefix = QStringLiteral("recording ");
    if (!section.startsWith(prefix)) {
        return std::nullopt;
    }
    const QStringView digits = QStringView(section).mid(prefix.size());
    // One spelling per number: if "recording 07" passed too, two sections could claim 7.
    const bool canonical = !digits.isEmpty() && (digits == u"0" || digits.front() != u'0') &&
                           std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    bool ok = false;
    // ok stays false for a rejected spelling and for digits above 4294967295.
    const std::uint32_t number = canonical ? digits.toUInt(&ok) : 0;
    return ok ? std::optional<std::uint32_t>(number) : std::nullopt;
}

QString DefaultStandardTargetDir() {
    QString home = QDir::homePath();
    if (!home.endsWith(QLatin1Char('/'))) {
        home += QLatin1Char('/');
    }
    return home;
}

QString DefaultLogFile() {
    return QDir(QDir::homePath()).filePath(QStringLiteral("Wendlow.log"));
}
