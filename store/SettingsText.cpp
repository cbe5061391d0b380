#include "store/SettingsText.h"

#include "store/StoreLayout.h"

#include <QByteArrayView>
#include <QLatin1String>
#include <QString>

#include <optional>

namespace {

// The header of a section that the program never reads, put in place of a header line that would run on.
constexpr char kUnreadSectionHeader[] = "[unreadable section]";

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

QByteArrayView WithoutLeadingBlanks(QByteArrayView line) {
    qsizetype start = 0;
    while (start < line.size() && IsBlank(line[start])) {
        ++start;
    }
    return line.sliced(start);
}

// Whether the reader would join the line to the next one: a quote still open at its end, or a backslash that
// escapes the line break. Text after a semicolon outside quotes is a comment, as is a line that starts with one.
bool RunsOn(QByteArrayView line) {
    const QByteArrayView text = WithoutLeadingBlanks(line);
    if (text.startsWith(';')) {
        return false;
    }
    bool inQuotes = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\') {
            if (i + 1 == text.size()) {
                return true;
            }
            ++i;
        } else if (c == '"') {
            inQuotes = !inQuotes;
        } else if (c == ';' && !inQuotes) {
            return false;
        }
    }
    return inQuotes;
}

// The section name of a header line ("[recording%200]" -> "recording 0"), or nothing for another line. Like the
// reader, takes the rest of the line when the closing bracket is missing.
std::optional<QString> HeaderName(QByteArrayView line) {
    const QByteArrayView text = WithoutLeadingBlanks(line);
    if (!text.startsWith('[')) {
        return std::nullopt;
    }
    QByteArrayView name = text.sliced(1);
    if (const qsizetype end = name.indexOf(']'); end >= 0) {
        name = name.first(end);
    }
    return QString::fromUtf8(QByteArray::fromPercentEncoding(name.trimmed().toByteArray()));
}

// The name before the equals sign of a value line; nothing for a line without one.
std::optional<QString> KeyName(QByteArrayView line) {
    const QByteArrayView text = WithoutLeadingBlanks(line);
    const qsizetype equals = text.indexOf('=');
    if (text.startsWith(';') || equals < 0) {
        return std::nullopt;
    }
    return QString::fromUtf8(QByteArray::fromPercentEncoding(text.first(equals).trimmed().toByteArray()));
}

// What stands for a header line that runs on. The reader takes a section's name up to the first closing bracket
// and ignores the rest of the line, so the line cut after that bracket names the same section. Without a bracket
// the name would be the rest of the file: the values below go to a section the program never reads instead.
QByteArrayView ReadableHeader(QByteArrayView line) {
    const qsizetype end = line.indexOf(']');
    return end >= 0 ? line.first(end + 1) : QByteArrayView(kUnreadSectionHeader);
}

} // namespace

SettingsTextScan ScanSettingsText(const QByteArray& text) {
    SettingsTextScan scan;
    scan.readable.reserve(text.size());
    bool topLevel = true;
    std::optional<std::uint32_t> recording; // the recording section the lines belong to, if any
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = start;
        while (end < text.size() && text[end] != '\n' && text[end] != '\r') {
            ++end;
        }
        const QByteArrayView line = QByteArrayView(text).sliced(start, end - start);
        const bool lastLine = end == text.size();
        const std::optional<QString> header = HeaderName(line);
        // The last line runs into nothing.
        const bool runsOn = !lastLine && RunsOn(line);
        if (header) {
            topLevel = header->compare(QLatin1String("General"), Qt::CaseInsensitive) == 0;
            recording = RecordingSectionNumber(*header);
        } else if (const std::optional<QString> key = KeyName(line)) {
            if (recording) {
                scan.recordingSections.insert(*recording);
            }
            scan.hasRecordingCount |= topLevel && *key == kRecordingCountEntry;
        }
        if (runsOn) {
            ++scan.runOnLines;
            if (header) {
                scan.readable += ReadableHeader(line);
            }
        } else {
            scan.readable += line;
        }
        if (!lastLine) {
            scan.readable += text[end];
        }
        start = end + 1;
    }
    return scan;
}
