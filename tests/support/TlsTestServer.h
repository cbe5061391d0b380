#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

// An https server on 127.0.0.1 for tests: openssl s_server in a child process, with a fresh self-signed certificate
// for 127.0.0.1 that no authority signed, serving the files in Root(). Stopped on destruction.
class TlsTestServer {
public:
    // Writes the key and the certificate into folder (created if missing) and serves folder/www.
    explicit TlsTestServer(const std::filesystem::path& folder);
    ~TlsTestServer();
    TlsTestServer(const TlsTestServer&) = delete;
    TlsTestServer& operator=(const TlsTestServer&) = delete;

    bool Listening() const { return !m_port.empty(); }
    const std::string& Port() const { return m_port; }
    // "https://127.0.0.1:<port>" followed by path (which should start with "/").
    std::string Url(const std::string& path) const { return "https://127.0.0.1:" + m_port + path; }
    // Where the served files go; a file put there later is served too.
    const std::filesystem::path& Root() const { return m_root; }
    // The certificate, for a client that is to trust this server (as its CA file).
    const std::filesystem::path& Certificate() const { return m_certificate; }

private:
    std::filesystem::path m_root;
    std::filesystem::path m_certificate;
    pid_t m_pid = -1;
    int m_input = -1; // the server's standard input, held open so it keeps running
    std::string m_port;
};
