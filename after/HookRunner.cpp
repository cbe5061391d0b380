/*
 * Runs queued jobs as child processes on a fixed set of worker threads. Run adds a job under
 * m_mutex, Work takes it, and RunOne spawns the child and polls its output pipe, its pidfd and the
 * end-now pipe until the child is reaped; then Work calls the job's callback. Stop sets
 * m_stopping, clears the queue and waits for m_running to fall to zero; when the limit passes
 * first, it writes to the end-now pipe, which wakes every RunOne still polling. The queue and the
 * counters change only under m_mutex.
 */
#include "after/HookRunner.h"

#include "after/OutputTail.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <stdexcept>

namespace {

using Clock = std::chrono::steady_clock;

// Without a pidfd (kernels before 5.3) the end of the process is looked for this often.
constexpr std::chrono::milliseconds kExitPollTick{20};

// The pointers are borrowed, so the texts must stay unchanged and alive until the spawn has
// returned. The cast only suits posix_spawn's signature.
std::vector<char*> NullTerminated(const std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    pointers.reserve(texts.size() + 1);
    for (const std::string& text : texts) {
        pointers.push_back(const_cast<char*>(text.c_str()));
    }
    pointers.push_back(nullptr);
    return pointers;
}

// The child's start: stdin from /dev/null, stdout and stderr into the pipe, the working folder, a process group of
// its own and the default signal mask and dispositions (this process blocks or ignores some in its threads).
class SpawnSetup {
public:
    // The child carries out the file actions in the order they are added. The dup2 copies lose
    // close-on-exec, so standard output and standard error survive the exec while the pipe's own
    // descriptors close.
    SpawnSetup(int outputWrite, const std::string& workingFolder) {
        ::posix_spawn_file_actions_init(&m_actions);
        ::posix_spawn_file_actions_addopen(&m_actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        ::posix_spawn_file_actions_adddup2(&m_actions, outputWrite, STDOUT_FILENO);
        ::posix_spawn_file_actions_adddup2(&m_actions, outputWrite, STDERR_FILENO);
        if (!workingFolder.empty()) {
            ::posix_spawn_file_actions_addchdir_np(&m_actions, workingFolder.c_str());
        }
        ::posix_spawnattr_init(&m_attributes);
        ::posix_spawnattr_setflags(&m_attributes,
                                   POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        ::posix_spawnattr_setpgroup(&m_attributes, 0);
        sigset_t signals;
        sigemptyset(&signals);
        ::posix_spawnattr_setsigmask(&m_attributes, &signals);
        sigfillset(&signals);
        // The dispositions of SIGKILL and SIGSTOP cannot be set, so they stay out of the set.
        sigdelset(&signals, SIGKILL);
        sigdelset(&signals, SIGSTOP);
        ::posix_spawnattr_setsigdefault(&m_attributes, &signals);
    }
    ~SpawnSetup() {
        ::posix_spawnattr_destroy(&m_attributes);
        ::posix_spawn_file_actions_destroy(&m_actions);
    }
    // The destructor destroys both spawn objects; a copy would destroy them a second time.
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    const posix_spawn_file_actions_t* Actions() const { return &m_actions; }
    const posix_spawnattr_t* Attributes() const { return &m_attributes; }

private:
    posix_spawn_file_actions_t m_actions{};
    posix_spawnattr_t m_attributes{};
};

// Reads what the pipe holds now; false once the writing ends are all closed.
bool ReadAvailable(int fd, OutputTail& tail) {
    std::array<char, 4096> buffer{};
    for (;;) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got > 0) {
            tail.Add({buffer.data(), static_cast<std::size_t>(got)});
        } else if (got == 0) {
            return false;
        } else if (errno != EINTR) {
            // An empty pipe that is still open gives true; any other error counts as closed. The
            // descriptor must be non-blocking, or the read after the last piece would hang.
            return errno == EAGAIN || errno == EWOULDBLOCK;
        }
    }
}

int MillisecondsUntil(Clock::time_point moment) {
    // Rounded up: with 0.4 ms left, rounding down would give 0 and the caller's loop would spin
    // until the moment came. The cap of a minute keeps the value within int, and the loop simply
    // asks again.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(moment - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(std::min<long long>(left, 60'000));
}

} // namespace

HookRunner::HookRunner(HookLimits limits) : m_limits(limits) {
    std::array<int, 2> endNow{};
    if (::pipe2(endNow.data(), O_CLOEXEC) != 0) {
        throw std::runtime_error(std::string("cannot make the hook runner's pipe: ") + std::strerror(errno));
    }
    m_endNowRead = endNow[0];
    m_endNowWrite = endNow[1];
    // A limit of zero still gets one worker, or queued hooks would never run.
    const std::size_t workers = m_limits.m_atOnce == 0 ? 1 : m_limits.m_atOnce;
    for (std::size_t i = 0; i < workers; ++i) {
        m_workers.emplace_back([this] { Work(); });
    }
}

HookRunner::~HookRunner() {
    // The workers must be joined before the pipe is closed, since they poll its reading end.
    Stop(std::chrono::milliseconds(0));
    ::close(m_endNowRead);
    ::close(m_endNowWrite);
}

bool HookRunner::Run(std::vector<std::string> arguments, std::vector<std::string> environment,
                     std::string workingFolder, Finished finished) {
    {
        const std::lock_guard lock(m_mutex);
        // Checked under the lock that Stop holds while it clears the queue, so no job can slip in
        // afterwards.
        if (m_stopping) {
            return false;
        }
        m_queue.push_back(
            {std::move(arguments), std::move(environment), std::move(workingFolder), std::move(finished)});
    }
    m_queued.notify_one();
    return true;
}

HookStopReport HookRunner::Stop(std::chrono::milliseconds limit) {
    HookStopReport report;
    {
        std::unique_lock lock(m_mutex);
        if (m_stopping) {
            return report;
        }
        m_stopping = true;
        report.m_notStarted = static_cast<int>(m_queue.size());
        m_queue.clear();
        m_queued.notify_all();
        // The wait gives up the mutex meanwhile, which the workers need to lower m_running.
        if (!m_ended.wait_for(lock, limit, [this] { return m_running == 0; })) {
            const char byte = 1;
            while (::write(m_endNowWrite, &byte, 1) < 0 && errno == EINTR) {
            }
        }
    }
    // The lock is released by now; a worker takes it after its hook ends, so joining under it
    // would never finish.
    for (std::thread& worker : m_workers) {
        worker.join();
    }
    const std::lock_guard lock(m_mutex);
    report.m_cutOff = m_cutOff;
    return report;
}

void HookRunner::Work() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_mutex);
            m_queued.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            if (m_stopping) {
                return;
            }
            job = std::move(m_queue.front());
            m_queue.pop_front();
            // Raised under the same lock as the pop, so Stop sees a job either as waiting or as
            // running.
            ++m_running;
        }
        const HookResult result = RunOne(job);
        // Called without the lock, so a callback may queue another hook. The job still counts as
        // running, so Stop's limit covers the callback too. An exception that left it would end
        // the whole program.
        if (job.m_finished) {
            job.m_finished(result);
        }
        {
            const std::lock_guard lock(m_mutex);
            --m_running;
            m_cutOff += result.m_cutOff ? 1 : 0;
        }
        m_ended.notify_all();
    }
}

HookResult HookRunner::RunOne(const Job& job) const {
    HookResult result;
    result.m_arguments = job.m_arguments;
    if (job.m_arguments.empty()) {
        result.m_startError = "no command";
        return result;
    }
    std::array<int, 2> output{};
    if (::pipe2(output.data(), O_CLOEXEC) != 0) {
        result.m_startError = std::strerror(errno);
        return result;
    }
    pid_t pid = -1;
    int spawnError = 0;
    {
        const SpawnSetup setup(output[1], job.m_workingFolder);
        const std::vector<char*> argv = NullTerminated(job.m_arguments);
        const std::vector<char*> envp = NullTerminated(job.m_environment);
        // The error comes back as the return value, not in errno.
        spawnError = ::posix_spawnp(&pid, argv[0], setup.Actions(), setup.Attributes(), argv.data(), envp.data());
    }
    ::close(output[1]);
    // With this process's writing end closed, reading can reach the end of the output once the
    // child's copies are closed too.
    if (spawnError != 0) {
        ::close(output[0]);
        result.m_startError = std::strerror(spawnError);
        return result;
    }
    ::fcntl(output[0], F_SETFL, ::fcntl(output[0], F_GETFL) | O_NONBLOCK);
    // A pidfd becomes readable when the process ends, so one poll can wait for that and for output
    // together. Where it cannot be had the value is -1, and the loop looks with waitpid at each
    // tick.
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));

    OutputTail tail(kHookOutputLines);
    bool outputOpen = true;
    const Clock::time_point deadline = Clock::now() + m_limits.m_timeLimit;
    std::optional<Clock::time_point> killAt;
    bool killed = false;
    std::optional<int> status;
    while (!status) {
        // Once the hook has timed out or been cut off, the deadline no longer counts, so SIGTERM
        // goes out once. The negative pid below addresses the whole group, whose id equals the
        // child's pid.
        if (!result.m_timedOut && !result.m_cutOff && Clock::now() >= deadline) {
            ::kill(-pid, SIGTERM);
            result.m_timedOut = true;
            killAt = Clock::now() + m_limits.m_killAfter;
        }
        if (killAt && !killed && Clock::now() >= *killAt) {
            ::kill(-pid, SIGKILL);
            killed = true;
        }
        // -1 waits without limit: after SIGKILL there is nothing left to time.
        int timeout = -1;
        if (!result.m_timedOut && !result.m_cutOff) {
            timeout = MillisecondsUntil(deadline);
        } else if (killAt && !killed) {
            timeout = MillisecondsUntil(*killAt);
        }
        if (pidfd < 0 && (timeout < 0 || timeout > kExitPollTick.count())) {
            timeout = static_cast<int>(kExitPollTick.count());
        }
        std::array<pollfd, 3> watched{};
        nfds_t count = 0;
        const auto watch = [&](int fd) -> pollfd* {
            if (fd < 0) {
                return nullptr;
            }
            watched[count] = {.fd = fd, .events = POLLIN, .revents = 0};
            return &watched[count++];
        };
        // A closed pipe would report a hang-up in every round and keep poll from waiting. The
        // end-now pipe is dropped after a cut-off for the same reason, as its byte stays unread.
        const pollfd* outputWatch = watch(outputOpen ? output[0] : -1);
        const pollfd* exitWatch = watch(pidfd);
        const pollfd* endNowWatch = watch(result.m_cutOff ? -1 : m_endNowRead);
        if (::poll(watched.data(), count, timeout) < 0 && errno != EINTR) {
            break;
        }
        if (outputWatch && outputWatch->revents != 0) {
            outputOpen = ReadAvailable(output[0], tail);
        }
        if (endNowWatch && endNowWatch->revents != 0) {
            ::kill(-pid, SIGKILL);
            killed = true;
            result.m_cutOff = true;
        }
        if (pidfd < 0 || (exitWatch && exitWatch->revents != 0)) {
            int waitStatus = 0;
            if (::waitpid(pid, &waitStatus, WNOHANG) == pid) {
                status = waitStatus;
            }
        }
    }
    if (!status) {
        // poll itself failed: end the process rather than leave it running unwatched.
        ::kill(-pid, SIGKILL);
        int waitStatus = 0;
        while (::waitpid(pid, &waitStatus, 0) < 0 && errno == EINTR) {
        }
        status = waitStatus;
    }
    // What it wrote before it ended is in the pipe still; whatever it left running may keep the pipe open, so take
    // only what is there now.
    if (outputOpen) {
        ReadAvailable(output[0], tail);
    }
    ::close(output[0]);
    if (pidfd >= 0) {
        ::close(pidfd);
    }
    // A hook that answers SIGTERM with exit(0) has both m_timedOut and an exit status of 0.
    if (WIFEXITED(*status)) {
        result.m_exitStatus = WEXITSTATUS(*status);
    } else if (WIFSIGNALED(*status)) {
        result.m_signal = WTERMSIG(*status);
    }
    result.m_lastLines = tail.Lines();
    return result;
}
