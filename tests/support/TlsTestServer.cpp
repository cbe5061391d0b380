/*
 * Runs an https server as a child process for as long as the object lives. The constructor creates
 * the certificate, forks, and reads the child's output until it names the port the system chose;
 * the destructor ends the child and collects it. A failure on the way throws nothing but leaves
 * the port empty, so callers check Listening() first.
 */
#include "tests/support/TlsTestServer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

TlsTestServer::TlsTestServer(const std::filesystem::path& folder)
    : m_root(folder / "www"), m_certificate(folder / "tls-cert.pem") {
    std::filesystem::create_directories(m_root);
    const std::string key = (folder / "tls-key.pem").string();
    const std::string command = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2"
                                " -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout '" +
                                key + "' -out '" + m_certificate.string() + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) {
        return;
    }
    // Close-on-exec drops the original pipe ends in the child; the copies made by dup2 do not
    // carry the flag and survive as its standard input and output.
    int input[2] = {-1, -1};
    int output[2] = {-1, -1};
    if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0) {
        return;
    }
    m_pid = ::fork();
    if (m_pid == 0) {
        // Only async-signal-safe calls between fork and exec: the test process has other threads.
        ::dup2(input[0], STDIN_FILENO);
        ::dup2(output[1], STDOUT_FILENO);
        if (::chdir(m_root.c_str()) != 0) {
            ::_exit(127);
        }
        ::execlp("openssl", "openssl", "s_server", "-accept", "127.0.0.1:0", "-cert", m_certificate.c_str(), "-key",
                 key.c_str(), "-WWW", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(input[0]);
    ::close(output[1]);
    m_input = input[1];
    // It names its port in the line "ACCEPT 127.0.0.1:<port>" once it listens.
    std::string line;
    pollfd readable{output[0], POLLIN, 0};
    // The 30 seconds apply to the wait for one byte, not to the whole start. If the child exits
    // early, read returns 0 and the loop ends without a port.
    while (m_pid > 0 && ::poll(&readable, 1, 30'000) == 1) {
        char byte = 0;
        if (::read(output[0], &byte, 1) != 1) {
            break;
        }
        if (byte != '\n') {
            line += byte;
            continue;
        }
        if (line.starts_with("ACCEPT ") && line.rfind(':') != std::string::npos) {
            m_port = line.substr(line.rfind(':') + 1);
            break;
        }
        line.clear();
    }
    ::close(output[0]);
}

TlsTestServer::~TlsTestServer() {
    // The check matters because kill with -1 would signal every process the user may signal.
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        ::waitpid(m_pid, nullptr, 0);
    }
    if (m_input >= 0) {
        ::close(m_input);
    }
}
