#include "recorder/RecordThread.h"

#include "model/Calendar.h"
#include "net/RecorderFailure.h"
#include "net/StationUrl.h"
#include "recorder/HlsRecorder.h"
#include "recorder/HttpStream.h"
#include "recorder/OutputFile.h"
#include "recorder/OutputName.h"
#include "recorder/StationResolver.h"
#include "recorder/TitleReader.h"

#include <fcntl.h>
#include <stdio.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string_view>
#include <thread>

namespace {

// The run's fixed log lines, after the recording's name.
constexpr std::string_view kRefusedLine = ": http state != 200 -> stop. Waiting 15 seconds.";
constexpr std::string_view kFailureLine = ": some exception -> stop. Waiting 15 seconds.";
constexpr std::string_view kEndOfBodyLine = ": 0 byte read -> stop";
constexpr std::string_view kNoOutputFileLine = ": no output file -> stop";
constexpr std::string_view kShortRunLine = ": ended within its first 10 seconds -> Waiting 15 seconds.";
constexpr std::string_view kShortRunReason = "the station ended the stream within 10 seconds of the start";

// The entry's settings as they were when the run began; later edits apply from the next run.
struct RunSettings {
    std::string url;
    std::string name;
    std::string destDir;
    std::int32_t bufferKB = 0;
    bool readTitles = false;
    bool splitTitles = false;
};

RunSettings CopySettings(std::mutex& listLock, const CRecording& entry) {
    const std::lock_guard lock(listLock);
    return RunSettings{entry.m_url,
                       entry.m_name,
                       entry.m_destDir,
                       entry.m_bufferKB,
                       entry.m_readTitles != 0,
                       entry.m_splitTitles != 0};
}

void LogLine(ActivityLog& log, const std::string& name, std::string_view text, std::string_view detail = {},
             std::optional<LogPriority> priority = std::nullopt) noexcept {
    try {
        std::string line;
        line.reserve(name.size() + text.size() + detail.size());
        line.append(name).append(text).append(detail);
        log.Log(line, priority);
    } catch (...) {
        // Only the message could not be built; the log itself never throws.
    }
}

// The run's requests watch the entry's stop flag, so a stop ends a waiting read or request at once.
RecorderOptions WatchingStopFlag(RecorderOptions options, const CRecording& entry) {
    options.stopRequested = &entry.m_stopRequested;
    return options;
}

// The entry's switch "read track titles" decides whether the station is asked for them.
RecorderOptions AskingForTitles(RecorderOptions options, bool ask) {
    options.askForTitles = ask;
    return options;
}

// How long a run waits after a failure that is the sameFailures-th in a row with its reason: failureWait, but for a
// full disk twice as long with every run that finds it full again, up to longestDiskFullWait. No retry can help
// there until someone frees space, and each one would only fill the log.
std::chrono::milliseconds WaitAfter(const RecorderOptions& options, bool diskFull, std::uint32_t sameFailures) {
    if (!diskFull) {
        return options.failureWait;
    }
    std::chrono::milliseconds wait = options.failureWait;
    for (std::uint32_t failure = 1; failure < sameFailures && wait < options.longestDiskFullWait; ++failure) {
        wait *= 2;
    }
    return std::max(options.failureWait, std::min(wait, options.longestDiskFullWait));
}

// The wait after a failure. It ends early at the program's exit, and at a request of the entry's stop after the
// one the run made itself when it gave up (requestsAtGiveUp): the user's Stop ends it at once.
void WaitAfterFailure(const RecorderOptions& options, std::chrono::milliseconds span, std::uint64_t requestsAtGiveUp) {
    const auto end = std::chrono::steady_clock::now() + span;
    StopWait wait;
    wait.Watch(options.stopRequested);
    wait.Watch(options.exitRequested);
    const auto ended = [&] {
        return (options.exitRequested != nullptr && options.exitRequested->load()) ||
               (options.stopRequested != nullptr && options.stopRequested->Requests() > requestsAtGiveUp);
    };
    if (!ended()) {
        wait.Until(end);
    }
}

std::size_t BufferBytes(std::int32_t bufferKB) {
    // Negative sizes come only from a hand-edited settings file; they fail like an allocation.
    if (bufferKB < 0) {
        throw CRecorderFailure("a buffer of " + std::to_string(bufferKB) + " KB cannot be allocated");
    }
    return static_cast<std::size_t>(bufferKB) << 10;
}

// One run between its start and finish lines. It owns the stream and the output file, so both stay open through
// the wait that follows a failure and are closed by its destruction, the file first.
class RecorderRun final {
public:
    // retry: the run tries again after a failure with no byte recorded since; its lines are the journal's retries.
    RecorderRun(ActivityLog& log, CRecording& entry, RunSettings settings, const RecorderOptions& options,
                std::optional<LogPriority> priority)
        : m_log(log), m_entry(entry), m_settings(std::move(settings)),
          m_options(AskingForTitles(WatchingStopFlag(options, entry), m_settings.readTitles)), m_priority(priority) {}
    RecorderRun(const RecorderRun&) = delete;
    RecorderRun& operator=(const RecorderRun&) = delete;

    // Records until the stop flag, the end of the body or a failure; every failure is caught here, its reason
    // logged and kept in the entry's run status, and the one wait of the run follows.
    void Execute() noexcept {
        try {
            Record();
        } catch (const CStopRequested&) {
            // Stopped while waiting with nothing in hand: the run ends as if the flag was seen between reads.
        } catch (const CStatusRefused& refused) {
            GiveUp(refused.what(), kRefusedLine);
        } catch (const CDiskFull& full) {
            GiveUp(full.what(), kFailureLine, true);
        } catch (const std::bad_alloc&) {
            GiveUp("out of memory", kFailureLine);
        } catch (const std::exception& failure) {
            GiveUp(failure.what(), kFailureLine);
        } catch (...) {
            GiveUp("an unknown failure", kFailureLine);
        }
        MarkLastPartPartial();
        if (m_mustWait) {
            m_entry.m_runStatus.WaitUntil(CurrentMoment() + std::chrono::ceil<std::chrono::seconds>(m_wait).count());
            WaitAfterFailure(m_options, m_wait, m_requestsAtGiveUp);
        }
    }

private:
    void Record() {
        const std::size_t bufferBytes = BufferBytes(m_settings.bufferKB);
        OpenedStation station = OpenStation(StationUrl::Parse(m_settings.url), m_settings.name, m_options, bufferBytes);
        m_stream = std::move(station.stream);
        if (station.info.followed) {
            Log(": recording from ", station.info.finalUrl);
        }
        if (station.hls) {
            RecordHls(*station.hls);
            return;
        }

        m_fileExtension = station.info.extension;
        if (m_settings.readTitles) {
            m_titles = MakeTitleReader(station.info, m_settings.splitTitles, TitleHooks(station.info.extension));
        }
        m_entry.m_buffer = std::make_unique_for_overwrite<char[]>(bufferBytes);
        char* const buffer = m_entry.m_buffer.get();
        while (!m_entry.m_stopRequested.load()) {
            std::size_t count = m_stream->Read(buffer, bufferBytes);
            m_bufferFirstByte = m_stream->FirstByteOfLastRead();
            if (count == 0) {
                if (m_titles) {
                    m_titles->BodyEnded();
                }
                EndOfBody();
                continue;
            }
            if (m_titles) {
                count = m_titles->Demultiplex(buffer, count);
                if (count == 0) {
                    continue; // a read of metadata alone
                }
            }
            if (!WriteToFile({buffer, count})) {
                EndWithoutOutputFile();
            }
        }
    }

    // Split by title, the run's last part ends inside its track (the window closed, the station hung up, the user
    // stopped): its name says so, as the first part's does. A name taken meanwhile is never replaced.
    void MarkLastPartPartial() noexcept {
        if (!m_titles || !m_titles->Splits() || !m_file) {
            return;
        }
        try {
            const std::string& name = m_file->fileName;
            const std::size_t dot = name.rfind('.');
            const std::string stem = name.substr(0, dot);
            if (stem.ends_with(kPartialPartMark)) {
                return; // the first part, and the last too
            }
            const std::string renamed =
                stem + std::string(kPartialPartMark) + (dot == std::string::npos ? std::string() : name.substr(dot));
            const std::string from = JoinOutputPath(m_settings.destDir, name);
            const std::string to = JoinOutputPath(m_settings.destDir, renamed);
            if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
                Log(": the last part could not be named partial: ", std::strerror(errno));
                return;
            }
            m_file->fileName = renamed;
            Log(": renamed output file to ", renamed);
            m_entry.m_runStatus.RenameFile(renamed);
        } catch (...) {
            // The file keeps its name; nothing else depends on it.
        }
    }

    TitleReaderHooks TitleHooks(const std::string& extension) {
        TitleReaderHooks hooks;
        hooks.log = [this](std::string_view text) { Log(text); };
        hooks.announced = [this](const TrackTitle& title) { m_entry.m_runStatus.AddTitle(title); };
        // A part of a show split by title begins with the frame it is cut at, which follows at once.
        hooks.nextPart = [this, extension](const std::string& afterCounter) -> COutputFile* {
            OutputName name = OutputBaseAndExtension(m_settings.name, extension);
            name.afterCounter = afterCounter;
            std::optional<NamedOutputFile> next = CreateFirstFreeOutputFile(m_settings.destDir, name);
            if (!next) {
                return nullptr;
            }
            m_file = std::move(next);
            Log(": created output file ", m_file->fileName);
            m_entry.m_runStatus.Recording(m_file->fileName);
            return &m_file->file;
        };
        return hooks;
    }

    // Appends bytes to the run's output file. The file is created by its first bytes and announced (logged, and
    // shown as the run's file) once they are in it; when that first write fails, the file is removed again, so a
    // full disk leaves no empty files behind. False when a file was needed and every name was taken.
    bool WriteToFile(std::string_view bytes) {
        if (bytes.empty()) {
            return true;
        }
        if (m_file) {
            WriteBytes(bytes);
        } else {
            OutputName name = OutputBaseAndExtension(m_settings.name, m_fileExtension);
            name.afterCounter = m_titles ? m_titles->FirstPartName() : std::string();
            m_file = CreateFirstFreeOutputFile(m_settings.destDir, name);
            if (!m_file) {
                return false;
            }
            if (m_titles) {
                m_titles->FileCreated(m_settings.destDir, m_file->fileName);
            }
            WriteFirstBytes(bytes);
        }
        m_entry.m_runStatus.AddBytes(bytes.size());
        return true;
    }

    // The title reader writes the audio itself when it cuts the show into parts by title.
    void WriteBytes(std::string_view bytes) {
        if (m_titles) {
            m_titles->Write(m_file->file, bytes.data(), bytes.size());
        } else {
            m_file->file.WriteAll(bytes.data(), bytes.size());
        }
    }

    void WriteFirstBytes(std::string_view bytes) {
        try {
            WriteBytes(bytes);
        } catch (...) {
            if (m_file->file.DiscardIfEmpty()) {
                m_file.reset();
            } else {
                AnnounceFile(); // some bytes made it: the file stays, and the log names it
            }
            throw;
        }
        AnnounceFile();
    }

    void AnnounceFile() {
        Log(": created output file ", m_file->fileName);
        m_entry.m_runStatus.Recording(m_file->fileName, m_bufferFirstByte.value_or(std::chrono::steady_clock::now()));
    }

    // An HLS stream: segments instead of a body, and a new file at every discontinuity. Ends like a plain stream.
    void RecordHls(const HlsStart& start) {
        HlsRunHooks hooks;
        hooks.log = [this](std::string_view text) { Log(text); };
        hooks.nextFile = [this](const std::string& extension) {
            m_file.reset();
            m_fileExtension = extension;
        };
        hooks.write = [this](std::string_view bytes) { return WriteToFile(bytes); };
        CHlsRecorder recorder(m_options, m_entry.m_stopRequested, std::move(hooks));
        switch (recorder.Record(start.url, start.text)) {
        case HlsRunEnd::Stopped:
            break;
        case HlsRunEnd::EndList:
            EndOfBody();
            break;
        case HlsRunEnd::NoOutputFile:
            EndWithoutOutputFile();
            break;
        }
    }

    // The station ended the stream: the run ends, and waits when it is young.
    void EndOfBody() {
        StopByItself();
        Log(kEndOfBodyLine);
        if (IsShortRun()) {
            m_entry.m_runStatus.RecordFailure(std::string(kShortRunReason), CurrentMoment());
            WaitAsShortRun();
        }
    }

    // Every number of the day is taken: the run ends, and waits when it is young, so it does not spin.
    void EndWithoutOutputFile() {
        StopByItself();
        ReportFailure("all 999 file names of today are taken in folder " + m_settings.destDir);
        Log(kNoOutputFileLine);
        if (IsShortRun()) {
            WaitAsShortRun();
        }
    }

    // Marks the run as ending by itself, so the scheduler asks nothing more of it; a later request is someone
    // else's (the user's Stop) and ends the wait.
    void StopByItself() noexcept { m_requestsAtGiveUp = m_entry.m_stopRequested.Request(); }

    // The reason on its own line, then the fixed line, and the wait (a longer one when the disk stays full).
    void GiveUp(std::string_view reason, std::string_view line, bool diskFull = false) noexcept {
        StopByItself();
        const std::uint32_t sameFailures = ReportFailure(reason);
        Log(line);
        m_wait = WaitAfter(m_options, diskFull, sameFailures);
        m_mustWait = true;
    }

    // Keeps the reason in the entry's run status and logs it, unless the failures right before this one (in this
    // entry's earlier runs, with no byte recorded since) had the same reason: a station that keeps refusing or a
    // disk that stays full is told once, not at every retry. Returns how many failures in a row had this reason.
    std::uint32_t ReportFailure(std::string_view reason) noexcept {
        std::uint32_t sameFailures = 1;
        try {
            sameFailures = m_entry.m_runStatus.RecordFailure(std::string(reason), CurrentMoment());
        } catch (...) {
            // The window misses this reason; the log has it.
        }
        if (sameFailures == 1) {
            LogLine(m_log, m_settings.name, ": ", reason, LogPriority::Failure);
        }
        return sameFailures;
    }

    // A run that ends by itself right after its start would be started again at once, all day long: it waits
    // like a failure.
    bool IsShortRun() const { return std::chrono::steady_clock::now() - m_started < m_options.shortRunSpan; }

    void WaitAsShortRun() {
        Log(kShortRunLine);
        m_wait = m_options.failureWait;
        m_mustWait = true;
    }

    void Log(std::string_view text, std::string_view detail = {}) noexcept {
        LogLine(m_log, m_settings.name, text, detail, m_priority);
    }

    ActivityLog& m_log;
    CRecording& m_entry;
    const RunSettings m_settings;
    const RecorderOptions m_options;
    const std::optional<LogPriority> m_priority; // of every line but a new reason; empty: the log's table
    const std::chrono::steady_clock::time_point m_started = std::chrono::steady_clock::now();
    bool m_mustWait = false;
    std::chrono::milliseconds m_wait{0}; // how long, when m_mustWait
    std::uint64_t m_requestsAtGiveUp = 0;
    // Declared in the order of opening, so destruction closes the file before the stream.
    std::unique_ptr<CHttpStream> m_stream;
    std::optional<NamedOutputFile> m_file;
    // When the first byte of the plain stream's latest buffer arrived: a file's first byte is older than the file.
    std::optional<std::chrono::steady_clock::time_point> m_bufferFirstByte;
    std::string m_fileExtension;         // of the next file, when the stream's bytes need one
    std::optional<TitleReader> m_titles; // when the station sends titles
};

} // namespace

int RecordThreadProc(CRecording& entry, std::mutex& listLock, ActivityLog& log, const RecorderOptions& options) {
    RunSettings settings;
    try {
        settings = CopySettings(listLock, entry);
    } catch (...) {
        // Without its settings the run cannot even name itself; it still ends the way every run does.
    }
    const std::string name = settings.name;
    // A run after a failure, with nothing recorded since, is a retry: the journal ranks its lines lowest, and a new
    // reason alone stands out.
    const std::optional<LogPriority> priority =
        entry.m_runStatus.Snapshot().IsFailing() ? std::optional(LogPriority::Retry) : std::nullopt;
    LogLine(log, name, ": starting recording", {}, priority);
    {
        RecorderRun run(log, entry, std::move(settings), options, priority);
        run.Execute();
    }
    entry.m_buffer.reset();
    {
        // A stop is asked for under the list lock, and the scheduler queues its line about it there too: once the
        // lock has been free, that line stands in the log before this one, however quickly the stop woke the run.
        const std::lock_guard barrier(listLock);
    }
    LogLine(log, name, ": finished recording", {}, priority);
    entry.m_runStatus.EndRun(CurrentMoment());
    // The last act: whoever sees the flag clear may free the entry and close the log.
    entry.m_isRecording.store(false);
    return 0;
}

bool StartRecordThread(CRecording& entry, std::mutex& listLock, ActivityLog& log, const RecorderOptions& options) {
    try {
        std::thread([&entry, &listLock, &log, options] { RecordThreadProc(entry, listLock, log, options); }).detach();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}
