#include "recorder/OutputName.h"

#include "model/Calendar.h"
#include "recorder/RecorderFailure.h"

#include <sys/stat.h>

#include <cstdio>

namespace {

constexpr int kMaxCounter = 999;

bool SomethingAt(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

// A name that would reach into another directory, or that the system cannot take, is refused as a whole.
bool IsOnePathComponent(const std::string& fileName) {
    return fileName.find('/') == std::string::npos && fileName.find('\0') == std::string::npos;
}

} // namespace

bool SplitAtLastDot(const std::string& source, std::string& base, std::string& extension) {
    const std::size_t dot = source.rfind('.');
    if (dot == std::string::npos || dot + 1 == source.size()) {
        return false;
    }
    base = source.substr(0, dot);
    extension = source.substr(dot + 1);
    return true;
}

void OutputBaseAndExtension(const std::string& name, const std::string& url, std::string& base,
                            std::string& extension) {
    if (SplitAtLastDot(name, base, extension)) {
        return;
    }
    base = name;
    std::string urlBase;
    if (!SplitAtLastDot(url, urlBase, extension)) {
        extension = "stream";
    }
}

std::string OutputFileName(const std::string& base, int year, int month, int day, int counter,
                           const std::string& extension) {
    char middle[64];
    std::snprintf(middle, sizeof middle, "_%04d-%02d-%02d_%03d.", year, month, day, counter);
    return base + middle + extension;
}

std::optional<COutputFile> CreateFirstFreeOutputFile(const std::string& destDir, const std::string& name,
                                                     const std::string& url, std::string& fileName) {
    for (int counter = 1; counter <= kMaxCounter; ++counter) {
        // The date is taken anew for every candidate, so a search that passes midnight goes on with the new day.
        const auto today = BreakLocalTime(CurrentMoment());
        if (!today) {
            throw CRecorderFailure("the current time has no local date");
        }
        std::string base;
        std::string extension;
        OutputBaseAndExtension(name, url, base, extension);
        std::string candidate =
            OutputFileName(base, today->tm_year + 1900, today->tm_mon + 1, today->tm_mday, counter, extension);
        if (!IsOnePathComponent(candidate)) {
            throw CRecorderFailure("the file name is not a single path component");
        }
        const std::string path = destDir + candidate;
        if (path.find('\0') != std::string::npos) {
            throw CRecorderFailure("the destination holds a NUL character");
        }
        if (SomethingAt(path)) {
            continue;
        }
        COutputFile file = COutputFile::CreateExclusive(path);
        fileName = std::move(candidate);
        return file;
    }
    return std::nullopt;
}
