#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// What a response's head said; values are cut to one line of printable text.
struct ResponseHead {
    long status = 0;         // the code of the status line; 0 before one came
    std::string statusText;  // the reason phrase after the code ("Not Found")
    std::string contentType; // as sent, parameters included
    std::string icyName;     // the station's name (icy-name)
    std::string icyBitrate;  // the bit rate in kbit/s as sent (icy-br)
    std::string icyMetaint;  // audio bytes between two metadata blocks as sent (icy-metaint)
    std::string location;    // a redirect's target as sent, maybe relative
};

// Reads a response head line by line as libcurl hands the lines over (HTTP/1.x or Shoutcast's "ICY 200 OK"
// status line, then fields, then a blank line). An interim (1xx) head is followed by the real one, which replaces
// it. A head larger than kMaxBytes is refused: no station needs one, and it would only cost memory.
class ResponseHeadReader final {
public:
    static constexpr std::size_t kMaxBytes = 64 * 1024;

    // Takes one line, its line break included; false once the head has grown past kMaxBytes.
    bool TakeLine(std::string_view line);

    const ResponseHead& Head() const { return m_head; }
    // A status line has come.
    bool HasStatusLine() const { return m_statusLines > 0; }
    // The blank line after a final (not 1xx) head has come.
    bool Complete() const { return m_complete; }
    bool TooLarge() const { return m_tooLarge; }

private:
    void TakeStatusLine(std::string_view line);
    void TakeField(std::string_view line);

    ResponseHead m_head;
    std::size_t m_bytes = 0;
    int m_statusLines = 0;
    bool m_complete = false;
    bool m_tooLarge = false;
};
