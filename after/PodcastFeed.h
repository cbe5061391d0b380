#pragma once

#include "history/HistoryRecord.h"

#include <QString>

#include <optional>
#include <string>
#include <vector>

struct RecordingSettings;

// The entry a feed is of: its title is the channel's, its zone gives the dates in the items' titles.
struct FeedChannel {
    std::string m_title;
    std::string m_zone; // IANA name; empty: the program's local zone

    static FeedChannel Of(const RecordingSettings& entry);
};

// Writes an RSS 2.0 podcast feed (with the iTunes and Podlove Simple Chapters namespaces) of the records' files to
// path, replacing it at once (a reader never sees half a feed), mode 0644. One item per part of each window that
// recorded something ("<name> <date>", "<name> <date>, part 2 of 3"), as long as the part's file is still there;
// its enclosure is baseUrl + the file's name, or a file:// URL of the file when baseUrl is empty. Records may come in
// any order; the newest item comes first. Empty when written, otherwise what went wrong, in words.
std::optional<QString> WriteFeed(const QString& path, const FeedChannel& channel,
                                 const std::vector<HistoryRecord>& records, const QString& baseUrl);
