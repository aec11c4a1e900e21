// Helpers the stream and player tests have in common: polling for a
// condition, a loopback listener, and comparing a decode with the reference.
// The player tests include this header too, so the helpers stay one copy.
#pragma once

#include "videocam.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace streamtest {

// Polls `pred` every `stepMs` for about `ms`, and once more at the end.
inline bool waitFor(const std::function<bool()>& pred, int ms, int stepMs = 10)
{
    for (int i = 0; i < ms / stepMs; ++i) {
        if (pred())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(stepMs));
    }
    return pred();
}

// ffmpeg's decode of a byte stream written to `path`.
inline QStringList decodeHashes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return {};
    f.write(bytes);
    f.close();
    return videocam::referenceHashes(path);
}

// Every decoded frame matches the reference in order; all but the last frame
// (handed over only when a next one arrives) and `lost` others are there.
inline void expectSameFrames(const QStringList& got, const QStringList& reference, int lost = 0)
{
    ASSERT_FALSE(reference.isEmpty());
    EXPECT_GE(got.size(), reference.size() - 1 - lost);
    EXPECT_LE(got.size(), reference.size());
    EXPECT_EQ(got, reference.mid(0, got.size()));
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

// A loopback TCP listener, standing in for a camera's or station's video
// port, that hands out accepted sockets.
struct Listener {
    int fd = -1;
    int port = 0;
    Listener()
    {
        fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(fd, 4) == 0
            && getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            port = ntohs(a.sin_port);
    }
    ~Listener() { close(fd); }
    int accept(int timeoutMs)
    {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, timeoutMs) <= 0)
            return -1;
        return ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
    }
};

} // namespace streamtest
