// Shared pieces of the player tests: an event collector and stream helpers.
#pragma once

#include "reelview/Reelview.h"

#include <gtest/gtest.h>

#include "testsupport.h"
#include "videocam.h"
#include "streamtest.h"

#include <QCryptographicHash>
#include <QFile>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace playertest {

struct Events {
    std::mutex lock;
    QStringList hashes;       // MD5 of each event 7 picture
    QList<QByteArray> frames; // kept when keepFrames is set
    bool keepFrames = false;
    int bytesPerPixel = 4;    // 3 on a device that takes BGR24
    int lastWidth = 0, lastHeight = 0;
    QStringList saved, failed; // event 3 and 4 paths
    QList<int> savedAt;        // with keepFrames: index in `frames` of the picture saved
    std::atomic<int> streamFailed{0};
    std::atomic<int> pictures{0};
    // Asks for a close from inside the callback once; the handle must stay.
    Reelview_t** closeInside = nullptr;
    std::atomic<bool> closeInsideTried{false};
    std::atomic<bool> closeInsideKeptHandle{false};
    // Runs first for every event, on the player's thread, no lock held.
    std::function<void(int32_t event)> inside;
};

inline int onEvent(int32_t event, void* user, char* data, int32_t, int32_t a, int32_t b, float,
                   float)
{
    auto* e = static_cast<Events*>(user);
    if (e->inside)
        e->inside(event);
    if (e->closeInside && !e->closeInsideTried) {
        Reelview_t* before = *e->closeInside;
        Reelview_CloseUrl(*e->closeInside);
        e->closeInsideKeptHandle = *e->closeInside == before && before != nullptr;
        e->closeInsideTried = true;
    }
    std::lock_guard<std::mutex> guard(e->lock);
    switch (event) {
    case REELVIEW_EVENT_PICTURE: {
        const QByteArray pixels(data, a * b * e->bytesPerPixel);
        e->hashes << QString::fromLatin1(QCryptographicHash::hash(pixels, QCryptographicHash::Md5).toHex());
        if (e->keepFrames)
            e->frames << pixels;
        e->lastWidth = a;
        e->lastHeight = b;
        ++e->pictures;
        break;
    }
    case REELVIEW_EVENT_PICTURE_SAVED:
        e->saved << QString::fromUtf8(data);
        // The saved frame is handed over next.
        e->savedAt << e->frames.size();
        break;
    case REELVIEW_EVENT_PICTURE_FAILED:
        e->failed << QString::fromUtf8(data);
        break;
    case REELVIEW_EVENT_STREAM_FAILED:
        ++e->streamFailed;
        break;
    }
    return 0;
}

using streamtest::waitFor;

// Players read their settings from the base folder: a short start-up delay.
inline void useBaseFolder(int netcacheMs)
{
    const QString base = suitetest::tempBase();
    setenv("REELVIEW_BASE_DIR", base.toUtf8().constData(), 1);
    QFile ini(base + "/Nuvplayer20170124.ini");
    if (ini.open(QIODevice::WriteOnly))
        ini.write(QString("[cache]\r\nnetcache=%1\r\n").arg(netcacheMs).toUtf8());
}

inline inArg_t record(const QString& url, Events* events, void* hwnd, int outputMode)
{
    inArg_t a;
    strncpy(a.url, url.toUtf8().constData(), sizeof a.url - 1);
    a.callback = onEvent;
    a.userData = events;
    a.hwnd = hwnd;
    a.outputMode = outputMode;
    return a;
}

using streamtest::Listener;

// The pictures handed over are ffmpeg's decode of the clip, in order; all
// frames but the last (a unit is complete only when the next one begins).
inline void expectSameFrames(const QStringList& got, const QStringList& reference)
{
    ASSERT_FALSE(reference.isEmpty());
    EXPECT_GE(got.size(), reference.size() - 1);
    EXPECT_EQ(got, reference.mid(0, got.size()));
}

} // namespace playertest
