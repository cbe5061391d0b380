// A station's body with ICY metadata, cut into random chunks: the demultiplexer must hand out exactly the audio
// bytes and blocks that a plain walk over the whole body finds (no byte lost, added or moved), whatever the chunks;
// every block must read without a crash; and the frame clock and the Ogg title reader must find the same frames and
// titles however the audio comes.

#include "fuzz/FuzzRequire.h"
#include "recorder/AudioFrames.h"
#include "recorder/CueSheet.h"
#include "recorder/IcyDemux.h"
#include "recorder/IcyMetadataText.h"
#include "recorder/OggComments.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// The body taken apart in one walk, the way the format is defined.
void Reference(const std::string& body, std::size_t metaint, std::string& audio, std::vector<IcyDemux::Block>& blocks) {
    std::size_t at = 0;
    while (at < body.size()) {
        const std::size_t take = std::min(metaint, body.size() - at);
        audio.append(body, at, take);
        at += take;
        if (take < metaint || at == body.size()) {
            return;
        }
        const std::size_t length = static_cast<unsigned char>(body[at]) * std::size_t{16};
        ++at;
        if (length == 0) {
            continue;
        }
        if (body.size() - at < length) {
            return;
        }
        blocks.push_back(IcyDemux::Block{audio.size(), body.substr(at, length)});
        at += length;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    // Small intervals reach every state often; a few large ones keep the fast path in play.
    const std::size_t metaint = input.ConsumeBool() ? input.ConsumeIntegralInRange<std::size_t>(1, 64)
                                                    : input.ConsumeIntegralInRange<std::size_t>(1, 70000);
    const std::size_t seed = input.ConsumeIntegral<std::uint32_t>();
    const std::string body = input.ConsumeRemainingBytesAsString();

    std::string expectedAudio;
    std::vector<IcyDemux::Block> expectedBlocks;
    Reference(body, metaint, expectedAudio, expectedBlocks);

    IcyDemux demux(metaint);
    std::string audio;
    std::vector<IcyDemux::Block> blocks;
    std::string work = body;
    std::size_t chunkSeed = seed;
    AudioFrameClock chunked;
    OggTitleReader oggChunked;
    for (std::size_t at = 0; at < work.size();) {
        chunkSeed = chunkSeed * 1103515245 + 12345;
        const std::size_t chunk = std::min(work.size() - at, 1 + (chunkSeed >> 8) % 97);
        const std::size_t kept = demux.Take(work.data() + at, chunk, blocks);
        Require(kept <= chunk, "more audio than bytes in the chunk");
        audio.append(work, at, kept);
        chunked.Feed(work.data() + at, kept);
        oggChunked.Feed(work.data() + at, kept);
        at += chunk;
    }
    Require(audio == expectedAudio, "the audio differs from the body less its metadata");
    Require(demux.AudioBytes() == audio.size(), "the audio count differs from the audio");
    Require(blocks.size() == expectedBlocks.size(), "a block was lost or made up");
    std::vector<TrackTitle> titles;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        Require(blocks[i].audioOffset == expectedBlocks[i].audioOffset, "a block at the wrong place");
        Require(blocks[i].bytes == expectedBlocks[i].bytes, "a block's bytes changed");
        if (const auto fields = ParseIcyMetadata(blocks[i].bytes); fields && !fields->title.empty()) {
            titles.push_back(TrackTitle{.m_title = fields->title, .m_url = fields->url, .m_seconds = 0.0});
        }
    }
    CueSheetText("fuzz.mp3", true, titles);

    AudioFrameClock whole;
    whole.Feed(audio.data(), audio.size());
    Require(whole.Frames() == chunked.Frames(), "the frame count depends on the chunks");
    Require(whole.BytesFed() == audio.size() && chunked.BytesFed() == audio.size(), "the clock lost bytes");
    Require(whole.Seconds() == chunked.Seconds(), "the playing time depends on the chunks");

    OggTitleReader oggWhole;
    oggWhole.Feed(audio.data(), audio.size());
    const auto wholeTitles = oggWhole.TakeTitles();
    const auto chunkedTitles = oggChunked.TakeTitles();
    Require(wholeTitles.size() == chunkedTitles.size(), "the Ogg titles depend on the chunks");
    for (std::size_t i = 0; i < wholeTitles.size(); ++i) {
        Require(wholeTitles[i].offset == chunkedTitles[i].offset && wholeTitles[i].title == chunkedTitles[i].title &&
                    wholeTitles[i].seconds == chunkedTitles[i].seconds,
                "an Ogg title depends on the chunks");
    }
    return 0;
}
