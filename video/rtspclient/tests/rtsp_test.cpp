// The RTSP sessions against GStreamer's RTSP server: interleaved TCP and UDP
// transports, Basic and Digest authorisation, a session timeout shorter than
// the stream, and forwarding to a push-framing sink. What the sessions hand
// over is decoded by ffmpeg and compared with ffmpeg's own decode of the clip.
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
#include <mutex>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

struct Collector {
    std::mutex lock;
    QByteArray stream;
    int units = 0;
    int rawPackets = 0;
    std::atomic<int> ended{0};
};

int onEvent(int event, void* user)
{
    if (event == RTSP_EVENT_STREAM_ENDED)
        ++static_cast<Collector*>(user)->ended;
    return 0;
}

void onData(const char* data, int length, void* user, float)
{
    auto* c = static_cast<Collector*>(user);
    std::lock_guard<std::mutex> guard(c->lock);
    c->stream.append(data, length);
    ++c->units;
}

void onRaw(char*, int, void* user)
{
    auto* c = static_cast<Collector*>(user);
    std::lock_guard<std::mutex> guard(c->lock);
    ++c->rawPackets;
}

Rtsp_inArg_t args(int mode, const QString& url, Collector* c, const char* user = "",
                  const char* password = "")
{
    Rtsp_inArg_t a{};
    strncpy(a.url, url.toUtf8().constData(), sizeof a.url - 1);
    strncpy(a.user, user, sizeof a.user - 1);
    strncpy(a.password, password, sizeof a.password - 1);
    strcpy(a.localIp, "127.0.0.1");
    a.eventCallback = onEvent;
    a.dataCallback = onData;
    a.mode = mode;
    a.userData = c;
    return a;
}

// These sessions are polled less often than the receivers.
bool waitFor(const std::function<bool()>& pred, int ms) { return streamtest::waitFor(pred, ms, 20); }

using streamtest::decodeHashes;
using streamtest::expectSameFrames;

// The long clip lasts 8 s: longer than a session lives without keep-alives on
// the servers below (3 s timeout and 2 s grace).
constexpr int longFrames = 200;

struct Clips : ::testing::Test {
    static QString shortClip, fastClip, longClip;
    static QStringList shortReference, fastReference, longReference;
    static void SetUpTestSuite()
    {
        shortClip = suitetest::tempBase() + "/short.mkv";
        fastClip = suitetest::tempBase() + "/fast.mkv";
        longClip = suitetest::tempBase() + "/long.mkv";
        ASSERT_TRUE(videocam::makeClip(shortClip, 320, 240, 50));
        // The same 50 frames in one second, for the runs that play a clip whole
        // once per authorisation.
        ASSERT_TRUE(videocam::makeClip(fastClip, 320, 240, 50, 50));
        ASSERT_TRUE(videocam::makeClip(longClip, 160, 120, longFrames));
        shortReference = videocam::referenceHashes(shortClip);
        fastReference = videocam::referenceHashes(fastClip);
        longReference = videocam::referenceHashes(longClip);
        ASSERT_EQ(shortReference.size(), 50);
        ASSERT_EQ(fastReference.size(), 50);
        ASSERT_EQ(longReference.size(), longFrames);
    }

    QString url(int port, const QString& credentials = {})
    {
        const QString userPart = credentials.isEmpty() ? QString() : credentials + "@";
        return "rtsp://" + userPart + QString("127.0.0.1:%1/live").arg(port);
    }

    // Starts the RTSP server on `clip` over TCP and opens a session on it;
    // null when either failed.
    rtspcli_t* serveOverTcp(std::unique_ptr<rtsppeers::ScriptPeer>* server, const QString& clip, Collector* c)
    {
        *server = rtsppeers::startRtspServer(clip, {"--protocols", "tcp", "--lifetime", "30"});
        const int port = (*server)->waitPort();
        return port > 0 ? OpenRtspUrl(args(RTSP_MODE_RTSP_TCP, url(port), c)) : nullptr;
    }

    // Plays until the server's stream ends (event 3 over TCP; silence over UDP)
    // and returns ffmpeg's decode of what arrived.
    QStringList play(Rtsp_inArg_t a, Collector& c, int expectUnits, int timeoutMs)
    {
        rtspcli_t* h = OpenRtspUrl(a);
        EXPECT_NE(h, nullptr);
        if (!h)
            return {};
        waitFor([&] { std::lock_guard<std::mutex> g(c.lock); return c.units >= expectUnits; },
                timeoutMs);
        EXPECT_EQ(Close_Rtsp(h), 0);
        EXPECT_EQ(h, nullptr);
        std::lock_guard<std::mutex> g(c.lock);
        return decodeHashes(suitetest::tempBase() + "/got.264", c.stream);
    }
};
QString Clips::shortClip, Clips::fastClip, Clips::longClip;
QStringList Clips::shortReference, Clips::fastReference, Clips::longReference;

struct AuthCase {
    const char* auth;
    const char* urlCredentials; // empty: the record's "admin" and "secret"
    const char* password;       // the server's
};

} // namespace

TEST_F(Clips, TcpPlaysWithEveryAuthorisation)
{
    const AuthCase cases[] = {{"none", "", "secret"},
                              {"basic", "", "secret"},
                              {"digest", "", "secret"},
                              {"digest", "admin:secret", "secret"},
                              // reserved characters of a password come %-escaped in a URL
                              {"digest", "admin:s%40c%3Aret%25", "s@c:ret%"}};
    for (const AuthCase& k : cases) {
        SCOPED_TRACE(std::string(k.auth) + " " + k.urlCredentials);
        auto server = rtsppeers::startRtspServer(
            fastClip, {"--auth", k.auth, "--protocols", "tcp", "--lifetime", "30", "--password", k.password});
        const int port = server->waitPort();
        ASSERT_GT(port, 0);
        Collector c;
        Rtsp_inArg_t a = *k.urlCredentials
                             ? args(RTSP_MODE_RTSP_TCP, url(port, k.urlCredentials), &c, "x", "y")
                             : args(RTSP_MODE_RTSP_TCP, url(port), &c, "admin", "secret");
        expectSameFrames(play(a, c, 49, 15000), fastReference);
        EXPECT_EQ(c.ended.load(), 0);

        // Every request after the challenge carries the authorisation, and no
        // request names the credentials.
        const QStringList requests = server->lines().filter("REQ ");
        ASSERT_GE(requests.size(), 3);
        bool challenged = false;
        for (const QString& r : requests) {
            EXPECT_FALSE(r.contains("secret") || r.contains(k.password) || r.contains("%40")) << r.toStdString();
            EXPECT_FALSE(r.contains("admin")) << r.toStdString();
            if (challenged)
                EXPECT_TRUE(r.endsWith(k.auth[0] == 'b' ? " Basic" : " Digest")) << r.toStdString();
            challenged = challenged || QString(k.auth) != "none";
        }
    }
}

TEST_F(Clips, WrongCredentialsFailCleanly)
{
    for (const char* auth : {"basic", "digest"}) {
        SCOPED_TRACE(auth);
        auto server = rtsppeers::startRtspServer(shortClip, {"--auth", auth, "--lifetime", "20"});
        const int port = server->waitPort();
        ASSERT_GT(port, 0);
        for (int mode : {RTSP_MODE_RTSP_TCP, RTSP_MODE_RTSP_UDP}) {
            Collector c;
            EXPECT_EQ(OpenRtspUrl(args(mode, url(port), &c, "admin", "wrong")), nullptr);
            EXPECT_EQ(OpenRtspUrl(args(mode, url(port), &c)), nullptr); // no credentials
            EXPECT_EQ(c.units, 0);
        }
    }
}

TEST_F(Clips, TcpOutlivesTheSessionTimeout)
{
    // 8 s of video against a 3 s session timeout, with the server expiring
    // idle sessions 2 s past it; the end of the stream is reported once. (This server
    // never expires a session whose TCP connection stands, whatever the
    // client sends; the receiver reports that keep other servers' sessions
    // alive are checked against the scripted server below.)
    auto server = rtsppeers::startRtspServer(
        longClip, {"--auth", "digest", "--protocols", "tcp", "--timeout", "3", "--grace", "2", "--lifetime", "40"});
    const int port = server->waitPort();
    ASSERT_GT(port, 0);
    Collector c;
    rtspcli_t* h = OpenRtspUrl(args(RTSP_MODE_RTSP_TCP, url(port), &c, "admin", "secret"));
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(waitFor([&] { return c.ended.load() > 0; }, 25000));
    EXPECT_EQ(c.ended.load(), 1);
    EXPECT_EQ(Close_Rtsp(h), 0);
    expectSameFrames(decodeHashes(suitetest::tempBase() + "/long.264", c.stream), longReference);
}

TEST_F(Clips, RawCallbackReplacesUnits)
{
    auto server = rtsppeers::startRtspServer(shortClip, {"--lifetime", "20"});
    const int port = server->waitPort();
    ASSERT_GT(port, 0);
    Collector c;
    Rtsp_inArg_t a = args(RTSP_MODE_RTSP_TCP, url(port), &c);
    a.rawCallback = onRaw;
    rtspcli_t* h = OpenRtspUrl(a);
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(waitFor([&] { std::lock_guard<std::mutex> g(c.lock); return c.rawPackets > 20; },
                        10000));
    EXPECT_EQ(Close_Rtsp(h), 0);
    EXPECT_EQ(c.units, 0);
}

TEST(RtspSession, RequestLineCarriesNoCredentials)
{
    // A listener that records the first request and refuses it.
    int port = 0;
    const int fd = loopback::bindFree(SOCK_STREAM, &port);
    ASSERT_GE(fd, 0);
    std::string request;
    std::thread peer([&] {
        const int c = loopback::acceptWithin(fd, 5000);
        if (c < 0)
            return;
        char buffer[4096];
        while (request.find("\r\n\r\n") == std::string::npos) {
            pollfd q{c, POLLIN, 0};
            if (poll(&q, 1, 5000) <= 0)
                break;
            const ssize_t r = recv(c, buffer, sizeof buffer, 0);
            if (r <= 0)
                break;
            request.append(buffer, size_t(r));
        }
        const char reply[] = "RTSP/1.0 404 Not Found\r\nCSeq: 1\r\n\r\n";
        send(c, reply, sizeof reply - 1, MSG_NOSIGNAL);
        close(c);
    });
    Collector c;
    EXPECT_EQ(OpenRtspUrl(args(RTSP_MODE_RTSP_TCP,
                               QString("rtsp://admin:pass%1@localhost:%2/live").arg("word").arg(port),
                               &c)),
              nullptr);
    peer.join();
    close(fd);
    const std::string expected =
        QString("DESCRIBE rtsp://localhost:%1/live RTSP/1.0\r\nCSeq: 1\r\n").arg(port).toStdString();
    EXPECT_EQ(request.rfind(expected, 0), 0u) << request;
    EXPECT_EQ(request.find("password"), std::string::npos);
}

namespace {

// `got` is a run of consecutive frames of `reference`, at least `atLeast` long.
void expectRunOf(const QStringList& got, const QStringList& reference, int atLeast)
{
    ASSERT_GE(got.size(), atLeast);
    const int first = reference.indexOf(got.front());
    ASSERT_GE(first, 0);
    EXPECT_EQ(got, reference.mid(first, got.size()));
}

QStringList sinkHashes(const QString& dir)
{
    QFile f(dir + "/hashes.txt");
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(f.readAll()).split('\n', Qt::SkipEmptyParts);
}

} // namespace

TEST_F(Clips, UdpOutlivesTheSessionTimeout)
{
    // 8 s of video against a 3 s session timeout (the server expires a
    // session about 5 s after it was last kept alive): kept alive by
    // GET_PARAMETER (authorised, replies read) and receiver reports; TEARDOWN
    // at close.
    auto server = rtsppeers::startRtspServer(
        longClip, {"--auth", "basic", "--protocols", "udp", "--timeout", "3", "--grace", "2", "--lifetime", "40"});
    const int port = server->waitPort();
    ASSERT_GT(port, 0);
    // Control: a client on the same server that sends no keep-alive is cut off
    // when its session expires, seconds before the stream's end.
    rtsppeers::ScriptPeer bare("rtspbare.py", {"--port", QString::number(port), "--transport", "udp",
                                               "--user", "admin", "--password", "secret"});
    Collector c;
    rtspcli_t* h = OpenRtspUrl(args(RTSP_MODE_RTSP_UDP, url(port), &c, "admin", "secret"));
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(waitFor([&] { std::lock_guard<std::mutex> g(c.lock); return c.units >= longFrames - 1; },
                        25000));
    EXPECT_EQ(Close_Rtsp(h), 0);
    expectSameFrames(decodeHashes(suitetest::tempBase() + "/udp.264", c.stream), longReference);

    // OPTIONS, DESCRIBE twice, SETUP, PLAY, the keep-alives and TEARDOWN were
    // all answered, the last one (TEARDOWN) in a session that had not expired.
    const QStringList lines = server->lines();
    const QStringList responses = lines.filter("RSP ");
    EXPECT_GE(responses.size(), 10);
    ASSERT_FALSE(responses.isEmpty());
    EXPECT_TRUE(responses.last().startsWith("RSP 200 ")) << responses.last().toStdString();
    EXPECT_EQ(lines.filter("REQ TEARDOWN").size(), 1);
    for (const QString& r : lines.filter("REQ TEARDOWN"))
        EXPECT_TRUE(r.endsWith(" Basic")) << r.toStdString();

    ASSERT_TRUE(bare.finish(30000));
    const QStringList control = bare.lines();
    ASSERT_TRUE(control.contains("PLAYING")) << control.join('\n').toStdString();
    const QStringList last = control.filter("LAST ");
    ASSERT_EQ(last.size(), 1);
    EXPECT_LT(last.front().mid(5).toDouble(), 7.0) << "the session without keep-alive was never expired";
    EXPECT_GE(server->lines().filter("EXPIRED").size(), 1);
}

TEST_F(Clips, UdpTakesTheNextFreePortPair)
{
    // Another program holds the first pair's RTP port.
    const int blocker = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(25000);
    const bool blocked = bind(blocker, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    auto server = rtsppeers::startRtspServer(shortClip, {"--protocols", "udp", "--lifetime", "20"});
    const int port = server->waitPort();
    ASSERT_GT(port, 0);
    Collector c;
    rtspcli_t* h = OpenRtspUrl(args(RTSP_MODE_RTSP_UDP, url(port), &c));
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(waitFor([&] { std::lock_guard<std::mutex> g(c.lock); return c.units >= 10; }, 10000));
    EXPECT_EQ(Close_Rtsp(h), 0);
    close(blocker);
    if (blocked) {
        const QStringList setups = server->lines().filter("REQ SETUP");
        ASSERT_EQ(setups.size(), 1);
    }
    Rtsp_inArg_t noLocal = args(RTSP_MODE_RTSP_UDP, url(port), &c);
    noLocal.localIp[0] = '\0';
    EXPECT_EQ(OpenRtspUrl(noLocal), nullptr);
}

TEST_F(Clips, TcpForwardsInThePushFraming)
{
    const QString dir = suitetest::freshDir("push");
    auto sink = rtsppeers::startPushSink(dir, {"--idle", "2"});
    const int sinkPort = sink->waitPort();
    ASSERT_GT(sinkPort, 0);
    // A second media server that takes whatever comes.
    streamtest::Listener second;
    std::atomic<bool> secondDone{false};
    std::thread drain([&] {
        const int fd = second.accept(10000);
        char buffer[65536];
        while (fd >= 0 && !secondDone) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 50) > 0 && recv(fd, buffer, sizeof buffer, 0) <= 0)
                break;
        }
        if (fd >= 0)
            close(fd);
    });
    std::unique_ptr<rtsppeers::ScriptPeer> server;
    Collector c;
    rtspcli_t* h = serveOverTcp(&server, shortClip, &c);
    ASSERT_NE(h, nullptr);
    char id[] = "media-1";
    char id2[] = "media-2";
    char other[] = "media-3";
    char ip[] = "127.0.0.1";
    EXPECT_EQ(Invite(h, id, ip, sinkPort), 1);
    EXPECT_EQ(Invite(h, id, ip, sinkPort), 0);
    EXPECT_EQ(Invite(h, id2, ip, second.port), 2);
    EXPECT_EQ(Bye(h, other), 0);
    EXPECT_TRUE(waitFor([&] { return c.ended.load() > 0; }, 15000));
    EXPECT_EQ(Bye(h, id2), 1); // one target left
    EXPECT_EQ(Bye(h, id2), 0); // gone already
    EXPECT_EQ(Close_Rtsp(h), 0);
    secondDone = true;
    drain.join();
    ASSERT_TRUE(sink->finish(30000));
    EXPECT_TRUE(sink->lines().contains("HELLO media-1"));
    expectRunOf(sinkHashes(dir), shortReference, 30);
}

TEST_F(Clips, TcpEndsTheStreamWhenAPushTargetFails)
{
    // A media server that takes the hello and then resets its connection:
    // four packets are lost to it, the fifth drops it, and the session ends
    // its stream with event 3 long before the clip's end.
    streamtest::Listener media;
    std::thread resetter([&] {
        const int fd = media.accept(10000);
        if (fd < 0)
            return;
        char hello[40];
        loopback::readExact(fd, hello, sizeof hello, 5000);
        loopback::resetAndClose(fd);
    });
    std::unique_ptr<rtsppeers::ScriptPeer> server;
    Collector c;
    rtspcli_t* h = serveOverTcp(&server, longClip, &c);
    ASSERT_NE(h, nullptr);
    char id[] = "resets";
    char ip[] = "127.0.0.1";
    EXPECT_EQ(Invite(h, id, ip, media.port), 1);
    resetter.join();
    EXPECT_TRUE(waitFor([&] { return c.ended.load() > 0; }, 10000));
    {
        std::lock_guard<std::mutex> g(c.lock);
        EXPECT_LT(c.units, longFrames / 2) << "the stream went on after the target failed";
    }
    EXPECT_EQ(c.ended.load(), 1);
    // The dropped target stays listed until it is dismissed.
    EXPECT_EQ(Invite(h, id, ip, media.port), 0);
    EXPECT_EQ(Bye(h, id), 0);
    EXPECT_EQ(Close_Rtsp(h), 0);
}

TEST_F(Clips, UdpForwardsProgramStream)
{
    const QString dir = suitetest::freshDir("ps");
    auto sink = rtsppeers::startPushSink(dir, {"--udp", "--idle", "2"});
    const int sinkPort = sink->waitPort();
    ASSERT_GT(sinkPort, 0);
    auto server = rtsppeers::startRtspServer(shortClip, {"--protocols", "udp", "--lifetime", "30"});
    const int port = server->waitPort();
    ASSERT_GT(port, 0);
    Collector c;
    rtspcli_t* h = OpenRtspUrl(args(RTSP_MODE_RTSP_UDP, url(port), &c));
    ASSERT_NE(h, nullptr);
    char id[] = "ps-1";
    char id2[] = "ps-2";
    char ip[] = "127.0.0.1";
    // A second target on a port that nobody reads.
    int unreadPort = 0;
    const int unread = loopback::bindFree(SOCK_DGRAM, &unreadPort);
    ASSERT_GE(unread, 0);
    EXPECT_EQ(Invite(h, id, ip, sinkPort), 1);
    EXPECT_EQ(Invite(h, id, ip, sinkPort), 0);
    EXPECT_EQ(Invite(h, id2, ip, unreadPort), 2);
    EXPECT_TRUE(waitFor([&] { std::lock_guard<std::mutex> g(c.lock); return c.units >= 49; }, 15000));
    EXPECT_EQ(Bye(h, id2), 1);
    EXPECT_EQ(Bye(h, id2), 0);
    close(unread);
    EXPECT_EQ(Close_Rtsp(h), 0);
    ASSERT_TRUE(sink->finish(30000));
    EXPECT_TRUE(sink->lines().contains("FORMAT mpeg"));
    expectRunOf(sinkHashes(dir), shortReference, 30);
}

TEST_F(Clips, TcpHandlesServerCorners)
{
    for (bool withLength : {true, false}) {
        SCOPED_TRACE(withLength ? "description with its length" : "description without a length");
        // Digest challenge, a long description arriving in pieces, a session
        // identifier with "-" and ".", an RTSP message and channel 2 data among
        // the media, and a sender report answered by one receiver report.
        QStringList options{"--clip", shortClip};
        if (!withLength)
            options << "--no-length";
        rtsppeers::ScriptPeer server("rtspfake.py", options);
        const int port = server.waitPort(30000);
        ASSERT_GT(port, 0);
        Collector c;
        rtspcli_t* h = OpenRtspUrl(args(RTSP_MODE_RTSP_TCP, url(port), &c, "admin", "secret"));
        ASSERT_NE(h, nullptr);
        EXPECT_TRUE(waitFor([&] { return c.ended.load() > 0; }, 15000));
        EXPECT_EQ(Close_Rtsp(h), 0);
        expectSameFrames(decodeHashes(suitetest::tempBase() + "/fake.264", c.stream), shortReference);

        ASSERT_TRUE(server.finish(10000));
        const QStringList lines = server.lines();
        EXPECT_EQ(lines.filter("AUTH ").size(), 3);
        EXPECT_EQ(lines.filter(" ok").size(), 3);
        EXPECT_TRUE(lines.contains("PLAYSESSION ab-cd.ef"));
        // 64 bytes, a receiver report, nothing lost, the sender report's middle
        // NTP bits echoed.
        const QStringList rr = lines.filter("RR ");
        ASSERT_EQ(rr.size(), 1);
        const QStringList f = rr.front().split(' ');
        ASSERT_EQ(f.size(), 7);
        EXPECT_EQ(f[1], "64");
        EXPECT_EQ(f[2], "201");
        EXPECT_EQ(f[3], "0");
        EXPECT_EQ(f[4], "0");
        EXPECT_EQ(f[6], "33445566");
    }
}
