#pragma once

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// What to send instead of a file: raw bytes (status line, headers, body), then close the connection, or keep it
// open without another byte until the server ends.
struct StaticFileOverride {
    std::string bytes;
    bool holdOpen = false;
};

// An HTTP server on 127.0.0.1 with an ephemeral port that serves the files of one folder as they are at the
// moment of each request (a live HLS stream's folder, its playlist rewritten while it runs). One response per
// connection. Playlists (.m3u8) go out as application/vnd.apple.mpegurl; a missing file is 404.
//
// The override, when set, is asked first for every request with the path and how many requests for that path came
// before; whatever it returns is sent instead of the file. The destructor stops and joins everything.
class StaticFileServer {
public:
    using Override = std::function<std::optional<StaticFileOverride>(const std::string& path, std::size_t before)>;

    explicit StaticFileServer(std::filesystem::path root, Override override = {});
    ~StaticFileServer();
    StaticFileServer(const StaticFileServer&) = delete;
    StaticFileServer& operator=(const StaticFileServer&) = delete;

    // "http://127.0.0.1:<port>" followed by path (which should start with "/").
    std::string Url(const std::string& path) const;
    // How many requests for path have been read so far.
    std::size_t Requests(const std::string& path) const;
    // Waits until path has been requested count times; false after timeout.
    bool WaitForRequests(const std::string& path, std::size_t count,
                         std::chrono::milliseconds timeout = std::chrono::seconds(30)) const;

private:
    void AcceptLoop();
    void Serve(int fd);

    std::filesystem::path m_root;
    Override m_override;
    int m_listenFd = -1;
    std::uint16_t m_port = 0;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    bool m_stopping = false;
    std::map<std::string, std::size_t> m_requests;
    std::vector<int> m_fds;
    std::vector<std::thread> m_threads;
    std::thread m_acceptThread;
};
