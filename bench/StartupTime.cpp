// quillmoor_bench_startup: time from starting the program to its main window on screen, and its peak RSS then.
//
// The program runs unchanged, on Qt's offscreen platform with a fresh HOME (so a first start with an empty
// list), with the start-up probe plug-in loaded through Qt's own plug-in variables; the probe writes one byte
// when the first window is exposed. The program is then ended with SIGTERM, which it treats like its close box.

#include "bench/Figures.h"
#include "bench/ProcessStats.h"
#include "tests/support/TempDir.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

// Starts the program a number of times and reduces the runs to printed figures. Each run goes
// through StartOnce, which builds a child environment and a pipe, spawns the program, waits for
// the probe's byte, then sends SIGTERM and reaps the child. The order matters: the peak at window
// time can only be read while the child lives, and the whole-run peak comes from reaping it. main
// collects the Run records and takes minimum and medians over those that showed a window.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// The descriptor number the probe finds in the child; the spawn actions and the environment
// variable both use it, so they cannot disagree.
constexpr int kProbeFd = 3;
constexpr int kShowTimeoutMs = 30000;

struct Options {
    std::string app;
    int runs = 5;
};

// The defaults describe a failed run, so StartOnce can return early and the run still counts as
// neither shown nor clean.
struct Run {
    bool shown = false;
    double startupMs = 0;
    double peakRssAtShowMiB = 0;
    double shutdownMs = 0;
    double peakRssMiB = 0;
    bool cleanExit = false;
};

double Millis(Clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

// This process's environment with the variables that give the program a fresh home and load the probe.
std::vector<std::string> ChildEnvironment(const std::string& home) {
    // Each prefix keeps its equals sign, so HOME= drops HOME itself but not a longer name such as
    // HOMEPATH. Inherited copies must go first, or the child would get the same name twice.
    const std::vector<std::string> replaced = {
        "HOME=",           "XDG_CONFIG_HOME=",        "QT_QPA_PLATFORM=",
        "QT_PLUGIN_PATH=", "QT_QPA_GENERIC_PLUGINS=", "QUILLMOOR_STARTUP_PROBE_FD="};
    std::vector<std::string> variables;
    for (char** item = environ; *item != nullptr; ++item) {
        const std::string variable = *item;
        if (std::none_of(replaced.begin(), replaced.end(),
                         [&](const std::string& prefix) { return variable.starts_with(prefix); })) {
            variables.push_back(variable);
        }
    }
    variables.push_back("HOME=" + home);
    variables.push_back("XDG_CONFIG_HOME=" + home + "/.config");
    variables.push_back("QT_QPA_PLATFORM=offscreen");
    variables.push_back("QT_PLUGIN_PATH=" + ExecutableDir() + "/plugins");
    variables.push_back("QT_QPA_GENERIC_PLUGINS=quillmoorstartupprobe");
    variables.push_back("QUILLMOOR_STARTUP_PROBE_FD=" + std::to_string(kProbeFd));
    return variables;
}

Run StartOnce(const Options& options, int index) {
    Run run;
    TempDir home(MemoryBackedTempParent(), "bench-startup-home");
    const std::vector<std::string> variables = ChildEnvironment(home.Path().string());
    std::vector<char*> envp;
    // envp only borrows the strings' storage, so variables must stay unchanged and alive until
    // posix_spawn has returned.
    for (const std::string& variable : variables) {
        envp.push_back(const_cast<char*>(variable.c_str()));
    }
    envp.push_back(nullptr);

    int probe[2] = {-1, -1};
    // Close-on-exec keeps both original ends out of the program. The copy made by dup2 does not
    // inherit the flag, so the child keeps just that write end.
    if (::pipe2(probe, O_CLOEXEC) != 0) {
        return run;
    }
    const std::string errors = (home.Path() / "stderr.txt").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, probe[1], kProbeFd);
    char* const argv[] = {const_cast<char*>(options.app.c_str()), nullptr};

    // Taken before the spawn, so process creation and loading count towards the startup time.
    const auto start = Clock::now();
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, options.app.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(probe[1]);
    if (spawned != 0) {
        ::close(probe[0]);
        std::fprintf(stderr, "cannot start %s: %s\n", options.app.c_str(), std::strerror(spawned));
        return run;
    }

    pollfd wait{probe[0], POLLIN, 0};
    char byte = 0;
    // With this process's write end closed, a child that exits without showing a window leaves the
    // pipe at end of file: poll wakes, read returns 0 and shown stays false without waiting out
    // the timeout.
    if (::poll(&wait, 1, kShowTimeoutMs) == 1 && ::read(probe[0], &byte, 1) == 1) {
        run.shown = true;
        // The time is taken before the status is read, so that reading it adds nothing to the
        // figure.
        run.startupMs = Millis(Clock::now() - start);
        run.peakRssAtShowMiB = static_cast<double>(ReadProcStatus(pid).peakRssKiB) / 1024.0;
    }
    ::close(probe[0]);

    const auto stopRequested = Clock::now();
    ::kill(pid, SIGTERM);
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    run.shutdownMs = Millis(Clock::now() - stopRequested);
    // Linux gives ru_maxrss in KiB, so 51200 becomes 50 MiB.
    run.peakRssMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
    run.cleanExit = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    // The number printed is the raw wait status: exit code 1 shows as 256, death by SIGTERM as 15.
    // The messages file lies inside home, so it is read before home goes out of scope.
    if (!run.shown || !run.cleanExit) {
        std::fprintf(stderr, "run %d: shown %s, exit status %d; program's messages:\n", index, YesNo(run.shown).c_str(),
                     status);
        std::ifstream messages(errors);
        std::cerr << messages.rdbuf() << std::flush;
    }
    return run;
}

// Takes a copy because sorting reorders it. An even count gives the upper middle value: for four
// values, index 2, the third smallest.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    // Arguments are read in pairs; an unknown name is skipped with its value, and a last name
    // without a value is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        if (name == "--app") {
            options.app = argv[i + 1];
        } else if (name == "--runs") {
            // atoi gives 0 for text that is no number, which is raised to one run.
            options.runs = std::max(1, std::atoi(argv[i + 1]));
        }
    }
    if (options.app.empty() || ::access(options.app.c_str(), X_OK) != 0) {
        std::fprintf(stderr, "usage: quillmoor_bench_startup --app PATH [--runs N]\n");
        return 2;
    }

    std::vector<Run> runs;
    for (int i = 0; i < options.runs; ++i) {
        runs.push_back(StartOnce(options, i));
    }
    std::vector<double> startup;
    std::vector<double> rssAtShow;
    std::vector<double> shutdown;
    std::vector<double> peakRss;
    bool allClean = true;
    for (const Run& run : runs) {
        // Covers runs without a window too, while the timings below leave them out.
        allClean = allClean && run.cleanExit;
        if (run.shown) {
            startup.push_back(run.startupMs);
            rssAtShow.push_back(run.peakRssAtShowMiB);
            shutdown.push_back(run.shutdownMs);
            peakRss.push_back(run.peakRssMiB);
        }
    }
    PrintFigure("startup.runs", static_cast<double>(runs.size()), "", 0);
    PrintFigure("startup.window_shown", static_cast<double>(startup.size()), "of " + std::to_string(runs.size()), 0);
    // min_element on an empty list must not be dereferenced, so the program ends here with 1.
    // Unclean exits alone still return 0.
    if (startup.empty()) {
        return 1;
    }
    PrintFigure("startup.to_window_shown.min", *std::min_element(startup.begin(), startup.end()), "ms");
    PrintFigure("startup.to_window_shown.median", Median(startup), "ms");
    PrintFigure("startup.peak_rss_at_window_shown.median", Median(rssAtShow), "MiB");
    PrintFigure("startup.peak_rss_whole_run.median", Median(peakRss), "MiB");
    PrintFigure("startup.sigterm_to_exit.median", Median(shutdown), "ms");
    PrintFigure("startup.clean_exit_after_sigterm", YesNo(allClean));
    return 0;
}
