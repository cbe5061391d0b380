#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

// A server on 127.0.0.1 that answers every connection with the same bytes: it reads the request head, sends
// the response set last, and closes. One connection at a time, which is all a fuzzer's single client needs.
//
// Not the support kit's HttpTestServer: that one serves each connection on a thread of its own and keeps it until
// the server ends, so a fuzzer would need a new server for every input, and starting two threads per input under
// AddressSanitizer makes the target about five times slower. Here one thread answers every input in turn.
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
