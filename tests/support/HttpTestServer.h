#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// One step of what the test server does on a connection after it has read the request.
struct HttpTestStep {
    enum class Kind {
        Raw,         // send m_bytes as they are (status line, headers, anything); not counted as body
        Pattern,     // send the next m_count bytes of the body pattern
        Stream,      // send the body pattern without end, m_count bytes every m_interval (0 = as fast as possible)
        WaitRelease, // wait until the test calls Release()
        Stall,       // send nothing more and keep the connection open until the server shuts down
        Pause,       // send nothing for m_interval, then go on
    };
    Kind m_kind = Kind::Raw;
    std::string m_bytes;
    std::size_t m_count = 0;
    std::chrono::microseconds m_interval{0};

    static HttpTestStep Raw(std::string bytes);
    static HttpTestStep Pattern(std::size_t count);
    static HttpTestStep Stream(std::size_t chunkSize, std::chrono::microseconds interval);
    static HttpTestStep WaitRelease();
    static HttpTestStep Stall();
    static HttpTestStep Pause(std::chrono::microseconds interval);
};

// The steps of one connection; after the last step the server closes the connection.
using HttpTestScript = std::vector<HttpTestStep>;

// "HTTP/1.0 200 OK" with a content type and no length, as radio streams answer.
std::string HttpOkHead();
// A status line for code and reason plus the given header lines (each ending in CR LF) and the blank line.
std::string HttpStatusHead(int code, const std::string& reason, const std::string& headerLines = {});

// A loopback port that nothing listens on: connections to it are refused at once. The port stays bound (without
// listening) until the process ends, so no other server of this or another test can take it meanwhile.
std::uint16_t RefusingLoopbackPort();

// A scriptable HTTP server on 127.0.0.1 with an ephemeral port, for tests.
//
// Each connection is served on its own thread: it reads the request head, records its raw bytes, then runs the
// script (connection i uses scripts[i], the last script for every further connection). The body bytes are one
// deterministic pattern (tests/support/BodyPattern.h), so a test can check that a file holds exactly a prefix of what
// was sent. The destructor stops everything and joins every thread, also with clients still connected.
class HttpTestServer {
public:
    explicit HttpTestServer(std::vector<HttpTestScript> scripts);
    explicit HttpTestServer(HttpTestScript script) : HttpTestServer(std::vector<HttpTestScript>{std::move(script)}) {}
    ~HttpTestServer();
    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;

    std::uint16_t Port() const { return m_port; }
    // "http://127.0.0.1:<port>" followed by path (which should start with "/").
    std::string Url(const std::string& path) const;

    // Lets every WaitRelease step, now and later, go on.
    void Release();

    // Waits until count connections have sent their request head (or closed); false after timeout.
    bool WaitForRequests(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(30));
    // Waits until count connections have finished their script (or broke off); false after timeout.
    bool WaitForFinished(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(30));
    // Waits until connection index has sent at least bytes body bytes; false after timeout or when it ended first.
    bool WaitForBodyBytes(std::size_t index, std::uint64_t bytes,
                          std::chrono::milliseconds timeout = std::chrono::seconds(30));

    std::size_t ConnectionCount() const;
    // The raw bytes of the request head of connection index, up to and including the blank line.
    std::string Request(std::size_t index) const;
    // How many body pattern bytes the server handed to the kernel on connection index.
    std::uint64_t BodyBytesSent(std::size_t index) const;

private:
    struct Connection {
        int m_fd = -1;
        std::string m_request;
        bool m_requestDone = false;
        std::uint64_t m_bodySent = 0;
        bool m_finished = false;
    };

    void AcceptLoop();
    void Serve(std::size_t index);
    bool ReadRequest(std::size_t index, int fd);
    bool SendAll(int fd, const char* data, std::size_t size);
    bool SendBody(std::size_t index, int fd, std::size_t count);
    // Sleeps for interval or until the server stops; false when it stops.
    bool Pause(std::chrono::microseconds interval);

    std::vector<HttpTestScript> m_scripts;
    int m_listenFd = -1;
    std::uint16_t m_port = 0;

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_stopping = false;
    bool m_released = false;
    std::vector<Connection> m_connections;
    std::vector<std::thread> m_threads;
    std::thread m_acceptThread;
};
