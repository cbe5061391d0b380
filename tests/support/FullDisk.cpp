#include "tests/support/FullDisk.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

constexpr const char* kFiller = "filler";

// Only system calls from here to the child's end: the child of a process with threads may not even allocate.
bool WriteText(const char* path, const char* text) {
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const auto size = static_cast<ssize_t>(std::strlen(text));
    const bool written = ::write(fd, text, static_cast<std::size_t>(size)) == size;
    ::close(fd);
    return written;
}

// Closes every descriptor but the standard ones and keep: a copy of a test server's socket held here would keep
// its connections open after the server closed them.
void CloseAllBut(int keepA, int keepB) {
    const unsigned low = static_cast<unsigned>(keepA < keepB ? keepA : keepB);
    const unsigned high = static_cast<unsigned>(keepA < keepB ? keepB : keepA);
    if (low > 3) {
        ::close_range(3, low - 1, 0);
    }
    if (high > low + 1) {
        ::close_range(low + 1, high - 1, 0);
    }
    ::close_range(high + 1, ~0U, 0);
}

// Enters namespaces of its own and mounts the disk; 0 or the errno of the step that failed.
int MountInOwnNamespaces(const char* mountPoint, const char* options, const char* uidMap, const char* gidMap) {
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0) {
        if (!WriteText("/proc/self/setgroups", "deny") || !WriteText("/proc/self/uid_map", uidMap) ||
            !WriteText("/proc/self/gid_map", gidMap)) {
            return errno;
        }
    } else if (::unshare(CLONE_NEWNS) != 0) { // no user namespaces: a superuser may still have a mount namespace
        return errno;
    }
    // Nothing mounted here may reach the namespace of the tests.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("quillmoor-full-disk", mountPoint, "tmpfs", MS_NOSUID | MS_NODEV, options) != 0) {
        return errno;
    }
    return 0;
}

} // namespace

FullDisk::FullDisk(const std::filesystem::path& mountPoint, std::size_t bytes) {
    std::error_code ignored;
    std::filesystem::create_directories(mountPoint, ignored);
    const std::filesystem::path absolute = std::filesystem::absolute(mountPoint);
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0777";
    const std::string uidMap = "0 " + std::to_string(::getuid()) + " 1";
    const std::string gidMap = "0 " + std::to_string(::getgid()) + " 1";
    int ready[2];
    int hold[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) {
        m_why = std::string("no pipe: ") + std::strerror(errno);
        return;
    }
    if (::pipe2(hold, O_CLOEXEC) != 0) {
        m_why = std::string("no pipe: ") + std::strerror(errno);
        ::close(ready[0]);
        ::close(ready[1]);
        return;
    }
    m_child = ::fork();
    if (m_child == 0) {
        CloseAllBut(ready[1], hold[0]);
        const int error = MountInOwnNamespaces(absolute.c_str(), options.c_str(), uidMap.c_str(), gidMap.c_str());
        [[maybe_unused]] const ssize_t told = ::write(ready[1], &error, sizeof error);
        char byte = 0;
        while (::read(hold[0], &byte, 1) > 0) {
        }
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(hold[0]);
    m_hold = hold[1];
    int error = 0;
    if (m_child < 0) {
        m_why = std::string("no child process: ") + std::strerror(errno);
    } else if (::read(ready[0], &error, sizeof error) != static_cast<ssize_t>(sizeof error)) {
        m_why = "the child process ended before it could mount the disk";
    } else if (error != 0) {
        m_why = std::string("no tmpfs in namespaces of our own: ") + std::strerror(error);
    }
    ::close(ready[0]);
    m_path = std::filesystem::path("/proc/" + std::to_string(m_child) + "/root") / absolute.relative_path();
}

FullDisk::~FullDisk() {
    if (m_hold >= 0) {
        ::close(m_hold);
    }
    if (m_child > 0) {
        int status = 0;
        while (::waitpid(m_child, &status, 0) < 0 && errno == EINTR) {
        }
    }
}

std::set<std::string> FullDisk::Files() const {
    // Names only: resolving a path below /proc/<child>/root would leave the child's namespace.
    std::set<std::string> names;
    std::error_code error;
    for (auto item = std::filesystem::directory_iterator(m_path, error); item != std::filesystem::directory_iterator();
         item.increment(error)) {
        names.insert(item->path().filename().string());
    }
    return names;
}

void FullDisk::Fill() {
    const int fd = ::open((m_path / kFiller).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
        return;
    }
    const std::vector<char> block(4096, 'f');
    // Smaller and smaller writes, down to one byte, so that not even the rest of a page is left.
    for (std::size_t size = block.size(); size > 0; size /= 2) {
        while (::write(fd, block.data(), size) > 0) {
        }
    }
    ::close(fd);
}

void FullDisk::Free() {
    ::unlink((m_path / kFiller).c_str());
}
