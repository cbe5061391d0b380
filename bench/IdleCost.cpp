// quillmoor_bench_idle: what the program costs while it waits for its next recording: resident memory and CPU share
// of a settled process, with 100 and 10,000 entries, without a window (--headless) and with its window (Qt's
// offscreen platform).
//
// Each run gets a fresh home whose settings hold the entries, all due far in the future, so nothing records; the
// program settles for a while, then CPU time is read from /proc over the measuring span, RSS at its end. The program
// is ended with SIGTERM.

#include "bench/Figures.h"
#include "bench/ProcessStats.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/StoredSettings.h"
#include "tests/support/TempDir.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// 2030-01-01 10:00 UTC.
constexpr std::int64_t kFarStart = 1'893'492'000;

// User plus system CPU time of a process, in seconds; 0 when /proc cannot be read.
double ProcessCpuSeconds(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(file, text);
    // The command name may hold blanks; the fields after it are counted from its closing parenthesis.
    const auto close = text.rfind(')');
    if (close == std::string::npos) {
        return 0;
    }
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    unsigned long long utime = 0;
    unsigned long long stime = 0;
    for (int index = 3; fields >> field; ++index) {
        if (index == 14) {
            utime = std::stoull(field);
        } else if (index == 15) {
            stime = std::stoull(field);
            break;
        }
    }
    return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// Proportional set size in KiB (shared pages divided among the processes that map them); 0 when unreadable.
long ProportionalSetKiB(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/smaps_rollup");
    for (std::string line; std::getline(file, line);) {
        if (line.rfind("Pss:", 0) == 0) {
            return std::stol(line.substr(4));
        }
    }
    return 0;
}

// The floor: a bare Qt Core + Qt Network + libcurl program beside this one (quillmoor_bench_idle_floor).
void MeasureFloor(const std::string& floorProgram, std::chrono::seconds settle) {
    ChildProcess program(floorProgram, {}, {"LANG=C.UTF-8", "PATH=/usr/bin:/bin"}, "/dev/null", "/dev/null");
    std::this_thread::sleep_for(settle);
    if (!program.Running()) {
        PrintFigure("idle.floor_qt_core_network_curl", "skipped (the program ended)");
        return;
    }
    PrintFigure("idle.floor_qt_core_network_curl.rss",
                static_cast<double>(ReadProcStatus(program.Pid()).rssKiB) / 1024.0, "MiB");
    PrintFigure("idle.floor_qt_core_network_curl.pss", static_cast<double>(ProportionalSetKiB(program.Pid())) / 1024.0,
                "MiB");
    program.Signal(SIGTERM);
    program.WaitForExit(10s);
}

void Measure(const std::string& app, bool headless, int entries, std::chrono::seconds settle,
             std::chrono::seconds span) {
    TempDir home(MemoryBackedTempParent(), "bench-idle");
    const std::filesystem::path config = home.Path() / "config";
    std::filesystem::create_directories(config);
    RedirectUserSettings(config);
    std::vector<StoredRecording> recordings(static_cast<std::size_t>(entries));
    for (int index = 0; index < entries; ++index) {
        StoredRecording& recording = recordings[static_cast<std::size_t>(index)];
        recording.start = kFarStart + index * 60;
        recording.url = "http://127.0.0.1:9/station" + std::to_string(index) + ".mp3";
        recording.name = "station " + std::to_string(index);
        recording.destDir = home.Path().string() + "/";
    }
    const std::string label =
        std::string("idle.") + (headless ? "headless" : "window") + "." + std::to_string(entries) + "_entries";
    if (!WriteStoredSettings(home.Path() / "activity.log", recordings)) {
        PrintFigure(label, "skipped (settings not written)");
        return;
    }
    std::vector<std::string> environment = {"HOME=" + home.Path().string(), "XDG_CONFIG_HOME=" + config.string(),
                                            "XDG_RUNTIME_DIR=" + home.Path().string(), "LANG=C.UTF-8",
                                            "PATH=/usr/bin:/bin"};
    if (!headless) {
        environment.push_back("QT_QPA_PLATFORM=offscreen");
    }
    ChildProcess program(app, headless ? std::vector<std::string>{"--headless"} : std::vector<std::string>{},
                         environment, "/dev/null", "/dev/null");
    std::this_thread::sleep_for(settle);
    const double cpuBefore = ProcessCpuSeconds(program.Pid());
    const auto started = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(span);
    const double cpu = ProcessCpuSeconds(program.Pid()) - cpuBefore;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const ProcStatus status = ReadProcStatus(program.Pid());
    if (!program.Running()) {
        PrintFigure(label, "skipped (the program ended)");
        return;
    }
    PrintFigure(label + ".rss", static_cast<double>(status.rssKiB) / 1024.0, "MiB");
    PrintFigure(label + ".pss", static_cast<double>(ProportionalSetKiB(program.Pid())) / 1024.0, "MiB");
    PrintFigure(label + ".cpu", 100.0 * cpu / seconds, "% of a core", 2);
    PrintFigure(label + ".threads", std::to_string(status.threads));
    program.Signal(SIGTERM);
    program.WaitForExit(120s);
}

} // namespace

int main(int argc, char* argv[]) {
    std::string app;
    int seconds = 20;
    for (int index = 1; index + 1 < argc; index += 2) {
        if (std::strcmp(argv[index], "--app") == 0) {
            app = argv[index + 1];
        } else if (std::strcmp(argv[index], "--seconds") == 0) {
            seconds = std::atoi(argv[index + 1]);
        }
    }
    if (app.empty()) {
        std::fputs("usage: quillmoor_bench_idle --app PATH [--seconds N]\n", stderr);
        return 2;
    }
    PrintFigure("idle.span", std::to_string(seconds), "s");
    const std::filesystem::path floorProgram =
        std::filesystem::read_symlink("/proc/self/exe").parent_path() / "quillmoor_bench_idle_floor";
    MeasureFloor(floorProgram.string(), 5s);
    for (const int entries : {100, 10'000}) {
        for (const bool headless : {true, false}) {
            Measure(app, headless, entries, 5s, std::chrono::seconds(seconds));
        }
    }
    return 0;
}
