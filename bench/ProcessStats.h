#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <cstdint>
#include <string>

// What the kernel tells about a process's cost: CPU from getrusage, memory and threads from /proc.
struct ProcStatus {
    std::uint64_t peakRssKiB = 0; // VmHWM
    std::uint64_t rssKiB = 0;     // VmRSS
    std::uint64_t threads = 0;
};

// User plus system time of a getrusage result, in seconds.
double CpuSeconds(const rusage& usage);
rusage Usage(int who);

// /proc/<pid>/status; pid 0 is this process. All zero when it cannot be read.
ProcStatus ReadProcStatus(pid_t pid = 0);

// Raises the soft open-file limit to at least needed (up to the hard limit). Returns the limit now in force;
// before tells what it was.
std::uint64_t RaiseOpenFileLimit(std::uint64_t needed, std::uint64_t& before);

// The directory of the running executable, for finding the other benchmark programs beside it.
std::string ExecutableDir();
