/*
 * Writes an RSS podcast feed from history records, with one item for each recorded part whose file
 * is still there. WriteFeed checks the base URL, opens a QSaveFile and streams the channel;
 * ItemsOf picks and sorts the parts, and WriteItem adds each one with its title, link, guid, times
 * and chapters through the small text helpers. Items only point into the records, which must stay
 * unchanged while the feed is written. The feed at the path is replaced by the final commit alone,
 * so a failure before that leaves the earlier one as it was.
 */
#include "after/PodcastFeed.h"

#include "model/EntryZone.h"
#include "model/RecordingSettings.h"

#include <QDateTime>
#include <QFileDevice>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>
#include <QUrl>
#include <QXmlStreamWriter>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// XML compares namespace names letter by letter, so a changed character would make readers miss
// these elements.
const QString kItunesNamespace = QStringLiteral("http://www.itunes.com/dtds/podcast-1.0.dtd");
const QString kChaptersNamespace = QStringLiteral("http://podlove.org/simple-chapters");

// One recorded part that still has its file.
struct FeedItem {
    const HistoryRecord* m_record = nullptr;
    const HistoryPart* m_part = nullptr;
    // Number and count include recorded parts whose files have since gone.
    int m_number = 1; // among the window's recorded parts, from 1
    int m_count = 1;
    qint64 m_size = 0; // of the file now
};

bool RecordedSomething(const HistoryRecord& record) {
    if (!record.m_outcome) {
        return false;
    }
    switch (*record.m_outcome) {
    case HistoryOutcome::Recorded:
    case HistoryOutcome::Partial:
        return true;
    // A window stopped before its first byte has nothing to offer; one with any bytes counts like
    // a partial recording.
    case HistoryOutcome::Stopped:
        return std::any_of(record.m_parts.begin(), record.m_parts.end(),
                           [](const HistoryPart& part) { return part.m_bytes > 0; });
    case HistoryOutcome::Failed:
    case HistoryOutcome::Missed:
        return false;
    }
    return false;
}

std::vector<FeedItem> ItemsOf(const std::vector<HistoryRecord>& records) {
    std::vector<FeedItem> items;
    for (const HistoryRecord& record : records) {
        if (!RecordedSomething(record)) {
            continue;
        }
        std::vector<const HistoryPart*> recorded;
        for (const HistoryPart& part : record.m_parts) {
            if (part.m_bytes > 0) {
                recorded.push_back(&part);
            }
        }
        // Parts are numbered before the file check: when the second of three files is gone, the
        // others stay "part 1 of 3" and "part 3 of 3", and their guids do not shift.
        for (std::size_t index = 0; index < recorded.size(); ++index) {
            // The file as it is now: one removed or replaced by something else leaves the feed.
            const QFileInfo file(QString::fromStdString(recorded[index]->m_file));
            if (!file.isFile()) {
                continue;
            }
            items.push_back({&record, recorded[index], static_cast<int>(index) + 1, static_cast<int>(recorded.size()),
                             file.size()});
        }
    }
    // Newest first, by the time of the first byte; parts with equal times keep the order of the
    // records.
    std::stable_sort(items.begin(), items.end(), [](const FeedItem& left, const FeedItem& right) {
        return left.m_part->m_firstByte > right.m_part->m_firstByte;
    });
    return items;
}

// "2027-01-03" in the channel's zone; the UTC date for a zone the database does not know.
QString DateText(std::int64_t moment, const std::string& zoneName) {
    const std::optional<EntryZone> zone = EntryZone::Named(zoneName);
    const std::optional<ZoneLocalTime> local = zone ? zone->LocalOf(moment) : std::nullopt;
    if (!local) {
        return QDateTime::fromSecsSinceEpoch(moment, Qt::UTC).toString(QStringLiteral("yyyy-MM-dd"));
    }
    // The local day can differ from the UTC day: 23:30 UTC on 3 January is already 4 January at
    // +01:00.
    const CalendarDate date = DateOfDay(local->m_day);
    return QStringLiteral("%1-%2-%3")
        .arg(date.m_year, 4, 10, QLatin1Char('0'))
        .arg(date.m_month, 2, 10, QLatin1Char('0'))
        .arg(date.m_day, 2, 10, QLatin1Char('0'));
}

QString ItemTitle(const FeedItem& item, const FeedChannel& channel) {
    const std::string& name = item.m_record->m_entryName.empty() ? channel.m_title : item.m_record->m_entryName;
    // Both texts go in with a single arg call, so a "%2" inside the entry's name is not taken for
    // a place to fill.
    QString title = QStringLiteral("%1 %2").arg(QString::fromStdString(name),
                                                DateText(item.m_record->m_plannedStart, channel.m_zone));
    if (item.m_count > 1) {
        title += QStringLiteral(", part %1 of %2").arg(item.m_number).arg(item.m_count);
    }
    return title;
}

// Made of what never changes for a file: the entry, the window's planned start and the part's place in it (the
// file's name may change when the last part of a run is renamed).
QString ItemGuid(const FeedItem& item) {
    // Written in UTC, so a later change of the channel's zone does not alter the guid and make
    // podcast apps see a new episode.
    const QString start = QDateTime::fromSecsSinceEpoch(item.m_record->m_plannedStart, Qt::UTC)
                              .toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    return QStringLiteral("quillmoor:%1:%2:%3")
        .arg(QString::fromStdString(item.m_record->m_entryId), start)
        .arg(item.m_number);
}

// The base URL as a folder (with its own spaces and the like encoded) with the file's name, percent-encoded, in it.
QString EnclosureUrl(const QString& filePath, const QString& baseUrl) {
    const QFileInfo file(filePath);
    // Without a base URL the feed points at the local file, which works only on a machine that has
    // it at that path.
    if (baseUrl.trimmed().isEmpty()) {
        return QUrl::fromLocalFile(file.absoluteFilePath()).toString(QUrl::FullyEncoded);
    }
    QUrl url(baseUrl.trimmed(), QUrl::TolerantMode);
    // The path is decoded, extended and set as decoded text, so everything is encoded exactly
    // once: a file named "50% #1.mp3" ends up as "50%25%20%231.mp3", and its '#' does not begin a
    // fragment.
    QString folder = url.path(QUrl::FullyDecoded);
    if (!folder.endsWith(QLatin1Char('/'))) {
        folder += QLatin1Char('/');
    }
    url.setPath(folder + file.fileName(), QUrl::DecodedMode);
    return url.toString(QUrl::FullyEncoded);
}

QString ChannelLink(const QString& feedPath, const QString& baseUrl) {
    if (!baseUrl.trimmed().isEmpty()) {
        return QUrl(baseUrl.trimmed(), QUrl::TolerantMode).toString(QUrl::FullyEncoded);
    }
    return QUrl::fromLocalFile(QFileInfo(feedPath).absolutePath() + QLatin1Char('/')).toString(QUrl::FullyEncoded);
}

QString MimeTypeOf(const QString& filePath) {
    // The extension alone decides, in any case of letters; the file's content is not read.
    const QString extension = QFileInfo(filePath).suffix().toLower();
    if (extension == QStringLiteral("mp3")) {
        return QStringLiteral("audio/mpeg");
    }
    if (extension == QStringLiteral("aac")) {
        return QStringLiteral("audio/aac");
    }
    if (extension == QStringLiteral("ogg") || extension == QStringLiteral("oga") ||
        extension == QStringLiteral("opus")) {
        return QStringLiteral("audio/ogg");
    }
    if (extension == QStringLiteral("m4a") || extension == QStringLiteral("mp4")) {
        return QStringLiteral("audio/mp4");
    }
    if (extension == QStringLiteral("ts")) {
        return QStringLiteral("video/mp2t");
    }
    return QStringLiteral("application/octet-stream");
}

// "Sun, 03 Jan 2027 23:30:05 +0000", with the day's name podcast apps expect (Qt's RFC 2822 form leaves it out).
QString Rfc2822Text(std::int64_t moment) {
    // The C locale keeps the day and month names English whatever the user's language. The offset
    // is literal text, which holds because the moment is converted to UTC first.
    return QLocale::c().toString(QDateTime::fromSecsSinceEpoch(moment, Qt::UTC),
                                 QStringLiteral("ddd, dd MMM yyyy HH:mm:ss '+0000'"));
}

// "01:02:03"; hours go past 99 when they must.
QString DurationText(std::int64_t seconds) {
    // A last byte earlier than the first shows as "00:00:00" instead of negative fields.
    seconds = std::max<std::int64_t>(seconds, 0);
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// "00:12:03.250", the Podlove chapter time.
QString ChapterTime(double seconds) {
    // Rounded to whole milliseconds before it is split, so the carry reaches the seconds: 59.9996
    // becomes 60000 ms and "00:01:00.000".
    const auto milliseconds = static_cast<std::int64_t>(std::llround(std::max(seconds, 0.0) * 1000.0));
    return QStringLiteral("%1.%2")
        .arg(DurationText(milliseconds / 1000))
        .arg(milliseconds % 1000, 3, 10, QLatin1Char('0'));
}

void WriteChapters(QXmlStreamWriter& xml, const FeedItem& item) {
    std::vector<const HistoryTitle*> titles;
    for (const HistoryTitle& title : item.m_record->m_titles) {
        // Titles belong to a part by the exact text of its file name, so a rename has to change
        // both in the record or the part loses its chapters.
        if (title.m_file == item.m_part->m_file) {
            titles.push_back(&title);
        }
    }
    // A part without titles gets no chapters element at all.
    if (titles.empty()) {
        return;
    }
    std::stable_sort(titles.begin(), titles.end(), [](const HistoryTitle* left, const HistoryTitle* right) {
        return left->m_seconds < right->m_seconds;
    });
    xml.writeStartElement(kChaptersNamespace, QStringLiteral("chapters"));
    xml.writeAttribute(QStringLiteral("version"), QStringLiteral("1.2"));
    for (const HistoryTitle* title : titles) {
        xml.writeEmptyElement(kChaptersNamespace, QStringLiteral("chapter"));
        xml.writeAttribute(QStringLiteral("start"), ChapterTime(title->m_seconds));
        xml.writeAttribute(QStringLiteral("title"), QString::fromStdString(title->m_title));
    }
    xml.writeEndElement();
}

void WriteItem(QXmlStreamWriter& xml, const FeedItem& item, const FeedChannel& channel, const QString& baseUrl) {
    const QString file = QString::fromStdString(item.m_part->m_file);
    xml.writeStartElement(QStringLiteral("item"));
    xml.writeTextElement(QStringLiteral("title"), ItemTitle(item, channel));
    // The writer leaves this tag open until the next element, so its attributes must follow
    // directly.
    xml.writeEmptyElement(QStringLiteral("enclosure"));
    xml.writeAttribute(QStringLiteral("url"), EnclosureUrl(file, baseUrl));
    // The size found on disk by ItemsOf, not the byte count in the history, so it matches what a
    // download delivers.
    xml.writeAttribute(QStringLiteral("length"), QString::number(item.m_size));
    xml.writeAttribute(QStringLiteral("type"), MimeTypeOf(file));
    xml.writeStartElement(QStringLiteral("guid"));
    // RSS takes a guid for a web address unless told otherwise.
    xml.writeAttribute(QStringLiteral("isPermaLink"), QStringLiteral("false"));
    xml.writeCharacters(ItemGuid(item));
    xml.writeEndElement();
    xml.writeTextElement(QStringLiteral("pubDate"), Rfc2822Text(item.m_part->m_firstByte));
    xml.writeTextElement(kItunesNamespace, QStringLiteral("duration"),
                         DurationText(item.m_part->m_lastByte - item.m_part->m_firstByte));
    WriteChapters(xml, item);
    xml.writeEndElement();
}

} // namespace

FeedChannel FeedChannel::Of(const RecordingSettings& entry) {
    return {entry.m_name, entry.m_zone};
}

std::optional<QString> WriteFeed(const QString& path, const FeedChannel& channel,
                                 const std::vector<HistoryRecord>& records, const QString& baseUrl) {
    // Checked before the file is opened, so a bad base URL touches nothing on disk. Text such as
    // "shows/news" parses as a URL but is relative, hence the second test.
    if (!baseUrl.trimmed().isEmpty()) {
        const QUrl base(baseUrl.trimmed(), QUrl::TolerantMode);
        if (!base.isValid() || base.isRelative()) {
            return QStringLiteral("the feed's base URL \"%1\" is not a URL: %2").arg(baseUrl, base.errorString());
        }
    }
    // Writes to a temporary file beside the target; returning without a commit discards it, and
    // readers never meet a half-written feed.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return QStringLiteral("%1 could not be written: %2").arg(path, file.errorString());
    }
    QXmlStreamWriter xml(&file);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    // Declared before the first element, so both prefixes land on rss and hold for everything
    // inside it.
    xml.writeNamespace(kItunesNamespace, QStringLiteral("itunes"));
    xml.writeNamespace(kChaptersNamespace, QStringLiteral("psc"));
    xml.writeStartElement(QStringLiteral("rss"));
    xml.writeAttribute(QStringLiteral("version"), QStringLiteral("2.0"));
    xml.writeStartElement(QStringLiteral("channel"));
    const QString title = QString::fromStdString(channel.m_title);
    xml.writeTextElement(QStringLiteral("title"), title);
    xml.writeTextElement(QStringLiteral("link"), ChannelLink(path, baseUrl));
    xml.writeTextElement(QStringLiteral("description"), QStringLiteral("Recordings of %1").arg(title));
    xml.writeTextElement(QStringLiteral("generator"), QStringLiteral("Quillmoor"));
    // Without items the channel is still written, as a feed with no episodes.
    for (const FeedItem& item : ItemsOf(records)) {
        WriteItem(xml, item, channel, baseUrl);
    }
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();
    // Whatever the umask: a web server serving the folder must be able to read it.
    const bool written = !xml.hasError() && file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                                QFileDevice::ReadGroup | QFileDevice::ReadOther);
    if (!written) {
        // Taken before cancelWriting, which sets an error text of its own.
        const QString reason = file.errorString();
        file.cancelWriting();
        return QStringLiteral("%1 could not be written: %2").arg(path, reason);
    }
    // Only here does the new feed take the place of the old one; a failed commit leaves the old
    // one standing.
    if (!file.commit()) {
        return QStringLiteral("%1 could not be written: %2").arg(path, file.errorString());
    }
    return std::nullopt;
}
