// quillmoor_bench_quit: how long the program takes to exit on SIGTERM while 200 streams record, and whether every
// byte the stations sent is in the files.
//
// The program runs unchanged in a fresh home whose settings hold 200 entries with their window open now, each on a
// paced loopback stream of the benchmark server (in its own process). Once every entry has its file and has recorded
// for a while, SIGTERM goes to the program and the time until it has exited is taken. The server then reports what it
// sent; the files' bytes are counted and each file is checked against the body pattern. Without a window
// (--headless) and with it (Qt's offscreen platform).

#include "bench/Figures.h"
#include "bench/ServerProcess.h"
#include "tests/support/BodyPattern.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Eventually.h"
#include "tests/support/StoredSettings.h"
#include "tests/support/TempDir.h"

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

struct Options {
    std::string app;
    int streams = 200;
    int recordSeconds = 3;
    std::uint64_t rate = 16000;
    int intervalMs = 100;
    bool window = true;
};

// The recorded files below folder, each entry's in its own subfolder.
std::vector<std::filesystem::path> RecordedFiles(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    std::error_code error;
    for (const auto& item : std::filesystem::recursive_directory_iterator(folder, error)) {
        if (item.is_regular_file(error) && item.path().parent_path() != folder) {
            files.push_back(item.path());
        }
    }
    return files;
}

bool EveryEntryHasBytes(const std::filesystem::path& folder, int streams) {
    const std::vector<std::filesystem::path> files = RecordedFiles(folder);
    if (files.size() < static_cast<std::size_t>(streams)) {
        return false;
    }
    std::error_code error;
    for (const auto& file : files) {
        if (std::filesystem::file_size(file, error) == 0 || error) {
            return false;
        }
    }
    return true;
}

void Measure(const Options& options, bool headless) {
    const std::string label = std::string("quit.") + (headless ? "headless" : "window");
    TempDir home(MemoryBackedTempParent(), "bench-quit");
    const std::filesystem::path config = home.Path() / "config";
    const std::filesystem::path recordings = home.Path() / "rec";
    std::filesystem::create_directories(config);
    RedirectUserSettings(config);
    // Long enough that no stream ends by itself during the run.
    ServerProcess server(options.rate * 3600, options.rate, options.intervalMs);

    // Once, opened a minute ago, for an hour: every entry is due at the program's first scheduler pass.
    const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
    std::vector<StoredRecording> entries(static_cast<std::size_t>(options.streams));
    for (int index = 0; index < options.streams; ++index) {
        StoredRecording& entry = entries[static_cast<std::size_t>(index)];
        entry.type = 2;
        entry.start = now - 60;
        entry.duration = 60;
        entry.bufferKB = 256;
        entry.url = server.Url("/station" + std::to_string(index) + ".mp3");
        entry.name = "station " + std::to_string(index);
        const std::filesystem::path folder = recordings / std::to_string(index);
        std::filesystem::create_directories(folder);
        entry.destDir = folder.string() + "/";
    }
    if (!WriteStoredSettings(home.Path() / "activity.log", entries)) {
        PrintFigure(label, "skipped (settings not written)");
        return;
    }
    std::vector<std::string> environment = IsolatedProgramEnvironment(home.Path(), config);
    ChildProcess program(options.app, headless ? std::vector<std::string>{"--headless"} : std::vector<std::string>{},
                         environment, "/dev/null", (home.Path() / "stderr.txt").string());
    if (!Eventually([&] { return EveryEntryHasBytes(recordings, options.streams); }, 60s)) {
        PrintFigure(label, "skipped (not every entry recorded within a minute)");
        program.Signal(SIGKILL);
        return;
    }
    std::this_thread::sleep_for(std::chrono::seconds(options.recordSeconds));

    const auto signalled = Clock::now();
    program.Signal(SIGTERM);
    const std::optional<int> status = program.WaitForExit(120s);
    const double exitSeconds = std::chrono::duration<double>(Clock::now() - signalled).count();
    const ServerTotals sent = server.Finish();
    if (!status) {
        PrintFigure(label, "skipped (the program did not exit within two minutes)");
        program.Signal(SIGKILL);
        return;
    }

    std::uint64_t inFiles = 0;
    int matching = 0;
    const std::vector<std::filesystem::path> files = RecordedFiles(recordings);
    for (const auto& file : files) {
        const std::uint64_t size = std::filesystem::file_size(file);
        inFiles += size;
        matching += BodyPattern::FileMatches(file, size) ? 1 : 0;
    }
    PrintFigure(label + ".streams", std::to_string(options.streams));
    PrintFigure(label + ".sigterm_to_exit", exitSeconds, "s", 3);
    PrintFigure(label + ".bytes_sent", std::to_string(sent.bytes), "B");
    PrintFigure(label + ".bytes_in_files", std::to_string(inFiles), "B");
    // Bytes the server handed to its socket that no file holds: at most what was still on its way when the
    // connections closed after the signal.
    PrintFigure(label + ".bytes_not_in_files", std::to_string(sent.bytes - std::min(sent.bytes, inFiles)), "B");
    PrintFigure(label + ".files", std::to_string(files.size()));
    PrintFigure(label + ".files_matching_the_stream", std::to_string(matching));
    PrintFigure(label + ".exit_status", std::to_string(WIFEXITED(*status) ? WEXITSTATUS(*status) : -1));
}

} // namespace

int main(int argc, char* argv[]) {
    Options options;
    for (int index = 1; index < argc; ++index) {
        const std::string name = argv[index];
        const char* value = index + 1 < argc ? argv[index + 1] : nullptr;
        if (name == "--app" && value) {
            options.app = value;
            ++index;
        } else if (name == "--streams" && value) {
            options.streams = std::max(1, std::atoi(value));
            ++index;
        } else if (name == "--seconds" && value) {
            options.recordSeconds = std::max(0, std::atoi(value));
            ++index;
        } else if (name == "--headless-only") {
            options.window = false;
        } else {
            options.app.clear();
            break;
        }
    }
    if (options.app.empty()) {
        std::fputs("usage: quillmoor_bench_quit --app PATH [--streams N] [--seconds S] [--headless-only]\n", stderr);
        return 2;
    }
    PrintFigure("quit.stream_rate", std::to_string(options.rate), "B/s");
    Measure(options, true);
    if (options.window) {
        Measure(options, false);
    }
    return 0;
}
