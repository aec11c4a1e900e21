// The hub against simulated cameras on loopback: catalogue, registration and
// the inbound events, every command and configuration as the frames a camera
// sees, the rows the configuration writes, the live-video accept server and
// the switch-off on shutdown.
#include "skylooklink/cameraprotocol.h"
#include "skylookhub/cmyfilesave.h"
#include "skylookhub/cmyserver.h"
#include "hubfixture.h"
#include "skylooklink/linkconfig.h"
#include "skylookhub/secretbox.h"
#include "simcamera.h"
#include "simmedia.h"
#include "skylookhub/sqldriver.h"
#include "skylookhub/stationdb.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace camproto;
using suitetest::spin;
using suitetest::waitUntil;

namespace {

// The fixture gives this value to LinkConfig and every SimCamera is made with it too, so both ends
// of the link use the same checksum seed.
constexpr quint16 kSeed = 0x1D0F;
const QByteArray kSn1 = "VX000000001";
const QByteArray kSn2 = "VX000000002";

// Payload of the frames that carry no argument in the tables below, such as the queries; frames
// with a one-byte argument use byte() instead.
QByteArray ff() { return QByteArray(1, char(0xFF)); }
QByteArray byte(int v) { return QByteArray(1, char(v)); }
// Built with the simulator's own writer, so expected payloads have the same byte layout as the
// frames a simulated camera deals with.
QByteArray f32(float v)
{
    QByteArray b;
    sim::putF(b, v);
    return b;
}
// The cast keeps the bit pattern, so a negative number would come out in two's complement.
QByteArray i32(qint32 v)
{
    QByteArray b;
    sim::put32(b, quint32(v));
    return b;
}

// One frame as a test expects it. A null payload (written {}) makes sameFrames accept whatever
// payload came, whereas byte(0) is not null and demands exactly one zero byte.
struct Expected { quint8 code; QByteArray payload; };

// SetUp prepares the database, ports and hooks but makes no server. A test first adds its
// catalogue rows and then calls start(), because rows put in later through a separate connection
// are not picked up by the running hub's records.
class HubTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Has to come before start() and before a SimCamera is made, so that both ends agree from
        // the first frame.
        LinkConfig::setCrcSeed(kSeed);
        // Set before addCameraRow protects a password: the hub has to read that password back with
        // the same key.
        SecretBox::setKeyFile(suitetest::tempBase() + "/keys/secret.key");
        // Each test works in a directory named after itself, so databases and saved pictures of
        // different tests do not mix.
        dir = suitetest::freshDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
        // The ports are written into the station database by makeStationDb and read again by the
        // tests when they connect, so both sides must use this one options object.
        options.port = hubtest::freePort();
        options.filePort = hubtest::freePort();
        options.mediaPort = hubtest::freePort();
        // A fatal failure here makes gtest skip the test body but still run TearDown, which is one
        // reason TearDown has to cope with a null server.
        ASSERT_TRUE(hubtest::makeStationDb(dir, options));
        // Boxes are recorded as "title|text" instead of being shown, so no test waits for a click.
        // The hook captures this fixture, so TearDown has to take it away again.
        CMyServer::setMessageBoxHook([this](const QString& title, const QString& text) {
            boxes << title + "|" + text;
        });
    }

    void TearDown() override
    {
        // The tests' own recorders filled locals that are gone now.
        context.reset();
        // The saver is a stored function and not a signal connection, so resetting context does
        // not remove it; the periodic-update test's saver refers to a local list.
        if (server)
            server->setPictureSaver({});
        // Skipped when the test has shut the server down itself, so distroy_all does not run
        // twice.
        if (server && !destroyed) {
            server->distroy_all();
            destroyed = true;
        }
        // The cameras go only after the server's shutdown, because the switch-off still sends them
        // commands and waits for their answers.
        cams.clear();
        // Objects released with deleteLater are destroyed by the event loop, which is not running
        // here, so their pending deletions are delivered by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        CMyServer::setMessageBoxHook({});
    }

    // Catalogue rows made before start-up, as the add dialog writes them.
    void addCameraRow(const QByteArray& sn, const QString& name, const QString& ip = "127.0.0.1")
    {
        // Opens a connection of its own since the server does not exist yet. Success is 1 here,
        // unlike the hub calls in these tests that return 0. Several tests rely on the fixed
        // values of the row, such as port 5004, pulse time 1.5 and version V1.0.0.
        LocalDbHolder h;
        ASSERT_EQ(openLocalDatabase(&h, (dir + "/VXQData.db").toUtf8().constData()), 1);
        // The password is bound in its protected form; the catalogue test checks that the hub
        // holds it in clear in memory.
        ASSERT_TRUE(rawExec(h.db,
                            "INSERT INTO CAMERA_INFO_T (CamSN, CamID, CamName, Camtype, CamIP, CamUser, CamPw, "
                            "CamPlace, CamLon, CamLat, CamDescriptor, videoPort, CaptureMode, TimerTriggerMode, "
                            "BeginTime, EndTime, ExternalTriggerMode, PwmTime, IntervalHour, IntervalMin, AppVer, "
                            "OutputType) VALUES (?, '1', ?, '4', ?, 'root', ?, 'field', 116.3, 39.9, -1, 5004, "
                            "'关闭', '0', '0', '0', '0', 1.5, 5, 0, 'V1.0.0', 0);",
                            {QString(sn), name, ip, SecretBox::protect("cam secret")}));
    }

    void start()
    {
        // The fixture keeps a raw pointer and does not delete it; TearDown or the test itself ends
        // the server through distroy_all.
        server = new CMyServer;
        ASSERT_EQ(server->openLocalDb(dir), 0);
        // Connected before initServer so that events raised during start-up are recorded too. The
        // receiver is context, which lives in the test's thread, so an event emitted from another
        // thread is queued and appears only while the test runs the event loop.
        QObject::connect(server, &CMyServer::signalEventMessages, context.get(),
                         [this](QVariantMap m) { events << m; });
        ASSERT_EQ(server->initServer(), 0);
        // The command unit listens once its thread has taken the set-up map;
        // look it up in the kernel's table, so no connection reaches the unit.
        ASSERT_TRUE(waitUntil([&] { return hubtest::isListening(options.port); }));
    }

    // The serial number needs a catalogue row, because the wait inside is for an online camera and
    // an unlisted one stays at -1.
    SimCamera* connectCamera(const QByteArray& sn) { return connectCameras({sn}).front(); }

    // Several at once: a new camera is registered on its connection's next
    // once-a-second check, so cameras that connect together come up together.
    std::vector<SimCamera*> connectCameras(const std::vector<QByteArray>& serials)
    {
        // The returned pointers are borrowed, as cams owns the cameras. They stay valid when cams
        // grows, because only the unique_ptrs move and not the cameras they hold.
        std::vector<SimCamera*> out;
        for (const QByteArray& sn : serials) {
            auto cam = std::make_unique<SimCamera>(sn, kSeed);
            cam->connectTo(QHostAddress::LocalHost, quint16(options.port));
            // EXPECT and not ASSERT, since gtest's fatal assertions can be used only in functions
            // that return void.
            EXPECT_TRUE(waitUntil([&] { return cam->isConnected(); }));
            cam->sendStatus();
            cams.push_back(std::move(cam));
            out.push_back(cams.back().get());
        }
        // A second loop, so that all the cameras have connected before the first wait and can
        // share one registration check. picPassSwitch turns 1 only after the camera has answered,
        // so a test with a silent camera has to connect it by hand or silence it afterwards.
        for (const QByteArray& sn : serials)
            EXPECT_TRUE(waitUntil([&] {
                CameraCatalogRecord r;
                return server->cameraRecord(sn, &r) && r.onLine == 1 && r.picPassSwitch == 1;
            })) << sn.constData();
        return out;
    }

    // Returns -2 for a serial number the hub does not know, to tell it from -1, which a listed
    // camera has while it is not connected.
    int descriptorOf(const QByteArray& sn)
    {
        CameraCatalogRecord r;
        return server->cameraRecord(sn, &r) ? r.CamDescriptor : -2;
    }

    // Gives a copy in order of arrival, so it has to be called again inside a wait to see later
    // events.
    QList<QVariantMap> eventsOf(int type) const
    {
        QList<QVariantMap> out;
        for (const QVariantMap& e : events)
            if (e.value("EventType").toInt() == type)
                out << e;
        return out;
    }

    // Frames of the given codes, in the order the camera saw them.
    static QList<Expected> framesWith(const SimCamera* cam, const QList<Expected>& want)
    {
        // Only codes are compared here, so frames the hub sends on its own account under other
        // codes do not disturb a test. Payloads are left to sameFrames.
        QList<Expected> out;
        for (const sim::Frame& f : cam->received())
            for (const Expected& w : want)
                if (w.code == f.code) {
                    out << Expected{f.code, f.payload};
                    // Without the break, a code listed twice in want would take each frame twice:
                    // with {0x93, 0x21, 0x21}, one received 0x21 would count as two.
                    break;
                }
        return out;
    }

    // Compares number, order, codes and, where one is given, payloads. A surplus frame of a listed
    // code fails the comparison as surely as a lost one.
    static bool sameFrames(const QList<Expected>& got, const QList<Expected>& want)
    {
        // Checked first, because the loop uses the index of got for want as well.
        if (got.size() != want.size())
            return false;
        for (int i = 0; i < got.size(); ++i)
            if (got[i].code != want[i].code || (!want[i].payload.isNull() && got[i].payload != want[i].payload))
                return false;
        return true;
    }

    QString dir;
    hubtest::DbOptions options;
    CMyServer* server = nullptr;
    // Set by whoever calls distroy_all, so that the shutdown happens once per test.
    bool destroyed = false;
    // Receiver of the tests' connections and timers; destroying it cuts them all at once, before
    // the server is shut down.
    std::unique_ptr<QObject> context = std::make_unique<QObject>();
    // Grows until a test clears it. Clear it before waiting for a second event of the same type,
    // or the earlier one satisfies the wait at once.
    QList<QVariantMap> events;
    QStringList boxes;
    // Owns the cameras made by connectCameras; a test that needs a different start makes its own
    // SimCamera as a local.
    std::vector<std::unique_ptr<SimCamera>> cams;
};

TEST_F(HubTest, CatalogueIsLoadedWithClearPasswordsInMemoryOnly)
{
    addCameraRow(kSn1, "north");
    // A name of 200 characters, longer than the record's field, to see how the loader cuts it.
    addCameraRow(kSn2, QString(200, QChar('n')), "127.0.0.2");
    start();
    EXPECT_EQ(server->cameraSerials(), QStringList({kSn1, kSn2}));
    CameraCatalogRecord r;
    ASSERT_TRUE(server->cameraRecord(kSn1, &r));
    EXPECT_STREQ(r.CamName, "north");
    EXPECT_STREQ(r.CamUser, "root");
    // The row holds the protected text, so this equality shows that loading has turned it back.
    EXPECT_STREQ(r.CamPw, "cam secret");
    EXPECT_STREQ(r.CaptureMode, "关闭");
    EXPECT_FLOAT_EQ(r.PwmTime, 1.5f);
    EXPECT_EQ(r.videoPort, 5004);
    // A listed camera that has not connected has -1 both as descriptor and as online state.
    EXPECT_EQ(r.CamDescriptor, -1);
    EXPECT_EQ(r.onLine, -1);
    ASSERT_TRUE(server->cameraRecord(kSn2, &r));
    // The 200 characters are cut to 127 and still end with a terminator, so strlen stays inside
    // the field.
    EXPECT_EQ(strlen(r.CamName), 127u);
    EXPECT_EQ(server->countCameraInDB(kSn1), 1);
    EXPECT_EQ(server->countCameraInDB("none"), 0);
}

TEST_F(HubTest, ConnectingCameraIsRegisteredAndRaisesItsEvents)
{
    addCameraRow(kSn1, "north");
    start();
    SimCamera* cam = connectCamera(kSn1);
    cam->powerMode = 0; // full power, so video may be switched on
    const int d = descriptorOf(kSn1);
    // The descriptor is used below for the calls that address a camera by connection and not by
    // serial number.
    ASSERT_GT(d, 0);

    // The record can show the camera online before its event has reached the test, so the event
    // needs a wait of its own.
    ASSERT_TRUE(waitUntil([&] { return !eventsOf(event::CAMERA_CONNECTED).isEmpty(); }));
    const QVariantMap reg = eventsOf(event::CAMERA_CONNECTED).first();
    EXPECT_EQ(reg.value("socket").toInt(), d);
    EXPECT_EQ(reg.value("ip").toString(), "127.0.0.1");
    // The event is expected to carry 0 here and not the simulator's real source port.
    EXPECT_EQ(reg.value("port").toInt(), 0);
    // Clock correction and picture pass on, in this order.
    EXPECT_TRUE(waitUntil([&] { return !cam->receivedWithCode(0x43).isEmpty(); }));
    // Read without a wait: connectCamera returned only after the camera had answered this command,
    // so the frame has already arrived.
    const QList<sim::Frame> pass = cam->receivedWithCode(0x50);
    ASSERT_EQ(pass.size(), 1);
    EXPECT_EQ(pass.first().payload, byte(1));
    // A status reply from a registered camera gives two identical CAMERA_REPLY events;
    // the storage query that answers it comes back as 1004.
    events.clear();
    cam->sendStatus();
    // The storage event is waited for because it follows from the status reply; when it is here,
    // both status events have been recorded and can be counted.
    ASSERT_TRUE(waitUntil([&] { return !eventsOf(event::STORAGE).isEmpty(); }));
    int statusEvents = 0;
    for (const QVariantMap& e : eventsOf(event::CAMERA_REPLY))
        statusEvents += e.value("flag").toInt() == reply::STATUS;
    EXPECT_EQ(statusEvents, 2);
    EXPECT_EQ(eventsOf(event::STORAGE).first().value("leftCapicity").toUInt(), 12345u);

    EXPECT_TRUE(server->queryCameraLonLat(kSn1));
    ASSERT_TRUE(waitUntil([&] { return !eventsOf(event::POSITION).isEmpty(); }));
    EXPECT_NEAR(eventsOf(event::POSITION).first().value("lon").toDouble(), 116.3, 1e-6);

    server->querySoftwareVersion(d);
    ASSERT_TRUE(waitUntil([&] { return !eventsOf(event::SOFTWARE_VERSION).isEmpty(); }));
    EXPECT_EQ(eventsOf(event::SOFTWARE_VERSION).first().value("version").toString(), "V2.1.7");
    CameraCatalogRecord r;
    // The simulator's V2.1.7 has to replace the V1.0.0 from the row, which shows that the answer
    // and not the start-up value is in the record.
    ASSERT_TRUE(waitUntil([&] { return server->cameraRecord(kSn1, &r) && QString(r.AppVer) == "V2.1.7"; }));
    // No wait is needed once the record has the version, because the record takes it only after
    // the row could be written.
    EXPECT_EQ(server->getSqlDriver()->execSql("select AppVer from CAMERA_INFO_T where CamSN = ?;", {QString(kSn1)})
                  .value("data").toList().first().toMap().value("AppVer").toString(), "V2.1.7");

    ASSERT_EQ(server->triggerCameraShot(kSn1), 0);
    ASSERT_TRUE(waitUntil([&] { return !eventsOf(event::SHOT).isEmpty(); }));
    ASSERT_EQ(server->setCameraExposureConfig(kSn1, 0), 0); // the camera answers 1
    ASSERT_TRUE(waitUntil([&] { return !eventsOf(event::EXPOSURE_MODE_CHANGED).isEmpty(); }));
    ASSERT_EQ(server->queryCameraDetailInfo(kSn1), 0);
    ASSERT_TRUE(waitUntil([&] { return !eventsOf(event::WORK_MODE).isEmpty() && !eventsOf(event::TIMED_TASK).isEmpty(); }));
    EXPECT_EQ(eventsOf(event::WORK_MODE).first().value("cameraName").toString(), "north");
    EXPECT_EQ(eventsOf(event::TIMED_TASK).first().value("CamName").toString(), "north");
    ASSERT_EQ(server->getGreyPicture(kSn1, 1), 0);
    ASSERT_TRUE(waitUntil([&] { return !eventsOf(event::GREY_BOARD).isEmpty(); }));
    // The camera is named by its serial number with the name in brackets, here VX000000001(north).
    EXPECT_EQ(eventsOf(event::GREY_BOARD).first().value("camera").toString(), QString("%1(north)").arg(QString(kSn1)));
    QString url;
    ASSERT_EQ(server->play_video(kSn1, 1, url), 0);
    // Also settles this switch, so that the next one is the only request the watchdog can find
    // unanswered.
    ASSERT_TRUE(waitUntil([&] { return !eventsOf(event::VIDEO_SWITCH_DONE).isEmpty(); }));

    // Unanswered video switch: the watchdog reports it.
    cam->autoReply = false;
    ASSERT_EQ(server->play_video(kSn1, 2, url), 0);
    // The watchdog's slot is called directly, which saves waiting for its timer. With autoReply
    // off, the switch to 2 is still open and gives exactly one failure.
    server->onCheckReplyTimeout();
    ASSERT_EQ(eventsOf(event::VIDEO_SWITCH_FAILED).size(), 1);
    EXPECT_EQ(eventsOf(event::VIDEO_SWITCH_FAILED).first().value("data").toInt(), -1);

    // A reply with flag -1 is one bare event.
    server->slotRecvData({{"flag", reply::FAILED}, {"descriptor", d}});
    ASSERT_TRUE(waitUntil([&] { return !eventsOf(event::REPLY_FAILED).isEmpty(); }));
    // The whole map is compared, so an extra key such as a descriptor would fail the test.
    EXPECT_EQ(eventsOf(event::REPLY_FAILED).first(), QVariantMap({{"EventType", event::REPLY_FAILED}}));

    // A camera the socket reports silent, then one whose connection closes.
    server->slotReturnValueToWidget({{"flag", reply::CAMERA_SILENT}, {"descriptor", d}, {"sn", QString(kSn1)}});
    ASSERT_TRUE(waitUntil([&] { return eventsOf(event::CAMERA_OFFLINE).size() == 1; }));
    EXPECT_EQ(eventsOf(event::CAMERA_OFFLINE).first(), QVariantMap({{"sn", QString(kSn1)}, {"EventType", event::CAMERA_OFFLINE}}));
    // The silent camera has already left a CAMERA_OFFLINE event, which would otherwise end the
    // next wait before the connection is closed.
    events.clear();
    cam->disconnectFromStation();
    ASSERT_TRUE(waitUntil([&] { return !eventsOf(event::CAMERA_OFFLINE).isEmpty(); }));
    EXPECT_EQ(eventsOf(event::CAMERA_OFFLINE).first().value("sn").toString(), QString(kSn1));
    // A listed camera keeps its record after disconnecting and only its connection fields go back
    // to -1; an unlisted one is removed altogether.
    ASSERT_TRUE(server->cameraRecord(kSn1, &r));
    EXPECT_EQ(r.onLine, -1);
    EXPECT_EQ(r.CamDescriptor, -1);
}

TEST_F(HubTest, UnknownCameraIsEnteredButNotRegistered)
{
    start();
    // Made by hand, because connectCamera would wait for an online state that an unlisted camera
    // does not reach.
    auto cam = std::make_unique<SimCamera>(kSn2, kSeed);
    cam->connectTo(QHostAddress::LocalHost, quint16(options.port));
    ASSERT_TRUE(waitUntil([&] { return cam->isConnected(); }));
    cam->sendStatus();
    ASSERT_TRUE(waitUntil([&] { return server->cameraSerials().contains(kSn2); }));
    CameraCatalogRecord r;
    ASSERT_TRUE(server->cameraRecord(kSn2, &r));
    // There is no row to take the address from, so it comes from the connection itself.
    EXPECT_STREQ(r.CamIP, "127.0.0.1");
    EXPECT_EQ(r.onLine, -1);
    spin(200);
    EXPECT_TRUE(eventsOf(event::CAMERA_CONNECTED).isEmpty());
}

TEST_F(HubTest, EveryCommandReachesTheCameraAsItsFrames)
{
    addCameraRow(kSn1, "north");
    start();
    SimCamera* cam = connectCamera(kSn1);
    const int d = descriptorOf(kSn1);
    // Settled before the table runs: the periodic update asks a camera with unknown channels
    // again, and such a 0x04 frame could fall into the version or channels case.
    server->queryCameraChannelInfo(d);
    ASSERT_TRUE(waitUntil([&] {
        CameraCatalogRecord r;
        return server->cameraRecord(kSn1, &r) && r.channelCount == 6;
    }));

    // One call and the frames it must produce. Each call has to return 0 for success, so void
    // functions are wrapped to return 0 and the bool of the position query is inverted.
    struct Case
    {
        const char* name;
        std::function<int()> call;
        QList<Expected> frames;
    };
    // The cases hold this by reference, so it has to live as long as the table; its content is
    // checked after the loop.
    QString url;
    // The single-number exposure is split into two factors: 50 gives sqrt(50 / 0.65) = 8.77 and
    // 8.77 * 0.65 = 5.70, whose product is 50, while 12 is sent as 12 and 1. Sliders 15 and 80 are
    // sent as tenths with the second first, 8 and then 1.5. Channel 660 becomes index 2 and 555
    // index 1; -1 and the unknown 999 both become 0.
    const QList<Case> cases = {
        {"shot", [&] { return server->triggerCameraShot(kSn1); }, {{0x20, ff()}}},
        {"exposure mode", [&] { return server->setCameraExposureConfig(kSn1, 1); }, {{0x23, byte(1)}}},
        {"ev 50", [&] { return server->setEV(kSn1, 50, -1); },
         {{0x24, i32(0) + f32(float(std::sqrt(50 / 0.65))) + f32(float(std::sqrt(50 / 0.65) * 0.65))}}},
        {"ev 12", [&] { return server->setEV(kSn1, 12, -1); }, {{0x24, i32(0) + f32(12) + f32(1)}}},
        {"ev channel 660", [&] { return server->setEV(kSn1, 0, 660); }, {{0x24, i32(2) + f32(0) + f32(1)}}},
        {"ev unknown channel", [&] { return server->setEV(kSn1, 0, 999); }, {{0x24, i32(0) + f32(0) + f32(1)}}},
        {"ev sliders", [&] { return server->setEV(kSn1, 15.0f, 80.0f, 555); }, {{0x24, i32(1) + f32(8) + f32(1.5)}}},
        {"grey board", [&] { return server->getGreyPicture(kSn1, 1); }, {{0x95, byte(1)}}},
        {"play", [&] { return server->play_video(kSn1, 3, url); }, {{0x51, byte(3)}}},
        {"stop", [&] { return server->play_video(kSn1, 0, url, 1); }, {{0x51, byte(0)}}},
        {"detail", [&] { return server->queryCameraDetailInfo(kSn1); },
         {{0x21, ff()}, {0x92, ff()}, {0x93, ff()}, {0x03, ff()}}},
        {"lon lat", [&] { return int(!server->queryCameraLonLat(kSn1)); }, {{0x08, ff()}}},
        {"version", [&] { server->querySoftwareVersion(d); return 0; }, {{0x02, ff()}, {0x04, ff()}}},
        {"channels", [&] { return server->queryCameraChannelInfo(d); }, {{0x04, ff()}}},
        {"file numbers", [&] { return server->getFtpFileNo(d); }, {{0x54, ff()}}},
        {"reboot", [&] { server->rebootCamera(d); return 0; }, {{0x90, ff()}}},
        {"format", [&] { server->slotOnForwardCameraFormat(kSn1); return 0; }, {{0x11, byte(1)}}},
    };
    for (const Case& c : cases) {
        // Frames of the case before would otherwise be counted, since neighbouring cases share
        // codes, for example 0x51 in play and stop.
        cam->clearReceived();
        ASSERT_EQ(c.call(), 0) << c.name;
        EXPECT_TRUE(waitUntil([&] { return framesWith(cam, c.frames).size() >= c.frames.size(); })) << c.name;
        // The wait ends as soon as enough frames are there; the extra 50 ms let a surplus one
        // arrive, which sameFrames then rejects by its count.
        spin(50);
        EXPECT_TRUE(sameFrames(framesWith(cam, c.frames), c.frames)) << c.name;
    }
    // Made from the address and the video port in the camera's row.
    EXPECT_EQ(url, QString("rtp://127.0.0.1:5004"));

    // A pending grey-board request is not sent again; the follow-up repeats it with 255.
    cam->clearReceived();
    // The open request is the one the table's grey-board case made. The call returns 0 although it
    // sends nothing, so its result does not show that a frame went out.
    EXPECT_EQ(server->getGreyPicture(kSn1, 1), 0);
    server->slot_greyState();
    ASSERT_TRUE(waitUntil([&] { return !cam->receivedWithCode(0x95).isEmpty(); }));
    spin(100);
    // One frame in all, with payload 255: the repeated call has added none with payload 1.
    ASSERT_EQ(cam->receivedWithCode(0x95).size(), 1);
    EXPECT_EQ(cam->receivedWithCode(0x95).first().payload, byte(255));
}

TEST_F(HubTest, RefusalsSendNothing)
{
    addCameraRow(kSn1, "north");
    start();
    QString url;
    // Known but unconnected, and unknown cameras.
    for (const QString& sn : {QString(kSn1), QString("unknown")}) {
        EXPECT_EQ(server->triggerCameraShot(sn), 1);
        EXPECT_EQ(server->setEV(sn, 50, -1), 1);
        // Float arguments choose the slider overload, whereas the integer 50 above chooses the
        // single-number one; both have to refuse.
        EXPECT_EQ(server->setEV(sn, 1.0f, 1.0f, -1), 1);
        EXPECT_EQ(server->setCameraExposureConfig(sn, 1), 1);
        EXPECT_EQ(server->getGreyPicture(sn, 1), 1);
        EXPECT_EQ(server->play_video(sn, 1, url), 1);
        EXPECT_EQ(server->queryCameraDetailInfo(sn), 1);
        EXPECT_EQ(server->clearCameraCommunication(sn), 1);
        // The state tells the cases apart where the commands give 1 for both: -1 is listed but
        // offline, 0 is unknown, and a connected camera gives 1.
        EXPECT_EQ(server->getCameraOnlineState(sn), sn == "unknown" ? 0 : -1);
    }
    // The functions that take a descriptor refuse -1, the value an unconnected camera's record
    // holds.
    EXPECT_EQ(server->getFtpFileNo(-1), 1);
    EXPECT_EQ(server->queryCameraChannelInfo(-1), 1);
    EXPECT_EQ(server->getCameraOnlineState(""), 0);

    SimCamera* cam = connectCamera(kSn1);
    cam->clearReceived();
    // This changes only the simulator. The hub learns the power mode from the detail query, so the
    // test waits until the record shows it before trying to play.
    cam->powerMode = 1;
    server->queryCameraDetailInfo(kSn1);
    ASSERT_TRUE(waitUntil([&] {
        CameraCatalogRecord r;
        return server->cameraRecord(kSn1, &r) && r.powerMode == 1;
    }));
    cam->clearReceived();
    // The result 2 keeps this refusal apart from 1, which an unconnected or unknown camera gives.
    EXPECT_EQ(server->play_video(kSn1, 1, url), 2); // low power: no video
    // Stopping is allowed in low power too, so a stream can still be ended after the mode has
    // changed.
    EXPECT_EQ(server->play_video(kSn1, 0, url, 1), 0);
    ASSERT_TRUE(waitUntil([&] { return !cam->receivedWithCode(0x51).isEmpty(); }));
    spin(100);
    // Exactly one 0x51 frame, and it is the stop: the refused play has put nothing on the line.
    ASSERT_EQ(cam->receivedWithCode(0x51).size(), 1);
    EXPECT_EQ(cam->receivedWithCode(0x51).first().payload, byte(0));
}

TEST_F(HubTest, ConfigurationsReachTheCameraInOrderAndAreStored)
{
    addCameraRow(kSn1, "north");
    // This camera does not connect in the test; it is the offline one when every camera is
    // configured further down.
    addCameraRow(kSn2, "south", "127.0.0.2");
    start();
    SimCamera* cam = connectCamera(kSn1);
    // configRemoteCamera is called below without a serial number and then works on the camera
    // selected here.
    server->setCurrentCamera(kSn1, "north", "field");
    ASSERT_EQ(server->getCameraOnlineState(kSn1), 1);
    QList<int> outputTypes;
    QObject::connect(server, &CMyServer::sgConfigOutputType, context.get(), [&](int t) { outputTypes << t; });

    quint64 begin = 0, end = 0;
    // Date and time are packed as decimal digits, year first: 2024-03-05 07:08:09 becomes
    // 20240305070809. That is far beyond 32 bits, hence the quint64.
    CMyServer::changeDateTimeToNumber(QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9)), begin);
    EXPECT_EQ(begin, 20240305070809ULL);
    CMyServer::changeDateTimeToNumber(QDateTime(QDate(2024, 3, 6), QTime(18, 0, 0)), end);
    QString shown;
    CMyServer::changeDateTimeToPlay(begin, shown);
    EXPECT_EQ(shown, "2024-03-05 07:08:09");

    // The maps mix types as the pages do; the pulse time is the text "2.5" and has to reach the
    // camera as a float. The key is spelled trigerType in the code, and a corrected spelling would
    // not be found.
    const QVariantMap pwm{{"flag", CONFIG_CAMERA_WORK_MODE}, {"captureMode", 2}, {"triggerOpen", 1}, {"trigerType", 2},
                          {"pwmTime", "2.5"}, {"retOutputType", 0}};
    // The interval is one hour and thirty minutes, 3600 + 1800 = 5400 seconds. The hub is given
    // the total as well as the two parts.
    const QVariantMap task{{"flag", CAMERA_CONFIG_RUN_RENWU}, {"captureMode", 1}, {"triggerOpen", 1}, {"repeat", 1},
                           {"beginTime", begin}, {"endTime", end}, {"timeInterval", 5400.0f},
                           {"hour", 1.0f}, {"min", 30.0f}, {"retOutputType", 0}};
    const QVariantMap closeWork{{"flag", CONFIG_CAMERA_WORK_MODE}, {"captureMode", 0}, {"retOutputType", 0}};
    const QVariantMap power{{"flag", SET_POWER_MODE}, {"powerMode", 0}};

    // Work mode frames are five fields of four bytes, 20 bytes in all: here capture mode 2,
    // trigger type 2 and the pulse time 2.5, the rest zero.
    QByteArray pwmPayload = i32(2) + i32(2) + f32(2.5f) + f32(0) + i32(0);
    QByteArray closeWorkPayload = i32(0) + i32(0) + f32(0) + f32(0) + i32(0);
    // The same seven fields as a real task, 36 bytes, all zero: this is how a timed task is
    // switched off.
    QByteArray closeTaskPayload;
    sim::put32(closeTaskPayload, 0);
    sim::put32(closeTaskPayload, 0);
    sim::put64(closeTaskPayload, 0);
    sim::put64(closeTaskPayload, 0);
    sim::put32(closeTaskPayload, 0);
    sim::putF(closeTaskPayload, 0);
    sim::putF(closeTaskPayload, 0);
    // Begin and end take eight bytes each and the other fields four. The 30 minutes do not appear
    // in the frame; they reach the camera only within the 5400 seconds.
    QByteArray taskPayload;
    sim::put32(taskPayload, 1);
    sim::put32(taskPayload, 1);
    sim::put64(taskPayload, begin);
    sim::put64(taskPayload, end);
    sim::put32(taskPayload, 1);
    sim::putF(taskPayload, 5400.0f);
    sim::putF(taskPayload, 1.0f);

    // Unlike the command table, each case holds the map passed to configRemoteCamera together with
    // the frames it must cause.
    struct Case { const char* name; QVariantMap config; QList<Expected> frames; };
    // Before one kind of capture is set, the other is switched off: a work mode is preceded by the
    // empty task, and a task by the empty work mode. The work mode itself is sent twice, also when
    // it is being switched off. The power mode touches neither.
    const QList<Case> cases = {
        {"external pwm", pwm, {{0x93, closeTaskPayload}, {0x21, pwmPayload}, {0x21, pwmPayload}}},
        {"timed task", task, {{0x21, closeWorkPayload}, {0x93, taskPayload}}},
        {"work mode off", closeWork, {{0x93, closeTaskPayload}, {0x21, closeWorkPayload}, {0x21, closeWorkPayload}}},
        {"power", power, {{0x92, byte(0)}}},
    };
    for (const Case& c : cases) {
        cam->clearReceived();
        ASSERT_EQ(server->configRemoteCamera(QString(), c.config), 0) << c.name;
        EXPECT_TRUE(waitUntil([&] { return framesWith(cam, c.frames).size() >= c.frames.size(); })) << c.name;
        spin(50);
        EXPECT_TRUE(sameFrames(framesWith(cam, c.frames), c.frames)) << c.name;
    }
    // The signal comes once per configuration, also for the power map, which has no output type
    // and reads as 0.
    EXPECT_EQ(outputTypes, QList<int>({0, 0, 0, 0}));

    // Stored configuration, row and record.
    auto row = [&](const QByteArray& sn) {
        // The camera's row has to exist, as first() must not be called on an empty list.
        return server->getSqlDriver()
            ->execSql("select CaptureMode, TimerTriggerMode, BeginTime, EndTime, ExternalTriggerMode, PwmTime, "
                      "IntervalHour, IntervalMin, OutputType from CAMERA_INFO_T where CamSN = ?;", {QString(sn)})
            .value("data").toList().first().toMap();
    };
    ASSERT_EQ(server->update_camera_configure_info(task, kSn1), 0);
    QVariantMap stored = row(kSn1);
    EXPECT_EQ(stored.value("CaptureMode").toString(), "定时触发");
    EXPECT_EQ(stored.value("TimerTriggerMode").toString(), "重复任务");
    EXPECT_EQ(stored.value("BeginTime").toString(), "2024-03-05 07:08:09");
    EXPECT_EQ(stored.value("EndTime").toString(), "2024-03-06 18:00:00");
    // Storing a timed task empties the external trigger, and storing a trigger further down
    // empties the begin time, so a row does not keep leftovers of the other mode.
    EXPECT_EQ(stored.value("ExternalTriggerMode").toString(), "");
    EXPECT_DOUBLE_EQ(stored.value("IntervalHour").toDouble(), 1.0);
    EXPECT_DOUBLE_EQ(stored.value("IntervalMin").toDouble(), 30.0);
    quint64 endTime = 0;
    // Turns the stored text 2024-03-06 18:00:00 back into the packed number that was sent.
    server->getEndTimeInDB(endTime, kSn1);
    EXPECT_EQ(endTime, 20240306180000ULL);
    // A marker value: for an unknown camera the function leaves its output alone, so callers must
    // initialise the variable.
    quint64 untouched = 7;
    server->getEndTimeInDB(untouched, "none");
    EXPECT_EQ(untouched, 7u);

    ASSERT_EQ(server->update_camera_configure_info(pwm, kSn1), 0);
    stored = row(kSn1);
    EXPECT_EQ(stored.value("CaptureMode").toString(), "外部触发");
    EXPECT_EQ(stored.value("ExternalTriggerMode").toString(), "PWM");
    EXPECT_DOUBLE_EQ(stored.value("PwmTime").toDouble(), 2.5);
    EXPECT_EQ(stored.value("BeginTime").toString(), "");
    ASSERT_EQ(server->update_camera_configure_info(power, kSn1), 0); // power mode is not stored
    // The whole row is compared, so a power map may not disturb any of the stored capture settings
    // either.
    EXPECT_EQ(row(kSn1), stored);

    QVariantMap page;
    QObject::connect(server, &CMyServer::sgReturnUpdateCameraConfigurationToConfigureWidget, context.get(),
                     [&](QVariantMap m) { page = m; });
    // The answer for the selected camera comes through the signal and not as a result; an empty
    // page map means that it has not arrived yet.
    server->getCameraConfiguration();
    ASSERT_TRUE(waitUntil([&] { return !page.isEmpty(); }));
    EXPECT_EQ(page.value("captureMode").toString(), "外部触发");
    EXPECT_FLOAT_EQ(page.value("pwmTime").toFloat(), 2.5f);

    // Every camera: progress per camera; maps reach, and rows store, the
    // connected one only (the offline row keeps what its camera has).
    QList<QVariantMap> progress;
    QObject::connect(server, &CMyServer::sgReturnCameraConfigureAllDataToConfigWidget, context.get(),
                     [&](QVariantMap m) { progress << m; });
    cam->clearReceived();
    // Returns 0 although one of the two cameras is offline. The progress maps count both, so a
    // page that waits for "now" to reach "all" does not hang on the offline one.
    ASSERT_EQ(server->configureAllCamera(task), 0);
    ASSERT_TRUE(waitUntil([&] { return progress.size() == 2; }));
    EXPECT_EQ(progress[0].value("now").toInt(), 1);
    EXPECT_EQ(progress[1].value("now").toInt(), 2);
    EXPECT_EQ(progress[1].value("all").toInt(), 2);
    EXPECT_EQ(progress[1].value("tag").toString(), "configure");
    EXPECT_EQ(row(kSn2).value("CaptureMode").toString(), QStringLiteral("关闭"));
    EXPECT_EQ(row(kSn1).value("CaptureMode").toString(), "定时触发");
    EXPECT_EQ(server->m_bAllCameraCapture.load(), 1);
    const QList<Expected> once = {{0x21, closeWorkPayload}, {0x93, taskPayload}};
    // The frames have to arrive before the received list is cleared for the next step.
    EXPECT_TRUE(waitUntil([&] { return framesWith(cam, once).size() >= 2; }));

    progress.clear();
    cam->clearReceived();
    // The two calls differ in their results: 1 for the single camera and 0 for all of them. The
    // wait below counts the frames of both together.
    EXPECT_EQ(server->clearRemoteCameraCard(QString(), {{"clearCardTag", 255}}), 1);
    EXPECT_EQ(server->clearAllRemoteCameraCard({{"clearCardTag", 255}}), 0);
    ASSERT_TRUE(waitUntil([&] { return cam->receivedWithCode(0x11).size() == 2 && progress.size() == 2; }));
    EXPECT_EQ(cam->receivedWithCode(0x11).first().payload, byte(255));
    EXPECT_EQ(progress[1].value("tag").toString(), "clear");
}

TEST_F(HubTest, OutputNeedsRegistrationAndGreyBoard)
{
    addCameraRow(kSn1, "north");
    start();
    SimCamera* cam = connectCamera(kSn1);
    server->setCurrentCamera(kSn1, "north", "field");
    QList<QVariantMap> refused;
    QObject::connect(server, &CMyServer::sgConfigOutputTypeRet, context.get(), [&](QVariantMap m) { refused << m; });
    cam->clearReceived();
    // The output type 3 is what brings in the checks on the camera's preparation; the earlier
    // configurations used 0 and were sent without them.
    const QVariantMap cfg{{"flag", CONFIG_CAMERA_WORK_MODE}, {"captureMode", 2}, {"trigerType", 0}, {"retOutputType", 3}};
    // A refusal is 1 for one camera and -1 for all cameras; each also raises a box and a signal
    // whose outputRet is 0.
    EXPECT_EQ(server->configRemoteCamera(QString(), cfg), 1);
    EXPECT_EQ(server->configureAllCamera(cfg), -1);
    ASSERT_TRUE(waitUntil([&] { return refused.size() == 2; }));
    EXPECT_EQ(refused.first().value("outputRet").toInt(), 0);
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_TRUE(boxes[0].startsWith("提示|当前终端设备未配准"));
    EXPECT_TRUE(boxes[1].startsWith("运算与渲染|"));

    sqlDriver* sql = server->getSqlDriver();
    // With the three bands registered, the check gets past its first condition and stops at the
    // next one, the grey board.
    for (const char* band : {"b1", "b2", "b3"})
        ASSERT_TRUE(sql->execCommand("insert into CAMERA_IMAGEREGISTRATION_T (CamSN, CamBand) values (?, ?);",
                                     {QString(kSn1), band}));
    EXPECT_EQ(server->checkOneCameraInTableCalibrationAndPictureCorrect(kSn1), -1);
    EXPECT_TRUE(boxes.last().endsWith("当前终端灰板区域未选取！"));
    // A channel row for the camera is what the check takes as a selected grey-board area.
    ASSERT_TRUE(sql->execCommand("insert into CAMERA_CHANNEL_INFO_T (CamSN) values (?);", {QString(kSn1)}));
    EXPECT_EQ(server->checkOneCameraInTableCalibrationAndPictureCorrect(kSn1), 1);
    // Without a serial number the call gives the same result, with kSn1 selected above.
    EXPECT_EQ(server->checkOneCameraInTableCalibrationAndPictureCorrect(QString()), 1);
    spin(100);
    // Neither refused configuration has sent a work mode; the 100 ms above give a stray frame time
    // to arrive.
    EXPECT_TRUE(cam->receivedWithCode(0x21).isEmpty());
    EXPECT_EQ(server->configRemoteCamera(QString(), cfg), 0);
    // The same map that was refused now goes through, with the usual two work mode frames.
    EXPECT_TRUE(waitUntil([&] { return cam->receivedWithCode(0x21).size() == 2; }));
}

TEST_F(HubTest, AddingAndEditingCameras)
{
    start();
    // Filled over a direct connection, inside doAddClient itself, so its size can be checked
    // straight after the call without a wait.
    QList<QVariantMap> sent;
    QObject::connect(server, &CMyServer::signalMainSendTcpCmd, context.get(), [&](QVariantMap m) { sent << m; },
                     Qt::DirectConnection);
    QVariantMap dialog{{"descriptor", 17}, {"sn", QString(kSn1)}, {"ip", "127.0.0.1"}, {"name", "north"},
                       {"position", "field"}, {"localIp", "127.0.0.1"}, {"cmd", options.port},
                       {"file", options.filePort}, {"video", 5004}, {"lon", "116.5"}, {"lat", "39.5"},
                       {"type", 4}};
    // Starts at 9, which is neither the 0 of an add nor the 1 of an edit, so a result that was not
    // written would show.
    int result = 9;
    // Chooses what doAddClient does: 0 adds a camera, 1 edits the one with the same serial number.
    // It has to be set before the call.
    server->m_isEdit = 0;
    ASSERT_EQ(server->doAddClient(dialog, &result), 0);
    EXPECT_EQ(result, 0);
    ASSERT_EQ(sent.size(), 1); // first camera: one network set-up
    EXPECT_EQ(sent.first().value("flag").toInt(), SETUP_CAMERA_NETWORK);
    EXPECT_EQ(sent.first().value("descriptor").toInt(), 17);

    // The dialog gives no capture settings or account; the values checked here are the defaults
    // the hub fills in.
    CameraCatalogRecord r;
    ASSERT_TRUE(server->cameraRecord(kSn1, &r));
    EXPECT_STREQ(r.CaptureMode, "关闭");
    EXPECT_FLOAT_EQ(r.IntervalHour, 5);
    EXPECT_STREQ(r.CamUser, "root");
    EXPECT_STREQ(r.CamPw, "lensbx3958");
    // Read from the row and not from the record, because only the row holds the protected form.
    const QString storedPw = server->getSqlDriver()
                                 ->execSql("select CamPw from CAMERA_INFO_T where CamSN = ?;", {QString(kSn1)})
                                 .value("data").toList().first().toMap().value("CamPw").toString();
    EXPECT_TRUE(SecretBox::isProtected(storedPw));
    EXPECT_EQ(SecretBox::unprotect(storedPw), "lensbx3958");

    // Same settings again: no set-up; taken address and name are refused.
    sent.clear();
    QVariantMap second = dialog;
    second["sn"] = QString(kSn2);
    second["ip"] = "127.0.0.2";
    second["name"] = "south";
    ASSERT_EQ(server->doAddClient(second, &result), 0);
    EXPECT_TRUE(sent.isEmpty());
    // Each refusal is tried alone: first a used address with a free name, which gives -2, then a
    // free address with a used name, which gives -4.
    QVariantMap dupIp = second;
    dupIp["sn"] = "VX000000003";
    dupIp["name"] = "east";
    EXPECT_EQ(server->doAddClient(dupIp, &result), -2);
    dupIp["ip"] = "127.0.0.3";
    dupIp["name"] = "north";
    EXPECT_EQ(server->doAddClient(dupIp, &result), -4);
    // A refused camera must not leave a row behind.
    EXPECT_EQ(server->countCameraInDB("VX000000003"), 0);

    // An edit keeps the stored account.
    LocalDbHolder h;
    ASSERT_EQ(openLocalDatabase(&h, (dir + "/VXQData.db").toUtf8().constData()), 1);
    const QString custom = SecretBox::protect("changed pw");
    // The account is changed behind the hub's back to one that differs from the default, so an
    // edit that wrote the default again would be noticed.
    ASSERT_TRUE(rawExec(h.db, "update CAMERA_INFO_T set CamUser = 'ftpuser', CamPw = ? where CamSN = ?;",
                        {custom, QString(kSn1)}));
    server->m_isEdit = 1;
    QVariantMap edit = dialog;
    edit["name"] = "north-2";
    edit["ip"] = "127.0.0.9";
    edit["descriptor"] = -1;
    sent.clear();
    ASSERT_EQ(server->doAddClient(edit, &result), 0);
    EXPECT_EQ(result, 1);
    ASSERT_EQ(sent.size(), 1); // the address changed
    ASSERT_TRUE(server->cameraRecord(kSn1, &r));
    EXPECT_STREQ(r.CamName, "north-2");
    // The record still has the account from the add, because the change was made directly in the
    // database.
    EXPECT_STREQ(r.CamUser, "root");
    EXPECT_STREQ(r.CamPw, "lensbx3958");
    const QVariantMap row = server->getSqlDriver()
                                ->execSql("select CamName, CamUser, CamPw from CAMERA_INFO_T where CamSN = ?;",
                                          {QString(kSn1)})
                                .value("data").toList().first().toMap();
    EXPECT_EQ(row.value("CamName").toString(), "north-2");
    EXPECT_EQ(row.value("CamUser").toString(), "ftpuser");
    // Compared with the exact protected text, so the edit has to leave the column as it was and
    // not merely store an equal password.
    EXPECT_EQ(row.value("CamPw").toString(), custom);

    server->removeDeviceHash(kSn2, 0);
    EXPECT_FALSE(server->cameraSerials().contains(kSn2));
}

TEST_F(HubTest, VideoAcceptHandsOverOnlyThePlayedCamerasLatestSocket)
{
    // A public address turns the video accept server on.
    {
        // Done in a block of its own before start(), so the holder is gone and the new address is
        // in place when the hub opens the database.
        LocalDbHolder h;
        ASSERT_EQ(openLocalDatabase(&h, (dir + "/VXQData.db").toUtf8().constData()), 1);
        ASSERT_EQ(updateLocalInfo(h.db, "127.0.0.1", "127.0.0.1", options.port, options.filePort,
                                  options.mediaPort), 0);
    }
    addCameraRow(kSn1, "north");
    start();
    connectCamera(kSn1);
    auto dial = [&](const char* from) {
        auto s = std::make_unique<QTcpSocket>();
        s->bind(QHostAddress(QString(from)), 0);
        s->connectToHost(QHostAddress::LocalHost, quint16(options.mediaPort));
        EXPECT_TRUE(s->waitForConnected(2000));
        return s;
    };
    // waitForReadyRead lets the socket notice that the other end has closed; it gives up after 20
    // ms, so the outer wait can try again.
    auto closedByStation = [](QTcpSocket* s) {
        return waitUntil([&] {
            s->waitForReadyRead(20);
            return s->state() == QAbstractSocket::UnconnectedState;
        });
    };

    auto early = dial("127.0.0.1"); // nothing is being played
    EXPECT_TRUE(closedByStation(early.get()));

    QString url;
    ASSERT_EQ(server->play_video(kSn1, 3, url, 1), 0);
    auto first = dial("127.0.0.1");
    // Points to the place where the hub keeps the camera's current video socket, so reading *p
    // again shows a change. firstFd is the copy to compare with.
    int* p = server->getVideoSocket(kSn1);
    ASSERT_NE(p, nullptr);
    const int firstFd = *p;
    EXPECT_GE(firstFd, 0);

    auto stranger = dial("127.0.0.2"); // not the played camera's address
    EXPECT_TRUE(closedByStation(stranger.get()));
    // The rejected connection must not have replaced the socket that is in use.
    EXPECT_EQ(*p, firstFd);

    auto second = dial("127.0.0.1"); // reconnect supersedes the first
    EXPECT_TRUE(closedByStation(first.get()));
    // The new socket has to take the place of the old one and not just be accepted beside it.
    EXPECT_TRUE(waitUntil([&] { return *p != firstFd; }));
    EXPECT_EQ(second->state(), QAbstractSocket::ConnectedState);

    ASSERT_EQ(server->play_video(kSn1, 0, url, 1), 0);
    // Stopping the video closes the connection that was handed over last.
    EXPECT_TRUE(closedByStation(second.get()));
}

TEST_F(HubTest, ShutdownSwitchesCamerasOffBeforeTheUnitsStop)
{
    addCameraRow(kSn1, "north");
    addCameraRow(kSn2, "south");
    start();
    const std::vector<SimCamera*> ab = connectCameras({kSn1, kSn2});
    SimCamera* a = ab[0];
    SimCamera* b = ab[1];
    // Silenced only after connectCameras, which waits for an answer from every camera.
    b->autoReply = false; // a camera that never answers still gets its commands
    QString url;
    ASSERT_EQ(server->play_video(kSn1, 1, url, 1), 0);
    // Waiting for both frames before the lists are cleared keeps them from arriving late and being
    // taken for part of the switch-off.
    ASSERT_TRUE(waitUntil([&] { return !a->receivedWithCode(0x51).isEmpty(); }));
    ASSERT_EQ(server->getGreyPicture(kSn1, 1), 0); // a grey-board shot waits for its answer
    ASSERT_TRUE(waitUntil([&] { return !a->receivedWithCode(0x95).isEmpty(); }));
    a->clearReceived();
    b->clearReceived();
    bool aClosed = false, bClosed = false;
    QObject::connect(a, &SimCamera::closedByStation, context.get(), [&] { aClosed = true; });
    QObject::connect(b, &SimCamera::closedByStation, context.get(), [&] { bClosed = true; });

    // The periodic update and grey-board timers come due while the switch-off
    // waits for b's answers (a answers its new state, 0): they send nothing.
    QTimer::singleShot(300, context.get(), [&] {
        server->slot_update();
        server->slot_greyState();
    });
    server->distroy_all();
    destroyed = true;
    ASSERT_TRUE(waitUntil([&] { return aClosed && bClosed; }));
    // Picture pass first, then video, for both cameras, although only the first was playing.
    const QList<Expected> off = {{0x50, byte(0)}, {0x51, byte(0)}};
    // Serves only to pick frames by code. It includes 0x95, so a repeated grey-board request would
    // make the list longer than off and fail.
    const QList<Expected> any = {{0x50, {}}, {0x51, {}}, {0x95, {}}};
    for (SimCamera* cam : {a, b})
        EXPECT_TRUE(sameFrames(framesWith(cam, any), off)) << "only the switch-off, nothing after it";
    // Runs the pending deletions now and then drops the pointer, so TearDown does not touch a
    // server that is gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    server = nullptr;
}

} // namespace

namespace {

TEST_F(HubTest, PeriodicUpdateAndMediaConnections)
{
    addCameraRow(kSn1, "north");
    start();
    // A camera that does not answer keeps its picture pass off and its channels unknown.
    auto cam = std::make_unique<SimCamera>(kSn1, kSeed);
    cam->autoReply = false;
    cam->connectTo(QHostAddress::LocalHost, quint16(options.port));
    ASSERT_TRUE(waitUntil([&] { return cam->isConnected(); }));
    cam->sendStatus();
    ASSERT_TRUE(waitUntil([&] {
        CameraCatalogRecord r;
        return server->cameraRecord(kSn1, &r) && r.onLine == 1;
    }));
    // Registration sends this switch once on its own; it has to arrive before the list is cleared,
    // so that only the update's frames are counted.
    ASSERT_TRUE(waitUntil([&] { return !cam->receivedWithCode(0x50).isEmpty(); }));
    cam->clearReceived();
    server->slot_update();
    const QList<Expected> want = {{0x50, byte(1)}, {0x04, ff()}};
    // The update asks again for what is still open, first the picture pass and then the channels.
    ASSERT_TRUE(waitUntil([&] { return framesWith(cam.get(), want).size() == 2; }));
    EXPECT_TRUE(sameFrames(framesWith(cam.get(), want), want));

    // Media connections: a catalogue camera's address is kept, a stranger is dropped.
    QTcpSocket known, stranger;
    known.connectToHost(QHostAddress::LocalHost, quint16(options.filePort));
    ASSERT_TRUE(known.waitForConnected(2000));
    ASSERT_TRUE(waitUntil([&] {
        CameraCatalogRecord r;
        return server->cameraRecord(kSn1, &r) && r.mediaSocket > 0;
    }));
    // Comes from an address without a catalogue row, so the hub has to close it.
    stranger.bind(QHostAddress("127.0.0.2"), 0);
    stranger.connectToHost(QHostAddress::LocalHost, quint16(options.filePort));
    ASSERT_TRUE(stranger.waitForConnected(2000));
    EXPECT_TRUE(waitUntil([&] {
        stranger.waitForReadyRead(20);
        return stranger.state() == QAbstractSocket::UnconnectedState;
    }));
    EXPECT_EQ(known.state(), QAbstractSocket::ConnectedState);

    // The camera's new media connection supersedes its old one.
    QTcpSocket again;
    again.connectToHost(QHostAddress::LocalHost, quint16(options.filePort));
    ASSERT_TRUE(again.waitForConnected(2000));
    // One camera keeps one media connection, the latest, so the old one has to be closed by the
    // hub.
    EXPECT_TRUE(waitUntil([&] {
        known.waitForReadyRead(20);
        return known.state() == QAbstractSocket::UnconnectedState;
    }));
    EXPECT_EQ(again.state(), QAbstractSocket::ConnectedState);

    // Pictures go to the saver with the camera's name.
    QStringList saved;
    // Keeps a reference to the local list, which is why TearDown takes the saver away.
    server->setPictureSaver([&](const QString& camName, const QString& sn, const QString& name,
                                const QByteArray& bytes) {
        saved << QString("%1|%2|%3|%4").arg(camName, sn, name).arg(bytes.size());
    });
    // Read again, because the second connection has changed the media socket in the record.
    CameraCatalogRecord r;
    ASSERT_TRUE(server->cameraRecord(kSn1, &r));
    // The camera is found by its socket alone. The empty serial number is passed on as it is,
    // hence the empty second part in "north||set1/a.tif|10", and the folder stays in the name.
    server->slotSavePic(r.mediaSocket, QString(), "set1/a.tif", QByteArray(10, 'x'));
    // With neither a known socket nor a known serial number there is no camera name, and the saver
    // is not called.
    server->slotSavePic(-5, QString(), "lost.tif", QByteArray(3, 'x'));
    server->slotSavePic(-5, "unknown", "lost.tif", QByteArray(3, 'x'));
    EXPECT_EQ(saved, QStringList({"north||set1/a.tif|10"}));
}

} // namespace

namespace {

TEST_F(HubTest, RepliesReachThePagesAndNetworkSetUpReachesTheCamera)
{
    addCameraRow(kSn1, "north");
    start();
    SimCamera* cam = connectCamera(kSn1);
    QMap<QString, QList<QVariantMap>> got;
    // Takes any of the signals with a map argument. The name is captured by value because the
    // parameter ends with this call, while got is captured by reference and is filled later.
    auto record = [&](auto signal, const char* name) {
        QObject::connect(server, signal, context.get(), [&got, name](QVariantMap m) { got[name] << m; });
    };
    record(&CMyServer::sgReturnCameraConfigurationDataToConfigWidget, "config page work mode");
    record(&CMyServer::sgReturnCameraConfigurationDataToWidget, "detail page work mode");
    record(&CMyServer::sgReturnCameraPowerToWidget, "power");
    record(&CMyServer::sgReturnCameraPowerDataToConfigWidget, "config page power");
    record(&CMyServer::sgReturnCameraRenwuToWidget, "task");
    record(&CMyServer::sgReturnCameraRenwuToConfigWidget, "config page task");
    record(&CMyServer::sgReturnCurrentCameraLocationNameDataToWidget, "detail header");

    // Page 0 sends the work mode to the configuration page and page 1 to the detail page; power
    // and task go to the widget signals in both.
    server->setCameraPage(0);
    server->setCurrentCamera(kSn1, "selected", "here");
    ASSERT_EQ(server->queryCameraDetailInfo(kSn1), 0);
    // The task reply is the last one checked here, so the power and work mode maps are there once
    // it has arrived.
    ASSERT_TRUE(waitUntil([&] { return got.value("config page task").size() == 1; }));
    // The selection was given a name that differs from the row, which shows the source of each:
    // this map uses the selection, the header below uses the catalogue.
    EXPECT_EQ(got.value("config page work mode").first().value("cameraName").toString(), "selected");
    EXPECT_EQ(got.value("config page power").size(), 1);
    EXPECT_EQ(got.value("power").size(), 1);
    EXPECT_EQ(got.value("task").size(), 1);
    EXPECT_TRUE(got.value("detail page work mode").isEmpty());
    const QVariantMap header = got.value("detail header").first();
    EXPECT_EQ(header.value("cameraName").toString(), "north");
    // The position is handed over as text with six decimals, so 116.3 reads 116.300000.
    EXPECT_EQ(header.value("OnLon").toString(), "116.300000");
    EXPECT_EQ(header.value("OnLine").toInt(), 1);

    // Cleared so that the absence of configuration page maps can be checked for page 1 alone.
    got.clear();
    server->setCameraPage(1);
    ASSERT_EQ(server->queryCameraDetailInfo(kSn1), 0);
    ASSERT_TRUE(waitUntil([&] { return got.value("task").size() == 1; }));
    ASSERT_EQ(got.value("detail page work mode").size(), 1);
    EXPECT_FALSE(got.value("detail page work mode").first().contains("cameraName"));
    EXPECT_TRUE(got.value("config page work mode").isEmpty());
    EXPECT_TRUE(got.value("config page task").isEmpty());

    // Editing the camera's address sends the network set-up to the camera.
    cam->clearReceived();
    server->m_isEdit = 1;
    int result = 0;
    const QVariantMap edit{{"descriptor", -1}, {"sn", QString(kSn1)}, {"ip", "10.1.2.3"}, {"name", "north"},
                           {"position", "field"}, {"localIp", "10.1.2.1"}, {"cmd", 7000}, {"file", 7001},
                           {"video", 7002}, {"lon", "116.3"}, {"lat", "39.9"}, {"type", 4}};
    ASSERT_EQ(server->doAddClient(edit, &result), 0);
    QByteArray ports;
    sim::put32(ports, 7000);
    sim::put32(ports, 7001);
    sim::put32(ports, 7002);
    // The unchanged station rows add no set-up of their own: one set-up for the address.
    const QList<Expected> setUp = {{0x81, QByteArray::fromHex("0a010201")}, {0x83, ports},
                                   {0x80, QByteArray::fromHex("0a010203")}, {0x91, ff()}, {0x90, ff()}};
    // Given a longer limit than the other waits, as five commands have to go out one after
    // another.
    ASSERT_TRUE(waitUntil([&] { return framesWith(cam, setUp).size() >= setUp.size(); }, 8000));
    spin(50);
    const QList<Expected> seen = framesWith(cam, setUp);
    ASSERT_GE(seen.size(), 5);
    // Only the first five frames are compared, so frames with these codes that follow the sequence
    // do not fail the test.
    EXPECT_TRUE(sameFrames(seen.mid(0, 5), setUp));
}

} // namespace

TEST_F(HubTest, FirmwareUpgradeAnnouncesThenHandsOverOneUploadPerCamera)
{
    // The rows hold addresses that differ from the loopback address the simulators connect from.
    // The cameras are registered by serial number all the same, and the uploads have to use the
    // address from the row.
    addCameraRow(kSn1, "north", "192.168.1.50");
    addCameraRow(kSn2, "south", "192.168.1.51");
    addCameraRow("VX000000003", "east", "192.168.1.52");
    start();
    const std::vector<SimCamera*> both = connectCameras({kSn1, kSn2});
    SimCamera* one = both[0];
    SimCamera* two = both[1];
    QList<QVariantMap> uploads;
    QList<int> countsSeenAtUpload; // finished-upload counts told before each upload
    QObject::connect(server, &CMyServer::signalClientUpload, context.get(), [&](QVariantMap m) {
        // Recorded while the signal is being handled, so countsSeenAtUpload shows how many
        // finished uploads had been told at that moment.
        uploads << m;
        countsSeenAtUpload << eventsOf(999).size();
    });

    // One camera: the selected one, with the package's version. A second
    // upgrade asked for during its wait is refused with a box.
    server->setCurrentCamera(QString(kSn1), "north", "field");
    // Fires during the wait inside upgradeCamera below and tries both ways of starting an upgrade;
    // each has to be refused with its own box.
    QTimer::singleShot(500, context.get(), [&] {
        server->upgradeCamera({{"path", "/unused"}, {"file", "/fw/app_1.0.4.bin"}});
        server->upgradeAllCameras(QString(), "/fw/app_1.0.4.bin");
    });
    server->upgradeCamera({{"path", "/unused"}, {"file", "/fw/app_1.0.3.bin"}});
    // Checked without a wait, as upgradeCamera returns only after it has handed over the upload.
    // The refused calls have added none.
    ASSERT_EQ(uploads.size(), 1);
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_TRUE(boxes.first().contains(QStringLiteral("固件升级正在进行中"))) << boxes.first().toStdString();
    spin(300);
    EXPECT_EQ(one->receivedWithCode(0x94).size(), 1) << "announced once";
    EXPECT_TRUE(two->receivedWithCode(0x94).isEmpty());
    EXPECT_EQ(uploads[0].value("dev").toString(), "ftp://192.168.1.50/mnt/mmcblk0p1/app_1.0.3.bin");
    // The version is the part of the file name after the underscore without the last extension:
    // app_1.0.3.bin gives 1.0.3, and fw_abc further down gives abc.
    EXPECT_EQ(uploads[0].value("version").toString(), "1.0.3");
    EXPECT_EQ(uploads[0].value("port").toInt(), 21);
    EXPECT_EQ(uploads[0].value("user").toString(), "root");
    EXPECT_EQ(uploads[0].value("pwd").toString(), "cam secret");
    EXPECT_EQ(uploads[0].value("toDir").toString(), "/fw/app_1.0.3.bin");
    EXPECT_EQ(uploads[0].value("descriptor").toInt(), descriptorOf(kSn1));
    ASSERT_TRUE(waitUntil([&] { return !one->receivedWithCode(0x94).isEmpty(); }));
    EXPECT_TRUE(two->receivedWithCode(0x94).isEmpty());

    EXPECT_TRUE(eventsOf(999).isEmpty()) << "one camera's upgrade counts nothing";

    // Every connected camera, in serial-number order after one wait; after
    // each upload has returned, the count of cameras is told. The offline
    // camera gets nothing.
    uploads.clear();
    countsSeenAtUpload.clear();
    server->upgradeAllCameras(QString(), "/fw/firmware.bin");
    ASSERT_EQ(uploads.size(), 2);
    // No count before the first upload and one before the second, so the uploads run one after
    // another and each is counted when it has returned.
    EXPECT_EQ(countsSeenAtUpload, (QList<int>{0, 1}));
    ASSERT_EQ(eventsOf(999).size(), 2);
    // The total is 2 and not 3, because the offline camera in the catalogue is left out.
    for (const QVariantMap& e : eventsOf(999))
        EXPECT_EQ(e.value("all").toInt(), 2);
    EXPECT_EQ(uploads[0].value("ip").toString(), "192.168.1.50");
    EXPECT_EQ(uploads[1].value("ip").toString(), "192.168.1.51");
    EXPECT_EQ(uploads[0].value("descriptor").toInt(), descriptorOf(kSn1));
    EXPECT_EQ(uploads[1].value("descriptor").toInt(), descriptorOf(kSn2));
    for (const QVariantMap& m : uploads)
        EXPECT_EQ(m.value("version").toString(), "firmware") << "no \"_\": the name without its extension";
    ASSERT_TRUE(waitUntil([&] { return two->receivedWithCode(0x94).size() == 1; }));

    // No selected camera: nothing reaches a camera, the upload carries no account.
    uploads.clear();
    server->setCurrentCamera(QString(), QString(), QString());
    server->upgradeCamera({{"file", "/fw/fw_abc"}});
    // The upload is still handed over without a camera, but with an empty address and descriptor
    // -1.
    ASSERT_EQ(uploads.size(), 1);
    EXPECT_EQ(uploads[0].value("version").toString(), "abc");
    EXPECT_TRUE(uploads[0].value("ip").toString().isEmpty());
    EXPECT_EQ(uploads[0].value("descriptor").toInt(), -1);
}

TEST_F(HubTest, VersionThatCannotBeStoredLeavesTheCatalogue)
{
    addCameraRow(kSn1, "north");
    start();
    {
        // Added after start-up, so the hub has already loaded the row. The trigger stops only
        // updates of AppVer; other columns can still be written.
        LocalDbHolder h;
        ASSERT_EQ(openLocalDatabase(&h, (dir + "/VXQData.db").toUtf8().constData()), 1);
        ASSERT_TRUE(rawExec(h.db, "CREATE TRIGGER refuse BEFORE UPDATE OF AppVer ON CAMERA_INFO_T "
                                  "BEGIN SELECT RAISE(ABORT, 'read-only for this test'); END;", {}));
    }
    // Has to exist before the slot is called, so that it catches the line about the failed write.
    suitetest::LogCapture log;
    // The slot is called directly, so no camera has to connect for this.
    server->slotUpdateCameraAppVer({{"sn", QString(kSn1)}, {"version", "V9.9.9"}});
    CameraCatalogRecord r;
    ASSERT_TRUE(server->cameraRecord(kSn1, &r));
    EXPECT_STREQ(r.AppVer, "V1.0.0") << "the catalogue keeps what the database has";
    // Exactly one line: the failure is reported, and not repeated.
    EXPECT_TRUE(log.lines().filter("was not stored").size() == 1) << log.lines().join("\n").toStdString();
}

TEST_F(HubTest, SavePathLongerThanItsFieldIsRefused)
{
    start();
    const QString before = server->fileSave()->savePath();
    // The 300 characters alone are more than the field takes, whatever the length of the
    // directory.
    const QString tooLong = dir + "/" + QString(300, QLatin1Char('p'));
    EXPECT_FALSE(server->setSavePath(tooLong));
    EXPECT_EQ(server->fileSave()->savePath(), before);
    // The path is kept in two places, the file store and m_SavePath, and a refusal has to leave
    // both unchanged.
    EXPECT_EQ(QString::fromUtf8(server->m_SavePath), before);
    // 255 bytes fit; a multi-byte character that would pass 255 does not.
    const QString fits = dir + "/" + QString(254 - dir.toUtf8().size(), QLatin1Char('q'));
    ASSERT_EQ(fits.toUtf8().size(), 255);
    EXPECT_TRUE(server->setSavePath(fits));
    EXPECT_EQ(server->fileSave()->savePath(), fits);
    // With an ASCII directory this has 255 characters but 254 + 3 = 257 bytes in UTF-8, so a check
    // that counted characters would let it through.
    EXPECT_FALSE(server->setSavePath(fits.left(254) + QStringLiteral("田")));
    EXPECT_EQ(server->fileSave()->savePath(), fits);
}

TEST_F(HubTest, UnlistedCamerasLeaveTheCatalogueWithTheirConnection)
{
    addCameraRow(kSn1, "north");
    start();
    SimCamera* listed = connectCamera(kSn1);
    // Keeps the listed camera talking while the loop runs, so it is not taken for a silent one.
    listed->startHeartbeat(1000);
    for (int i = 0; i < 10; ++i) {
        // The number is padded to nine digits, so i = 3 gives ZZ000000003, as long as the serial
        // numbers of the listed cameras.
        SimCamera stranger(QByteArray("ZZ") + QByteArray::number(i).rightJustified(9, '0'), kSeed);
        stranger.connectTo(QHostAddress::LocalHost, quint16(options.port));
        ASSERT_TRUE(waitUntil([&] { return stranger.isConnected(); }));
        stranger.sendStatus();
        // Two entries are the listed camera and this round's stranger. Waiting for one entry
        // afterwards proves the removal in every round; otherwise the list would grow to eleven.
        ASSERT_TRUE(waitUntil([&] { return server->cameraSerials().size() == 2; }));
        stranger.disconnectFromStation();
        ASSERT_TRUE(waitUntil([&] { return server->cameraSerials().size() == 1; })) << i;
    }
    EXPECT_EQ(server->cameraSerials(), QStringList({QString(kSn1)}));
    EXPECT_TRUE(listed->isConnected());
}

TEST_F(HubTest, OnlyStoredPicturesAreConfirmed)
{
    addCameraRow(kSn1, "north");
    start();
    connectCamera(kSn1);
    // A camera that is not in the catalogue but is connected.
    auto stranger = std::make_unique<SimCamera>("ZZ000000001", kSeed);
    stranger->connectTo(QHostAddress::LocalHost, quint16(options.port));
    ASSERT_TRUE(waitUntil([&] { return stranger->isConnected(); }));
    stranger->sendStatus();
    ASSERT_TRUE(waitUntil([&] { return server->cameraSerials().contains("ZZ000000001"); }));
    const QString root = server->fileSave()->savePath();
    ASSERT_FALSE(root.isEmpty());

    // For a picture that is not stored, path is the place where it must not turn up.
    struct Case { QByteArray sn; QByteArray name; bool stored; QString path; };
    // A listed camera's pictures go into a folder with its name. The last name would climb from
    // root/north to root, so the check looks for root/d.jpg.
    const Case cases[] = {
        {kSn1, "a.jpg", true, root + "/north/a.jpg"},
        {"ZZ000000001", "b.jpg", true, root + "/b.jpg"},      // unlisted: under the root itself
        {"ZZ000000999", "c.jpg", false, root + "/c.jpg"},     // no record at all: dropped
        {kSn1, "../d.jpg", false, root + "/d.jpg"},           // refused by the store
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.constData());
        SimMediaCamera media(c.sn);
        media.connectTo(QHostAddress::LocalHost, quint16(options.filePort));
        ASSERT_TRUE(waitUntil([&] { return media.isConnected(); }));
        const QByteArray picture(5000, 'p');
        media.announce(c.name, picture);
        // The whole picture has been sent before the outcome is judged, so an absent confirmation
        // cannot be due to an unfinished transfer.
        ASSERT_TRUE(waitUntil([&] { return media.slicesSent() == media.sliceCount(); }));
        if (c.stored) {
            ASSERT_TRUE(waitUntil([&] { return media.completions().size() == 1; }));
            EXPECT_EQ(media.completions().first().value, 82u);
            QFile f(c.path);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << c.path.toStdString();
            // The content is compared in full, so a slice lost or put in the wrong length would
            // show although the file exists.
            EXPECT_EQ(f.readAll(), picture);
        } else {
            // There is no event to wait for when nothing is confirmed, so the loop runs for a
            // fixed time before the absence is checked.
            spin(500);
            EXPECT_TRUE(media.completions().isEmpty()) << "never confirm what was not stored";
            EXPECT_FALSE(QFile::exists(c.path));
        }
        // Each case closes its connection before the next one opens, since all of them come from
        // the same loopback address and a new media connection supersedes the old.
        media.disconnectFromStation();
        ASSERT_TRUE(waitUntil([&] { return !media.isConnected(); }));
    }
}
