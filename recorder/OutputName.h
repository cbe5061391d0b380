#pragma once

#include "recorder/OutputFile.h"

#include <optional>
#include <string>

// Splits source at its last ".": false (base and extension untouched) when there is no dot or the dot is the
// last character; otherwise base is the text before it (maybe empty) and extension the text after it.
bool SplitAtLastDot(const std::string& source, std::string& base, std::string& extension);

// Base and extension of a recording's files: the name's own parts when it has an extension, otherwise the whole
// name and the URL's text after its last dot, or "stream".
void OutputBaseAndExtension(const std::string& name, const std::string& url, std::string& base, std::string& extension);

// "<base>_<yyyy>-<mm>-<dd>_<nnn>.<extension>"; month is 1 to 12.
std::string OutputFileName(const std::string& base, int year, int month, int day, int counter,
                           const std::string& extension);

// Creates the first free output file of today (local date) in destDir, which is used as typed: the file name is
// appended directly. Counters run from 001 to 999; anything at a path (even a dangling link) makes it taken.
// Returns the file and sets fileName (without directory), or empty when all 999 names are taken. Throws
// CRecorderFailure when the name is not one path component or the creation fails.
std::optional<COutputFile> CreateFirstFreeOutputFile(const std::string& destDir, const std::string& name,
                                                     const std::string& url, std::string& fileName);
