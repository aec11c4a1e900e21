// The RTSP live player against GStreamer's RTSP server, and the HTTP-FLV
// player against a server piping ffmpeg's FLV, with its refused variants.
#include "reelview/Reelview.h"

#include <dxrender/Dxrender.h>

#include "rtsppeers.h"
#include "testsupport.h"
#include "videocam.h"
#include "streamtest.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <QCryptographicHash>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

// Collects what the player's callback reports. The callback changes the lists and counters under
// lock, so a test must hold it to read them while the player runs; packets is atomic and can be
// read without it.
struct Events {
    std::mutex lock;
    QList<std::tuple<int, int, int>> all; // event, a, b (not pictures)
    QStringList hashes;
    std::atomic<int> packets{0};
    // Lending: event 8 gets one of two buffers of ours in turn; pictures that
    // came in the buffer last lent, and in any other buffer.
    bool lend = false;
    std::vector<uint8_t> lent[2];
    int turn = 0, inLent = 0, inOther = 0;

    int count(int event)
    {
        std::lock_guard<std::mutex> g(lock);
        int n = 0;
        for (const auto& e : all)
            n += std::get<0>(e) == event;
        return n;
    }
};

// For a buffer request, data is the place where the pointer to the lent buffer is written; for a
// picture it is the pixels, a by b with 4 bytes each. Without lending, the request writes nothing
// and the player keeps to its own buffer.
int onEvent(int32_t event, void* user, char* data, int32_t, int32_t a, int32_t b, float, float)
{
    auto* e = static_cast<Events*>(user);
    std::lock_guard<std::mutex> g(e->lock);
    if (event == REELVIEW_EVENT_PICTURE_BUFFER) {
        if (e->lend) {
            // turn is raised first, so the first request lends lent[1] and the second lent[0]. The
            // picture branch finds the same buffer again because it uses turn unchanged.
            std::vector<uint8_t>& buffer = e->lent[++e->turn % 2];
            buffer.assign(size_t(a) * size_t(b) * 4, 0);
            *reinterpret_cast<uint8_t**>(data) = buffer.data();
        }
        return 0;
    }
    if (event == REELVIEW_EVENT_PICTURE) {
        (reinterpret_cast<uint8_t*>(data) == e->lent[e->turn % 2].data() ? e->inLent : e->inOther)++;
        e->hashes << QString::fromLatin1(
            QCryptographicHash::hash(QByteArray(data, a * b * 4), QCryptographicHash::Md5).toHex());
        return 0;
    }
    if (event == REELVIEW_EVENT_PACKET)
        ++e->packets;
    else
        e->all.append({event, a, b});
    return 0;
}

using streamtest::waitFor;

inArg_t record(const QString& url, Events* events, void* hwnd, int outputMode)
{
    inArg_t a;
    strncpy(a.url, url.toUtf8().constData(), sizeof a.url - 1);
    a.callback = onEvent;
    a.userData = events;
    a.hwnd = hwnd;
    a.outputMode = outputMode;
    a.timeoutMs = 2000;
    return a;
}

int frameIndex(const QList<QByteArray>& frames, const QByteArray& picture)
{
    for (int i = 0; i < frames.size(); ++i)
        if (frames[i] == picture)
            return i;
    return -1;
}

// The clip and its reference frames are made once for the whole suite, while each test gets a
// window of its own, so no picture or count carries over between tests.
struct Streams : ::testing::Test {
    static QString clip;
    static QStringList reference;
    static QList<QByteArray> referenceFrames;
    void* window = nullptr;

    static void SetUpTestSuite()
    {
        // Set before any player opens; the tests below write the settings file to this folder and
        // expect the channel logs in it.
        setenv("REELVIEW_BASE_DIR", suitetest::tempBase().toUtf8().constData(), 1);
        clip = suitetest::tempBase() + "/clip.mkv";
        // 50 frames at 50 a second: every server streams the whole clip in real time.
        ASSERT_TRUE(videocam::makeClip(clip, 320, 240, 50, 50));
        reference = videocam::referenceHashes(clip);
        referenceFrames = videocam::referenceFrames(clip);
        ASSERT_EQ(reference.size(), 50);
        ASSERT_EQ(referenceFrames.size(), 50);
    }
    // The window is 324 wide because the player's stretch keeps a margin of 4: the picture then
    // fills 320 columns unscaled, which a byte-for-byte comparison needs.
    void SetUp() override { window = Dxrender_CreateRecordingWindow(324, 240, DXRENDER_KIND_BGRA); }
    void TearDown() override { Dxrender_DestroyRecordingWindow(window); }

    QByteArray shown()
    {
        QByteArray content(324 * 240 * 4, 0);
        Dxrender_ReadRecordingWindow(window, reinterpret_cast<uint8_t*>(content.data()),
                                     content.size(), nullptr);
        QByteArray picture;
        // A window row has 324 * 4 = 1296 bytes, of which the first 1280 are picture; the margin
        // is cut off.
        for (int y = 0; y < 240; ++y)
            picture.append(content.mid(y * 324 * 4, 320 * 4));
        return picture;
    }
};
QString Streams::clip;
QStringList Streams::reference;
QList<QByteArray> Streams::referenceFrames;

} // namespace

// The pictures handed over are the clip's, in the player's buffer or, when
// the callback lends one for each picture, in that buffer.
TEST_F(Streams, RtspPlaysThroughTheLivePlayer)
{
    for (const bool lend : {false, true}) {
        auto server = rtsppeers::startRtspServer(clip, {"--auth", "digest", "--lifetime", "20"});
        const int port = server->waitPort();
        ASSERT_GT(port, 0);
        Events e;
        e.lend = lend;
        inArg_t a = record(QString("rtsp://127.0.0.1:%1/live").arg(port), &e, window, 3);
        strcpy(a.user, "admin");
        strcpy(a.password, "secret");
        Reelview_t* h = Reelview_OpenUrl(a);
        ASSERT_NE(h, nullptr);
        // Running into the timeout is no failure by itself; the size check below decides, with
        // room for dropped frames.
        waitFor([&] { std::lock_guard<std::mutex> g(e.lock); return e.hashes.size() >= 49; }, 15000);
        Reelview_CloseUrl(h);
        // Taken only after the close, so that callbacks running during it can still get the lock.
        std::lock_guard<std::mutex> g(e.lock);
        ASSERT_GE(e.hashes.size(), 45) << lend; // a live player may drop a backlog
        // Playing must start at the clip's first frame. Later pictures need only be some frame of
        // the clip, since a drop leaves a gap.
        const int first = reference.indexOf(e.hashes.front());
        EXPECT_EQ(first, 0) << lend;
        for (const QString& hash : e.hashes)
            EXPECT_GE(reference.indexOf(hash), 0) << lend;
        EXPECT_EQ(e.inLent, lend ? e.hashes.size() : 0);
        EXPECT_EQ(e.inOther, lend ? 0 : e.hashes.size());
    }
}

TEST_F(Streams, FlvPlaysAndPresents)
{
    auto server = rtsppeers::startFlvServer(clip);
    const int port = server->waitPort();
    ASSERT_GT(port, 0);
    // Turns the channel log on for this test. The file is removed at the end because the next test
    // expects an empty log without it.
    QFile ini(suitetest::tempBase() + "/RoradIrazid.ini");
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[LOG]\r\nENABLE=1\r\n");
    ini.close();
    Events e;
    inArg_t a = record(QString("http://localhost:%1/live/a.flv?x=1").arg(port), &e, window, 3);
    a.channel = 3;
    Reelview_t* h = Reelview_OpenUrl(a);
    ASSERT_NE(h, nullptr);
    int32_t presented = 0;
    waitFor([&] {
        Dxrender_ReadRecordingWindow(window, nullptr, 0, &presented);
        return presented >= 50;
    }, 15000);
    EXPECT_EQ(e.packets.load(), 50);
    EXPECT_EQ(presented, 50);
    EXPECT_EQ(frameIndex(referenceFrames, shown()), 49);
    Reelview_CloseUrl(h);
    EXPECT_EQ(h, nullptr);
    EXPECT_TRUE(e.hashes.isEmpty()) << "presented, never handed over";
    const QStringList lines = server->lines();
    EXPECT_TRUE(lines.contains("GET /live/a.flv?x=1"));
    EXPECT_TRUE(lines.contains("HOST localhost"));
    QFile log(suitetest::tempBase() + "/channel_3.log");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    // The two texts report that the HTTP GET is being sent and that the FLV metadata has arrived.
    EXPECT_TRUE(text.contains("开始发送http get 请求!")) << text.toStdString();
    EXPECT_TRUE(text.contains("接收到flv metadata信息!")) << text.toStdString();
    QFile::remove(ini.fileName());
}

TEST_F(Streams, FlvRefusesBadAnswers)
{
    for (const char* variant : {"content-length", "http10", "chunked", "bad-first-tag"}) {
        SCOPED_TRACE(variant);
        auto server = rtsppeers::startFlvServer(clip, {"--variant", variant});
        const int port = server->waitPort();
        ASSERT_GT(port, 0);
        Events e;
        // The open must return a handle for these variants too; the refusal shows later, as zero
        // packets.
        Reelview_t* h = Reelview_OpenUrl(
            record(QString("http://127.0.0.1:%1/live/a.flv").arg(port), &e, window, 1));
        ASSERT_NE(h, nullptr);
        // Waiting for the server to end before the close means that zero packets come from a
        // refusal and not from closing too early.
        EXPECT_TRUE(server->finish(15000));
        Reelview_CloseUrl(h);
        EXPECT_EQ(e.packets.load(), 0);
        // Without the LOG switch the channel log exists and stays empty.
        QFile log(suitetest::tempBase() + "/channel_0.log");
        EXPECT_TRUE(log.exists());
        EXPECT_EQ(log.size(), 0);
    }
    Events e;
    // The open itself refuses these: no path, a port above 65535, port 0, no host, and a line
    // break in the address.
    for (const char* url : {"http://127.0.0.1:8080", "http://127.0.0.1:123456/a", "http://127.0.0.1:0/a",
                            "http:///a", "http://127.0.0.1:80/a\r\nX-Injected: 1"})
        EXPECT_EQ(Reelview_OpenUrl(record(url, &e, window, 1)), nullptr) << url;
}
