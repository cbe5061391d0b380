#include "tests/recorder/SyntheticAudio.h"

#include "tests/support/BodyPattern.h"

#include <algorithm>

double SyntheticAudio::SecondsBefore(std::uint64_t offset) const {
    const auto started = std::lower_bound(frameStarts.begin(), frameStarts.end(), offset) - frameStarts.begin();
    return static_cast<double>(started) * frameSeconds;
}

SyntheticAudio MpegFrames(std::size_t count) {
    SyntheticAudio audio;
    audio.frameSeconds = 1152.0 / 44100.0;
    for (std::size_t frame = 0; frame < count; ++frame) {
        const bool padded = frame % 3 == 2;
        audio.frameStarts.push_back(audio.bytes.size());
        // Sync, MPEG 1, layer III, no CRC; 128 kbit/s, 44.1 kHz, padding bit; stereo.
        audio.bytes += "\xFF\xFB";
        audio.bytes += static_cast<char>(padded ? 0x92 : 0x90);
        audio.bytes += '\x00';
        audio.bytes += BodyPattern::Bytes(audio.bytes.size(), padded ? 414 : 413);
    }
    return audio;
}

SyntheticAudio AdtsFrames(std::size_t count) {
    SyntheticAudio audio;
    audio.frameSeconds = 1024.0 / 44100.0;
    for (std::size_t frame = 0; frame < count; ++frame) {
        const std::size_t length = 200 + frame * 37 % 201;
        audio.frameStarts.push_back(audio.bytes.size());
        // Sync, MPEG-4, no CRC; AAC LC, 44.1 kHz (index 4), two channels; the frame's length; one raw block.
        audio.bytes += '\xFF';
        audio.bytes += '\xF1';
        audio.bytes += '\x50';
        audio.bytes += static_cast<char>(0x80 | ((length >> 11) & 3));
        audio.bytes += static_cast<char>((length >> 3) & 0xFF);
        audio.bytes += static_cast<char>(((length & 7) << 5) | 0x1F);
        audio.bytes += '\xFC';
        audio.bytes += BodyPattern::Bytes(audio.bytes.size(), length - 7);
    }
    return audio;
}

std::string IcyBlock(const std::string& text) {
    const std::size_t units = (text.size() + 15) / 16;
    std::string block(1, static_cast<char>(units));
    block += text;
    block.append(units * 16 - text.size(), '\0');
    return block;
}
