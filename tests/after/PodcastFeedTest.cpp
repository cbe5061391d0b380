/*
 * Writes podcast feeds from made-up recording windows and reads them back with a separate XML
 * reader, so titles, addresses, guids and chapters are compared as a feed reader would get them.
 * The fixture creates the audio files in a temporary folder, because the feed depends on what is
 * on disk as well as on the records. Items come newest first, so index 0 is the last part of the
 * latest window, and the expected lists rely on that. Escaping and unchanged rewrites are checked
 * on the raw bytes, since parsing would hide the differences.
 */
#include "after/PodcastFeed.h"

#include "tests/support/QStringPrinter.h"
#include "tests/support/TempDir.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// The reader compares namespaces and not prefixes, so the prefix chosen in the feed does not
// matter. These are names only; nothing is fetched from them.
const QString kItunes = QStringLiteral("http://www.itunes.com/dtds/podcast-1.0.dtd");
const QString kChapters = QStringLiteral("http://podlove.org/simple-chapters");

// 2027-01-03 23:30:00 UTC: already 4 January in Berlin.
constexpr std::int64_t kStart = 1799019000;

// Both fields are the raw attribute text, so the format of the start time is part of what is
// compared.
struct Chapter {
    QString m_start;
    QString m_title;
};

// Everything is kept as the text found in the feed, so a test sees its exact form. A field whose
// element is missing stays empty, and that shows up as a mismatch.
struct Item {
    QString m_title;
    QString m_url;
    QString m_length;
    QString m_type;
    QString m_guid;
    QString m_guidPermaLink;
    QString m_pubDate;
    QString m_duration;
    std::vector<Chapter> m_chapters;
};

// What was read before a parse error is kept, so tests check m_error to tell a damaged feed from
// one with fewer items.
struct Feed {
    QString m_channelTitle;
    std::vector<Item> m_items;
    QString m_error; // of the parser; empty when the feed is well-formed
};

// Reads the feed in one pass and keeps a stack of the names of the open elements, which tells a
// title of the channel from that of an item. Elements it does not know only go on and off the
// stack.
Feed ReadFeed(const std::filesystem::path& path) {
    QFile file(QString::fromStdString(path.string()));
    Feed feed;
    if (!file.open(QIODevice::ReadOnly)) {
        feed.m_error = QStringLiteral("cannot open");
        return feed;
    }
    QXmlStreamReader xml(&file);
    QStringList open;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isEndElement()) {
            open.removeLast();
            continue;
        }
        if (!xml.isStartElement()) {
            continue;
        }
        const QString name = xml.name().toString();
        const QString ns = xml.namespaceUri().toString();
        const QXmlStreamAttributes attributes = xml.attributes();
        // Taken before the name goes on the stack, so the item element itself does not count as
        // being inside an item.
        const bool inItem = open.contains(QStringLiteral("item"));
        open.append(name);
        if (name == QStringLiteral("item")) {
            feed.m_items.emplace_back();
        } else if (!inItem && name == QStringLiteral("title") && ns.isEmpty() && open.size() == 3) {
            // At depth 3 the open elements are the root, the channel and this title, so a title
            // nested deeper in the channel is not taken for it. Reading the text moves past the
            // end tag, which the loop then never sees, so the name has to come off the stack here.
            feed.m_channelTitle = xml.readElementText();
            open.removeLast();
        } else if (inItem && ns.isEmpty() && name == QStringLiteral("title")) {
            // The namespace must be empty, or a title element from an extension would overwrite
            // the item's own.
            feed.m_items.back().m_title = xml.readElementText();
            open.removeLast();
        } else if (inItem && name == QStringLiteral("enclosure")) {
            feed.m_items.back().m_url = attributes.value(QStringLiteral("url")).toString();
            feed.m_items.back().m_length = attributes.value(QStringLiteral("length")).toString();
            feed.m_items.back().m_type = attributes.value(QStringLiteral("type")).toString();
        } else if (inItem && name == QStringLiteral("guid")) {
            feed.m_items.back().m_guidPermaLink = attributes.value(QStringLiteral("isPermaLink")).toString();
            feed.m_items.back().m_guid = xml.readElementText();
            open.removeLast();
        } else if (inItem && name == QStringLiteral("pubDate")) {
            feed.m_items.back().m_pubDate = xml.readElementText();
            open.removeLast();
        } else if (inItem && ns == kItunes && name == QStringLiteral("duration")) {
            feed.m_items.back().m_duration = xml.readElementText();
            open.removeLast();
        } else if (inItem && ns == kChapters && name == QStringLiteral("chapter")) {
            feed.m_items.back().m_chapters.push_back({attributes.value(QStringLiteral("start")).toString(),
                                                      attributes.value(QStringLiteral("title")).toString()});
        }
    }
    if (xml.hasError()) {
        feed.m_error = xml.errorString();
    }
    return feed;
}

// Keeps the order of the feed, so comparing the list checks the order of the items too.
std::vector<QString> Titles(const Feed& feed) {
    std::vector<QString> titles;
    for (const Item& item : feed.m_items) {
        titles.push_back(item.m_title);
    }
    return titles;
}

std::vector<QString> Guids(const Feed& feed) {
    std::vector<QString> guids;
    for (const Item& item : feed.m_items) {
        guids.push_back(item.m_guid);
    }
    return guids;
}

class PodcastFeedTest : public ::testing::Test {
protected:
    // A file of bytes bytes in the folder; its path.
    std::string File(const std::string& name, std::size_t bytes) const {
        const std::filesystem::path path = m_folder / name;
        EXPECT_TRUE(WriteFileBytes(path, std::string(bytes, 'a')));
        return path.string();
    }

    // A closed window of the entry "e1" planned at start, with one part per (file, bytes) two hours long each.
    HistoryRecord Window(std::int64_t start, HistoryOutcome outcome,
                         const std::vector<std::pair<std::string, std::size_t>>& files) const {
        // The planned end is two hours after the start, whatever the parts cover.
        HistoryRecord record;
        record.m_entryId = "e1";
        record.m_entryName = "Morning Show";
        record.m_plannedStart = start;
        record.m_plannedEnd = start + 7200;
        record.m_outcome = outcome;
        // The first part begins five seconds late, so a test can tell a date taken from the first
        // byte from one taken from the planned start.
        std::int64_t first = start + 5;
        for (const auto& [name, bytes] : files) {
            HistoryPart part;
            // With 0 bytes no file is created and the part only names a path.
            part.m_file = bytes > 0 ? File(name, bytes) : (m_folder / name).string();
            part.m_bytes = static_cast<std::int64_t>(bytes);
            part.m_firstByte = first;
            // 3600 + 120 + 3 seconds, which the feed shows as the duration.
            part.m_lastByte = first + 3723; // 01:02:03
            record.m_parts.push_back(part);
            // The next part begins 4000 - 3723 = 277 seconds after the last byte of this one.
            first += 4000;
        }
        return record;
    }

    // Writes the feed, expects no error and returns what a reader finds in it. Every call replaces
    // the same file, so a test that compares two versions has to save the bytes in between.
    Feed Write(const std::vector<HistoryRecord>& records, const QString& baseUrl = QStringLiteral("http://h/r/")) {
        const std::optional<QString> error = WriteFeed(FeedPath(), m_channel, records, baseUrl);
        EXPECT_EQ(error, std::nullopt);
        return ReadFeed(m_folder / "feed.xml");
    }

    QString FeedPath() const { return QString::fromStdString((m_folder / "feed.xml").string()); }

    // Must stay above m_folder, which is initialized from it: members are initialized in the order
    // they are declared. It also owns the folder that all paths here point into.
    TempDir m_temp;
    std::filesystem::path m_folder = m_temp.Path();
    // Not const, so that a test can give the channel another title.
    FeedChannel m_channel{"Morning Show", "Europe/Berlin"};
};

TEST_F(PodcastFeedTest, OneItemPerRecordedPartOfTheWindowsThatRecordedSomething) {
    // Five items are expected from the five windows: 1 + 3 + 0 + 1 + 0. A stopped window counts
    // when it has recorded something; the failed one has no parts, and the part of the last one is
    // empty and has no file.
    const std::vector<HistoryRecord> records = {
        Window(kStart, HistoryOutcome::Recorded, {{"single.mp3", 1000}}),
        Window(kStart + 86400, HistoryOutcome::Partial, {{"a.mp3", 10}, {"b.mp3", 20}, {"c.mp3", 30}}),
        Window(kStart + 2 * 86400, HistoryOutcome::Failed, {}),
        Window(kStart + 3 * 86400, HistoryOutcome::Stopped, {{"stopped.aac", 7}}),
        Window(kStart + 4 * 86400, HistoryOutcome::Stopped, {{"empty.mp3", 0}}),
    };
    const Feed feed = Write(records);

    ASSERT_EQ(feed.m_error, QString());
    EXPECT_EQ(feed.m_channelTitle, QStringLiteral("Morning Show"));
    // Newest first; the date is the planned start's in the entry's zone.
    EXPECT_EQ(Titles(feed), (std::vector<QString>{
                                QStringLiteral("Morning Show 2027-01-07"),
                                QStringLiteral("Morning Show 2027-01-05, part 3 of 3"),
                                QStringLiteral("Morning Show 2027-01-05, part 2 of 3"),
                                QStringLiteral("Morning Show 2027-01-05, part 1 of 3"),
                                QStringLiteral("Morning Show 2027-01-04"),
                            }));
    for (const Item& item : feed.m_items) {
        // Finds the file behind the item through its address, so the length is checked against the
        // size on disk.
        const std::string name = QUrl(item.m_url).fileName().toStdString();
        EXPECT_EQ(item.m_length.toLongLong(), std::filesystem::file_size(m_folder / name)) << name;
        EXPECT_EQ(item.m_guidPermaLink, QStringLiteral("false"));
        EXPECT_EQ(item.m_duration, QStringLiteral("01:02:03"));
        EXPECT_TRUE(item.m_chapters.empty());
    }
    // The last item is the oldest window, the first one the newest.
    EXPECT_EQ(feed.m_items.back().m_url, QStringLiteral("http://h/r/single.mp3"));
    EXPECT_EQ(feed.m_items.back().m_type, QStringLiteral("audio/mpeg"));
    EXPECT_EQ(feed.m_items.front().m_type, QStringLiteral("audio/aac"));
    // The publication date is that of the first byte, 23:30:05 in UTC, and so still 3 January,
    // while the title of the same item already says 4 January.
    EXPECT_EQ(feed.m_items.back().m_pubDate, QStringLiteral("Sun, 03 Jan 2027 23:30:05 +0000"));

    const auto permissions = std::filesystem::status(m_folder / "feed.xml").permissions();
    // Readable for everyone, writable only for the owner.
    EXPECT_EQ(permissions, std::filesystem::perms(0644));
}

TEST_F(PodcastFeedTest, XmllintFindsTheFeedWellFormed) {
    const QString xmllint = QStandardPaths::findExecutable(QStringLiteral("xmllint"));
    if (xmllint.isEmpty()) {
        GTEST_SKIP() << "xmllint is not installed (Debian: libxml2-utils)";
    }
    // The file name, the entry, the chapter and the base address all hold characters that XML
    // reserves, so a single missed escape makes xmllint fail.
    HistoryRecord record = Window(kStart, HistoryOutcome::Recorded, {{"Rock & \"Roll\" <live>.mp3", 5}});
    record.m_entryName = "Rock & \"Roll\" <live>";
    record.m_titles = {{record.m_parts[0].m_file, 1.5, 0, "A <b> & 'c' \"d\""}};
    m_channel.m_title = record.m_entryName;
    Write({record}, QStringLiteral("http://example.org/a b/?x=1&y=2"));

    QProcess process;
    // With this option xmllint prints only errors, and its exit code says whether the file could
    // be parsed.
    process.start(xmllint, {QStringLiteral("--noout"), FeedPath()});
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
}

TEST_F(PodcastFeedTest, TheTypeFollowsTheExtension) {
    // The case of the extension does not matter. An unknown extension, or none, still gives an
    // item, with the general binary type.
    const std::vector<std::pair<std::string, QString>> cases = {
        {"a.mp3", QStringLiteral("audio/mpeg")},
        {"a.MP3", QStringLiteral("audio/mpeg")},
        {"a.aac", QStringLiteral("audio/aac")},
        {"a.ogg", QStringLiteral("audio/ogg")},
        {"a.oga", QStringLiteral("audio/ogg")},
        {"a.opus", QStringLiteral("audio/ogg")},
        {"a.m4a", QStringLiteral("audio/mp4")},
        {"a.mp4", QStringLiteral("audio/mp4")},
        {"a.ts", QStringLiteral("video/mp2t")},
        {"a.flac", QStringLiteral("application/octet-stream")},
        {"noext", QStringLiteral("application/octet-stream")},
    };
    for (const auto& [name, type] : cases) {
        const Feed feed = Write({Window(kStart, HistoryOutcome::Recorded, {{name, 3}})});
        ASSERT_EQ(feed.m_items.size(), 1u) << name;
        EXPECT_EQ(feed.m_items[0].m_type, type) << name;
    }
}

TEST_F(PodcastFeedTest, GuidsStayTheSameAcrossRewritesAndANewWindowAddsOneItem) {
    std::vector<HistoryRecord> records = {
        Window(kStart, HistoryOutcome::Recorded, {{"one.mp3", 4}}),
        Window(kStart + 86400, HistoryOutcome::Partial, {{"two-1.mp3", 4}, {"two-2.mp3", 4}}),
    };
    const Feed first = Write(records);
    const std::string firstBytes = ReadFileBytes(m_folder / "feed.xml");
    const Feed second = Write(records);
    // Equal bytes mean that the feed holds nothing that changes from one write to the next, such
    // as the time of writing.
    EXPECT_EQ(ReadFileBytes(m_folder / "feed.xml"), firstBytes);
    EXPECT_EQ(Guids(second), Guids(first));
    // A guid is made of the entry's id, the planned start in UTC and the part's number. The date
    // is therefore 4 January for the window whose titles say 5 January. The records set no part
    // ids, so the numbers follow the position in the list.
    EXPECT_EQ(Guids(first), (std::vector<QString>{QStringLiteral("quillmoor:e1:20270104T233000Z:2"),
                                                  QStringLiteral("quillmoor:e1:20270104T233000Z:1"),
                                                  QStringLiteral("quillmoor:e1:20270103T233000Z:1")}));

    // The last part of a run renamed after the feed was written keeps its guid.
    std::filesystem::rename(m_folder / "two-2.mp3", m_folder / "two-2 renamed.mp3");
    // The record has to follow the rename, because a part is looked up on disk by its path.
    records[1].m_parts[1].m_file = (m_folder / "two-2 renamed.mp3").string();
    records.push_back(Window(kStart + 2 * 86400, HistoryOutcome::Recorded, {{"three.mp3", 4}}));
    const Feed third = Write(records);
    ASSERT_EQ(third.m_items.size(), 4u);
    const std::vector<QString> thirdGuids = Guids(third);
    // The new window comes first; behind it the earlier guids are unchanged and in the same order.
    EXPECT_EQ(std::vector<QString>(thirdGuids.begin() + 1, thirdGuids.end()), Guids(first));
    // Only the address follows the new file name.
    EXPECT_EQ(third.m_items[1].m_url, QStringLiteral("http://h/r/two-2%20renamed.mp3"));
}

TEST_F(PodcastFeedTest, EnclosureUrlsArePercentEncodedAndEscapedInTheXml) {
    struct Case {
        QString m_base;
        QString m_url; // of the file name
    };
    // Unencoded, # would start a fragment and % an escape sequence, so they become %23 and %25. An
    // & is allowed in a path and stays.
    const std::string name = "Rock & Roll #1 100%.mp3";
    // Blanks around the base are dropped, and a missing slash before the file name is added.
    // Without a base the address is that of the local file.
    const std::vector<Case> cases = {
        {QStringLiteral("http://example.org/my shows/a&b"),
         QStringLiteral("http://example.org/my%20shows/a&b/Rock%20&%20Roll%20%231%20100%25.mp3")},
        {QStringLiteral(" https://example.org:8080/pod/ "),
         QStringLiteral("https://example.org:8080/pod/Rock%20&%20Roll%20%231%20100%25.mp3")},
        {QStringLiteral("http://example.org"),
         QStringLiteral("http://example.org/Rock%20&%20Roll%20%231%20100%25.mp3")},
        {QString(),
         QUrl::fromLocalFile(QString::fromStdString((m_folder / name).string())).toString(QUrl::FullyEncoded)},
    };
    for (const Case& test : cases) {
        const Feed feed = Write({Window(kStart, HistoryOutcome::Recorded, {{name, 3}})}, test.m_base);
        ASSERT_EQ(feed.m_error, QString()) << test.m_base.toStdString();
        ASSERT_EQ(feed.m_items.size(), 1u);
        EXPECT_EQ(feed.m_items[0].m_url, test.m_url) << test.m_base.toStdString();
    }
    EXPECT_TRUE(QUrl(cases.back().m_url).isLocalFile());
    // Turning the address back into a path must give the exact file name, with each character
    // encoded once and not twice.
    EXPECT_EQ(QUrl(cases.back().m_url).toLocalFile().toStdString(), (m_folder / name).string());

    // Written again because the last round of the loop left a feed with local addresses.
    Write({Window(kStart, HistoryOutcome::Recorded, {{name, 3}})}, cases[0].m_base);
    const std::string text = ReadFileBytes(m_folder / "feed.xml");
    // Looks at the raw text, where the & of the address must be written as an entity; the reader
    // above has already turned it back.
    EXPECT_NE(text.find("my%20shows/a&amp;b/Rock%20&amp;%20Roll"), std::string::npos) << text;

    // A host with a space in it is no URL at all: the feed stays as it was rather than point nowhere.
    for (const QString& base : {QStringLiteral("http://my host/shows/"), QStringLiteral("shows/")}) {
        // The list of records is empty, so a write that went ahead would remove the item and
        // change the bytes compared below. The second base is refused because it has no scheme or
        // host.
        const std::optional<QString> error = WriteFeed(FeedPath(), m_channel, {}, base);
        ASSERT_TRUE(error.has_value()) << base.toStdString();
        EXPECT_TRUE(error->startsWith(QStringLiteral("the feed's base URL \"%1\" is not a URL").arg(base)))
            << error->toStdString();
        EXPECT_EQ(ReadFileBytes(m_folder / "feed.xml"), text);
    }
}

TEST_F(PodcastFeedTest, APartWhoseFileIsGoneLeavesTheFeedAndTheOthersKeepTheirNumbers) {
    const HistoryRecord record =
        Window(kStart, HistoryOutcome::Partial, {{"p1.mp3", 10}, {"p2.mp3", 20}, {"p3.mp3", 30}});
    std::filesystem::remove(m_folder / "p2.mp3");
    std::filesystem::create_directory(m_folder / "p2.mp3"); // a folder where the file was is no file
    const Feed feed = Write({record});
    // The total stays 3 and the third part keeps its number, although only two items are left.
    // Numbers counted from the files on disk would shift when one is deleted.
    EXPECT_EQ(Titles(feed), (std::vector<QString>{QStringLiteral("Morning Show 2027-01-04, part 3 of 3"),
                                                  QStringLiteral("Morning Show 2027-01-04, part 1 of 3")}));
    EXPECT_EQ(feed.m_items[0].m_length, QStringLiteral("30"));

    // The size is the file's now, not the one recorded.
    ASSERT_TRUE(WriteFileBytes(m_folder / "p1.mp3", std::string(99, 'b')));
    // The record still says 10 bytes. Index 1 is the first part, since the later part comes first.
    EXPECT_EQ(Write({record}).m_items[1].m_length, QStringLiteral("99"));
}

TEST_F(PodcastFeedTest, TitlesBecomeTheChaptersOfTheirOwnPart) {
    HistoryRecord record = Window(kStart, HistoryOutcome::Partial, {{"p1.mp3", 10}, {"p2.mp3", 20}});
    const std::string first = record.m_parts[0].m_file;
    const std::string second = record.m_parts[1].m_file;
    // The titles are out of order and mixed between the parts. Each goes to the part whose file it
    // names, and the chapters of a part are sorted by their time, counted in seconds within that
    // part.
    record.m_titles = {
        {first, 0.0, 0, "News"},
        {second, 12.5, 0, "Late <one> & \"two\""},
        {first, 3723.2505, 0, "Weather"},
        {first, 185.25, 0, "Rock & Roll"},
    };
    const Feed feed = Write({record});
    ASSERT_EQ(feed.m_error, QString());
    ASSERT_EQ(feed.m_items.size(), 2u);
    // Index 1 is the first part and index 0 the second, because the feed lists the newest first.
    const std::vector<Chapter>& firstChapters = feed.m_items[1].m_chapters;
    ASSERT_EQ(firstChapters.size(), 3u);
    EXPECT_EQ(firstChapters[0].m_start, QStringLiteral("00:00:00.000"));
    EXPECT_EQ(firstChapters[0].m_title, QStringLiteral("News"));
    // 185.25 seconds are 3 minutes and 5.25 seconds.
    EXPECT_EQ(firstChapters[1].m_start, QStringLiteral("00:03:05.250"));
    EXPECT_EQ(firstChapters[1].m_title, QStringLiteral("Rock & Roll"));
    // 3723.2505 seconds are 1 hour, 2 minutes and 3.2505 seconds, rounded to the nearest
    // millisecond and not cut off to .250.
    EXPECT_EQ(firstChapters[2].m_start, QStringLiteral("01:02:03.251"));
    ASSERT_EQ(feed.m_items[0].m_chapters.size(), 1u);
    EXPECT_EQ(feed.m_items[0].m_chapters[0].m_start, QStringLiteral("00:00:12.500"));
    EXPECT_EQ(feed.m_items[0].m_chapters[0].m_title, QStringLiteral("Late <one> & \"two\""));
}

TEST_F(PodcastFeedTest, AFeedThatCannotBeWrittenSaysWhyAndLeavesTheOldOne) {
    EXPECT_EQ(Write({Window(kStart, HistoryOutcome::Recorded, {{"one.mp3", 4}})}).m_items.size(), 1u);
    const std::string before = ReadFileBytes(m_folder / "feed.xml");

    // The folder of this path does not exist, so the file cannot be created there.
    const QString missing = QString::fromStdString((m_folder / "no such folder" / "feed.xml").string());
    const std::optional<QString> error = WriteFeed(missing, m_channel, {}, QString());
    ASSERT_TRUE(error.has_value());
    // The message starts with the full path, so the user can tell which feed failed; the system's
    // reason after it is left open here.
    EXPECT_TRUE(error->startsWith(missing + QStringLiteral(" could not be written: "))) << error->toStdString();
    EXPECT_EQ(ReadFileBytes(m_folder / "feed.xml"), before);
}

} // namespace
