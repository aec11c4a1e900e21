// The H.264 file player: forward play to the end with its position events,
// pause, seek and backward play, checked on a recording window against
// ffmpeg's decode of the file.
#include "reelview/Reelview.h"

#include <dxrender/Dxrender.h>

#include "testsupport.h"
#include "videocam.h"
#include "../../rtspclient/tests/streamtest.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>

#include <unistd.h>
#include <tuple>

namespace {

struct Events {
    std::mutex lock;
    QList<std::tuple<int, int, int>> all;

    int count(int event)
    {
        std::lock_guard<std::mutex> g(lock);
        int n = 0;
        for (const auto& e : all)
            n += std::get<0>(e) == event;
        return n;
    }
    int lastPosition()
    {
        std::lock_guard<std::mutex> g(lock);
        for (int i = all.size() - 1; i >= 0; --i)
            if (std::get<0>(all[i]) == REELVIEW_EVENT_FILE_POSITION)
                return std::get<1>(all[i]);
        return -1;
    }
};

int onEvent(int32_t event, void* user, char*, int32_t, int32_t a, int32_t b, float, float)
{
    auto* e = static_cast<Events*>(user);
    std::lock_guard<std::mutex> g(e->lock);
    e->all.append({event, a, b});
    return 0;
}

using streamtest::waitFor;

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

struct FilePlayer : ::testing::Test {
    static QString clip;
    static QList<QByteArray> reference;
    void* window = nullptr;

    static void SetUpTestSuite()
    {
        setenv("REELVIEW_BASE_DIR", suitetest::tempBase().toUtf8().constData(), 1);
        clip = suitetest::tempBase() + "/clip.264";
        ASSERT_TRUE(videocam::makeClip(clip, 160, 120, 125, 25, 10));
        reference = videocam::referenceFrames(clip);
        ASSERT_EQ(reference.size(), 125);
    }
    void SetUp() override { window = Dxrender_CreateRecordingWindow(164, 120, DXRENDER_KIND_BGRA); }
    void TearDown() override { Dxrender_DestroyRecordingWindow(window); }

    Reelview_t* open(const QString& path, Events* e)
    {
        inArg_t a;
        strncpy(a.url, path.toUtf8().constData(), sizeof a.url - 1);
        a.callback = onEvent;
        a.userData = e;
        a.hwnd = window;
        return Reelview_OpenUrl(a);
    }
    // Index of the frame the window shows, -1 when none matches.
    int shown()
    {
        QByteArray content(164 * 120 * 4, 0);
        Dxrender_ReadRecordingWindow(window, reinterpret_cast<uint8_t*>(content.data()),
                                     content.size(), nullptr);
        QByteArray picture;
        for (int y = 0; y < 120; ++y)
            picture.append(content.mid(y * 164 * 4, 160 * 4));
        return reference.indexOf(picture);
    }
    // Commands wait until the player has taken the previous one.
    static bool command(Reelview_t*& h, int value)
    {
        return waitFor([&] { return Reelview_ResetandPause(h, value) == 0; }, 2000);
    }
};
QString FilePlayer::clip;
QList<QByteArray> FilePlayer::reference;

} // namespace

TEST_F(FilePlayer, PlaysForwardToTheEnd)
{
    Events e;
    Reelview_t* h = open(clip, &e);
    ASSERT_NE(h, nullptr);
    ASSERT_TRUE(waitFor([&] { return e.count(REELVIEW_EVENT_FILE_END) > 0; }, 15000));
    sleepMs(200);
    EXPECT_EQ(shown(), 124);
    int32_t presented = 0;
    Dxrender_ReadRecordingWindow(window, nullptr, 0, &presented);
    EXPECT_EQ(presented, 125);
    Reelview_CloseUrl(h);
    EXPECT_EQ(h, nullptr);

    std::lock_guard<std::mutex> g(e.lock);
    ASSERT_GE(e.all.size(), 3);
    EXPECT_EQ(e.all.last(), std::make_tuple(int(REELVIEW_EVENT_FILE_END), 0, 0));
    EXPECT_EQ(e.all[e.all.size() - 2], std::make_tuple(int(REELVIEW_EVENT_FILE_POSITION), 5, 5));
    int indexed = 0, previous = -1, positions = 0;
    for (const auto& ev : e.all) {
        if (std::get<0>(ev) == REELVIEW_EVENT_FILE_INDEXED)
            ++indexed;
        if (std::get<0>(ev) == REELVIEW_EVENT_FILE_POSITION) {
            EXPECT_GE(std::get<1>(ev), previous);
            previous = std::get<1>(ev);
            ++positions;
        }
    }
    EXPECT_EQ(indexed, 1);
    EXPECT_EQ(positions, 125 / 5 + 1);
}

TEST_F(FilePlayer, PausesSeeksAndPlaysBackward)
{
    Events e;
    Reelview_t* h = open(clip, &e);
    ASSERT_NE(h, nullptr);
    ASSERT_TRUE(waitFor([&] { return e.lastPosition() >= 1; }, 10000));
    // A second pause is accepted only once the first has been taken.
    ASSERT_TRUE(command(h, -1));
    ASSERT_TRUE(command(h, -1));
    sleepMs(100);
    const int paused = shown();
    EXPECT_GE(paused, 25);
    sleepMs(300);
    EXPECT_EQ(shown(), paused);

    // The seek target (the key frame at or before the middle) is shown once,
    // and play stays paused there.
    EXPECT_EQ(Reelview_SeekFile(h, 1.0), -1);
    EXPECT_EQ(Reelview_SeekFile(h, -0.1), -1);
    EXPECT_EQ(Reelview_SeekFile(h, 0.5), 0);
    EXPECT_TRUE(waitFor([&] { return shown() == 60; }, 3000));
    sleepMs(300);
    EXPECT_EQ(shown(), 60);

    // Backward: pictures before the target, going down.
    ASSERT_TRUE(command(h, 1));
    int back1 = -1;
    EXPECT_TRUE(waitFor([&] { back1 = shown(); return back1 >= 0 && back1 < 60; }, 5000));
    int back2 = -1;
    EXPECT_TRUE(waitFor([&] { back2 = shown(); return back2 >= 0 && back2 < back1 - 10; }, 5000))
        << back1 << " " << back2;

    // Forward again from there, to the end.
    ASSERT_TRUE(command(h, 0));
    EXPECT_TRUE(waitFor([&] { return e.count(REELVIEW_EVENT_FILE_END) > 0; }, 10000));
    sleepMs(200);
    EXPECT_EQ(shown(), 124);
    Reelview_CloseUrl(h);
}

TEST_F(FilePlayer, RefusesMissingFilesAndSurvivesGarbage)
{
    Events e;
    EXPECT_EQ(open(suitetest::tempBase() + "/missing.264", &e), nullptr);
    const QString garbage = suitetest::tempBase() + "/garbage.h264";
    QFile f(garbage);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(100000, '\x55'));
    f.close();
    Reelview_t* h = open(garbage, &e);
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(waitFor([&] { return e.count(REELVIEW_EVENT_FILE_INDEXED) == 1; }, 5000));
    EXPECT_EQ(Reelview_SeekFile(h, 0.5), 0);
    sleepMs(100);
    Reelview_CloseUrl(h);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(e.count(REELVIEW_EVENT_FILE_END), 0);
}
