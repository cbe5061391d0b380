#pragma once

#include <cstdint>
#include <string>

// One title a station announced during a recording, and where it starts in the recorded file.
struct TrackTitle {
    std::string m_title;        // UTF-8, as the station sent it (control characters replaced)
    std::string m_url{};        // the station's StreamUrl with it; often empty
    double m_seconds = 0.0;     // where it starts in the file's playing time
    std::uint64_t m_offset = 0; // the file's byte where its announcement arrived
    // m_seconds comes from the audio's own frames (exact to one frame); false: from the bytes and the stated bit
    // rate, which is near for a constant bit rate only.
    bool m_fromFrames = false;
};
