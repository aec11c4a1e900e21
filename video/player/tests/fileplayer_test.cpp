// The H.264 file player: forward play to the end with its position events,
// pause, seek and backward play, on files with and without B-frames, checked
// picture by picture on a recording window against ffmpeg's decode of the file.
#include "reelview/Reelview.h"

#include <dxrender/Dxrender.h>

#include "testsupport.h"
#include "videocam.h"
#include "streamtest.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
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

// Every picture presented on a recording window: which frame of the reference
// it is (-1 for none, or when no reference is given) and when it came.
struct Presents {
    std::mutex lock;
    QList<QByteArray> reference;
    int pictureWidth = 0;
    QElapsedTimer clock;
    QList<int> frames;
    QList<qint64> times;

    Presents() { clock.start(); }
    static void observe(void* user, const uint8_t* content, int32_t width, int32_t height)
    {
        auto* p = static_cast<Presents*>(user);
        int frame = -1;
        if (!p->reference.isEmpty()) {
            QByteArray picture;
            for (int y = 0; y < height; ++y)
                picture.append(reinterpret_cast<const char*>(content) + y * width * 4, p->pictureWidth * 4);
            frame = p->reference.indexOf(picture);
        }
        std::lock_guard<std::mutex> g(p->lock);
        p->frames << frame;
        p->times << p->clock.elapsed();
    }
    int size()
    {
        std::lock_guard<std::mutex> g(lock);
        return frames.size();
    }
    int last()
    {
        std::lock_guard<std::mutex> g(lock);
        return frames.isEmpty() ? -2 : frames.last();
    }
    // The pictures from the from-th present on; a paused picture shown again
    // before a command was taken is left out.
    QList<int> since(int from, int stillPicture = -2)
    {
        std::lock_guard<std::mutex> g(lock);
        QList<int> out = frames.mid(from);
        while (!out.isEmpty() && out.first() == stillPicture)
            out.removeFirst();
        return out;
    }
};

// from, from - 1, ..., to.
QList<int> countingDown(int from, int to)
{
    QList<int> out;
    for (int i = from; i >= to; --i)
        out << i;
    return out;
}

QList<int> countingUp(int from, int to)
{
    QList<int> out;
    for (int i = from; i <= to; ++i)
        out << i;
    return out;
}

struct Clip {
    QString path;
    int width = 0, height = 0;
    QList<QByteArray> reference;
};

struct FilePlayer : ::testing::Test {
    static Clip plain;  // 125 frames, a key frame every 10, no B-frames
    static Clip bFrames; // 60 frames, a key frame every 12, two B-frames in a row
    void* window = nullptr;
    Presents presents;

    static Clip make(const QString& name, int frames, int gop, int b)
    {
        Clip c{suitetest::tempBase() + "/" + name, 160, 120, {}};
        if (videocam::makeClip(c.path, c.width, c.height, frames, 25, gop, b))
            c.reference = videocam::referenceFrames(c.path);
        return c;
    }
    static void SetUpTestSuite()
    {
        setenv("REELVIEW_BASE_DIR", suitetest::tempBase().toUtf8().constData(), 1);
        plain = make("clip.264", 125, 10, 0);
        bFrames = make("bframes.h264", 60, 12, 2);
        ASSERT_EQ(plain.reference.size(), 125);
        ASSERT_EQ(bFrames.reference.size(), 60);
    }
    void TearDown() override
    {
        if (window)
            Dxrender_DestroyRecordingWindow(window);
    }

    // By default a window 4 pixels wider than the picture, so that it is shown
    // 1:1, whose presents go to `presents`.
    Reelview_t* open(const Clip& clip, Events* e, int windowWidth = 0, int windowHeight = 0,
                     DxrenderPresentObserver observer = Presents::observe, void* observerUser = nullptr)
    {
        window = Dxrender_CreateRecordingWindow(windowWidth ? windowWidth : clip.width + 4,
                                                windowHeight ? windowHeight : clip.height, DXRENDER_KIND_BGRA);
        presents.reference = clip.reference;
        presents.pictureWidth = clip.width;
        Dxrender_ObserveRecordingWindow(window, observer, observerUser ? observerUser : &presents);
        inArg_t a;
        strncpy(a.url, clip.path.toUtf8().constData(), sizeof a.url - 1);
        a.callback = onEvent;
        a.userData = e;
        a.hwnd = window;
        return Reelview_OpenUrl(a);
    }
    // Commands wait until the player has taken the previous one.
    static bool command(Reelview_t*& h, int value)
    {
        return waitFor([&] { return Reelview_ResetandPause(h, value) == 0; }, 2000);
    }
    // Plays backward from the picture shown now down to the first one.
    void playsBackwardToTheStart(Reelview_t*& h)
    {
        const int from = presents.last();
        ASSERT_GT(from, 0);
        const int before = presents.size();
        ASSERT_TRUE(command(h, 1));
        EXPECT_TRUE(waitFor([&] { return presents.last() == 0; }, 10000));
        sleepMs(200);
        // Every picture once, in order, across the group boundaries; at the
        // first picture play stops there.
        EXPECT_EQ(presents.since(before, from), countingDown(from - 1, 0));
    }
};
Clip FilePlayer::plain;
Clip FilePlayer::bFrames;

} // namespace

TEST_F(FilePlayer, PlaysForwardToTheEnd)
{
    Events e;
    Reelview_t* h = open(plain, &e);
    ASSERT_NE(h, nullptr);
    ASSERT_TRUE(waitFor([&] { return e.count(REELVIEW_EVENT_FILE_END) > 0; }, 15000));
    sleepMs(200);
    EXPECT_EQ(presents.since(0), countingUp(0, 124));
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
    Reelview_t* h = open(plain, &e);
    ASSERT_NE(h, nullptr);
    ASSERT_TRUE(waitFor([&] { return e.lastPosition() >= 1; }, 10000));
    // A second command right after the first is refused until the player has
    // taken the first (the player takes commands between pictures, so a few
    // tries rule out having fallen just between the two calls).
    bool refused = false;
    for (int i = 0; i < 3 && !refused; ++i) {
        ASSERT_TRUE(command(h, -1));
        refused = Reelview_ResetandPause(h, -1) == -1;
    }
    EXPECT_TRUE(refused);
    ASSERT_TRUE(command(h, -1)); // taken later
    sleepMs(100);
    const int paused = presents.last();
    EXPECT_GE(paused, 25);
    sleepMs(300);
    EXPECT_EQ(presents.last(), paused);

    // The seek target (the key frame at or before the middle) is shown once,
    // and play stays paused there.
    EXPECT_EQ(Reelview_SeekFile(h, 1.0), -1);
    EXPECT_EQ(Reelview_SeekFile(h, -0.1), -1);
    EXPECT_EQ(Reelview_SeekFile(h, 0.5), 0);
    EXPECT_TRUE(waitFor([&] { return presents.last() == 60; }, 3000));
    sleepMs(300);
    EXPECT_EQ(presents.last(), 60);

    playsBackwardToTheStart(h);

    // Forward again from there, to the end.
    ASSERT_TRUE(command(h, 0));
    EXPECT_TRUE(waitFor([&] { return e.count(REELVIEW_EVENT_FILE_END) > 0; }, 10000));
    sleepMs(200);
    EXPECT_EQ(presents.last(), 124);
    Reelview_CloseUrl(h);
}

TEST_F(FilePlayer, BFramesPlayWholeBothWaysAndSeekWhilePaused)
{
    Events e;
    Reelview_t* h = open(bFrames, &e);
    ASSERT_NE(h, nullptr);
    // Forward: every picture, the last ones too.
    ASSERT_TRUE(waitFor([&] { return e.count(REELVIEW_EVENT_FILE_END) > 0; }, 15000));
    sleepMs(200);
    EXPECT_EQ(presents.since(0), countingUp(0, 59));

    playsBackwardToTheStart(h);

    // Paused, a seek shows its target, not the picture shown before.
    ASSERT_TRUE(command(h, -1));
    EXPECT_EQ(Reelview_SeekFile(h, 0.55), 0); // frame 33: key frame 24
    EXPECT_TRUE(waitFor([&] { return presents.last() == 24; }, 3000));
    sleepMs(300);
    EXPECT_EQ(presents.last(), 24);
    // Forward from the seek: the pictures after it, in order.
    const int before = presents.size();
    ASSERT_TRUE(command(h, 0));
    EXPECT_TRUE(waitFor([&] { return presents.last() == 59; }, 10000));
    EXPECT_EQ(presents.since(before, 24), countingUp(25, 59));
    Reelview_CloseUrl(h);
}

TEST_F(FilePlayer, BackwardPlayDecodesTheNextGroupAhead)
{
    // Its measure is decoding time, which the sanitizer tree multiplies.
    if (qEnvironmentVariableIsSet("SUITE_SANITIZED"))
        GTEST_SKIP() << "timing check; decoding runs several times slower under the sanitizers";
    // Groups of 50 pictures of 1280 x 720, shown small. Backward play decodes a
    // group before it can show the group's first picture; the group below is
    // decoded meanwhile, so at a group boundary the next picture follows at
    // once instead of after the decoding of a whole group.
    Clip big{suitetest::tempBase() + "/big.264", 1280, 720, {}};
    // Encoded with x264's "veryfast" (twice as quick to make); decoding a
    // picture costs about what it does with the default preset.
    ASSERT_TRUE(videocam::makeClip(big.path, big.width, big.height, 100, 25, 50, 0, "veryfast"));
    // The picture of frame 50 (the last of the upper group) stays a second:
    // time enough for any decoding ahead.
    struct Slow {
        Presents* presents;
        std::atomic<int> stallAfter{-1}; // presents
        static void observe(void* user, const uint8_t* c, int32_t w, int32_t h)
        {
            auto* s = static_cast<Slow*>(user);
            Presents::observe(s->presents, c, w, h);
            if (s->presents->size() == s->stallAfter)
                sleepMs(1000);
        }
    } slow{&presents};
    Events e;
    Reelview_t* h = open(big, &e, 324, 180, Slow::observe, &slow); // shown small: only the times count
    ASSERT_NE(h, nullptr);
    // To the end the short way: the seek shows the upper group's key frame
    // (frame 50, position 2 s) and pauses; play goes on from there.
    ASSERT_TRUE(waitFor([&] { return e.count(REELVIEW_EVENT_FILE_INDEXED) == 1; }, 10000));
    ASSERT_EQ(Reelview_SeekFile(h, 0.99), 0);
    ASSERT_TRUE(waitFor([&] { return e.lastPosition() == 2; }, 10000));
    ASSERT_TRUE(command(h, 0));
    ASSERT_TRUE(waitFor([&] { return e.count(REELVIEW_EVENT_FILE_END) > 0; }, 20000));
    sleepMs(100);
    // Backward from frame 99: 98 down to 0, one present each.
    const int end = presents.size();
    slow.stallAfter = end + 49; // frame 50
    ASSERT_TRUE(command(h, 1));
    ASSERT_TRUE(waitFor([&] { return presents.size() == end + 99; }, 30000)) << presents.size() - end;
    ASSERT_TRUE(waitFor([&] { return e.lastPosition() == 0; }, 2000));
    Reelview_CloseUrl(h);

    std::lock_guard<std::mutex> g(presents.lock);
    const qint64 firstWait = presents.times[end] - presents.times[end - 1]; // the upper group decoded
    const qint64 boundary = presents.times[end + 49] - presents.times[end + 48] - 1000;
    // Decoding 50 such pictures on the spot takes several frame times.
    EXPECT_LT(boundary, 60) << "frame 49 came " << boundary << " ms after frame 50 had been shown a second; "
                             << "the first group took " << firstWait << " ms";
}

TEST_F(FilePlayer, RefusesMissingFilesAndSurvivesGarbage)
{
    Events e;
    Clip missing{suitetest::tempBase() + "/missing.264", 160, 120, {}};
    EXPECT_EQ(open(missing, &e), nullptr);
    Dxrender_DestroyRecordingWindow(window);
    Clip garbage{suitetest::tempBase() + "/garbage.h264", 160, 120, {}};
    QFile f(garbage.path);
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
