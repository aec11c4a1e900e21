// The camera stream receivers against real peers: ffmpeg's RTP over UDP, the
// simulated camera's TCP video framing, and GStreamer's STAP-A / FU-A payloader.
// What they hand over is decoded by ffmpeg and compared with ffmpeg's own
// decode of the clip.
#include "streamclient/CPSPackaging.h"
#include "streamclient/CRtpDemuxer.h"
#include "streamclient/Streamclient.h"

#include "testsupport.h"
#include "streamtest.h"
#include "videocam.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

struct Collector {
    std::mutex lock;
    QByteArray stream;
    QList<QByteArray> units;
    std::vector<float> deltas;
    std::vector<std::vector<uint8_t>> packets;
    int rawCalls = 0;
    int emptyRawCalls = 0;
    std::atomic<int> streamEnded{0};
    std::atomic<int> closeInsideResult{1};
    rtspcli_t* handle = nullptr; // for the close-inside-callback check

    int unitCount()
    {
        std::lock_guard<std::mutex> guard(lock);
        return units.size();
    }
};

int onEvent(int event, void* user)
{
    auto* c = static_cast<Collector*>(user);
    if (event == RTSP_EVENT_STREAM_ENDED)
        ++c->streamEnded;
    return 0;
}

void onData(const char* data, int length, void* user, float delta)
{
    auto* c = static_cast<Collector*>(user);
    if (c->handle && c->closeInsideResult == 1)
        c->closeInsideResult = Close_Rtsp(c->handle);
    std::lock_guard<std::mutex> guard(c->lock);
    c->stream.append(data, length);
    c->units << QByteArray(data, length);
    c->deltas.push_back(delta);
}

void onRaw(char* packet, int length, void* user)
{
    auto* c = static_cast<Collector*>(user);
    std::lock_guard<std::mutex> guard(c->lock);
    ++c->rawCalls;
    if (length == 0)
        ++c->emptyRawCalls;
    else
        c->packets.emplace_back(packet, packet + length);
}

Rtsp_inArg_t args(int mode, const QString& url, Collector* c, int32_t* socket = nullptr)
{
    Rtsp_inArg_t a{};
    strncpy(a.url, url.toUtf8().constData(), sizeof a.url - 1);
    strcpy(a.localIp, "0.0.0.0");
    a.eventCallback = onEvent;
    a.dataCallback = onData;
    a.mode = mode;
    a.socket = socket;
    a.userData = c;
    return a;
}

// A session receiving RTP over UDP on the loopback port `port`.
Rtsp_inArg_t udpArgs(int port, Collector* c)
{
    return args(RTSP_MODE_RTP_UDP, QString("rtp://127.0.0.1:%1").arg(port), c);
}

using streamtest::decodeHashes;
using streamtest::expectSameFrames;
using streamtest::Listener;
using streamtest::waitFor;

constexpr int kFps = 50;

struct Clip : ::testing::Test {
    static QString clip;
    static QStringList reference;
    static void SetUpTestSuite()
    {
        clip = suitetest::tempBase() + "/clip.mkv";
        // 50 frames at 50 a second: every case streams the whole clip in real time.
        if (!QFile::exists(clip)) {
            ASSERT_TRUE(videocam::makeClip(clip, 320, 240, 50, kFps));
        }
        reference = videocam::referenceHashes(clip);
        ASSERT_EQ(reference.size(), 50);
    }
};
QString Clip::clip;
QStringList Clip::reference;

} // namespace

TEST(Streamclient, RefusesBadRecordsAndHandles)
{
    Collector c;
    Rtsp_inArg_t a = args(RTSP_MODE_RTP_UDP, "rtp://127.0.0.1:45000", &c);
    a.eventCallback = nullptr;
    EXPECT_EQ(OpenRtspUrl(a), nullptr);

    const char* badUrls[] = {"", "rtp://127.0.0.1:0", "rtp://10.0.0.1", "rtp://1.1.1:5000",
                             "rtp://127.0.0.1:70000", "udp://127.0.0.1:5000",
                             "rtp://127.000000000000000000000000000.1:5000", "rtp://not-an-ip:5000"};
    for (const char* url : badUrls)
        EXPECT_EQ(OpenRtspUrl(args(RTSP_MODE_RTP_UDP, url, &c)), nullptr) << url;

    int32_t negative = -1;
    EXPECT_EQ(OpenRtspUrl(args(RTSP_MODE_CAMERA_TCP, "", &c, &negative)), nullptr);

    rtspcli_t* none = nullptr;
    EXPECT_EQ(Close_Rtsp(none), -1);
    rtspcli_t stranger{};
    rtspcli_t* strangerHandle = &stranger;
    EXPECT_EQ(Close_Rtsp(strangerHandle), -1);
    EXPECT_EQ(strangerHandle, &stranger);
    EXPECT_EQ(Invite(&stranger, nullptr, nullptr, 0), -1);
    EXPECT_EQ(Bye(nullptr, nullptr), -1);

    const int port = videocam::freeUdpPort();
    rtspcli_t* h = OpenRtspUrl(udpArgs(port, &c));
    ASSERT_NE(h, nullptr);
    char id[] = "a";
    char ip[] = "127.0.0.1";
    EXPECT_EQ(Invite(h, id, ip, 5000), 0);
    EXPECT_EQ(Bye(h, id), 0);
    // The port is taken while the session holds it.
    EXPECT_EQ(OpenRtspUrl(udpArgs(port, &c)),
              nullptr);
    EXPECT_EQ(Close_Rtsp(h), 0);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(Close_Rtsp(h), -1);
}

TEST(Streamclient, EmptyAndOversizeDatagramsAreDroppedNotFatal)
{
    Collector c;
    const int port = videocam::freeUdpPort();
    Rtsp_inArg_t a = udpArgs(port, &c);
    a.rawCallback = onRaw;
    rtspcli_t* h = OpenRtspUrl(a);
    ASSERT_NE(h, nullptr);
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const std::vector<char> empty, oversize(2000, 'x'), fine(100, 'y');
    for (const auto* d : {&empty, &oversize, &fine})
        sendto(fd, d->data(), d->size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    close(fd);
    EXPECT_TRUE(waitFor([&] { std::lock_guard<std::mutex> g(c.lock); return !c.packets.empty(); }, 3000));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_EQ(Close_Rtsp(h), 0);
    EXPECT_EQ(c.streamEnded, 0) << "an empty datagram does not end the stream";
    ASSERT_EQ(c.packets.size(), 1u) << "the oversize datagram is not handed on cut short";
    EXPECT_EQ(c.packets[0].size(), 100u);
    // Nothing is called once the close has returned.
    const int calls = c.rawCalls;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(c.rawCalls, calls);
}

TEST_F(Clip, RtpOverUdpFromFfmpegDecodesLikeTheClip)
{
    Collector c;
    const int port = videocam::freeUdpPort();
    rtspcli_t* h = OpenRtspUrl(udpArgs(port, &c));
    ASSERT_NE(h, nullptr);
    auto sender = videocam::startRtpSender(clip, port);
    ASSERT_TRUE(sender->finish(60000));
    waitFor([&] { return c.unitCount() >= 49; }, 3000);
    ASSERT_EQ(Close_Rtsp(h), 0);
    EXPECT_EQ(c.streamEnded, 0);

    const QString dir = suitetest::freshDir("udp");
    expectSameFrames(decodeHashes(dir + "/units.264", c.stream), reference);
    for (float d : c.deltas)
        EXPECT_NEAR(d, 1.0f / kFps, 1e-4f);

    // The same units packed as a program stream decode alike.
    CPSPackaging ps;
    ps.reset();
    QByteArray programStream;
    bool first = true;
    for (const QByteArray& unit : c.units) {
        std::vector<uint8_t> out(CPSPackaging::requiredSize(unit.size()));
        int len = 0;
        const auto* data = reinterpret_cast<const uint8_t*>(unit.constData());
        // The first unit carries the stream map; the clip's units begin with SPS at key frames.
        const bool key = first || (unit.size() > 4 && (unit[4] & 0x1F) == 7);
        first = false;
        const int n = key ? ps.packKeyFrame(data, unit.size(), out.data(), &len, 3600)
                          : ps.packFrame(data, unit.size(), out.data(), &len, 3600);
        ASSERT_GT(n, 0);
        programStream.append(reinterpret_cast<const char*>(out.data()), n);
    }
    expectSameFrames(decodeHashes(dir + "/units.mpg", programStream), reference);
}

TEST_F(Clip, RawCallbackReplacesUnitsAndReportsQuietPasses)
{
    Collector c;
    const int port = videocam::freeUdpPort();
    Rtsp_inArg_t a = udpArgs(port, &c);
    a.rawCallback = onRaw;
    rtspcli_t* h = OpenRtspUrl(a);
    ASSERT_NE(h, nullptr);
    auto sender = videocam::startRtpSender(clip, port);
    ASSERT_TRUE(sender->finish(60000));
    waitFor([&] { std::lock_guard<std::mutex> g(c.lock); return c.emptyRawCalls > 2; }, 3000);
    ASSERT_EQ(Close_Rtsp(h), 0);
    EXPECT_EQ(c.unitCount(), 0);
    EXPECT_GT(c.packets.size(), 50u);
    EXPECT_GT(c.emptyRawCalls, 0);
    for (const auto& p : c.packets)
        EXPECT_EQ(p[1] & 0x7F, 96);
}

TEST(Streamclient, GStreamerAggregationAndFragmentsDecodeLikeTheSource)
{
    const QString dir = suitetest::freshDir("gst");
    const QString source = dir + "/gst.264";
    Collector c;
    const int port = videocam::freeUdpPort();
    Rtsp_inArg_t a = udpArgs(port, &c);
    a.rawCallback = onRaw;
    rtspcli_t* h = OpenRtspUrl(a);
    ASSERT_NE(h, nullptr);
    const QString pipeline =
        QString("videotestsrc num-buffers=40 pattern=ball ! "
                "video/x-raw,width=160,height=120,framerate=25/1,format=I420 ! "
                "x264enc bframes=0 key-int-max=10 byte-stream=true ! "
                "video/x-h264,stream-format=byte-stream,alignment=au ! tee name=t "
                "t. ! queue ! filesink location=%1 "
                "t. ! queue ! rtph264pay mtu=300 aggregate-mode=zero-latency config-interval=-1 pt=96 ! "
                "udpsink host=127.0.0.1 port=%2 sync=true")
            .arg(source)
            .arg(port);
    ASSERT_TRUE(videocam::run("gst-launch-1.0", QStringList{"-q"} + QProcess::splitCommand(pipeline), 60000));
    waitFor([&] { std::lock_guard<std::mutex> g(c.lock); return c.emptyRawCalls > 2; }, 3000);
    ASSERT_EQ(Close_Rtsp(h), 0);

    CRtpDemuxer demuxer;
    ASSERT_TRUE(demuxer.open());
    int stapA = 0, fuA = 0;
    QByteArray stream;
    for (const auto& p : c.packets) {
        const int type = p.size() > 12 ? p[12] & 0x1F : 0;
        stapA += type == 24;
        fuA += type == 28;
        uint8_t* unit;
        int length, key, delta;
        if (demuxer.parse(p.data(), int(p.size()), &unit, &length, &key, &delta, 96, 90000))
            stream.append(reinterpret_cast<const char*>(unit), length);
    }
    EXPECT_GT(stapA, 0);
    EXPECT_GT(fuA, 0);
    expectSameFrames(decodeHashes(dir + "/units.264", stream), videocam::referenceHashes(source));
}

TEST_F(Clip, CameraTcpFramingDecodesLikeTheClipAndReportsTheEnd)
{
    Listener listener;
    ASSERT_GT(listener.port, 0);
    auto camera = videocam::startCamera(clip, listener.port);
    int32_t socketVar = listener.accept(10000);
    ASSERT_GE(socketVar, 0);
    Collector c;
    rtspcli_t* h = OpenRtspUrl(args(RTSP_MODE_CAMERA_TCP, "", &c, &socketVar));
    ASSERT_NE(h, nullptr);
    ASSERT_TRUE(camera->finish(60000));
    EXPECT_TRUE(waitFor([&] { return c.streamEnded > 0; }, 5000)) << "end of stream raised";
    EXPECT_EQ(c.streamEnded, 1);
    ASSERT_EQ(Close_Rtsp(h), 0);
    EXPECT_EQ(socketVar, -1) << "the session closed the socket and marked it";
    expectSameFrames(decodeHashes(suitetest::freshDir("tcp") + "/units.264", c.stream), reference);
}

TEST_F(Clip, CameraTcpSurvivesGarbageAndBadLengths)
{
    struct Case {
        QStringList options;
        bool lossless; // the fault is drained alone, so no packet is lost
    } cases[] = {
        {{"--garbage-every", "15", "--garbage-bytes", "16", "--pause-after-fault", "0.4"}, true},
        {{"--bad-length-every", "20", "--pause-after-fault", "0.4"}, true},
        {{"--garbage-every", "5", "--garbage-bytes", "3"}, false},
    };
    for (const Case& k : cases) {
        const std::string name = k.options.join(QChar(32)).toStdString();
        Listener listener;
        auto camera = videocam::startCamera(clip, listener.port, k.options);
        int32_t socketVar = listener.accept(10000);
        ASSERT_GE(socketVar, 0);
        Collector c;
        rtspcli_t* h = OpenRtspUrl(args(RTSP_MODE_CAMERA_TCP, "", &c, &socketVar));
        ASSERT_NE(h, nullptr);
        ASSERT_TRUE(camera->finish(60000));
        EXPECT_TRUE(waitFor([&] { return c.streamEnded > 0; }, 5000)) << name;
        ASSERT_EQ(Close_Rtsp(h), 0);
        EXPECT_EQ(socketVar, -1);
        const QStringList got = decodeHashes(suitetest::freshDir("garbage") + "/units.264", c.stream);
        if (k.lossless) {
            expectSameFrames(got, reference);
        } else {
            // Resynchronising drains what is waiting, so packets go; the stream goes on.
            EXPECT_GT(c.unitCount(), 25) << name;
            EXPECT_GE(got.size(), 10) << name;
        }
    }
}

TEST_F(Clip, CameraClosingEarlyRaisesTheEvent)
{
    Listener listener;
    auto camera = videocam::startCamera(clip, listener.port, {"--close-after", "40"});
    int32_t socketVar = listener.accept(10000);
    ASSERT_GE(socketVar, 0);
    Collector c;
    rtspcli_t* h = OpenRtspUrl(args(RTSP_MODE_CAMERA_TCP, "", &c, &socketVar));
    ASSERT_NE(h, nullptr);
    ASSERT_TRUE(camera->finish(60000));
    EXPECT_TRUE(waitFor([&] { return c.streamEnded > 0; }, 5000));
    ASSERT_EQ(Close_Rtsp(h), 0);
    EXPECT_EQ(socketVar, -1);
    EXPECT_GT(c.unitCount(), 0);
    EXPECT_LT(c.unitCount(), 49);
}

TEST(Streamclient, CloseJoinsAReaderStuckInASilentOrHalfFrame)
{
    for (bool halfFrame : {false, true}) {
        int pair[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
        int32_t socketVar = pair[0];
        Collector c;
        rtspcli_t* h = OpenRtspUrl(args(RTSP_MODE_CAMERA_TCP, "", &c, &socketVar));
        ASSERT_NE(h, nullptr);
        if (halfFrame) {
            const uint8_t head[] = {1, 2, 3, 4, 0xE8, 0x03, 0, 0, 0x80, 96, 0, 1};
            ASSERT_EQ(write(pair[1], head, sizeof head), ssize_t(sizeof head));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ASSERT_EQ(Close_Rtsp(h), 0);
        EXPECT_EQ(socketVar, -1);
        EXPECT_EQ(c.streamEnded, 0) << "a session being closed raises no event";
        close(pair[1]);
    }
}

TEST_F(Clip, CloseFromInsideACallbackIsRefused)
{
    Collector c;
    const int port = videocam::freeUdpPort();
    rtspcli_t* h = OpenRtspUrl(udpArgs(port, &c));
    ASSERT_NE(h, nullptr);
    c.handle = h;
    auto sender = videocam::startRtpSender(clip, port);
    EXPECT_TRUE(waitFor([&] { return c.closeInsideResult != 1; }, 20000));
    EXPECT_EQ(c.closeInsideResult, -1);
    EXPECT_NE(c.handle, nullptr);
    // Closed while the stream still flows: nothing is called afterwards.
    ASSERT_EQ(Close_Rtsp(h), 0);
    const int units = c.unitCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(c.unitCount(), units);
}
