#pragma once

// Audio that the tests make up: MPEG 1 layer III and ADTS AAC frames with valid headers and pattern payloads, and
// a body with ICY metadata blocks interleaved as Icecast sends one.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A run of frames and the byte where each one starts.
struct SyntheticAudio {
    std::string bytes;
    std::vector<std::size_t> frameStarts;
    double frameSeconds = 0.0; // the playing time of one frame

    // The playing time of the frames that begin before offset.
    double SecondsBefore(std::uint64_t offset) const;
};

// count frames of MPEG 1 layer III, 128 kbit/s, 44.1 kHz (417 or 418 bytes, every third one padded; 1152 samples).
SyntheticAudio MpegFrames(std::size_t count);
// count ADTS AAC LC frames at 44.1 kHz, one raw block each (1024 samples), of 200 to 400 bytes.
SyntheticAudio AdtsFrames(std::size_t count);

// The metadata block for text ("" gives the empty block: a zero length byte), padded with NULs to 16 bytes.
std::string IcyBlock(const std::string& text);

// audio with a metadata block after every metaint bytes of it; blockAt(k) is the text of the k-th block (k from 0).
// The body ends after the last block that a whole metaint of audio precedes, plus the audio after it.
template <class BlockText> std::string IcyBody(const std::string& audio, std::size_t metaint, BlockText blockAt) {
    std::string body;
    body.reserve(audio.size() + audio.size() / metaint * 2);
    std::size_t block = 0;
    for (std::size_t at = 0; at < audio.size(); at += metaint) {
        body.append(audio, at, metaint);
        if (at + metaint <= audio.size()) {
            body += IcyBlock(blockAt(block++));
        }
    }
    return body;
}
