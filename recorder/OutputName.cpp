/*
 * Builds dated, numbered file names and claims the first one that is free. The recording's name is
 * split into base and extension, with the stream's extension as the fallback, and the search then
 * composes one candidate per counter, checks it and tries to create it. Nothing is reserved
 * beforehand: the attempt to create a file decides whether its name was free. For parts with a
 * title, a listing of the folder also rules out counters in use under other titles.
 */
#include "recorder/OutputName.h"

#include "model/Calendar.h"
#include "net/RecorderFailure.h"

#include <dirent.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <utility>
#include <vector>

namespace {

constexpr int kMaxCounter = 999;

// A name that would reach into another directory, or that the system cannot take, is refused as a whole.
// The names in folder; none when it cannot be read (the creation then says why).
std::vector<std::string> FolderNames(const std::string& folder) {
    std::vector<std::string> names;
    // A null here covers a missing or unreadable folder; the empty list then blocks no counter.
    DIR* const directory = ::opendir(folder.c_str());
    if (directory == nullptr) {
        return names;
    }
    while (const dirent* entry = ::readdir(directory)) {
        names.emplace_back(entry->d_name);
    }
    ::closedir(directory);
    return names;
}

bool IsOnePathComponent(const std::string& fileName) {
    // The NUL check matters because the system call reads a C string and would silently cut the
    // name there.
    return fileName.find('/') == std::string::npos && fileName.find('\0') == std::string::npos;
}

} // namespace

bool SplitAtLastDot(const std::string& source, std::string& base, std::string& extension) {
    const std::size_t dot = source.rfind('.');
    // "news." counts as having no extension, while ".mp3" splits into an empty base and "mp3".
    if (dot == std::string::npos || dot + 1 == source.size()) {
        return false;
    }
    base = source.substr(0, dot);
    extension = source.substr(dot + 1);
    return true;
}

std::string ExtensionForContentType(const std::string& contentType) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 12> kTypes{{
        {"audio/mpeg", "mp3"},
        {"audio/aac", "aac"},
        {"audio/aacp", "aac"},
        {"audio/ogg", "ogg"},
        {"application/ogg", "ogg"},
        {"audio/opus", "opus"},
        {"audio/flac", "flac"},
        {"audio/mp4", "m4a"},
        {"audio/webm", "webm"},
        {"audio/wav", "wav"},
        {"audio/x-wav", "wav"},
        {"audio/mp3", "mp3"},
    }};
    std::string type = contentType.substr(0, contentType.find(';'));
    // For blank text the search gives npos and the erase empties the string; the next line then
    // wraps npos + 1 to 0, which is harmless on an empty string. " Audio/MPEG ; x=1" ends up as
    // "audio/mpeg" and gives "mp3".
    type.erase(0, type.find_first_not_of(" \t"));
    type.erase(type.find_last_not_of(" \t") + 1);
    std::transform(type.begin(), type.end(), type.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const auto& [name, extension] : kTypes) {
        if (type == name) {
            return std::string(extension);
        }
    }
    return {};
}

std::string StreamExtension(const StationUrl& url, const std::string& contentType) {
    if (std::string extension = url.PathExtension(); !extension.empty()) {
        return extension;
    }
    if (std::string extension = ExtensionForContentType(contentType); !extension.empty()) {
        return extension;
    }
    return "stream";
}

OutputName OutputBaseAndExtension(const std::string& name, const std::string& streamExtension) {
    OutputName parts;
    if (SplitAtLastDot(name, parts.base, parts.extension) && LooksLikeExtension(parts.extension)) {
        return parts;
    }
    // A rejected split has already filled parts, so a fresh value is built: "Radio 1.5 Show" was
    // cut into "Radio 1" and "5 Show", and must come back whole.
    return OutputName{name, streamExtension};
}

std::string OutputFileName(const std::string& base, int year, int month, int day, int counter,
                           const std::string& extension) {
    // Even four ints of 11 characters each, the 5 separators and the final NUL need only 50 bytes.
    char middle[64];
    std::snprintf(middle, sizeof middle, "_%04d-%02d-%02d_%03d.", year, month, day, counter);
    return base + middle + extension;
}

std::string JoinOutputPath(const std::string& destDir, const std::string& fileName) {
    if (destDir.empty()) {
        throw CRecorderFailure("no destination folder is set");
    }
    return destDir.back() == '/' ? destDir + fileName : destDir + "/" + fileName;
}

std::optional<NamedOutputFile> CreateFirstFreeOutputFile(const std::string& destDir, const OutputName& name) {
    // A part's counter is taken by any file of that counter, whatever follows it, so the parts of one show count on.
    const std::vector<std::string> present =
        name.afterCounter.empty() ? std::vector<std::string>() : FolderNames(destDir);
    // The counter is not reset when the date changes: a search that passes midnight at 040
    // continues with 041 of the new day.
    for (int counter = 1; counter <= kMaxCounter; ++counter) {
        // The date is taken anew for every candidate, so a search that passes midnight goes on with the new day.
        const auto today = BreakLocalTime(CurrentMoment());
        if (!today) {
            throw CRecorderFailure("the current time has no local date");
        }
        std::string candidate = OutputFileName(name.base, today->tm_year + 1900, today->tm_mon + 1, today->tm_mday,
                                               counter, name.extension);
        // Cuts off the dot and the extension by length, so dots in the base do no harm:
        // "news_2024-05-07_001.mp3" has 23 characters, and 23 - 3 - 1 leaves the 19 of
        // "news_2024-05-07_001".
        const std::string counted = candidate.substr(0, candidate.size() - name.extension.size() - 1);
        const auto sameCounter = [&counted](const std::string& other) {
            // starts_with has to come first: it guarantees that other is long enough for compare,
            // which throws when its start lies past the end.
            return other.starts_with(counted) &&
                   (other.compare(counted.size(), 1, ".") == 0 || other.compare(counted.size(), 3, " - ") == 0);
        };
        // The listing was read once before the loop and is empty for names without a title, so
        // this skips nothing for them.
        if (std::any_of(present.begin(), present.end(), sameCounter)) {
            continue;
        }
        // With " - Song" the example becomes "news_2024-05-07_001 - Song.mp3". The insertion comes
        // before the check below, so a "/" in a title is refused too.
        candidate.insert(counted.size(), name.afterCounter);
        if (!IsOnePathComponent(candidate)) {
            throw CRecorderFailure("the recording's name or extension makes no single file name (it holds \"/\")");
        }
        const std::string path = JoinOutputPath(destDir, candidate);
        // The folder needs its own check, as only the file name was tested above.
        if (path.find('\0') != std::string::npos) {
            throw CRecorderFailure("the destination folder holds a NUL character");
        }
        // The exclusive creation is the test: whatever is there, or appears there from another run, is taken.
        if (std::optional<COutputFile> file = COutputFile::CreateExclusiveIfFree(path)) {
            return NamedOutputFile{std::move(*file), std::move(candidate)};
        }
    }
    return std::nullopt;
}
