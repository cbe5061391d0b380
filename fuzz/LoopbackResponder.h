#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

// A server on 127.0.0.1 that answers every connection with the same bytes: it reads the request head, sends
// the response set last, and closes. One connection at a time, which is all a fuzzer's single client needs.
class LoopbackResponder final {
public:
    LoopbackResponder();
    ~LoopbackResponder();
    LoopbackResponder(const LoopbackResponder&) = delete;
    LoopbackResponder& operator=(const LoopbackResponder&) = delete;

    std::uint16_t Port() const { return m_port; }
    void SetResponse(std::string bytes);

private:
    void Serve();
    void Answer(int connection);

    int m_listenFd = -1;
    std::uint16_t m_port = 0;
    std::mutex m_mutex;
    std::string m_response;
    std::thread m_thread;
};
