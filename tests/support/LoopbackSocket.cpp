#include "tests/support/LoopbackSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <unistd.h>

#include <stdexcept>

LoopbackSocket BindLoopback() {
    LoopbackSocket socket{::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0), 0};
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The cleared address asks for port 0, so the kernel picks a free one; getsockname then writes
    // that port into address, still in network byte order.
    if (socket.fd < 0 || ::bind(socket.fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(socket.fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (socket.fd >= 0) {
            ::close(socket.fd);
        }
        return {};
    }
    socket.port = ntohs(address.sin_port);
    return socket;
}

LoopbackSocket ListenOnLoopback(int backlog) {
    const LoopbackSocket socket = BindLoopback();
    if (socket.fd < 0 || ::listen(socket.fd, backlog) != 0) {
        if (socket.fd >= 0) {
            ::close(socket.fd);
        }
        // BindLoopback reports failure by value; here it becomes an exception.
        throw std::runtime_error("cannot listen on loopback");
    }
    return socket;
}
