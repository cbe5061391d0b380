#include "recorder/TitleReader.h"

#include "recorder/CueSheet.h"
#include "recorder/IcyMetadataText.h"
#include "recorder/OutputName.h"
#include "recorder/StationResolver.h"

#include <charconv>
#include <cstdlib>
#include <exception>
#include <utility>

TitleReader::TitleReader(TitleSource source, TitleReaderHooks hooks) : m_hooks(std::move(hooks)) {
    if (source.metaint > 0) {
        m_demux.emplace(source.metaint);
    }
    m_namedMpeg = source.extension == "mp3" || source.extension == "mp2";
    if (source.ogg) {
        m_ogg.emplace();
    }
    const double kbits = std::strtod(source.icyBitrate.c_str(), nullptr);
    if (kbits > 0.0 && kbits < 1e6) {
        m_bytesPerSecond = kbits * 1000.0 / 8.0;
    }
}

std::size_t TitleReader::Demultiplex(char* data, std::size_t size) {
    if (!m_demux) {
        return size;
    }
    m_blocks.clear();
    const std::size_t audio = m_demux->Take(data, size, m_blocks);
    for (const IcyDemux::Block& block : m_blocks) {
        TakeBlock(block);
    }
    return audio;
}

void TitleReader::TakeBlock(const IcyDemux::Block& block) {
    if (m_damaged) {
        return;
    }
    const std::optional<IcyFields> fields = ParseIcyMetadata(block.bytes);
    if (!fields) {
        m_damaged = true;
        m_waiting.clear();
        Log(": the stream's title data is damaged; the recording goes on without titles");
        return;
    }
    const std::string& last = !m_waiting.empty()  ? m_waiting.back().title
                              : !m_titles.empty() ? m_titles.back().m_title
                                                  : std::string();
    // Many stations repeat the title in every block; only a change starts a track. No title (an advertisement, a
    // gap) starts none.
    if (!fields->hasTitle || fields->title.empty() || fields->title == last) {
        return;
    }
    m_waiting.push_back(Announcement{block.audioOffset, fields->title, fields->url});
}

void TitleReader::FileCreated(const std::string& destDir, const std::string& fileName) {
    m_cuePath = JoinOutputPath(destDir, CueSheetName(fileName));
    m_fileName = fileName;
}

void TitleReader::Write(COutputFile& file, const char* audio, std::size_t size) {
    if (m_written == 0 && size > 0) {
        m_firstAudio = std::chrono::steady_clock::now();
    }
    std::size_t done = 0;
    std::size_t next = 0;
    for (; next < m_waiting.size(); ++next) {
        const Announcement& announcement = m_waiting[next];
        if (announcement.offset > m_written + (size - done)) {
            break;
        }
        const auto before = static_cast<std::size_t>(announcement.offset - m_written);
        file.WriteAll(audio + done, before);
        if (m_ogg) {
            m_ogg->Feed(audio + done, before);
        } else {
            m_clock.Feed(audio + done, before);
        }
        done += before;
        m_written += before;
        Place(announcement);
    }
    m_waiting.erase(m_waiting.begin(), m_waiting.begin() + static_cast<std::ptrdiff_t>(next));
    file.WriteAll(audio + done, size - done);
    if (m_ogg) {
        m_ogg->Feed(audio + done, size - done);
    } else {
        m_clock.Feed(audio + done, size - done);
    }
    m_written += size - done;
    if (m_ogg) {
        PlaceOggTitles();
    }
}

void TitleReader::PlaceOggTitles() {
    for (OggTitleReader::Title& found : m_ogg->TakeTitles()) {
        if (m_damaged || (!m_titles.empty() && m_titles.back().m_title == found.title)) {
            continue;
        }
        Place(Announcement{found.offset, std::move(found.title), {}}, found.seconds);
    }
}

void TitleReader::Place(const Announcement& announcement, std::optional<double> seconds) {
    TrackTitle title{.m_title = announcement.title, .m_url = announcement.url, .m_offset = announcement.offset};
    if (seconds) {
        title.m_seconds = *seconds;
        title.m_fromFrames = true;
    } else if (m_clock.Frames() > 0) {
        title.m_seconds = m_clock.Seconds();
        title.m_fromFrames = true;
    } else if (m_bytesPerSecond > 0.0) {
        title.m_seconds = static_cast<double>(announcement.offset) / m_bytesPerSecond;
    } else if (m_written > 0) {
        // Neither frames nor a bit rate: the time since the first byte is all there is.
        title.m_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_firstAudio).count();
    }
    m_titles.push_back(std::move(title));
    if (m_hooks.announced) {
        m_hooks.announced(m_titles.back());
    }
    WriteCueSheet();
}

void TitleReader::WriteCueSheet() {
    if (m_cueFailed || m_cuePath.empty()) {
        return;
    }
    try {
        WriteFileAtomically(m_cuePath, CueSheetText(m_fileName, IsMpegAudio(), m_titles));
    } catch (const std::exception& failure) {
        m_cueFailed = true;
        Log(std::string(": no cue sheet: ") + failure.what());
    }
}

bool TitleReader::IsMpegAudio() const {
    const AudioFrameFormat format = m_clock.Format();
    return format == AudioFrameFormat::Mpeg || (format == AudioFrameFormat::Unknown && m_namedMpeg);
}

void TitleReader::Log(std::string_view text) const {
    if (m_hooks.log) {
        m_hooks.log(text);
    }
}

std::optional<TitleReader> MakeTitleReader(const StationInfo& info, TitleReaderHooks hooks) {
    std::size_t metaint = 0;
    const std::string& text = info.icyMetaint;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), metaint);
    const bool hasMetaint = error == std::errc() && end == text.data() + text.size() && metaint > 0;
    const bool ogg = info.extension == "ogg" || info.extension == "oga" || info.extension == "opus";
    if (!hasMetaint && !ogg) {
        return std::nullopt;
    }
    return TitleReader(TitleSource{hasMetaint ? metaint : 0, info.icyBitrate, info.extension, ogg}, std::move(hooks));
}
