#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

// The kinds of audio whose frames say how long they play.
enum class AudioFrameFormat { Unknown, Mpeg, Adts };

// Counts the frames of an MPEG audio (layer I, II, III of MPEG 1, 2 and 2.5) or ADTS AAC stream as its bytes go
// by, so a position in the bytes has a time: the samples of every frame before it over the frame's sample rate. It
// finds the first frame header wherever the stream starts, skips ID3v2 tags at the start and between frames, and
// after bytes that are no frame (a damaged stretch, a frame of another kind) looks for the next header again. A
// frame counts only with a frame right behind it (or before it), so noise that looks like a header does not; a
// stream with no frame in its first 256 KiB of search is taken for another format and no longer looked at. Bytes
// may come in any pieces.
class AudioFrameClock final {
public:
    void Feed(const char* data, std::size_t size);

    // The format of the frames found so far; Unknown until the first one.
    AudioFrameFormat Format() const { return m_format; }
    // The playing time of every frame whose header has gone by, in seconds.
    double Seconds() const { return m_secondsBefore + static_cast<double>(m_samples) / m_rate; }
    std::uint64_t Frames() const { return m_frames; }
    std::uint64_t BytesFed() const { return m_offset; }
    // The first frame boundary at or after the bytes fed so far: where the frame they end in ends. Empty while a
    // header is only partly in (a few more bytes tell). Outside frames (no header found) it is the bytes fed.
    std::optional<std::uint64_t> NextBoundary() const;

private:
    static constexpr std::uint64_t kGiveUpBytes = 256 * 1024;
    struct PendingFrame {
        AudioFrameFormat format;
        std::uint32_t samples;
        std::uint32_t rate;
    };

    void Account(std::uint32_t samples, std::uint32_t rate);
    // A header has been read: a frame's (counted once confirmed) or a tag's.
    void TakeHeader(bool frame, AudioFrameFormat format, std::uint32_t samples, std::uint32_t rate,
                    std::uint32_t length);
    // Bytes that begin no header have been passed.
    void Searched();

    AudioFrameFormat m_format = AudioFrameFormat::Unknown;
    std::uint64_t m_offset = 0;              // bytes fed
    std::uint64_t m_skip = 0;                // bytes of the current frame (or tag) still to pass
    bool m_inTag = false;                    // m_skip belongs to an ID3v2 tag, not to a frame
    bool m_searching = false;                // past bytes that began no frame: looking for the next sync
    std::array<unsigned char, 10> m_carry{}; // the start of a header cut by the end of a chunk
    std::size_t m_carried = 0;
    std::uint64_t m_frames = 0;
    // The last header found by the search, counted when the next frame stands where its length says.
    std::optional<PendingFrame> m_pending;
    bool m_lastWasFrame = false;
    std::uint64_t m_tagBytes = 0;
    bool m_gaveUp = false; // no frame in the first kGiveUpBytes (tags aside)
    // Time is summed exactly per sample rate: samples at the current rate, and the seconds of the rates before.
    std::uint32_t m_rate = 1;
    std::uint64_t m_samples = 0;
    double m_secondsBefore = 0.0;
};
