#include "app/TerminationSignals.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <system_error>

namespace {

constexpr std::array<int, 3> kHandledSignals = {SIGTERM, SIGINT, SIGHUP};

// Written only while no handler is installed; the handler reads the write end.
int g_pipe[2] = {-1, -1};

extern "C" void OnTerminationSignal(int) {
    const int savedErrno = errno;
    const char byte = 1;
    // Non-blocking: when the pipe is full a wake-up is already pending, so the byte may be dropped.
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
    errno = savedErrno;
}

} // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        throw std::system_error(errno, std::generic_category(), "pipe2");
    }
    m_notifier = std::make_unique<QSocketNotifier>(g_pipe[0], QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &TerminationSignals::DrainPipe);

    struct sigaction action = {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < kHandledSignals.size(); ++i) {
        ::sigaction(kHandledSignals[i], &action, &m_previous[i]);
    }
}

TerminationSignals::~TerminationSignals() {
    // Handlers go first, so none can write to a closed descriptor.
    for (std::size_t i = 0; i < kHandledSignals.size(); ++i) {
        ::sigaction(kHandledSignals[i], &m_previous[i], nullptr);
    }
    m_notifier.reset();
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

void TerminationSignals::DrainPipe() {
    std::array<char, 64> bytes{};
    bool any = false;
    while (::read(g_pipe[0], bytes.data(), bytes.size()) > 0) {
        any = true;
    }
    if (any) {
        emit Received();
    }
}
