// Helpers the stream and player tests have in common: polling for a
// condition, a loopback listener, and comparing a decode with the reference.
// The player tests include this header too, so the helpers stay one copy.
#pragma once

#include "loopback.h"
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

using loopback::readExact;

// A loopback TCP listener, standing in for a camera's or station's video
// port, that hands out accepted sockets.
struct Listener {
    int fd = -1;
    int port = 0;
    Listener() { fd = loopback::bindFree(SOCK_STREAM, &port); }
    ~Listener() { close(fd); }
    int accept(int timeoutMs) { return loopback::acceptWithin(fd, timeoutMs); }
};

} // namespace streamtest
