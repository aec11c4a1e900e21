// The live RTP player end to end: ffmpeg sends the clip, the player hands
// over or presents pictures, and these match ffmpeg's own decode.
#include "playertest.h"

#include "dxrender/Dxrender.h"
#include "reelview/PlayerRoutines.h"

#include <QDir>
#include <QImage>

#include <cmath>

using namespace playertest;

namespace {

struct Clip : ::testing::Test {
    static QString clip;
    static QStringList reference;
    static QList<QByteArray> referenceFrames;
    static void SetUpTestSuite()
    {
        useBaseFolder(100);
        clip = suitetest::tempBase() + "/clip.mkv";
        // 50 frames at 50 a second: the cases stream the whole clip in real time.
        if (!QFile::exists(clip)) {
            ASSERT_TRUE(videocam::makeClip(clip, 320, 240, 50, 50));
        }
        reference = videocam::referenceHashes(clip);
        referenceFrames = videocam::referenceFrames(clip);
        ASSERT_EQ(reference.size(), 50);
        ASSERT_EQ(referenceFrames.size(), 50);
    }
    void* window = nullptr;
    void SetUp() override { window = Dxrender_CreateRecordingWindow(324, 240, DXRENDER_KIND_BGRA); }
    void TearDown() override { Dxrender_DestroyRecordingWindow(window); }
    static QString udpUrl(int port) { return QString("rtp://127.0.0.1:%1").arg(port); }
};
QString Clip::clip;
QStringList Clip::reference;
QList<QByteArray> Clip::referenceFrames;

int frameIndex(const QList<QByteArray>& frames, const QByteArray& picture)
{
    for (int i = 0; i < frames.size(); ++i)
        if (frames[i] == picture)
            return i;
    return -1;
}

// A picture file as packed BGRA rows (empty when it cannot be read).
QByteArray bgraOf(const QString& path)
{
    const QImage image = QImage(path).convertToFormat(QImage::Format_ARGB32);
    QByteArray out;
    for (int y = 0; y < image.height(); ++y)
        out.append(reinterpret_cast<const char*>(image.constScanLine(y)), image.width() * 4);
    return out;
}

// Mean absolute difference of the colour bytes of two BGRA pictures of one size.
double meanDifference(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size() || a.isEmpty())
        return 255;
    double sum = 0;
    for (int i = 0; i < a.size(); ++i)
        if (i % 4 != 3)
            sum += std::abs(int(uint8_t(a[i])) - int(uint8_t(b[i])));
    return sum / (a.size() / 4 * 3);
}

} // namespace

TEST(Reelview, RefusesBadRecordsAndHandles)
{
    useBaseFolder(100);
    Events e;
    void* window = Dxrender_CreateRecordingWindow(64, 64, DXRENDER_KIND_BGRA);
    struct Case {
        const char* url;
        bool hwnd, callback;
    } cases[] = {
        {"rtp://127.0.0.1:47001", false, true}, // no window, even for pictures to the callback
        {"rtp://127.0.0.1:47001", true, false}, // no callback
        {"rtmp://127.0.0.1/live", true, true},
        {"clip.mp4", true, true},
        {"clip.H26", true, true},
        {"rtp://", true, true},                 // the RTP player, but no address
        {"", true, true},                       // the RTP player, empty address
    };
    for (const Case& c : cases) {
        inArg_t a = record(c.url, &e, c.hwnd ? window : nullptr, 3);
        if (!c.callback)
            a.callback = nullptr;
        EXPECT_EQ(Reelview_OpenUrl(a), nullptr) << c.url;
    }
    // An RTSP server that is not there, and credentials longer than the
    // session takes: refused, not cut short.
    EXPECT_EQ(Reelview_OpenUrl(record("rtsp://127.0.0.1:1/live", &e, window, 3)), nullptr);
    inArg_t longUser = record("rtsp://127.0.0.1:1/live", &e, window, 3);
    memset(longUser.user, 'u', 100);
    EXPECT_EQ(Reelview_OpenUrl(longUser), nullptr);

    // The camera socket form without a socket.
    inArg_t a = record("", &e, window, 3);
    a.transport = 1;
    EXPECT_EQ(Reelview_OpenUrl(a), nullptr);
    // A window that is neither X nor recording.
    EXPECT_EQ(Reelview_OpenUrl(record("rtp://127.0.0.1:47002", &e, reinterpret_cast<void*>(0x7fff0001), 3)),
              nullptr);

    Reelview_t* none = nullptr;
    Reelview_t stranger{nullptr};
    Reelview_t* strangerHandle = &stranger;
    for (Reelview_t** h : {&none, &strangerHandle}) {
        Reelview_t* before = *h;
        Reelview_CloseUrl(*h);
        EXPECT_EQ(*h, before);
        Reelview_ChangeHandle(*h, window);
        EXPECT_EQ(Reelview_ScreenShot(*h, "x.png", SCREENSHOT_PNG), RORADIRAZID_ERROR);
        EXPECT_EQ(Reelview_Record(1, *h, "x.264", 1), RORADIRAZID_ERROR);
        EXPECT_EQ(Reelview_ResetandPause(*h, 0), 1);
        EXPECT_EQ(Reelview_SeekFile(*h, 0.5), 1);
    }

    inArg_t defaults;
    EXPECT_STREQ(defaults.localIp, "0.0.0.0");
    EXPECT_EQ(defaults.displayMode, 1);
    EXPECT_EQ(defaults.outputMode, 1);
    EXPECT_EQ(defaults.timeoutMs, 500);
    EXPECT_EQ(defaults.reserved, 1000);
    EXPECT_EQ(defaults.transport, 2);
    EXPECT_EQ(defaults.socket, nullptr);

    // A handle that opened answers the file operations with 0 and closes to null.
    Reelview_t* h = Reelview_OpenUrl(
        record(QString("rtp://127.0.0.1:%1").arg(videocam::freeUdpPort()), &e, window, 3));
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(Reelview_ResetandPause(h, 1), 0);
    EXPECT_EQ(Reelview_SeekFile(h, 0.5), 0);
    Reelview_CloseUrl(h);
    EXPECT_EQ(h, nullptr);
    Dxrender_DestroyRecordingWindow(window);
}

TEST_F(Clip, RtpUdpPicturesMatchFfmpegDecode)
{
    Events e;
    const int port = videocam::freeUdpPort();
    Reelview_t* h = Reelview_OpenUrl(record(udpUrl(port), &e, window, 3));
    ASSERT_NE(h, nullptr);
    auto sender = videocam::startRtpSender(clip, port);
    ASSERT_TRUE(sender->finish(60000));
    waitFor([&] { return e.pictures >= 49; }, 5000);
    Reelview_CloseUrl(h);
    EXPECT_EQ(h, nullptr);
    std::lock_guard<std::mutex> guard(e.lock);
    EXPECT_EQ(e.lastWidth, 320);
    EXPECT_EQ(e.lastHeight, 240);
    expectSameFrames(e.hashes, reference);
    EXPECT_EQ(e.streamFailed, 0);
}

TEST_F(Clip, Bgr24DevicePicturesMatchFfmpegDecode)
{
    void* bgrWindow = Dxrender_CreateRecordingWindow(324, 240, DXRENDER_KIND_BGR24);
    Events e;
    e.bytesPerPixel = 3;
    const int port = videocam::freeUdpPort();
    Reelview_t* h = Reelview_OpenUrl(record(udpUrl(port), &e, bgrWindow, 3));
    ASSERT_NE(h, nullptr);
    auto sender = videocam::startRtpSender(clip, port);
    ASSERT_TRUE(sender->finish(60000));
    waitFor([&] { return e.pictures >= 49; }, 5000);
    Reelview_CloseUrl(h);
    Dxrender_DestroyRecordingWindow(bgrWindow);
    std::lock_guard<std::mutex> guard(e.lock);
    expectSameFrames(e.hashes, videocam::referenceHashes(clip, "bgr24"));
}

TEST_F(Clip, CameraSocketPicturesMatchAndTheEndIsReported)
{
    Listener listener;
    auto camera = videocam::startCamera(clip, listener.port, {"--close-after", "60"});
    int32_t socketVar = listener.accept(10000);
    ASSERT_GE(socketVar, 0);
    Events e;
    inArg_t a = record("", &e, window, 3);
    a.transport = 1;
    a.socket = &socketVar;
    Reelview_t* h = Reelview_OpenUrl(a);
    ASSERT_NE(h, nullptr);
    ASSERT_TRUE(camera->finish(60000));
    EXPECT_TRUE(waitFor([&] { return e.streamFailed > 0; }, 5000)) << "event 5 after the camera left";
    waitFor([&] { std::lock_guard<std::mutex> g(e.lock); return e.hashes.size() >= 5; }, 3000);
    Reelview_CloseUrl(h);
    EXPECT_EQ(socketVar, -1);
    std::lock_guard<std::mutex> guard(e.lock);
    EXPECT_GT(e.hashes.size(), 5);
    EXPECT_LT(e.hashes.size(), 49);
    EXPECT_EQ(e.hashes, reference.mid(0, e.hashes.size()));
}

TEST_F(Clip, FittedPicturesAndWindowPresentation)
{
    // Output mode 2: pictures fitted to a 400 x 300 window, aspect kept.
    {
        void* wide = Dxrender_CreateRecordingWindow(400, 200, DXRENDER_KIND_BGRA);
        Events e;
        const int port = videocam::freeUdpPort();
        inArg_t a = record(udpUrl(port), &e, wide, 2);
        a.displayMode = 2;
        Reelview_t* h = Reelview_OpenUrl(a);
        ASSERT_NE(h, nullptr);
        auto sender = videocam::startRtpSender(clip, port);
        ASSERT_TRUE(waitFor([&] { return e.pictures >= 3; }, 20000));
        Reelview_CloseUrl(h);
        FitState expected;
        ASSERT_TRUE(FitPicture(2, 400, 200, 320, 240, expected));
        EXPECT_EQ(e.lastWidth, expected.scaledWidth);
        EXPECT_EQ(e.lastHeight, expected.scaledHeight);
        Dxrender_DestroyRecordingWindow(wide);
    }
    // Output mode 1: presented 1:1 into the window, then into a second window
    // after a change of handle; what the second window shows last is exactly
    // ffmpeg's decode of the last frame handed over.
    {
        void* second = Dxrender_CreateRecordingWindow(324, 240, DXRENDER_KIND_BGRA);
        Events e;
        const int port = videocam::freeUdpPort();
        Reelview_t* h = Reelview_OpenUrl(record(udpUrl(port), &e, window, 1));
        ASSERT_NE(h, nullptr);
        auto sender = videocam::startRtpSender(clip, port);
        int32_t first = 0, later = 0;
        ASSERT_TRUE(waitFor([&] {
            Dxrender_ReadRecordingWindow(window, nullptr, 0, &first);
            return first >= 10;
        }, 20000));
        Reelview_ChangeHandle(h, second);
        ASSERT_TRUE(sender->finish(60000));
        waitFor([&] {
            Dxrender_ReadRecordingWindow(window, nullptr, 0, &first);
            Dxrender_ReadRecordingWindow(second, nullptr, 0, &later);
            return first + later >= 49;
        }, 5000);
        Reelview_CloseUrl(h);
        EXPECT_EQ(first + later, 49);
        EXPECT_GT(later, 0);
        EXPECT_EQ(e.pictures, 0) << "presented, not handed over";
        QByteArray content(324 * 240 * 4, 0);
        Dxrender_ReadRecordingWindow(second, reinterpret_cast<uint8_t*>(content.data()),
                                     content.size(), nullptr);
        QByteArray shown;
        for (int y = 0; y < 240; ++y)
            shown.append(content.mid(y * 324 * 4, 320 * 4));
        EXPECT_EQ(frameIndex(referenceFrames, shown), 48);
        Dxrender_DestroyRecordingWindow(second);
    }
}

TEST_F(Clip, ScreenshotsAndRecordings)
{
    const QString dir = suitetest::freshDir("shots");
    Events e;
    e.keepFrames = true;
    const int port = videocam::freeUdpPort();
    Reelview_t* h = Reelview_OpenUrl(record(udpUrl(port), &e, window, 3));
    ASSERT_NE(h, nullptr);
    const QString recording = dir + "/rec.264";
    // Toggled: whatever `on` says, the first call starts recording.
    EXPECT_EQ(Reelview_Record(0, h, recording.toUtf8().constData(), 0), RORADIRAZID_ERROR);

    // Only one RTP player records at a time.
    Events other;
    Reelview_t* second = Reelview_OpenUrl(record(udpUrl(videocam::freeUdpPort()), &other, window, 3));
    ASSERT_NE(second, nullptr);
    Reelview_Record(0, second, (dir + "/second.264").toUtf8().constData(), 1);
    EXPECT_FALSE(QFile::exists(dir + "/second.264"));
    Reelview_CloseUrl(second);

    // Looped, so that the stream outlasts the picture requests.
    auto sender = videocam::startRtpSender(clip, port, 2);
    ASSERT_TRUE(waitFor([&] { return e.pictures >= 5; }, 20000));
    struct Shot {
        QString name;
        flashPlayScreenshotType type;
        bool ok;
        double tolerance; // mean colour difference to the frame handed over
    } shots[] = {{"s.jpg", SCREENSHOT_JPEG, true, 6.0},
                 {"s.bmp", SCREENSHOT_BMP, true, 0.0},
                 {"s.png", SCREENSHOT_PNG, true, 0.0},
                 {"missing/s.png", SCREENSHOT_PNG, false, 0.0}};
    for (const Shot& s : shots) {
        SCOPED_TRACE(s.name.toStdString());
        const QString path = dir + "/" + s.name;
        const int before = s.ok ? e.saved.size() : e.failed.size();
        EXPECT_EQ(Reelview_ScreenShot(h, path.toUtf8().constData(), s.type), RORADIRAZID_OK);
        ASSERT_TRUE(waitFor([&] {
            std::lock_guard<std::mutex> g(e.lock);
            return (s.ok ? e.saved.size() : e.failed.size()) > before
                   && (!s.ok || e.frames.size() > e.savedAt.last());
        }, 10000));
        std::lock_guard<std::mutex> g(e.lock);
        EXPECT_EQ(s.ok ? e.saved.last() : e.failed.last(), path);
        EXPECT_EQ(QFile::exists(path), s.ok);
        if (!s.ok)
            continue;
        // The picture saved is the stream's frame handed over with it: the
        // lossless ones to the byte, and that frame is ffmpeg's decode of the clip.
        const QByteArray shot = bgraOf(path);
        const QByteArray frame = e.frames[e.savedAt.last()];
        ASSERT_EQ(shot.size(), 320 * 240 * 4);
        EXPECT_LE(meanDifference(shot, frame), s.tolerance);
        EXPECT_GE(frameIndex(referenceFrames, frame), 0);
        if (s.tolerance == 0.0)
            EXPECT_EQ(frameIndex(referenceFrames, shot), frameIndex(referenceFrames, frame));
    }

    ASSERT_TRUE(sender->finish(60000));
    waitFor([&] { return e.pictures >= 149; }, 5000);
    EXPECT_EQ(Reelview_Record(0, h, nullptr, 0), RORADIRAZID_ERROR); // stops
    Reelview_CloseUrl(h);

    QFile rec(recording);
    ASSERT_TRUE(rec.open(QIODevice::ReadOnly));
    EXPECT_TRUE(rec.read(5) == QByteArray("\x00\x00\x00\x01\x67", 5));
    rec.close();
    const QStringList recorded = videocam::referenceHashes(recording);
    ASSERT_GE(recorded.size(), 10);
    // The recording begins at a key frame and holds the frames that followed.
    const QStringList looped = reference + reference + reference;
    const int first = looped.indexOf(recorded.first());
    ASSERT_GE(first, 0);
    EXPECT_EQ(first % 10, 0);
    EXPECT_EQ(recorded, looped.mid(first, recorded.size()));
}

TEST_F(Clip, PictureAskedForInsideTheSavedEventIsSavedToo)
{
    // The callback of a saved picture asks for the next one: saved as well,
    // and close still returns.
    const QString dir = suitetest::freshDir("shotinside");
    Events e;
    const int port = videocam::freeUdpPort();
    Reelview_t* h = Reelview_OpenUrl(record(udpUrl(port), &e, window, 3));
    ASSERT_NE(h, nullptr);
    const QByteArray second = (dir + "/second.png").toUtf8();
    std::atomic<int> asked{0};
    e.inside = [&](int32_t event) {
        if (event == REELVIEW_EVENT_PICTURE_SAVED && asked++ == 0)
            Reelview_ScreenShot(h, second.constData(), SCREENSHOT_PNG);
    };
    auto sender = videocam::startRtpSender(clip, port, 1);
    ASSERT_TRUE(waitFor([&] { return e.pictures >= 5; }, 20000));
    EXPECT_EQ(Reelview_ScreenShot(h, (dir + "/first.png").toUtf8().constData(), SCREENSHOT_PNG), RORADIRAZID_OK);
    const bool both = waitFor([&] {
        std::lock_guard<std::mutex> g(e.lock);
        return e.saved.size() == 2;
    }, 10000);
    EXPECT_TRUE(both) << "the second picture was never saved";
    // Closed on a thread of its own, so that a player stuck in its callback
    // fails the test instead of hanging it.
    std::atomic<bool> closed{false};
    std::thread closer([&] {
        Reelview_CloseUrl(h);
        closed = true;
    });
    const bool returned = waitFor([&] { return closed.load(); }, 10000);
    EXPECT_TRUE(returned) << "close never returned";
    if (!returned) {
        closer.detach();
        return;
    }
    closer.join();
    EXPECT_EQ(h, nullptr);
    std::lock_guard<std::mutex> g(e.lock);
    EXPECT_EQ(e.saved, QStringList({dir + "/first.png", dir + "/second.png"}));
    EXPECT_TRUE(QFile::exists(dir + "/second.png"));
}

TEST_F(Clip, CloseFromInsideTheCallbackIsRefused)
{
    Events e;
    const int port = videocam::freeUdpPort();
    Reelview_t* h = Reelview_OpenUrl(record(udpUrl(port), &e, window, 3));
    ASSERT_NE(h, nullptr);
    e.closeInside = &h;
    auto sender = videocam::startRtpSender(clip, port);
    ASSERT_TRUE(waitFor([&] { return e.closeInsideTried.load(); }, 20000));
    EXPECT_TRUE(e.closeInsideKeptHandle);
    e.closeInside = nullptr;
    // Closed while the stream still flows: nothing is called afterwards.
    Reelview_CloseUrl(h);
    EXPECT_EQ(h, nullptr);
    const int pictures = e.pictures;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(e.pictures, pictures);
}
