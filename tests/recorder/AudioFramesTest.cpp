#include "recorder/AudioFrames.h"

#include "tests/recorder/SyntheticAudio.h"
#include "tests/support/BodyPattern.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct FramesCase {
    const char* name;
    SyntheticAudio (*make)(std::size_t);
    AudioFrameFormat format;
};

class AudioFrameClockTest : public testing::TestWithParam<FramesCase> {
protected:
    // An ID3v2 tag of 300 bytes (its size field holds 290) before the frames.
    static std::string Id3Tag() { return std::string("ID3\x04\x00\x00\x00\x00\x02\x22", 10) + std::string(290, 'x'); }
};

TEST_P(AudioFrameClockTest, CountsEveryFrameWhateverTheChunks) {
    const SyntheticAudio audio = GetParam().make(500);
    for (const std::size_t chunk : {std::size_t{1}, std::size_t{3}, std::size_t{1000}, audio.bytes.size()}) {
        AudioFrameClock clock;
        for (std::size_t at = 0; at < audio.bytes.size(); at += chunk) {
            clock.Feed(audio.bytes.data() + at, std::min(chunk, audio.bytes.size() - at));
        }
        EXPECT_EQ(clock.Frames(), 500U) << "chunk " << chunk;
        EXPECT_NEAR(clock.Seconds(), 500 * audio.frameSeconds, 1e-9);
        EXPECT_EQ(clock.Format(), GetParam().format);
        EXPECT_EQ(clock.NextBoundary(), audio.bytes.size());
    }
}

TEST_P(AudioFrameClockTest, FindsTheFramesAfterATagAndAfterDamage) {
    const SyntheticAudio first = GetParam().make(100);
    const SyntheticAudio second = GetParam().make(50);
    // A tag, a stray partial frame, the frames, then a damaged stretch (a cut frame and noise) and more frames.
    const std::string damage = first.bytes.substr(0, 200) + BodyPattern::Bytes(7, 333);
    const std::string stream = Id3Tag() + "\xFF\xFB" + first.bytes + damage + second.bytes;
    for (const std::size_t chunk : {std::size_t{1}, std::size_t{5}, stream.size()}) {
        AudioFrameClock clock;
        for (std::size_t at = 0; at < stream.size(); at += chunk) {
            clock.Feed(stream.data() + at, std::min(chunk, stream.size() - at));
        }
        // The noise may hold a byte pair that passes for a header now and then: a frame or two at most.
        EXPECT_GE(clock.Frames(), 150U) << "chunk " << chunk;
        EXPECT_LE(clock.Frames(), 153U) << "chunk " << chunk;
    }
}

TEST_P(AudioFrameClockTest, NextBoundaryIsTheEndOfTheFrameTheBytesEndIn) {
    const SyntheticAudio audio = GetParam().make(10);
    AudioFrameClock clock;
    const std::size_t middle = audio.frameStarts[3] + 10;
    clock.Feed(audio.bytes.data(), middle);
    EXPECT_EQ(clock.NextBoundary(), audio.frameStarts[4]);
    EXPECT_NEAR(clock.Seconds(), 4 * audio.frameSeconds, 1e-9);
    // Two bytes of the next header: not known until it is whole.
    clock.Feed(audio.bytes.data() + middle, audio.frameStarts[4] + 2 - middle);
    EXPECT_FALSE(clock.NextBoundary().has_value());
    clock.Feed(audio.bytes.data() + audio.frameStarts[4] + 2, 10);
    EXPECT_EQ(clock.NextBoundary(), audio.frameStarts[5]);
}

INSTANTIATE_TEST_SUITE_P(Formats, AudioFrameClockTest,
                         testing::Values(FramesCase{"mpeg", MpegFrames, AudioFrameFormat::Mpeg},
                                         FramesCase{"adts", AdtsFrames, AudioFrameFormat::Adts}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(AudioFrameClockRatesTest, EachFrameCountsAtItsOwnRate) {
    // MPEG 2 layer III at 22.05 kHz, 64 kbit/s: 576 samples in 72 * 64000 / 22050 = 208 bytes.
    std::string frame = std::string("\xFF\xF3\x80\x00", 4) + std::string(204, '\0');
    const SyntheticAudio mpeg1 = MpegFrames(10);
    AudioFrameClock clock;
    clock.Feed(mpeg1.bytes.data(), mpeg1.bytes.size());
    for (int i = 0; i < 20; ++i) {
        clock.Feed(frame.data(), frame.size());
    }
    EXPECT_EQ(clock.Frames(), 30U);
    EXPECT_NEAR(clock.Seconds(), 10 * 1152.0 / 44100 + 20 * 576.0 / 22050, 1e-9);
}

// Noise holds byte pairs that pass for a header now and then, but no frame stands behind them: nothing counts, and
// after 256 KiB the clock takes the stream for another format and stops looking (what comes later is not counted).
TEST(AudioFrameClockNoiseTest, NoiseCountsNoFramesAndIsGivenUpOn) {
    AudioFrameClock clock;
    const std::string noise = BodyPattern::Bytes(0, 300 * 1024);
    clock.Feed(noise.data(), noise.size());
    EXPECT_EQ(clock.Frames(), 0U);
    EXPECT_EQ(clock.Format(), AudioFrameFormat::Unknown);
    const SyntheticAudio audio = MpegFrames(20);
    clock.Feed(audio.bytes.data(), audio.bytes.size());
    EXPECT_EQ(clock.Frames(), 0U);
    EXPECT_EQ(clock.BytesFed(), noise.size() + audio.bytes.size());
    EXPECT_EQ(clock.NextBoundary(), clock.BytesFed());
}

} // namespace
