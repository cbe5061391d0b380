/*
 * Turns the chunks of a stream's body into clean audio plus a list of timed titles, a cue sheet
 * and, when asked, one file per title. Demultiplex queues each new title with its audio offset;
 * Write then copies the audio, stops at those offsets to place the titles, and changes files at
 * frame boundaries. Both count audio bytes from the start of the run, so every chunk Demultiplex
 * leaves must reach Write, in order. FirstPartName reads the queue and so belongs between the two.
 * Ogg titles skip the queue and are collected after each write.
 */
#include "recorder/TitleReader.h"

#include "model/RecordingFields.h"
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
    m_split = source.split && !source.ogg;
    const double kbits = std::strtod(source.icyBitrate.c_str(), nullptr);
    // Text that is no number gives 0 and leaves the rate unknown; the upper bound also keeps out
    // infinity. "128" becomes 16000 bytes per second.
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
    // Titles still queued are newer than placed ones, so the queue's end is compared first;
    // otherwise a repeat within one chunk would be queued twice.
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

void TitleReader::BodyEnded() {
    if (m_demux && m_demux->InsideBlock()) {
        Log(": the stream ended inside a title block; the audio before it is kept");
    }
}

void TitleReader::FileCreated(const std::string& destDir, const std::string& fileName) {
    m_cuePath = JoinOutputPath(destDir, CueSheetName(fileName));
    m_fileName = fileName;
}

void TitleReader::Write(COutputFile& file, const char* audio, std::size_t size) {
    if (m_written == 0 && size > 0) {
        m_firstAudio = std::chrono::steady_clock::now();
    }
    // The part reached here is not remembered between calls: after a cut, the caller must pass the
    // new file to the next Write.
    COutputFile* target = &file;
    std::size_t done = 0;
    for (;;) {
        // Checked before the queue, so a title announced exactly at a boundary is placed after the
        // file has changed. An unknown boundary never equals m_written.
        if (m_cut && m_cut->at == m_written) {
            target = NextPart(target);
            continue;
        }
        if (!m_waiting.empty() && m_waiting.front().offset <= m_written) {
            Place(m_waiting.front());
            // The first title names the first part (or that part goes on under it when it came too late for its
            // name); each later one cuts, and the frame its announcement came in still belongs to the track before.
            if (m_split && m_titles.size() > 1) {
                // A title placed while an earlier cut still waits for its boundary replaces that
                // cut.
                m_cut = Cut{m_waiting.front().title, m_clock.NextBoundary()};
            }
            m_waiting.erase(m_waiting.begin());
            continue;
        }
        // Tested only after cuts and titles, so one that falls exactly at the chunk's end is
        // handled in this call.
        if (done == size) {
            break;
        }
        // Write up to the nearest event. With 1000 bytes written, 500 left, a later title at 1200
        // and the next boundary at 1350, the steps are 200 bytes, the title, 150 bytes, the new
        // part, 150 bytes.
        std::uint64_t until = m_written + (size - done);
        if (!m_waiting.empty()) {
            until = std::min(until, m_waiting.front().offset);
        }
        if (m_cut) {
            // While the boundary is unknown (a header cut in two), a byte at a time until it is.
            until = std::min(until, m_cut->at ? *m_cut->at : m_written + 1);
        }
        const auto count = static_cast<std::size_t>(until - m_written);
        WriteAudio(*target, audio + done, count);
        done += count;
        if (m_cut && !m_cut->at) {
            m_cut->at = m_clock.NextBoundary();
        }
    }
    if (m_ogg) {
        PlaceOggTitles();
    }
}

void TitleReader::WriteAudio(COutputFile& file, const char* audio, std::size_t size) {
    file.WriteAll(audio, size);
    if (m_ogg) {
        m_ogg->Feed(audio, size);
    } else {
        m_clock.Feed(audio, size);
    }
    m_written += size;
}

COutputFile* TitleReader::NextPart(COutputFile* current) {
    const std::string title = std::move(m_cut->title);
    // Cleared whether or not a file is made, or the loop in Write would meet the same cut again
    // without end.
    m_cut.reset();
    COutputFile* const next = m_hooks.nextPart ? m_hooks.nextPart(" - " + FileNameSafeTitle(title)) : nullptr;
    if (next == nullptr) {
        // Later titles are then placed without cutting, and WriteCueSheet no longer skips the
        // sheet.
        m_split = false;
        Log(": no file for the next title; the recording goes on in the current file");
        return current;
    }
    return next;
}

std::string TitleReader::FirstPartName() {
    if (!m_split || m_waiting.empty()) {
        return {};
    }
    // The station's first title names the track already playing when the recording began: this part holds only its
    // end.
    return " - " + FileNameSafeTitle(m_waiting.front().title) + std::string(kPartialPartMark);
}

void TitleReader::PlaceOggTitles() {
    for (OggTitleReader::Title& found : m_ogg->TakeTitles()) {
        if (m_damaged || (!m_titles.empty() && m_titles.back().m_title == found.title)) {
            continue;
        }
        Place(Announcement{found.offset, std::move(found.title), {}}, found.seconds);
    }
}

// Takes the best time available: the Ogg reader's seconds, the frame clock, the bit rate, then
// elapsed time; with none of them it stays at the default. The clock fits because Write has fed it
// the audio up to the announcement. By bit rate, offset 480000 at 16000 bytes per second gives 30
// seconds.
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
    // Added before the checks below, so a sheet first written later still holds the earlier
    // titles. The track number is the title count, so this must run once per placed title.
    m_cueTracks += CueTrackText(m_titles.size(), m_titles.back());
    // Split by title, every file is one track: no sheet.
    if (m_cueFailed || m_cuePath.empty() || m_split) {
        return;
    }
    try {
        // The file line is formed anew each time, since the first frames can change the type that
        // the extension suggested.
        WriteFileAtomically(m_cuePath, CueFileLine(m_fileName, IsMpegAudio()) + m_cueTracks);
    } catch (const std::exception& failure) {
        m_cueFailed = true;
        Log(std::string(": no cue sheet: ") + failure.what());
    }
}

bool TitleReader::IsMpegAudio() const {
    const AudioFrameFormat format = m_clock.Format();
    // Recognised frames outweigh the name: an "mp3" stream that carries AAC frames does not count
    // as MPEG.
    return format == AudioFrameFormat::Mpeg || (format == AudioFrameFormat::Unknown && m_namedMpeg);
}

void TitleReader::Log(std::string_view text) const {
    if (m_hooks.log) {
        m_hooks.log(text);
    }
}

std::optional<TitleReader> MakeTitleReader(const StationInfo& info, bool split, TitleReaderHooks hooks) {
    std::size_t metaint = 0;
    const std::string& text = info.icyMetaint;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), metaint);
    // The whole text must be a number above 0: "16000" passes, while "16000 " with a trailing
    // space, an empty text or an overflowing value does not.
    const bool hasMetaint = error == std::errc() && end == text.data() + text.size() && metaint > 0;
    const bool ogg = info.extension == "ogg" || info.extension == "oga" || info.extension == "opus";
    if (!hasMetaint && !ogg) {
        return std::nullopt;
    }
    const std::string& extension = info.extension;
    const bool splittable = extension == "mp3" || extension == "mp2" || extension == "aac" || extension == "aacp";
    if (split && !splittable && hooks.log) {
        hooks.log(": split by title takes MP3 and AAC streams only; this one is recorded in one file");
    }
    return TitleReader(
        TitleSource{hasMetaint ? metaint : 0, info.icyBitrate, info.extension, ogg, split && splittable && hasMetaint},
        std::move(hooks));
}

std::string FileNameSafeTitle(const std::string& title) {
    constexpr std::size_t kMaxBytes = 120;
    std::string safe = ReplaceControlCharacters(title);
    for (char& c : safe) {
        if (c == '/') {
            c = '_';
        }
    }
    // A title made only of dots becomes empty, as the search then finds nothing and everything is
    // erased. "../x" is ".._x" by now and ends as "_x".
    safe.erase(0, safe.find_first_not_of('.'));
    if (safe.size() > kMaxBytes) {
        std::size_t cut = kMaxBytes;
        // Back to the start of a UTF-8 character.
        while (cut > 0 && (static_cast<unsigned char>(safe[cut]) & 0xC0) == 0x80) {
            --cut;
        }
        safe.resize(cut);
    }
    return safe;
}
