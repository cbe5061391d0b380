/*
 * Turns track titles into cue sheet text and writes finished text to disk. The whole-sheet
 * function joins the FILE line and each title's lines through the same two functions that a caller
 * adding tracks singly uses, so both ways give the same text. Nothing is remembered between calls:
 * the caller supplies the track number and starts the write itself. Errors from the file calls
 * leave as CRecorderFailure with the system's reason.
 */
#include "recorder/CueSheet.h"

#include "net/RecorderFailure.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

constexpr std::string_view kPerformerSeparator = " - ";
constexpr int kCueFramesPerSecond = 75;

std::string Quoted(std::string text) {
    for (char& c : text) {
        if (c == '"') {
            c = '\'';
        }
    }
    return '"' + text + '"';
}

std::string IndexText(double seconds) {
    // Rounding to whole frames comes before the split, so a carry reaches every field: 59.999 s is
    // 4499.925 frames, rounds to 4500 and gives 01:00:00. Minutes are not folded into hours, so
    // two hours read 120:00:00.
    const auto frames = static_cast<long long>(std::llround(std::max(seconds, 0.0) * kCueFramesPerSecond));
    char text[48];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", frames / (60 * kCueFramesPerSecond),
                  frames / kCueFramesPerSecond % 60, frames % kCueFramesPerSecond);
    return text;
}

[[noreturn]] void ThrowFileFailure(const std::string& what, const std::string& path, int error) {
    throw CRecorderFailure(what + " " + path + ": " + std::strerror(error));
}

} // namespace

std::string CueSheetName(const std::string& audioFileName) {
    // A dot in first place begins a hidden file's name, not an extension, so ".show" becomes
    // ".show.cue".
    const std::size_t dot = audioFileName.rfind('.');
    return (dot == std::string::npos || dot == 0 ? audioFileName : audioFileName.substr(0, dot)) + ".cue";
}

std::string CueFileLine(const std::string& audioFileName, bool mpegAudio) {
    return "FILE " + Quoted(audioFileName) + (mpegAudio ? " MP3\n" : " WAVE\n");
}

std::string CueTrackText(std::size_t number, const TrackTitle& title) {
    char track[48];
    std::snprintf(track, sizeof track, "  TRACK %02zu AUDIO\n", number);
    std::string text = track;
    const std::string& words = title.m_title;
    // The first separator splits: "A - B - C" gives performer "A" and title "B - C". With nothing
    // before or after it, the text stays whole as the title.
    const std::size_t separator = words.find(kPerformerSeparator);
    if (separator != std::string::npos && separator > 0 && separator + kPerformerSeparator.size() < words.size()) {
        text += "    TITLE " + Quoted(words.substr(separator + kPerformerSeparator.size())) + "\n";
        text += "    PERFORMER " + Quoted(words.substr(0, separator)) + "\n";
    } else {
        text += "    TITLE " + Quoted(words) + "\n";
    }
    return text + "    INDEX 01 " + IndexText(number == 1 ? 0.0 : title.m_seconds) + "\n";
}

std::string CueSheetText(const std::string& audioFileName, bool mpegAudio, const std::vector<TrackTitle>& titles) {
    std::string text = CueFileLine(audioFileName, mpegAudio);
    for (std::size_t index = 0; index < titles.size(); ++index) {
        text += CueTrackText(index + 1, titles[index]);
    }
    return text;
}

void WriteFileAtomically(const std::string& path, const std::string& text) {
    // mkostemp writes the chosen name over the X's, so this string must be modifiable. Staying in
    // the target's folder keeps the rename within one file system.
    std::string temporary = path + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        ThrowFileFailure("cannot create a file beside", path, errno);
    }
    std::size_t written = 0;
    int error = 0;
    while (written < text.size() && error == 0) {
        const ssize_t count = ::write(fd, text.data() + written, text.size() - written);
        if (count < 0 && errno != EINTR) {
            error = errno;
        } else if (count > 0) {
            written += static_cast<std::size_t>(count);
        }
    }
    // mkostemp creates the file readable by its owner only; this lets other users read the sheet.
    if (error == 0 && ::fchmod(fd, 0644) != 0) {
        error = errno;
    }
    // The data must reach the disk before the rename, or a crash could leave the final name on an
    // incomplete file.
    if (error == 0 && ::fsync(fd) != 0) {
        error = errno;
    }
    if (::close(fd) != 0 && error == 0) {
        error = errno;
    }
    if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) {
        error = errno;
    }
    if (error != 0) {
        ::unlink(temporary.c_str());
        ThrowFileFailure("cannot write", path, error);
    }
}
