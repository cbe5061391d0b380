#include "app/ProcessSetup.h"

#include <curl/curl.h>

#include <sys/resource.h>

#include <csignal>

namespace {

// Each running recording holds a few descriptors (socket, libcurl's wake-up pair, output file); the usual soft
// limit of 1024 would cap a long list of simultaneous recordings at a few hundred, so take what the system allows.
void RaiseOpenFileLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

} // namespace

bool PrepareProcess() {
    // A stream server that hangs up must fail the write, not end the process (TLS writes may bypass MSG_NOSIGNAL).
    std::signal(SIGPIPE, SIG_IGN);
    RaiseOpenFileLimit();
    // Before any other thread exists: libcurl's global set-up is not thread-safe.
    return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
}

void FinishProcess() {
    curl_global_cleanup();
}
