#pragma once

#include "net/StationUrl.h"
#include "recorder/OutputFile.h"

#include <optional>
#include <string>
#include <string_view>

// Splits source at its last ".": false (base and extension untouched) when there is no dot or the dot is the
// last character; otherwise base is the text before it (maybe empty) and extension the text after it.
bool SplitAtLastDot(const std::string& source, std::string& base, std::string& extension);

// The extension for a response's Content-Type ("audio/mpeg" gives "mp3"); parameters and case are ignored.
// Empty for a type that names no audio format we know.
std::string ExtensionForContentType(const std::string& contentType);

// The extension a stream's files get when the recording's name has none: the URL path's own extension, else the
// one for the Content-Type, else "stream".
std::string StreamExtension(const StationUrl& url, const std::string& contentType);

struct OutputName {
    std::string base;
    std::string extension;
    std::string afterCounter{}; // put between the counter and the extension (" - <title>" of a part)
};

// The name's own parts when its last dot is followed by an extension-like tail ("news.mp3"); otherwise the whole
// name ("Radio 1.5 Show") and streamExtension.
OutputName OutputBaseAndExtension(const std::string& name, const std::string& streamExtension);

// "<base>_<yyyy>-<mm>-<dd>_<nnn>.<extension>"; month is 1 to 12.
std::string OutputFileName(const std::string& base, int year, int month, int day, int counter,
                           const std::string& extension);

// destDir and fileName joined by exactly one "/" (none added when destDir ends in one). Throws CRecorderFailure
// for an empty destDir: a recording never writes into the program's working folder.
std::string JoinOutputPath(const std::string& destDir, const std::string& fileName);

struct NamedOutputFile {
    COutputFile file;
    std::string fileName; // without the folder
};

// Creates the first free output file of today (local date) in destDir, "<base>_<date>_<nnn><afterCounter>.<ext>".
// With afterCounter (the parts of a show split by title), a counter is taken by any "<base>_<date>_<nnn>." or
// "<base>_<date>_<nnn> - " name already there.
// Counters run from 001 to 999; anything at a path (a file, a folder, even a dangling link), also one that another run
// creates at the same moment, makes that number taken. Empty when all 999 names are taken. Throws CRecorderFailure,
// with the reason in words, when the name is not one path component or the creation fails.
std::optional<NamedOutputFile> CreateFirstFreeOutputFile(const std::string& destDir, const OutputName& name);
