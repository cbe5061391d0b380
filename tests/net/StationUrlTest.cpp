// The station URL read once: its canonical text, its parts, and its form for display.

#include "net/StationUrl.h"

#include "net/RecorderFailure.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

TEST(StationUrlTest, EncodesUnsafeCharactersAndResolvesDotSegments) {
    const std::pair<std::string, std::string> cases[] = {
        {"http://host/live.mp3", "http://host/live.mp3"},
        {"http://host:8000/a b/../c d.mp3", "http://host:8000/c%20d.mp3"},
        {"http://host/live/./x/../s.ogg?q=%20&r=1", "http://host/live/s.ogg?q=%20&r=1"},
        // The query keeps what a request line can carry: signed and token URLs reach the server as written.
        {"http://host/s?a b=c\"d", "http://host/s?a%20b=c\"d"},
        {"http://host/a|b?sig=x|y^z&t=%2F+1#f<g>", "http://host/a%7Cb?sig=x|y^z&t=%2F+1#f<g>"},
        {"http://host/a%20b/\xc3\xa4", "http://host/a%20b/%C3%A4"},
        {"HTTP://Host/x", "http://Host/x"},
        {"ftp://host/x", "ftp://host/x"},
        {std::string("http://host/a\0b.mp3", 19), "http://host/a%00b.mp3"},
        // One slash after the scheme still parses; a "://" further on is part of the path.
        {"http:/host/\xff x://y", "http://host/%FF%20x://y"},
    };
    for (const auto& [url, canonical] : cases) {
        EXPECT_EQ(StationUrl::Parse(url).Text(), canonical) << url;
    }
}

TEST(StationUrlTest, RefusesWhatCannotBeSplit) {
    using namespace std::string_literals;
    // A NUL in the host would otherwise end the URL that libcurl sees at "http://evil.example".
    for (const std::string& url : {"radio.example/live.mp3"s, ""s, " \t "s, "http://"s, "http://host:99999/"s,
                                   "http://ho st/"s, "http://evil.example\0.good.example/x.mp3"s}) {
        EXPECT_THROW(StationUrl::Parse(url), CRecorderFailure) << url;
    }
}

TEST(StationUrlTest, TrimDropsOnlyTheBlanksAndControlsAround) {
    using namespace std::string_literals;
    const std::pair<std::string, std::string> cases[] = {
        {" http://radio.example/live.mp3 ", "http://radio.example/live.mp3"},
        {"\t\r\nhttp://radio.example/a b?x=1 2\r\n"s, "http://radio.example/a b?x=1 2"},
        {"\x7f\x01http://radio.example/\x1f"s, "http://radio.example/"},
        {" \t "s, ""},
        {"http://radio.example/\xc3\xa4"s, "http://radio.example/\xc3\xa4"},
    };
    for (const auto& [pasted, trimmed] : cases) {
        EXPECT_EQ(TrimUrl(pasted), trimmed) << pasted;
    }
}

TEST(StationUrlTest, PartsComeFromTheParsedUrl) {
    struct Case {
        std::string url;
        std::string scheme;
        std::string hostAndPort;
        std::string extension;
        std::string display;
    };
    const Case cases[] = {
        {" HTTP://Radio.example/live.MP3 ", "http", "Radio.example:80", "MP3", "http://Radio.example/live.MP3"},
        {"https://me:secret@radio.example:8443/a/b.aac?x=1.mp3#y.ogg", "https", "radio.example:8443", "aac",
         "https://radio.example:8443/a/b.aac?x=1.mp3#y.ogg"},
        // Only the path's last segment counts: not the host, a folder, nor a tail that is no extension.
        {"http://radio.mp3/stream", "http", "radio.mp3:80", "", "http://radio.mp3/stream"},
        {"http://radio.example/dir.ogg/", "http", "radio.example:80", "", "http://radio.example/dir.ogg/"},
        {"http://radio.example/live.mpeg-dash", "http", "radio.example:80", "", "http://radio.example/live.mpeg-dash"},
        {"ftp://user@host/x.mp3", "ftp", "host:21", "mp3", "ftp://host/x.mp3"},
    };
    for (const Case& c : cases) {
        const StationUrl url = StationUrl::Parse(c.url);
        EXPECT_EQ(url.Scheme(), c.scheme) << c.url;
        EXPECT_EQ(url.IsHttp(), c.scheme == "http" || c.scheme == "https") << c.url;
        EXPECT_EQ(url.HostAndPort(), c.hostAndPort) << c.url;
        EXPECT_EQ(url.PathExtension(), c.extension) << c.url;
        EXPECT_EQ(url.Display(), c.display) << c.url;
    }
    // The password stays in the text that is requested, and only there.
    EXPECT_EQ(StationUrl::Parse("http://me:secret@radio.example/").Text(), "http://me:secret@radio.example/");
}

TEST(StationUrlTest, ReferencesAreReadAgainstTheUrl) {
    const StationUrl base = StationUrl::Parse("http://me:pw@radio.example/dir/list.m3u?x=1");
    const std::pair<std::string, std::string> cases[] = {
        {"live.mp3", "http://me:pw@radio.example/dir/live.mp3"},
        {" ../a b.mp3 ", "http://me:pw@radio.example/a%20b.mp3"},
        {"/top.pls", "http://me:pw@radio.example/top.pls"},
        {"https://other.example/x", "https://other.example/x"},
        {"//cdn.example/seg.ts", "http://cdn.example/seg.ts"},
    };
    for (const auto& [reference, resolved] : cases) {
        EXPECT_EQ(base.Resolve(reference).Text(), resolved) << reference;
    }
    EXPECT_THROW(base.Resolve("   "), CRecorderFailure);
    EXPECT_THROW(base.Resolve("http://ho st/"), CRecorderFailure);
}

TEST(StationUrlTest, DisplayNeverShowsAPassword) {
    const std::pair<std::string, std::string> cases[] = {
        {"http://me:secret@radio.example/live.mp3", "http://radio.example/live.mp3"},
        {"http://me;opt@radio.example/", "http://radio.example/"},
        {"not a url at all: secret", "(unreadable URL)"},
        {"http://me:secret@ho st/", "(unreadable URL)"},
    };
    for (const auto& [url, shown] : cases) {
        EXPECT_EQ(UrlForDisplay(url), shown) << url;
    }
}

} // namespace
