#pragma once

#include "model/TrackTitle.h"
#include "recorder/AudioFrames.h"
#include "recorder/IcyDemux.h"
#include "recorder/OggComments.h"
#include "recorder/OutputFile.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What a stream's answer said about its titles.
struct TitleSource {
    std::size_t metaint = 0; // icy-metaint: audio bytes between two metadata blocks; 0 when none are sent
    std::string icyBitrate;  // icy-br as sent (kbit/s); empty when not sent
    std::string extension;   // the file's; "mp3" or "mp2" names MPEG audio before its first frame has been seen
    bool ogg = false;        // an Ogg stream: titles from the comment headers of its chained streams
    bool split = false;      // one file per title (MPEG audio and ADTS AAC only)
};

struct StationInfo;

struct TitleReaderHooks {
    std::function<void(std::string_view)> log;        // a line for the activity log, after the recording's name
    std::function<void(const TrackTitle&)> announced; // a new title starts (the run status shows it)
    // Split by title: the current file ends here and the next part, named with afterCounter (" - <title>"), begins;
    // the new file, or null when none could be created (the audio then goes on in the current one).
    std::function<COutputFile*(const std::string& afterCounter)> nextPart;
};

// Sits between a stream and its file: takes the ICY metadata out of the body (the file gets the audio alone, byte
// for byte), reads the titles, places each one in the file's playing time (by counting the MPEG audio or ADTS
// frames, else by the bytes and icy-br) and keeps the cue sheet beside the file up to date. In an Ogg stream the
// titles come from the comment headers of its chained streams, placed by their granule positions. A damaged metadata
// block, or a cue sheet that cannot be written, is logged once; the audio goes on unchanged.
// Split by title, the name of a part that holds only some of its track (the first and the last of a run) ends in this.
inline constexpr std::string_view kPartialPartMark = " (partial)";

class TitleReader final {
public:
    TitleReader(TitleSource source, TitleReaderHooks hooks);

    // Removes the metadata from a chunk of the body in place; returns how many audio bytes stand at its front.
    std::size_t Demultiplex(char* data, std::size_t size);
    // The file the audio goes to exists now, as fileName in destDir: the cue sheet goes beside it.
    void FileCreated(const std::string& destDir, const std::string& fileName);
    // Writes audio (what Demultiplex left) to file, placing the titles that arrived within it. Split by title, a
    // new title ends file at the first frame boundary after its announcement and the rest goes to the next part.
    void Write(COutputFile& file, const char* audio, std::size_t size);
    // Split by title: what the first file's name gets after its counter, from the first title when it is known by
    // the time that file is made (it is in the first chunk with audio); empty otherwise.
    std::string FirstPartName();
    // The show is being split by title (not given up for a format without frames, nor for want of a file).
    bool Splits() const { return m_split; }

    // The station ended the body: one inside a metadata block (its length beyond the stream) is logged.
    void BodyEnded();

    const std::vector<TrackTitle>& Titles() const { return m_titles; }

private:
    struct Announcement {
        std::uint64_t offset = 0;
        std::string title;
        std::string url;
    };

    void TakeBlock(const IcyDemux::Block& block);
    void Place(const Announcement& announcement, std::optional<double> seconds = std::nullopt);
    void PlaceOggTitles();
    // Writes size bytes to the current part and feeds the frame clock or the Ogg reader.
    void WriteAudio(COutputFile& file, const char* audio, std::size_t size);
    // Starts the part of the pending cut's title; the current one when no new file could be made.
    COutputFile* NextPart(COutputFile* current);
    // Adds the last title to the sheet and replaces the file.
    void WriteCueSheet();
    // The cue sheet's file type: MP3 for MPEG audio, known from its frames or, before the first, from its name.
    bool IsMpegAudio() const;
    void Log(std::string_view text) const;

    TitleReaderHooks m_hooks;
    std::optional<IcyDemux> m_demux;
    double m_bytesPerSecond = 0.0; // from icy-br; 0 when unknown
    bool m_namedMpeg = false;      // the extension says MPEG audio
    AudioFrameClock m_clock;
    std::optional<OggTitleReader> m_ogg;
    std::vector<IcyDemux::Block> m_blocks; // reused for every chunk
    std::vector<Announcement> m_waiting;   // titles whose place in the audio is not written yet
    std::vector<TrackTitle> m_titles;
    std::uint64_t m_written = 0; // audio bytes written
    std::chrono::steady_clock::time_point m_firstAudio{};
    bool m_damaged = false; // a block was no metadata: titles are off for this run
    bool m_cueFailed = false;
    std::string m_cuePath;
    std::string m_fileName;
    std::string m_cueTracks; // the sheet's tracks so far, so that a new title adds one and the rest is not redone
    // Split by title: a cut waits for the next frame boundary (unknown while a header is cut in two).
    bool m_split = false;
    struct Cut {
        std::string title;
        std::optional<std::uint64_t> at;
    };
    std::optional<Cut> m_cut;
};

// The title reader for a stream that the station opened with info; empty when its answer carries no titles. split
// asks for one file per title, which only MPEG audio and AAC streams (by their extension) get; for others it logs
// why not.
std::optional<TitleReader> MakeTitleReader(const StationInfo& info, bool split, TitleReaderHooks hooks);

// A title as a part of a file name: "/" and control characters replaced, leading dots dropped, at most 120 bytes
// (cut at a character's start).
std::string FileNameSafeTitle(const std::string& title);
