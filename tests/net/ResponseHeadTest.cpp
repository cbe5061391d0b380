// The one reader of response heads: status lines of HTTP and Shoutcast, the fields kept, interim heads, the bound.

#include "net/ResponseHead.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Ignores what TakeLine returns and feeds the lines to the end, so callers judge the reader's
// final state only.
ResponseHeadReader Read(const std::vector<std::string>& lines) {
    ResponseHeadReader reader;
    for (const std::string& line : lines) {
        reader.TakeLine(line);
    }
    return reader;
}

TEST(ResponseHeadTest, StatusLinesAndFields) {
    struct Case {
        std::vector<std::string> lines;
        long status;
        std::string statusText;
        std::string contentType;
        std::string icyName;
        bool complete;
    };
    // The rows also cover field names in lower case, a missing space after the colon, a control
    // character dropped from the station name, and a head ended by a bare line feed. An interim
    // head never counts as complete, even after its blank line.
    const Case cases[] = {
        {{"HTTP/1.1 404 Not Found\r\n", "\r\n"}, 404, "Not Found", "", "", true},
        {{"ICY 200 OK\r\n", "icy-name: Radio \x01One\r\n", "content-type:audio/mpeg\r\n", "\r\n"},
         200,
         "OK",
         "audio/mpeg",
         "Radio One",
         true},
        // An interim head is replaced by the real one, fields and all.
        {{"HTTP/1.1 100 Continue\r\n", "Content-Type: text/html\r\n", "\r\n", "HTTP/1.1 200 OK\r\n"},
         200,
         "OK",
         "",
         "",
         false},
        {{"HTTP/1.1 100 Continue\r\n", "\n"}, 100, "Continue", "", "", false},
        {{"HTTP/1.0 2x0 Odd\r\n", "\r\n"}, 0, "Odd", "", "", false},
    };
    for (const Case& c : cases) {
        const ResponseHeadReader reader = Read(c.lines);
        EXPECT_TRUE(reader.HasStatusLine()) << c.lines.front();
        // A status that isn't a number, such as 2x0, reads as 0, yet the line still counts as a
        // status line and the head can be completed.
        EXPECT_EQ(reader.Head().status, c.status) << c.lines.front();
        EXPECT_EQ(reader.Head().statusText, c.statusText) << c.lines.front();
        EXPECT_EQ(reader.Head().contentType, c.contentType) << c.lines.front();
        EXPECT_EQ(reader.Head().icyName, c.icyName) << c.lines.front();
        EXPECT_EQ(reader.Complete(), c.complete) << c.lines.front();
    }
}

TEST(ResponseHeadTest, LocationKeepsALongSignedLinkOtherValuesAreCut) {
    // The 8000 characters of signature must survive in full, since a cut link would no longer be
    // valid; the content type is cut from 500 to 200.
    const std::string signedLink = "http://cdn.example/live?sig=" + std::string(8000, 'a');
    const ResponseHeadReader reader = Read({"HTTP/1.1 302 Found\r\n", "Location: " + signedLink + "\r\n",
                                            "Content-Type: " + std::string(500, 'b') + "\r\n", "\r\n"});
    EXPECT_EQ(reader.Head().location, signedLink);
    EXPECT_EQ(reader.Head().contentType, std::string(200, 'b'));
}

TEST(ResponseHeadTest, AHeadPastTheBoundIsRefused) {
    ResponseHeadReader reader;
    ASSERT_TRUE(reader.TakeLine("HTTP/1.1 200 OK\r\n"));
    // One such line is 1012 bytes, far below the link accepted above, so it is the sum over the
    // lines that gets refused. A hundred of them make 101,200 bytes, and the bound has to be
    // reached before that.
    const std::string field = "X-Filler: " + std::string(1000, 'x') + "\r\n";
    bool taken = true;
    for (int line = 0; line < 100 && taken; ++line) {
        taken = reader.TakeLine(field);
    }
    EXPECT_FALSE(taken);
    EXPECT_TRUE(reader.TooLarge());
    // A single line of one byte more than the bound is refused on a fresh reader too.
    EXPECT_FALSE(ResponseHeadReader().TakeLine(std::string(ResponseHeadReader::kMaxBytes + 1, 'x')));
}

} // namespace
