/*
 * Takes a process's costs and limits from the kernel through getrusage, /proc and the
 * resource-limit calls. Usage and CpuSeconds work as a pair: one takes a snapshot, the other
 * reduces it to one number. The functions share no state.
 */
#include "bench/ProcessStats.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

double CpuSeconds(const rusage& usage) {
    const auto seconds = [](const timeval& value) {
        return static_cast<double>(value.tv_sec) + static_cast<double>(value.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

rusage Usage(int who) {
    rusage usage{};
    ::getrusage(who, &usage);
    return usage;
}

ProcStatus ReadProcStatus(pid_t pid) {
    const std::string path = pid == 0 ? "/proc/self/status" : "/proc/" + std::to_string(pid) + "/status";
    std::ifstream file(path);
    ProcStatus status;
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream fields(line);
        std::string key;
        std::uint64_t value = 0;
        // "VmRSS:   5120 kB" splits into the key with its colon and 5120; the unit is left unread.
        fields >> key >> value;
        if (key == "VmHWM:") {
            status.peakRssKiB = value;
        } else if (key == "VmRSS:") {
            status.rssKiB = value;
        } else if (key == "Threads:") {
            status.threads = value;
        }
    }
    return status;
}

std::uint64_t RaiseOpenFileLimit(std::uint64_t needed, std::uint64_t& before) {
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    before = limit.rlim_cur;
    if (limit.rlim_cur < needed) {
        // The soft limit cannot pass the hard one: needed 4096 under a hard limit of 2048 asks for
        // 2048. Reading the limit back afterwards makes a refused change return the old value.
        limit.rlim_cur = std::min<rlim_t>(needed, limit.rlim_max);
        ::setrlimit(RLIMIT_NOFILE, &limit);
        ::getrlimit(RLIMIT_NOFILE, &limit);
    }
    return limit.rlim_cur;
}

std::string ExecutableDir() {
    std::error_code error;
    return std::filesystem::read_symlink("/proc/self/exe", error).parent_path().string();
}
