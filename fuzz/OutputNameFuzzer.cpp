// Recording names, URLs and Content-Types as they come from the editor, a hand-edited settings file or a server,
// turned into the name of a new file in the destination directory.

#include "fuzz/FuzzRequire.h"
#include "model/Calendar.h"
#include "net/RecorderFailure.h"
#include "recorder/OutputFile.h"
#include "recorder/OutputName.h"
#include "tests/support/TempDir.h"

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

// Compares SplitAtLastDot with the rule it must keep: "a.b.mp3" gives "a.b" and "mp3", ".mp3"
// gives an empty base, and "name." is not split because nothing follows its dot.
void CheckSplitContract(const std::string& source) {
    // These start values show whether a failed split wrote to its outputs.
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

// Counts direct entries only, without descending; the iterator leaves out "." and "..", so an
// empty directory gives 0.
std::size_t EntriesIn(const std::filesystem::path& directory) {
    std::size_t count = 0;
    for (auto it = std::filesystem::directory_iterator(directory); it != std::filesystem::directory_iterator(); ++it) {
        ++count;
    }
    return count;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Removed when the process exits normally; a crash leaves it for a look.
    static const TempDir scratch(std::filesystem::temp_directory_path(), "fuzz");
    g_root = scratch.Path();
    g_dest = g_root / "dest";
    std::filesystem::create_directory(g_dest);
    return 0;
}

// Takes the name, the Content-Type and the URL from the input, checks the splitting and the choice
// of extension, then creates a real file and compares the outcome with a prediction made from the
// same parts. g_dest must be empty on entry, because the check for exactly one new file counts
// whatever lies there; the loop at the end clears it for the next input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    // 600 bytes reach well beyond NAME_MAX, so names too long for a file occur too.
    const std::string name = input.ConsumeRandomLengthString(600);
    const std::string contentType = input.ConsumeRandomLengthString(100);
    const std::string url = input.ConsumeRemainingBytesAsString();
    CheckSplitContract(name);
    CheckSplitContract(url);

    // Stays as it is when the call below throws, since the assignment then never happens.
    std::string streamExtension = "stream";
    try {
        streamExtension = StreamExtension(StationUrl::Parse(url), contentType);
    } catch (const CRecorderFailure&) {
        // A URL no run could open names no extension; the name alone decides.
    }
    Require(streamExtension == "stream" || LooksLikeExtension(streamExtension),
            "a stream's extension is 1 to 5 letters or digits, or \"stream\"");
    const OutputName parts = OutputBaseAndExtension(name, streamExtension);
    const std::string& base = parts.base;
    const std::string& extension = parts.extension;
    Require(extension == streamExtension || LooksLikeExtension(extension),
            "the name's own extension is taken only when it looks like one");
    // For "show.mp3" split into "show" and "mp3" the sizes are 8 = 4 + 1 + 3, and the name starts
    // with the base.
    Require(base == name ||
                (name.size() == base.size() + 1 + extension.size() && name.compare(0, base.size(), base) == 0),
            "the base is the whole name or its part before the last dot");

    const auto today = BreakLocalTime(CurrentMoment());
    // tm_year counts from 1900 and tm_mon from 0, hence the additions.
    const std::string expected =
        OutputFileName(base, today->tm_year + 1900, today->tm_mon + 1, today->tm_mday, 1, extension);
    // Predicted before the attempt: a slash would make a second path component, a NUL would end
    // the name early, and NAME_MAX is a limit in bytes, which is what size() counts.
    const bool creatable = expected.find('/') == std::string::npos && expected.find('\0') == std::string::npos &&
                           expected.size() <= NAME_MAX;

    // Every other input goes to the folder without its trailing "/": the join must add exactly one.
    const std::string destination = size % 2 == 0 ? g_dest.string() + "/" : g_dest.string();
    try {
        std::optional<NamedOutputFile> file = CreateFirstFreeOutputFile(destination, parts);
        Require(file.has_value(), "an empty directory always has a free name");
        const std::string& fileName = file->fileName;
        Require(fileName.find('/') == std::string::npos && fileName.find('\0') == std::string::npos,
                "the file name is one path component");
        Require(creatable, "only a name the system can take is created");
        Require(EntriesIn(g_dest) == 1 && std::filesystem::is_regular_file(g_dest / fileName),
                "the one new file is in the destination under the name returned");
    } catch (const CRecorderFailure&) {
        // Together with the same test after a success, this makes prediction and outcome agree
        // both ways. Require aborts rather than throws, so a broken invariant in the try block
        // cannot end up here.
        Require(!creatable, "a failure only for a name that cannot be one file name");
    }
    Require(EntriesIn(g_root) == 1, "nothing is created beside the destination");
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(g_dest)) {
        std::filesystem::remove_all(entry.path(), ignored);
    }
    return 0;
}
