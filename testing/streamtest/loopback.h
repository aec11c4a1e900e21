// Loopback sockets of the stream tests, without Qt: a TCP listener or a UDP
// socket on a free port, and exact reads.
#pragma once

#include <cstddef>
#include <cstdint>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace loopback {

// A socket of `type` (SOCK_STREAM: listening) bound to 127.0.0.1 on a free
// port, written to *port; -1 on failure.
inline int bindFree(int type, int* port)
{
    const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0
        || (type == SOCK_STREAM && listen(fd, 4) != 0)
        || getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    *port = ntohs(a.sin_port);
    return fd;
}

// Waits at most timeoutMs for a connection; its socket or -1.
inline int acceptWithin(int listener, int timeoutMs)
{
    pollfd p{listener, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0)
        return -1;
    return ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
}

// Reads exactly n bytes, waiting at most timeoutMs for each part; false when
// the peer ends or stays silent.
inline bool readExact(int fd, void* buffer, size_t n, int timeoutMs)
{
    auto* p = static_cast<uint8_t*>(buffer);
    size_t got = 0;
    while (got < n) {
        pollfd q{fd, POLLIN, 0};
        if (poll(&q, 1, timeoutMs) <= 0)
            return false;
        const ssize_t r = recv(fd, p + got, n - got, 0);
        if (r <= 0)
            return false;
        got += size_t(r);
    }
    return true;
}

// Closes with a reset instead of an orderly end.
inline void resetAndClose(int fd)
{
    linger reset{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    ::close(fd);
}

} // namespace loopback
