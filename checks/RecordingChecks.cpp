/*
 * Checks the values entered for a recording one field at a time and turns a bad one into a refusal
 * that pairs the field with the message to show. Where a check returns an optional, an empty
 * result means the value passed; the checks of start and length return either the converted value
 * or the refusal. No check alters the text it is given, so trimming an address, expanding a home
 * folder and adding a separator are separate steps for the caller. A folder can pass and still
 * have to be created, which is a call of its own.
 */
#include "checks/RecordingChecks.h"

#include "checks/DurationText.h"
#include "checks/FolderCheck.h"
#include "model/Calendar.h"
#include "net/RecorderFailure.h"
#include "net/StationUrl.h"
#include "scheduler/Schedule.h"

#include <QDir>
#include <QRegularExpression>
#include <QUrl>

namespace {

CheckRefusal Refuse(RecordingField field, const QString& message) {
    return CheckRefusal{field, message};
}

const QString kDestDirLabel = QStringLiteral("DestDir");

} // namespace

std::optional<CheckRefusal> CheckName(const QString& name) {
    // Trimming serves this test only: a name of nothing but blanks is refused, while blanks around
    // other text pass and stay in the caller's string.
    if (name.trimmed().isEmpty()) {
        return Refuse(RecordingField::Name,
                      QStringLiteral("Name: please enter a name for the recording. It begins the names of the "
                                     "recorded files."));
    }
    if (name.contains(u'/')) {
        return Refuse(RecordingField::Name,
                      QStringLiteral("Name must not contain \"/\": it begins the names of the recorded files."));
    }
    if (HasControlCharacters(name.toStdString())) {
        return Refuse(RecordingField::Name,
                      QStringLiteral("Name must not contain control characters (such as a line break, a tab or an "
                                     "escape): it begins the names of the recorded files."));
    }
    return std::nullopt;
}

QString TrimmedUrl(const QString& url) {
    return QString::fromStdString(TrimUrl(url.toStdString()));
}

std::optional<CheckRefusal> CheckUrl(const QString& url) {
    // The checks run on the trimmed text, but the caller's string keeps its blanks; TrimmedUrl
    // gives the form that was checked.
    const QString trimmed = TrimmedUrl(url);
    if (trimmed.isEmpty()) {
        return Refuse(RecordingField::Url, QStringLiteral("URL: please enter the address of the stream, beginning "
                                                          "with http:// or https://."));
    }
    const QString scheme = QUrl(trimmed).scheme().toLower();
    if (scheme != QStringLiteral("http") && scheme != QStringLiteral("https")) {
        return Refuse(RecordingField::Url, QStringLiteral("URL must begin with http:// or https://."));
    }
    bool hasHost = false;
    // A parse failure arrives as an exception and becomes a refusal here, with its reason in the
    // message. An address that parses but names no host is refused separately below.
    try {
        hasHost = !StationUrl::Parse(trimmed.toStdString()).Host().empty();
    } catch (const CRecorderFailure& failure) {
        return Refuse(RecordingField::Url, QStringLiteral("URL is not a valid address (%1). Please check it.")
                                               .arg(QString::fromStdString(failure.what())));
    }
    if (!hasHost) {
        return Refuse(RecordingField::Url,
                      QStringLiteral("URL must name the server, for example http://radio.example/live.mp3."));
    }
    return std::nullopt;
}

QString ExpandHomeFolder(const QString& typed) {
    // Only the user's own home is expanded: "~" and "~/Music" are, "~other/Music" and "/data/~"
    // come back unchanged.
    if (typed != QStringLiteral("~") && !typed.startsWith(QStringLiteral("~/"))) {
        return typed;
    }
    // Dropping just the "~" keeps the slash after it, so with the home "/home/u" the text
    // "~/Music" becomes "/home/u/Music".
    return QDir::homePath() + typed.mid(1);
}

QString FolderWithSeparator(const QString& folder) {
    // An empty folder stays empty; adding a slash would turn "nothing chosen" into the root
    // folder.
    if (folder.isEmpty() || folder.endsWith(u'/')) {
        return folder;
    }
    return folder + u'/';
}

std::optional<CheckRefusal> CheckDestDir(const QString& folder, bool& missing) {
    // Cleared first so that an early refusal can't leave an old value behind. On an empty result
    // the caller must still look at missing: if set, the folder has yet to be created.
    missing = false;
    if (folder.isEmpty()) {
        return Refuse(RecordingField::DestDir,
                      QStringLiteral("DestDir: please choose the folder the recordings go to."));
    }
    if (const auto message = WritableFolderRefusal(kDestDirLabel, folder, missing)) {
        return Refuse(RecordingField::DestDir, *message);
    }
    return std::nullopt;
}

std::optional<CheckRefusal> CreateDestDir(const QString& folder) {
    if (const auto message = CreateFolderRefusal(kDestDirLabel, folder)) {
        return Refuse(RecordingField::DestDir, *message);
    }
    return std::nullopt;
}

QString CreateFolderQuestion(const QString& folder) {
    return QStringLiteral("The folder \"%1\" does not exist. Create it?").arg(folder);
}

std::variant<std::int64_t, CheckRefusal> CheckStart(QDate date, QTime time) {
    std::optional<std::int64_t> start;
    if (date.isValid() && time.isValid()) {
        start = MakeLocalTime(date.year(), date.month(), date.day(), time.hour(), time.minute(), time.second());
    }
    // An invalid date or time and a failed conversion to local time all end here, with the same
    // message.
    if (!start) {
        return Refuse(RecordingField::Start,
                      QStringLiteral("Date: please pick a day from 1970 to 3000; the start must lie in that time."));
    }
    return *start;
}

namespace {

// The minutes of a length in one of its forms: "90", "90m", "90 minutes", "1h30m", "1h", "1:30". Empty for any other
// text: "2.5" or "90s" are not whole minutes, "1:75" is no hour and minutes.
std::optional<std::int64_t> DurationMinutes(const QString& text) {
    static const QRegularExpression kMinutes(QStringLiteral("^\\s*\\+?(\\d+)\\s*(m|min|minutes?)?\\s*$"),
                                             QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression kHoursAndMinutes(QStringLiteral("^\\s*(\\d+)\\s*h(?:\\s*(\\d+)\\s*m)?\\s*$"),
                                                     QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression kClock(QStringLiteral("^\\s*(\\d+):([0-5]\\d)\\s*$"));
    // Digits beyond these are far past any allowed length: read as too long, never wrapped.
    const auto number = [](const QString& digits) {
        // The cap is by digit count, so ten or more digits read as 1,000,000,000 even with leading
        // zeros. Multiplied by 60 as hours, that still fits 64 bits. An absent group is empty text
        // and reads as 0.
        return digits.size() > 9 ? std::int64_t{1'000'000'000} : digits.toLongLong();
    };
    if (const auto match = kMinutes.match(text); match.hasMatch()) {
        return number(match.captured(1));
    }
    // Group 1 is hours and group 2 minutes in both remaining forms, so they share the arithmetic
    // below: "1h30m" and "1:30" give 1 * 60 + 30 = 90, and "1h" gives 60.
    const auto match = kHoursAndMinutes.match(text).hasMatch() ? kHoursAndMinutes.match(text) : kClock.match(text);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    const std::int64_t minutes = number(match.captured(2));
    // The clock pattern itself limits minutes to 59, but the hour pattern takes any digits, so
    // "1h75m" is turned away here.
    if (match.regularExpression() == kHoursAndMinutes && minutes > 59) {
        return std::nullopt;
    }
    return number(match.captured(1)) * 60 + minutes;
}

} // namespace

std::variant<std::uint32_t, CheckRefusal> CheckDuration(const QString& text) {
    // Used only to choose the message: text with no leading number, such as "abc", is asked for a
    // length, while "2.5" or "-5" goes on to fail the stricter reading below.
    const auto number = ParseDurationText(text);
    if (!number) {
        return Refuse(RecordingField::Duration,
                      QStringLiteral("Duration: please enter the length of the recording in minutes, a positive "
                                     "whole number."));
    }
    const auto minutes = DurationMinutes(text);
    if (!minutes || *minutes < kMinDurationMinutes || *minutes > kMaxDurationMinutes) {
        return Refuse(RecordingField::Duration,
                      QStringLiteral("Duration must be a whole number of minutes from %1 to %2.")
                          .arg(kMinDurationMinutes)
                          .arg(kMaxDurationMinutes));
    }
    return static_cast<std::uint32_t>(*minutes);
}

bool WindowHasPassed(RecordingType type, std::int64_t start, std::uint32_t durationMinutes, std::int64_t now) {
    // A repeating entry always has a next window; a Once has none once the scheduler would call its window over.
    return type == RecordingType::Once && Schedule(type, start, durationMinutes).IsOver(now);
}

QString PassedWindowQuestion() {
    return QStringLiteral("This recording's time has passed; it will never run. Keep it anyway?");
}

QString PassedWindowRefusal() {
    return QStringLiteral("This recording's time has passed; it would never run. Please give a later start.");
}
