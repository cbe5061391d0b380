#pragma once

#include "after/HookResult.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// How long a hook may take and how many run together.
struct HookLimits {
    // After this the hook's process group gets SIGTERM, and SIGKILL when it is still there m_killAfter later.
    std::chrono::milliseconds m_timeLimit = std::chrono::minutes(10);
    std::chrono::milliseconds m_killAfter = std::chrono::seconds(5);
    // Hooks beyond this many wait in order for one to end.
    std::size_t m_atOnce = 2;
};

// The lines of a hook's output its result keeps.
inline constexpr std::size_t kHookOutputLines = 20;

// What Stop had to do: hooks it ended, and hooks still waiting that never ran (their callbacks are not called).
struct HookStopReport {
    int m_cutOff = 0;
    int m_notStarted = 0;
};

// Runs hooks on threads of its own, so neither the caller nor the recordings ever wait for one. Each runs as an
// argument vector through posix_spawn (never a shell), its program found on PATH, with the given environment,
// standard input from /dev/null, standard output and standard error into one pipe, in its own process group (so
// ending it ends what it started), with the signal mask and dispositions reset to the defaults.
class HookRunner {
public:
    // Called on one of the runner's threads when a hook has ended.
    using Finished = std::function<void(const HookResult&)>;

    explicit HookRunner(HookLimits limits = {});
    // Stops with no wait: whatever still runs is ended.
    ~HookRunner();
    HookRunner(const HookRunner&) = delete;
    HookRunner& operator=(const HookRunner&) = delete;

    // Queues a hook; false (and nothing runs) once Stop has been called. An empty working folder keeps this
    // process's folder.
    bool Run(std::vector<std::string> arguments, std::vector<std::string> environment, std::string workingFolder,
             Finished finished);

    // For quitting: takes no more hooks, drops those waiting, waits at most limit for the running ones to end by
    // themselves, then ends the rest with SIGKILL and returns once every thread is gone. Not from a Finished
    // callback, which runs on one of those threads.
    HookStopReport Stop(std::chrono::milliseconds limit);

private:
    struct Job {
        std::vector<std::string> m_arguments;
        std::vector<std::string> m_environment;
        std::string m_workingFolder;
        Finished m_finished;
    };

    void Work();
    HookResult RunOne(const Job& job) const;

    const HookLimits m_limits;
    std::mutex m_mutex;
    std::condition_variable m_queued;
    std::condition_variable m_ended;
    std::deque<Job> m_queue;
    std::size_t m_running = 0;
    bool m_stopping = false;
    int m_cutOff = 0;
    // Written once when Stop gives up waiting; readable from then on, so every running hook sees it.
    int m_endNowRead = -1;
    int m_endNowWrite = -1;
    std::vector<std::thread> m_workers;
};
