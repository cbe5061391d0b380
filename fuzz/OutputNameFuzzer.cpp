// Recording names and URLs as they come from the editor or a hand-edited settings file, turned into the name
// of a new file in the destination directory.

#include "fuzz/FuzzRequire.h"
#include "fuzz/FuzzScratchDir.h"
#include "model/Calendar.h"
#include "recorder/OutputFile.h"
#include "recorder/OutputName.h"
#include "recorder/RecorderFailure.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace {

// root holds only dest, the destination directory; anything else appearing in root escaped from dest.
std::filesystem::path g_root;
std::filesystem::path g_dest;

void CheckSplitContract(const std::string& source) {
    std::string base = "untouched";
    std::string extension = "untouched";
    const std::size_t dot = source.rfind('.');
    const bool expected = dot != std::string::npos && dot + 1 < source.size();
    Require(SplitAtLastDot(source, base, extension) == expected, "splits exactly when a dot is not the last byte");
    if (!expected) {
        Require(base == "untouched" && extension == "untouched", "a failed split leaves both parts untouched");
        return;
    }
    Require(!extension.empty(), "the extension is never empty");
    Require(extension.find('.') == std::string::npos, "the split is at the last dot");
    Require(base + "." + extension == source, "base, dot and extension are the source");
}

std::size_t EntriesIn(const std::filesystem::path& directory) {
    std::size_t count = 0;
    for (auto it = std::filesystem::directory_iterator(directory); it != std::filesystem::directory_iterator(); ++it) {
        ++count;
    }
    return count;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const std::filesystem::path scratch = MakeScratchDir();
    g_root = scratch;
    g_dest = g_root / "dest";
    std::filesystem::create_directory(g_dest);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const std::string name = input.ConsumeRandomLengthString(600);
    const std::string url = input.ConsumeRemainingBytesAsString();
    CheckSplitContract(name);
    CheckSplitContract(url);

    std::string base;
    std::string extension;
    OutputBaseAndExtension(name, url, base, extension);
    Require(!extension.empty() && extension.find('.') == std::string::npos,
            "the extension is the text after a last dot, or \"stream\"");
    Require(name.compare(0, base.size(), base) == 0, "the base is the name or its part before the last dot");

    const auto today = BreakLocalTime(CurrentMoment());
    const std::string expected =
        OutputFileName(base, today->tm_year + 1900, today->tm_mon + 1, today->tm_mday, 1, extension);
    const bool creatable = expected.find('/') == std::string::npos && expected.find('\0') == std::string::npos &&
                           expected.size() <= NAME_MAX;

    std::string fileName = "untouched";
    try {
        std::optional<COutputFile> file = CreateFirstFreeOutputFile(g_dest.string() + "/", name, url, fileName);
        Require(file.has_value(), "an empty directory always has a free name");
        Require(fileName.find('/') == std::string::npos && fileName.find('\0') == std::string::npos,
                "the file name is one path component");
        Require(creatable, "only a name the system can take is created");
        Require(EntriesIn(g_dest) == 1 && std::filesystem::is_regular_file(g_dest / fileName),
                "the one new file is in the destination under the name returned");
    } catch (const CRecorderFailure&) {
        Require(!creatable, "a failure only for a name that cannot be one file name");
        Require(fileName == "untouched", "a failure returns no name");
    }
    Require(EntriesIn(g_root) == 1, "nothing is created beside the destination");
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(g_dest)) {
        std::filesystem::remove_all(entry.path(), ignored);
    }
    return 0;
}
