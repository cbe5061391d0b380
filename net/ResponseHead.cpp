#include "net/ResponseHead.h"

#include <algorithm>
#include <cctype>

namespace {

// Header values reach logs and the window: one line of printable text, bounded. A signed redirect target may
// be long.
constexpr std::size_t kMaxHeaderValue = 200;
constexpr std::size_t kMaxLocation = 16 * 1024;

std::string PrintableValue(std::string_view value, std::size_t maxLength = kMaxHeaderValue) {
    // The blanks after the colon are no part of the value, nor of its bound.
    value.remove_prefix(std::min(value.find_first_not_of(" \t"), value.size()));
    std::string text;
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7f && text.size() < maxLength) {
            text += c;
        }
    }
    text.erase(0, text.find_first_not_of(' '));
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

bool EqualsNoCase(std::string_view text, std::string_view wanted) {
    return text.size() == wanted.size() && std::equal(wanted.begin(), wanted.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

} // namespace

bool ResponseHeadReader::TakeLine(std::string_view line) {
    m_bytes += line.size();
    if (m_bytes > kMaxBytes || line.size() > kMaxBytes) {
        m_tooLarge = true;
        return false;
    }
    if (line == "\r\n" || line == "\n") {
        // The blank line ends a head; an interim (1xx) head is followed by the real one.
        m_complete = m_head.status >= 200;
        return true;
    }
    if (StartsWithNoCase(line, "HTTP/") || StartsWithNoCase(line, "ICY ")) {
        // Each head is bounded on its own; the heads of redirects libcurl follows come one after another.
        m_bytes = line.size();
        TakeStatusLine(line);
    } else {
        TakeField(line);
    }
    return true;
}

void ResponseHeadReader::TakeStatusLine(std::string_view line) {
    // Each status line begins a new head; an interim head's fields must not stay behind.
    m_head = ResponseHead{};
    m_complete = false;
    ++m_statusLines;
    const std::size_t codeStart = line.find_first_not_of(' ', line.find(' '));
    if (codeStart == std::string_view::npos) {
        return;
    }
    long code = 0;
    std::size_t digits = 0;
    for (std::size_t i = codeStart; i < line.size() && digits < 3 && std::isdigit(static_cast<unsigned char>(line[i]));
         ++i, ++digits) {
        code = code * 10 + (line[i] - '0');
    }
    m_head.status = digits == 3 ? code : 0;
    const std::size_t textStart = line.find(' ', codeStart);
    if (textStart != std::string_view::npos) {
        m_head.statusText = PrintableValue(line.substr(textStart));
    }
}

void ResponseHeadReader::TakeField(std::string_view line) {
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) {
        return;
    }
    const std::string_view name = line.substr(0, colon);
    const bool isLocation = EqualsNoCase(name, "location");
    std::string value = PrintableValue(line.substr(colon + 1), isLocation ? kMaxLocation : kMaxHeaderValue);
    if (EqualsNoCase(name, "content-type")) {
        m_head.contentType = std::move(value);
    } else if (EqualsNoCase(name, "icy-name")) {
        m_head.icyName = std::move(value);
    } else if (EqualsNoCase(name, "icy-br")) {
        m_head.icyBitrate = std::move(value);
    } else if (EqualsNoCase(name, "icy-metaint")) {
        m_head.icyMetaint = std::move(value);
    } else if (isLocation) {
        m_head.location = std::move(value);
    }
}
