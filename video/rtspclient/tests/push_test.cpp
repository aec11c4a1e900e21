// The H.264 push sender: a file pushed to a media-server sink in the push
// framing decodes to the file's frames; units are cut into RTP exactly; a
// missing file or an unreachable server fails cleanly.
#include "streamclient/Streamclient.h"

#include "rtsppeers.h"
#include "testsupport.h"
#include "streamtest.h"
#include "videocam.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const int kPushMode = 9; // any mode above 3 opens the push sender

struct Events {
    std::atomic<int> fileSent{0};
    std::atomic<int> other{0};
};

int onEvent(int event, void* user)
{
    auto* e = static_cast<Events*>(user);
    if (event == RTSP_EVENT_FILE_SENT)
        ++e->fileSent;
    else
        ++e->other;
    return 0;
}

Rtsp_inArg_t pushArgs(const QString& path, Events* e)
{
    Rtsp_inArg_t a{};
    strncpy(a.url, path.toUtf8().constData(), sizeof a.url - 1);
    a.eventCallback = onEvent;
    a.mode = kPushMode;
    a.userData = e;
    return a;
}

using streamtest::waitFor;

// A media server in the test: takes one sender, its hello and its frames.
struct Sink {
    int fd = -1;
    int port = 0;
    std::string hello;
    std::vector<std::vector<uint8_t>> packets;
    bool badFrame = false;
    std::thread thread;

    Sink()
    {
        fd = loopback::bindFree(SOCK_STREAM, &port);
        thread = std::thread([this] { run(); });
    }
    ~Sink()
    {
        if (thread.joinable())
            thread.join();
        close(fd);
    }
    static bool readExact(int c, uint8_t* p, size_t n) { return loopback::readExact(c, p, n, 10000); }
    void run()
    {
        const int c = loopback::acceptWithin(fd, 10000);
        if (c < 0)
            return;
        uint8_t h[40];
        if (readExact(c, h, 40))
            hello.assign(reinterpret_cast<char*>(h), 40);
        for (;;) {
            uint8_t head[13] = {};
            if (!readExact(c, head, 12))
                break;
            if (memcmp(head, "ZUNK", 4) != 0) {
                badFrame = true;
                break;
            }
            const int length = atoi(reinterpret_cast<char*>(head + 4));
            std::vector<uint8_t> packet(static_cast<size_t>(length), 0);
            if (!readExact(c, packet.data(), packet.size()))
                break;
            packets.push_back(packet);
        }
        close(c);
    }
};

void expectRunOf(const QStringList& got, const QStringList& reference, int atLeast)
{
    ASSERT_GE(got.size(), atLeast);
    const int first = reference.indexOf(got.front());
    ASSERT_GE(first, 0);
    EXPECT_EQ(got, reference.mid(first, got.size()));
}

} // namespace

TEST(PushSender, PushedFileDecodesToItsFrames)
{
    const QString clip = suitetest::tempBase() + "/push.264";
    ASSERT_TRUE(videocam::makeClip(clip, 320, 240, 50));
    const QStringList reference = videocam::referenceHashes(clip);
    ASSERT_EQ(reference.size(), 50);

    const QString dir = suitetest::freshDir("pushsink");
    auto sink = rtsppeers::startPushSink(dir, {"--idle", "2"});
    const int port = sink->waitPort();
    ASSERT_GT(port, 0);
    Events e;
    rtspcli_t* h = OpenRtspUrl(pushArgs(clip, &e));
    ASSERT_NE(h, nullptr);
    char id[] = "pusher-01";
    char ip[] = "127.0.0.1";
    EXPECT_EQ(Invite(h, id, ip, port), 1);
    EXPECT_EQ(Invite(h, id, ip, port), 0);
    EXPECT_TRUE(waitFor([&] { return e.fileSent.load() == 1; }, 20000));
    EXPECT_EQ(Close_Rtsp(h), 0);
    ASSERT_TRUE(sink->finish(30000));
    EXPECT_TRUE(sink->lines().contains("HELLO pusher-01"));
    QFile f(dir + "/hashes.txt");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    expectRunOf(QString::fromLatin1(f.readAll()).split('\n', Qt::SkipEmptyParts), reference, 30);
    EXPECT_EQ(e.fileSent.load(), 1);
    EXPECT_EQ(e.other.load(), 0);
}

TEST(PushSender, CutsUnitsIntoRtp)
{
    // Fillers first, so that the server is invited before the units that count.
    const int fillers = 25;
    const int sizes[] = {1400, 2801, 2800, 1401, 5};
    QByteArray file;
    std::vector<QByteArray> units;
    for (int i = 0; i < fillers; ++i)
        file += QByteArray("\x00\x00\x00\x01\x06\x05\x01\x80", 8);
    for (int size : sizes) {
        QByteArray unit(size, '\x11');
        unit[0] = char(0x41);
        unit[size - 1] = char(0x22);
        units.push_back(unit);
        file += QByteArray("\x00\x00\x01", 3) + unit;
    }
    const QString path = suitetest::tempBase() + "/cuts.h264";
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(file);
    f.close();

    Sink sink;
    Events e;
    rtspcli_t* h = OpenRtspUrl(pushArgs(path, &e));
    ASSERT_NE(h, nullptr);
    char id[] = "cutter";
    char ip[] = "127.0.0.1";
    ASSERT_EQ(Invite(h, id, ip, sink.port), 1);
    ASSERT_TRUE(waitFor([&] { return e.fileSent.load() == 1; }, 10000));
    sink.thread.join();
    EXPECT_EQ(Close_Rtsp(h), 0);

    EXPECT_EQ(sink.hello, std::string("ZUNKcutter") + std::string(30, '\0'));
    EXPECT_FALSE(sink.badFrame);
    // The last 8 packets: 1 + 2 + 2 + 2 + 1.
    ASSERT_GE(sink.packets.size(), 8u);
    std::vector<std::vector<uint8_t>> tail(sink.packets.end() - 8, sink.packets.end());
    const int expectedLengths[] = {1412, 1414, 1414, 1414, 1413, 1413, 15, 17};
    const bool markers[] = {true, false, true, false, true, false, true, true};
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        const std::vector<uint8_t>& p = tail[size_t(i)];
        ASSERT_EQ(int(p.size()), expectedLengths[i]);
        EXPECT_EQ(p[0], 0x80);
        EXPECT_EQ(p[1], (markers[i] ? 0x80 : 0) | 96);
        EXPECT_EQ((p[8] << 24) | (p[9] << 16) | (p[10] << 8) | p[11], 10);
    }
    // Sequence numbers run on without gaps; every unit has its own timestamp.
    for (size_t i = 1; i < sink.packets.size(); ++i)
        EXPECT_EQ((sink.packets[i][2] << 8 | sink.packets[i][3]),
                  ((sink.packets[i - 1][2] << 8 | sink.packets[i - 1][3]) + 1) & 0xffff);
    auto timestamp = [](const std::vector<uint8_t>& p) {
        return uint32_t(p[4]) << 24 | uint32_t(p[5]) << 16 | uint32_t(p[6]) << 8 | p[7];
    };
    EXPECT_EQ(timestamp(tail[7]), uint32_t(3600 * (fillers + 5)));
    EXPECT_EQ(timestamp(tail[1]), timestamp(tail[2]));
    // The fragments put back together are the units.
    int next = 0;
    for (size_t u = 0; u < units.size(); ++u) {
        QByteArray rebuilt;
        const std::vector<uint8_t>& p = tail[size_t(next)];
        if ((p[12] & 0x1f) != 28) {
            rebuilt = QByteArray(reinterpret_cast<const char*>(p.data() + 12), int(p.size()) - 12);
            ++next;
        } else {
            EXPECT_EQ(p[13] & 0x80, 0x80);
            rebuilt.append(char((p[12] & 0x60) | (p[13] & 0x1f)));
            for (;;) {
                const std::vector<uint8_t>& q = tail[size_t(next++)];
                rebuilt.append(reinterpret_cast<const char*>(q.data() + 14), int(q.size()) - 14);
                if (q[13] & 0x40)
                    break;
                EXPECT_EQ(q[13] & 0x40, 0);
            }
        }
        EXPECT_EQ(rebuilt, units[u]) << u;
    }
}

TEST(PushSender, FailsCleanly)
{
    Events e;
    EXPECT_EQ(OpenRtspUrl(pushArgs("", &e)), nullptr);
    EXPECT_EQ(OpenRtspUrl(pushArgs(QString(300, 'a'), &e)), nullptr);

    // A missing file ends the push with event 4; the process lives on.
    rtspcli_t* h = OpenRtspUrl(pushArgs(suitetest::tempBase() + "/missing.264", &e));
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(waitFor([&] { return e.fileSent.load() == 1; }, 5000));
    char id[] = "x";
    char longId[] = "0123456789012345678901234567890123456789";
    char ip[] = "127.0.0.1";
    char badIp[] = "not-an-address";
    EXPECT_EQ(Bye(h, id), 0);
    EXPECT_EQ(Invite(h, id, badIp, 80), 0);
    EXPECT_EQ(Invite(h, longId, ip, 9), 0);
    // A port that nobody listens on refuses the connection.
    const int bound = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    bind(bound, reinterpret_cast<sockaddr*>(&a), sizeof a);
    getsockname(bound, reinterpret_cast<sockaddr*>(&a), &len);
    EXPECT_EQ(Invite(h, id, ip, ntohs(a.sin_port)), 0);
    close(bound);
    EXPECT_EQ(Close_Rtsp(h), 0);
}
