// The media channel against the simulated camera's media side: real JPEG
// files pulled slice by slice, the transfer state reaching the command
// unit, refused announcements and transfers that cannot complete.
#include "skylooklink/cameraprotocol.h"
#include "skylooklink/ctcpserverunit.h"
#include "ctcpsocket.h"
#include "skylooklink/framecodec.h"
#include "linkhost.h"
#include "simmedia.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

using suitetest::spin;
using suitetest::waitUntil;

namespace {

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// JPEG fixtures with Exif, made once per run.
struct Pictures
{
    QByteArray small, medium, large;
};

const Pictures& pictures()
{
    static Pictures p = [] {
        Pictures out;
        const QString dir = suitetest::freshDir("media_jpegs");
        auto make = [&](const char* name, int w, int h, quint32 seed) {
            const QString path = QDir(dir).filePath(name);
            QString error;
            EXPECT_TRUE(sim::makeJpeg(path, w, h, seed, "2026:05:23 10:29:38", &error)) << qPrintable(error);
            return readFile(path);
        };
        out.small = make("small.jpg", 32, 24, 1);
        out.medium = make("medium.jpg", 640, 480, 2);
        out.large = make("large.jpg", 1280, 1080, 3);
        return out;
    }();
    return p;
}

class MediaTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(host.start()); }
    void TearDown() override
    {
        host.stop();
        CTcpSocket::setTransferTimeoutMs(30000);
    }

    // A camera's media connection, accepted by the media unit.
    std::unique_ptr<SimMediaCamera> mediaCamera(const QByteArray& sn)
    {
        const int before = mediaConnects().size();
        auto cam = std::make_unique<SimMediaCamera>(sn);
        cam->connectTo(QHostAddress::LocalHost, host.mediaPort());
        EXPECT_TRUE(waitUntil([&] { return cam->isConnected() && mediaConnects().size() == before + 1; }));
        return cam;
    }

    QList<ConnectEvent> mediaConnects() const
    {
        QList<ConnectEvent> out;
        for (const ConnectEvent& c : host.connects())
            if (c.kind == 1)
                out << c;
        return out;
    }

    // The command unit's frame-status table, read on its own thread.
    QHash<QString, int> frameStatus()
    {
        QHash<QString, int> table;
        QMetaObject::invokeMethod(
            host.cmdUnit(), [&] { table = host.cmdUnit()->frameStatus(); }, Qt::BlockingQueuedConnection);
        return table;
    }

    bool statusBecomes(const QString& sn, int state)
    {
        return waitUntil([&] { return frameStatus().value(sn, 99) == state; });
    }

    QList<PictureEvent> picturesOf(const QString& sn) const
    {
        QList<PictureEvent> out;
        for (const PictureEvent& p : host.pictures())
            if (p.sn == sn)
                out << p;
        return out;
    }

    // Sends one picture and waits until it is handed up.
    void expectDelivered(SimMediaCamera& cam, const QString& sn, const QByteArray& name,
                         const QByteArray& picture, quint8 mediaSeq = 9)
    {
        const int before = picturesOf(sn).size();
        cam.clearRequests();
        cam.announce(name, picture, mediaSeq);
        ASSERT_TRUE(waitUntil([&] { return picturesOf(sn).size() == before + 1; }, 20000));
        const PictureEvent got = picturesOf(sn).last();
        EXPECT_EQ(got.name, QString::fromUtf8(name));
        EXPECT_TRUE(got.picture == picture) << "sizes " << got.picture.size() << " " << picture.size();
        ASSERT_TRUE(waitUntil([&] { return cam.completions().size() == 1; }));
        EXPECT_EQ(cam.completions().first().value, 82u);
    }

    LinkHost host;
};

} // namespace

// The assembler's tables (pictureassembler_test.cpp) hold the slicings;
// here one multi-megabyte picture comes through a real connection, its
// slices in two reads each and junk ahead of its announcement.
TEST_F(MediaTest, PicturesArriveWholeWhateverTheSlicing)
{
    const Pictures& p = pictures();
    ASSERT_GT(p.large.size(), 1000000) << "a multi-megabyte capture";
    QByteArray junk(3000, '\0');
    QRandomGenerator rng(7);
    for (char& c : junk)
        c = char(rng.bounded(256));
    junk += QByteArray::fromHex("AB00000000BA000000"); // a pattern without a whole frame

    const QByteArray sn = "SNMEDIA0001";
    auto cam = mediaCamera(sn);
    const int descriptor = mediaConnects().last().descriptor;
    cam->sliceSize = 64 * 1024;
    cam->faults.splitSlices = true;
    cam->faults.junkBefore = junk;
    const quint8 mediaSeq = 41;
    expectDelivered(*cam, sn, "IMG_0001_1.jpg", p.large, mediaSeq);
    EXPECT_EQ(picturesOf(sn).last().descriptor, descriptor);

    // Slices 1 .. count asked for once each, all with the announcement's
    // media sequence number; the completion carries the station's own
    // counter, which every request advanced.
    const QList<sim::MediaRequest> fetches = cam->fetches();
    ASSERT_EQ(fetches.size(), cam->sliceCount());
    quint8 counter = 1;
    for (int i = 0; i < fetches.size(); ++i) {
        EXPECT_EQ(fetches[i].value, quint32(i + 1));
        EXPECT_EQ(fetches[i].sequence, mediaSeq);
        counter = FrameCodec::nextSequence(counter);
    }
    EXPECT_EQ(fetches.first().raw,
              QByteArray::fromHex("AB") + char(mediaSeq) + QByteArray::fromHex("0C005300000001000000"));
    EXPECT_EQ(cam->completions().first().sequence, counter);
    EXPECT_EQ(cam->completions().first().raw.size(), 8);
    EXPECT_TRUE(statusBecomes(sn, 0));
}

TEST_F(MediaTest, TransferStateReachesTheCommandUnit)
{
    const QByteArray sn = "SNSTATE0001";
    auto cam = mediaCamera(sn);
    cam->sliceSize = 16 * 1024;
    cam->faults.hold = true;
    // A zero frame alone is taken at once and answered with a fetch of slice 1.
    cam->announce("hold.jpg", pictures().medium, 0x21);
    ASSERT_TRUE(waitUntil([&] { return cam->fetches().size() == 1; }));
    EXPECT_EQ(cam->fetches().first().value, 1u);
    EXPECT_EQ(cam->fetches().first().sequence, 0x21);
    EXPECT_TRUE(statusBecomes(sn, 1)) << "announced: sending";
    EXPECT_TRUE(picturesOf(sn).isEmpty());

    cam->resume();
    ASSERT_TRUE(waitUntil([&] { return picturesOf(sn).size() == 1; }));
    EXPECT_TRUE(picturesOf(sn).first().picture == pictures().medium);
    EXPECT_TRUE(statusBecomes(sn, 0)) << "complete: no longer sending";
    ASSERT_TRUE(waitUntil([&] { return cam->completions().size() == 1; }));

    // Further pictures on the same connection, each with its own media sequence number.
    cam->faults = {};
    expectDelivered(*cam, sn, "second.jpg", pictures().small, 0x22);
    expectDelivered(*cam, sn, "third.jpg", pictures().large, 0x23);
    for (const sim::MediaRequest& f : cam->fetches())
        EXPECT_EQ(f.sequence, 0x23);
    EXPECT_EQ(picturesOf(sn).size(), 3);
}

// The assembler's table (pictureassembler_test.cpp) holds the refused
// announcements; here one refusal goes through a real connection.
TEST_F(MediaTest, AnnouncementsThatCannotBeTakenAreRefused)
{
    const QByteArray sn = "SNREFUSE001";
    auto cam = mediaCamera(sn);
    cam->announceRaw("refused.jpg", quint32(CTcpSocket::kMaxMediaBuffer) + 1, 3);
    spin(300);
    EXPECT_TRUE(cam->fetches().isEmpty());
    EXPECT_NE(frameStatus().value(sn, 99), 1) << "never marked as sending";
    // The connection still takes a proper picture.
    expectDelivered(*cam, sn, "after.jpg", pictures().small);
    EXPECT_EQ(picturesOf(sn).size(), 1);
}

TEST_F(MediaTest, TransfersThatCannotCompleteAreAbandoned)
{
    CTcpSocket::setTransferTimeoutMs(400);
    struct Case
    {
        const char* name;
        SimMediaCamera::Faults faults;
        bool closes;
        bool trickle = false; // junk keeps arriving after the camera stopped
    };
    SimMediaCamera::Faults stops, bigger, smaller, fewer, more;
    stops.stopAfterSlices = 2;
    bigger.sizeDelta = 100;        // last slice leaves the picture short
    smaller.sizeDelta = -100;      // last slice overruns the picture
    fewer.frameCountDelta = -1;    // one slice more than announced
    more.frameCountDelta = 1;      // the camera never sends the announced last slice
    const QList<Case> cases = {
        {"camera stops half-way", stops, false},
        {"announced size too large", bigger, false},
        {"announced size too small", smaller, false},
        {"more slices than announced", fewer, false},
        {"fewer slices than announced", more, false},
        {"camera closes half-way", stops, true},
        {"only junk after half-way", stops, false, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray sn = "SNABANDON" + QByteArray::number(++n).rightJustified(2, '0');
        auto cam = mediaCamera(sn);
        cam->sliceSize = 8 * 1024;
        cam->faults = c.faults;
        cam->announce("broken.jpg", pictures().medium);
        ASSERT_TRUE(waitUntil([&] { return !cam->fetches().isEmpty(); }));
        if (c.closes) {
            ASSERT_TRUE(waitUntil([&] { return cam->slicesSent() == 2; }));
            cam->disconnectFromStation();
        }
        QTimer junk;
        QObject::connect(&junk, &QTimer::timeout, [&] { cam->sendRaw(QByteArray(100, '\x55')); });
        if (c.trickle)
            junk.start(50);
        EXPECT_TRUE(statusBecomes(sn, 0)) << "no camera stays marked as sending";
        junk.stop();
        EXPECT_TRUE(picturesOf(sn).isEmpty());
        EXPECT_TRUE(cam->completions().isEmpty());
        for (const sim::MediaRequest& f : cam->fetches())
            EXPECT_LE(f.value, quint32(cam->sliceCount() + 1)) << "no fetch past the pattern list";
        if (c.closes)
            continue;
        // The socket is free for the next picture (with the usual time-out,
        // so that a busy machine cannot cut it short).
        cam->faults = {};
        CTcpSocket::setTransferTimeoutMs(30000);
        expectDelivered(*cam, sn, "next.jpg", pictures().medium);
        CTcpSocket::setTransferTimeoutMs(400);
    }
}

TEST_F(MediaTest, JunkWithoutAnnouncementStaysBounded)
{
    const QByteArray sn = "SNFLOOD0001";
    auto cam = mediaCamera(sn);
    QByteArray junk(1 << 20, '\0');
    QRandomGenerator rng(11);
    for (char& c : junk)
        c = char(rng.bounded(256));
    for (int i = 0; i < 16; ++i)
        cam->sendRaw(junk);
    spin(300);
    EXPECT_TRUE(cam->fetches().isEmpty());
    expectDelivered(*cam, sn, "after-flood.jpg", pictures().medium);
}

namespace {
// Hands out the raw descriptor of each accepted connection.
class RawServer : public QTcpServer
{
public:
    QList<qintptr> accepted;

protected:
    void incomingConnection(qintptr d) override { accepted << d; }
};
} // namespace

// The earlier receive path is connected to nothing in the station; wired by
// hand here, it takes the 174-byte announcement and hands pictures up
// without a serial number and without transfer-state reports.
TEST(MediaEarlierForm, TakesTheShortAnnouncement)
{
    RawServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    SimMediaCamera cam("SNEARLIER01");
    cam.connectTo(QHostAddress::LocalHost, server.serverPort());
    ASSERT_TRUE(waitUntil([&] { return cam.isConnected() && server.accepted.size() == 1; }));

    CTcpSocket socket(2, server.accepted.first()); // of neither kind: nothing connected
    QObject::connect(&socket, &QTcpSocket::readyRead, &socket, &CTcpSocket::slotOnMediaReceiveData);
    QList<QStringList> handed;
    QByteArray picture;
    int states = 0;
    QObject::connect(&socket, &CTcpSocket::signalSendImageData,
                     [&](int d, QString sn, QString name, QByteArray p) {
                         handed << QStringList{sn, name};
                         picture = p;
                         socket.slotOnSendTcpCmd({{"descriptor", d}, {"flag", camproto::PICTURE_STORED}});
                     });
    QObject::connect(&socket, &CTcpSocket::signalCameraFrameStatus, [&](QString, int) { ++states; });

    cam.sliceSize = 10000;
    cam.faults.earlierForm = true;
    cam.announce("earlier.jpg", pictures().medium, 3);
    ASSERT_TRUE(waitUntil([&] { return handed.size() == 1 && cam.completions().size() == 1; }));
    EXPECT_EQ(handed.first(), (QStringList{QString(), "earlier.jpg"}));
    EXPECT_TRUE(picture == pictures().medium);
    EXPECT_EQ(states, 0);
    EXPECT_EQ(cam.fetches().size(), cam.sliceCount());
    EXPECT_EQ(cam.completions().first().value, 82u);

    // The current announcement is not what this path looks for.
    cam.faults.earlierForm = false;
    cam.clearRequests();
    cam.announce("current.jpg", pictures().small, 4);
    spin(300);
    EXPECT_TRUE(cam.fetches().isEmpty());
}
