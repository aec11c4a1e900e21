// The command link against simulated cameras on loopback: registration,
// answers to status frames, the command table, replies, junk and silence.
#include "skylooklink/cameraprotocol.h"
#include "skylooklink/ctcpserverunit.h"
#include "skylooklink/framecodec.h"
#include "skylooklink/linkconfig.h"
#include "linkhost.h"
#include "simcamera.h"
#include "testsupport.h"

#include <QDateTime>
#include <QTcpSocket>
#include <algorithm>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <memory>

using namespace camproto;
using suitetest::spin;
using suitetest::waitUntil;

namespace {

// Both ends use this value: SetUp() hands it to LinkConfig, and each SimCamera gets it in its
// constructor.
constexpr quint16 kSeed = 0x1D0F;

QByteArray hex(const char* h) { return QByteArray::fromHex(h); }

QByteArray f32(float v)
{
    QByteArray b;
    le::putF32(b, v);
    return b;
}
QByteArray u32(quint32 v)
{
    QByteArray b;
    le::putU32(b, v);
    return b;
}
QByteArray u64(quint64 v)
{
    QByteArray b;
    le::putU64(b, v);
    return b;
}

// googletest builds a new fixture for each TEST_F, so each test gets its own LinkHost and starts
// with no cameras. A test normally calls registered(), which returns once the station has answered
// the first status frame, and then descriptorOf() for the number that commands are addressed to.
class LinkTest : public ::testing::Test
{
protected:
    // The seed is set before the host starts, so no connection is handled under another one. A
    // failed ASSERT here makes googletest skip the test body.
    void SetUp() override
    {
        LinkConfig::setCrcSeed(kSeed);
        ASSERT_TRUE(host.start());
    }

    // A camera that has connected and sent its first status frame.
    std::unique_ptr<SimCamera> registered(const QByteArray& sn)
    {
        // The checks below are EXPECT, not ASSERT, because ASSERT returns without a value and this
        // function returns the camera. After a timeout the caller still gets the camera object.
        auto cam = std::make_unique<SimCamera>(sn, kSeed);
        cam->connectTo(QHostAddress::LocalHost, host.cmdPort());
        EXPECT_TRUE(waitUntil([&] { return cam->isConnected(); }));
        cam->sendStatus();
        // Waiting for the capacity query, the last frame of the answer, proves that the station
        // has handled the status. A mere connection would not, since the serial number travels in
        // the status frame.
        EXPECT_TRUE(waitUntil([&] { return cam->receivedWithCode(0x03).size() == 1; }));
        return cam;
    }

    int descriptorOf(const QString& sn)
    {
        // The predicate stores the number as it polls, and -1 means the serial number is unknown.
        // The result of the wait is not checked, so after a timeout the caller gets -1.
        int d = -1;
        waitUntil([&] { return (d = host.getDescription(sn)) >= 0; });
        return d;
    }

    LinkHost host;
};

} // namespace

TEST_F(LinkTest, RegistrationAndAnswersToStatusFrames)
{
    auto cam = registered("SN000000001");
    const QList<QVariantMap> first = host.recvWithFlag(reply::STATUS);
    ASSERT_EQ(first.size(), 1);
    const QVariantMap& m = first.first();
    EXPECT_EQ(m.value("sn").toString(), "SN000000001");
    EXPECT_EQ(m.value("status").toInt(), 1);
    EXPECT_EQ(m.value("tem").toInt(), 36);
    EXPECT_EQ(m.value("quality").toUInt(), 0x030201u);
    EXPECT_EQ(m.value("ip").toString(), "127.0.0.1");
    // The reported port is the camera's end of the connection, so it is compared with the local
    // port of the simulated socket, not with the port the station listens on.
    EXPECT_EQ(m.value("port").toInt(), cam->socket()->localPort());
    EXPECT_EQ(m.value("type").toInt(), 4);
    EXPECT_EQ(m.value("new").toInt(), 1);
    const int d = m.value("descriptor").toInt();
    EXPECT_EQ(host.getDescription("SN000000001"), d);

    // Each status frame is answered with 0x00 (payload 0xFF) and a capacity query.
    const QList<sim::Frame> got = cam->received();
    ASSERT_GE(got.size(), 2);
    EXPECT_EQ(got[0].code, 0x00);
    EXPECT_EQ(got[0].payload, hex("FF"));
    EXPECT_EQ(got[0].sequence, 1);
    EXPECT_TRUE(got[0].headerCheckOk);
    EXPECT_EQ(got[0].codeField, hex("000000"));
    EXPECT_EQ(got[1].code, 0x03);
    EXPECT_EQ(got[1].sequence, 2);

    // Announced once, on the heartbeat tick after the first status frame.
    ASSERT_TRUE(waitUntil([&] { return host.connects().size() == 1; }, 3000));
    const ConnectEvent c = host.connects().first();
    EXPECT_EQ(c.descriptor, d);
    EXPECT_EQ(c.kind, 0);
    EXPECT_EQ(c.sn, "SN000000001");
    // endsWith() also accepts the IPv4-mapped IPv6 form, which puts a prefix before the dotted
    // address.
    EXPECT_TRUE(c.address.endsWith("127.0.0.1"));

    cam->temperature = -12;
    cam->sendStatus();
    ASSERT_TRUE(waitUntil([&] { return host.recvWithFlag(reply::STATUS).size() == 2; }));
    EXPECT_EQ(host.recvWithFlag(reply::STATUS).last().value("new").toInt(), 0);
    EXPECT_EQ(host.recvWithFlag(reply::STATUS).last().value("tem").toInt(), -12);
    // The temperature report of a known camera carries its serial number.
    ASSERT_TRUE(waitUntil([&] { return !host.typedWithFlag(reply::STATUS).isEmpty(); }));
    EXPECT_EQ(host.typedWithFlag(reply::STATUS).last().value("temperature").toInt(), -12);
    EXPECT_EQ(host.typedWithFlag(reply::STATUS).last().value("sn").toString(), "SN000000001");
    // waitUntil() cannot show that nothing more comes, so the loop runs on for 1.2 seconds and
    // gives a second announcement the time to appear.
    spin(1200);
    EXPECT_EQ(host.connects().size(), 1) << "announced exactly once";
}

// Works by counting: each status costs the station two frames, an answer and a capacity query, and
// the third status costs one more. Five statuses therefore bring 11 frames, numbered 1 to 11, and
// the rest of the test builds on that total.
TEST_F(LinkTest, SequenceCounterAndFollowUps)
{
    auto cam = registered("SN000000002");
    const int d = descriptorOf("SN000000002");
    // Statuses one at a time, each waiting for its capacity query.
    for (int i = 2; i <= 5; ++i) {
        cam->sendStatus();
        ASSERT_TRUE(waitUntil([&] { return cam->receivedWithCode(0x03).size() == i; }));
    }
    // The third status frame is followed by one software-version query.
    EXPECT_EQ(cam->receivedWithCode(0x02).size(), 1);
    QList<quint8> codes;
    for (const sim::Frame& f : cam->received())
        codes << f.code;
    // In groups by status: 00 03, 00 03, 00 02 03, 00 03, 00 03. The version query comes between
    // the answer and the capacity query.
    const QList<quint8> expect = {0x00, 0x03, 0x00, 0x03, 0x00, 0x02, 0x03, 0x00, 0x03, 0x00, 0x03};
    EXPECT_EQ(codes, expect);

    // Drive the counter to 99: the answer then takes 99 and a time correction 100.
    const int sent = cam->received().size();
    // With 11 frames sent, 99 - 12 = 87 shots take the numbers 12 to 98, which leaves 99 for the
    // answer to the next status.
    const int more = 99 - (sent + 1);
    for (int i = 0; i < more; ++i)
        host.send({{"descriptor", d}, {"flag", TRIGGER_CAMERA_SHOT}});
    // The shots must all be out before the status goes in; otherwise its answer would take a
    // number below 99.
    ASSERT_TRUE(waitUntil([&] { return cam->received().size() == sent + more; }));
    cam->sendStatus();
    // The sixth capacity query is the last frame for this status. Once it is here, the answer and
    // the correction are third and second from the end.
    ASSERT_TRUE(waitUntil([&] { return cam->receivedWithCode(0x03).size() == 6; }));
    const QList<sim::Frame> all = cam->received();
    const sim::Frame& answer = all.at(all.size() - 3);
    const sim::Frame& correction = all.at(all.size() - 2);
    EXPECT_EQ(answer.code, 0x00);
    EXPECT_EQ(answer.sequence, 99);
    EXPECT_EQ(correction.code, 0x43);
    EXPECT_EQ(correction.sequence, 100);
    // Six 16-bit fields: year, month, day, hour, minute and second at offsets 0 to 10. The length
    // is asserted first because the reads below index into the payload.
    ASSERT_EQ(correction.payload.size(), 12);
    const QDateTime stamped(QDate(sim::get16(correction.payload, 0), sim::get16(correction.payload, 2),
                                  sim::get16(correction.payload, 4)),
                            QTime(sim::get16(correction.payload, 6), sim::get16(correction.payload, 8),
                                  sim::get16(correction.payload, 10)));
    // The payload holds whole seconds of local time and is checked a little later, so two seconds
    // either way are allowed.
    EXPECT_LE(qAbs(stamped.secsTo(QDateTime::currentDateTime())), 2);

    // Sequence numbers run on without gaps and never take 255.
    for (int i = 1; i < all.size(); ++i)
        EXPECT_EQ(all[i].sequence, FrameCodec::nextSequence(all[i - 1].sequence)) << i;
}

TEST_F(LinkTest, CommandTableReachesTheCameraAsFrames)
{
    auto cam = registered("SN000000003");
    cam->autoReply = false;
    const int d = descriptorOf("SN000000003");

    struct Case
    {
        const char* name;
        QVariantMap map;
        QList<QPair<quint8, QByteArray>> frames;
    };
    // Fields and offsets: trigger word 0, repeat count 4, begin time 8, end time 16, capture mode
    // 24, time interval 28 and a last float at 32, 36 bytes in all.
    QByteArray task;
    task += u32(7) + u32(3) + u64(20240523102938ull) + u64(20240524000000ull) + u32(1) + f32(2.5f) + f32(3.0f);
    QByteArray taskOff = task;
    // Capture mode 0 clears two words, the trigger word at offset 0 and the mode at offset 24,
    // although taskMap still asks for a trigger of 7. The times, the repeat count and the interval
    // are sent unchanged.
    taskOff.replace(0, 4, u32(0));
    taskOff.replace(24, 4, u32(0));
    const QVariantMap taskMap{{"triggerOpen", 7u}, {"repeat", 3u}, {"beginTime", 20240523102938ull},
                              {"endTime", 20240524000000ull}, {"timeInterval", 2.5f}};
    auto with = [](QVariantMap m, const QVariantMap& extra) {
        for (auto it = extra.cbegin(); it != extra.cend(); ++it)
            m.insert(it.key(), it.value());
        return m;
    };

    // Exposure 300 is 0x12C and only its low byte 2C is sent. pwmTime counts with trigger type 2
    // and is sent as 0 for type 1; capture mode 1 sends no work-mode frame. An address that is not
    // four numbers up to 255 costs just its own frame, 0x81 for localIp or 0x80 for ip, while the
    // rest of the set-up goes on. Address bytes go out in reading order, so a last part of 20 ends
    // the payload with 14.
    const QList<Case> cases = {
        {"version", {{"flag", GET_CAMERA_SOFTWARE_VER}}, {{0x02, hex("FF")}, {0x04, hex("FF")}}},
        {"capacity", {{"flag", GET_STORAGE_CAPACITY}}, {{0x03, hex("FF")}}},
        {"channels", {{"flag", GET_CAMERA_CHANNEL_INFO}}, {{0x04, hex("FF")}}},
        {"position", {{"flag", GET_CAMERA_LONLAT}}, {{0x08, hex("FF")}}},
        {"clear default", {{"flag", DEV_STORAGE_CLEAR}}, {{0x11, hex("00")}}},
        {"clear tag", {{"flag", DEV_STORAGE_CLEAR}, {"clearCardTag", 1}}, {{0x11, hex("01")}}},
        {"mode", {{"flag", SET_CAMERA_MODE}, {"mode", 7}}, {{0x15, hex("07")}}},
        {"trigger shot", {{"flag", TRIGGER_CAMERA_SHOT}}, {{0x20, hex("FF")}}},
        {"work mode trigger pwm", {{"flag", CONFIG_CAMERA_WORK_MODE}, {"captureMode", 2}, {"trigerType", 2}, {"pwmTime", 1.5f}},
         {{0x21, u32(2) + u32(2) + f32(1.5f) + f32(0) + u32(0)}}},
        {"work mode trigger", {{"flag", CONFIG_CAMERA_WORK_MODE}, {"captureMode", 2}, {"trigerType", 1}, {"pwmTime", 1.5f}},
         {{0x21, u32(2) + u32(1) + f32(0) + f32(0) + u32(0)}}},
        {"work mode closed", {{"flag", CONFIG_CAMERA_WORK_MODE}, {"captureMode", 0}, {"timeInterval", 5.0f}},
         {{0x21, u32(0) + u32(0) + f32(0) + f32(5.0f) + u32(0)}}},
        {"work mode other", {{"flag", CONFIG_CAMERA_WORK_MODE}, {"captureMode", 1}}, {}},
        {"exposure", {{"flag", CAMERA_EXPOSURE_CONFIG}, {"data", 300}}, {{0x23, hex("2C")}}},
        {"exposure adjust", {{"flag", ADJUST_CAMERA_EXPOSURE}, {"data1", -3}, {"data2", 1.25f}, {"data3", 2.5f}},
         {{0x24, u32(quint32(-3)) + f32(1.25f) + f32(2.5f)}}},
        {"picture link", {{"flag", CAMERA_PIC_PASS_TO_LINK_SWITCH}, {"data", 1}}, {{0x50, hex("01")}}},
        {"network port", {{"flag", CAMERA_NETWORK_PORT_ENABLE_SWITCH}, {"cmd", 0}}, {{0x51, hex("00")}}},
        {"file numbers", {{"flag", SET_FTP_FILE_NO}, {"data1", -1}, {"data2", 2}, {"data3", 3}, {"data4", 4}},
         {{0x53, u32(0xFFFFFFFF) + u32(2) + u32(3) + u32(4)}}},
        {"file number query", {{"flag", GET_FTP_FILE_NO}}, {{0x54, hex("FF")}}},
        {"reboot", {{"flag", REBOOT_CAMERA}}, {{0x90, hex("FF")}}},
        {"power", {{"flag", SET_POWER_MODE}, {"powerMode", 2}}, {{0x92, hex("02")}}},
        {"task on", with(taskMap, {{"flag", CAMERA_CONFIG_RUN_RENWU}, {"captureMode", 1u}, {"repeat", 3u}}), {{0x93, task}}},
        {"task off", with(taskMap, {{"flag", CAMERA_CONFIG_RUN_RENWU}, {"captureMode", 0u}, {"repeat", 3u}}), {{0x93, taskOff}}},
        {"task other", with(taskMap, {{"flag", CAMERA_CONFIG_RUN_RENWU}, {"captureMode", 4u}}), {}},
        {"upgrade", {{"flag", ANNOUNCE_FIRMWARE_UPGRADE}}, {{0x94, hex("FF")}}},
        {"grey board", {{"flag", GREY_BOARD_SHOT}, {"data", 3}}, {{0x95, hex("03")}}},
        {"query bundle", {{"flag", QUERY_CAMERA_DETAILS}, {"captureModeQuery", 1}, {"powerModeQuery", 2}, {"captureRenwuModeQuery", 3}},
         {{0x21, hex("01")}, {0x92, hex("02")}, {0x93, hex("03")}}},
        {"network set-up",
         {{"flag", SETUP_CAMERA_NETWORK}, {"ip", "192.168.1.20"}, {"localIp", "192.168.1.2"}, {"cmd", 6000u}, {"file", 6001u}, {"video", 6002u}},
         {{0x81, hex("C0A80102")}, {0x83, u32(6000) + u32(6001) + u32(6002)}, {0x80, hex("C0A80114")},
          {0x91, hex("FF")}, {0x90, hex("FF")}}},
        {"network set-up, local address not IPv4",
         {{"flag", SETUP_CAMERA_NETWORK}, {"ip", "192.168.1.20"}, {"localIp", "192.168.1"}, {"cmd", 1u}, {"file", 2u}, {"video", 3u}},
         {{0x83, u32(1) + u32(2) + u32(3)}, {0x80, hex("C0A80114")}, {0x91, hex("FF")}, {0x90, hex("FF")}}},
        {"network set-up, camera address out of range",
         {{"flag", SETUP_CAMERA_NETWORK}, {"ip", "192.168.1.300"}, {"localIp", "10.0.0.2"}, {"cmd", 1u}, {"file", 2u}, {"video", 3u}},
         {{0x81, hex("0A000002")}, {0x83, u32(1) + u32(2) + u32(3)}, {0x91, hex("FF")}, {0x90, hex("FF")}}},
        {"unlisted flag", {{"flag", 0x77}}, {}},
        {"another descriptor", {{"flag", TRIGGER_CAMERA_SHOT}, {"descriptor", d + 1000}}, {}},
    };

    // A sentinel after each case shows where its frames end. The network
    // set-up waits a second before its reboot frame and serves other commands
    // meanwhile, so the sentinel may come before that frame.
    const QByteArray sentinel = hex("EE");
    // The payload is compared as well, since the "mode" row sends code 0x15 too, with 07.
    auto isSentinel = [&](const sim::Frame& f) { return f.code == 0x15 && f.payload == sentinel; };
    for (const Case& c : cases) {
        cam->clearReceived();
        QVariantMap map = c.map;
        if (!map.contains("descriptor"))
            map.insert("descriptor", d);
        host.send(map);
        host.send({{"descriptor", d}, {"flag", SET_CAMERA_MODE}, {"mode", 0xEE}});
        // The sentinel alone is not enough, because the reboot frame of a network set-up can come
        // after it; the count covers that frame. Four seconds leave room for the one-second delay.
        ASSERT_TRUE(waitUntil([&] {
            const auto r = cam->received();
            return std::any_of(r.begin(), r.end(), isSentinel) && r.size() >= c.frames.size() + 1;
        }, 4000)) << c.name;
        QList<sim::Frame> got;
        for (const sim::Frame& f : cam->received())
            if (!isSentinel(f))
                got << f;
        ASSERT_EQ(got.size(), c.frames.size()) << c.name;
        for (int i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].code, c.frames[i].first) << c.name << " frame " << i;
            EXPECT_EQ(got[i].payload.toHex(), c.frames[i].second.toHex()) << c.name << " frame " << i;
            EXPECT_TRUE(got[i].headerCheckOk) << c.name;
        }
    }

    cam->clearReceived();
    host.send({{"descriptor", d}, {"flag", CORRECT_CAMERA_TIME}});
    ASSERT_TRUE(waitUntil([&] { return cam->receivedWithCode(0x43).size() == 1; }));
    EXPECT_EQ(cam->receivedWithCode(0x43).first().payload.size(), 12);
}

// Automatic replies stay on here, so the commands bring reports, which the host keeps in two
// lists, read by recvWithFlag() and typedWithFlag(). A reply must be looked up in the list its
// kind is reported to.
TEST_F(LinkTest, RepliesReachTheCameraServer)
{
    auto cam = registered("SN000000004");
    const int d = descriptorOf("SN000000004");
    auto cmd = [&](QVariantMap m) {
        m.insert("descriptor", d);
        host.send(m);
    };

    // Positions travel as whole numbers in units of 1e-7 degrees: -1163000000 is reported as
    // -116.3 and 399000000 as 39.9. They are set before the query goes out.
    cam->lon = -1163000000;
    cam->lat = 399000000;
    // The version command also sends the channel query 0x04, as the command table shows, which is
    // why a channel report is expected below without a command for it.
    cmd({{"flag", GET_CAMERA_SOFTWARE_VER}});
    cmd({{"flag", GET_STORAGE_CAPACITY}});
    cmd({{"flag", GET_CAMERA_LONLAT}});
    cmd({{"flag", DEV_STORAGE_CLEAR}});
    cmd({{"flag", CONFIG_CAMERA_WORK_MODE}, {"captureMode", 2}, {"trigerType", 2}, {"pwmTime", 0.5f}});
    cmd({{"flag", SET_POWER_MODE}, {"powerMode", 3}});
    cmd({{"flag", CAMERA_CONFIG_RUN_RENWU}, {"captureMode", 1u}, {"triggerOpen", 1u}, {"repeat", 2u},
         {"beginTime", 20240101000000ull}, {"endTime", 20240102000000ull}, {"timeInterval", 4.0f}});
    // Queries work mode, power mode and task once more, so each of these three is reported twice:
    // once for its own command and once for this one.
    cmd({{"flag", QUERY_CAMERA_DETAILS}});
    cmd({{"flag", GET_FTP_FILE_NO}});
    cmd({{"flag", ADJUST_CAMERA_EXPOSURE}, {"data1", 1}, {"data2", 1.0f}, {"data3", 2.0f}});
    cmd({{"flag", GREY_BOARD_SHOT}, {"data", 1}});

    ASSERT_TRUE(waitUntil([&] {
        return host.typedWithFlag(CAMERA_CONFIG_RUN_RENWU).size() == 2 && host.recvWithFlag(GET_FTP_FILE_NO).size() == 1
            && host.recvWithFlag(GREY_BOARD_SHOT).size() == 1 && host.recvWithFlag(ADJUST_CAMERA_EXPOSURE).size() == 1
            && host.typedWithFlag(CONFIG_CAMERA_WORK_MODE).size() == 2 && host.typedWithFlag(SET_POWER_MODE).size() == 2;
    }, 8000));

    for (const QVariantMap& m : host.typed())
        EXPECT_EQ(m.value("sn").toString(), "SN000000004") << m.value("flag").toInt();

    // value(0) gives an empty map when the list is empty, so a missing report fails the comparison
    // instead of reading past the end.
    EXPECT_EQ(host.typedWithFlag(GET_CAMERA_SOFTWARE_VER).value(0).value("version").toString(), "V2.1.7");
    EXPECT_EQ(host.typedWithFlag(GET_STORAGE_CAPACITY).value(0).value("totalCapicity").toUInt(), 32000u);
    EXPECT_EQ(host.typedWithFlag(GET_STORAGE_CAPACITY).value(0).value("leftCapicity").toUInt(), 12345u);
    EXPECT_DOUBLE_EQ(host.typedWithFlag(GET_CAMERA_LONLAT).value(0).value("lon").toDouble(), -116.3);
    EXPECT_DOUBLE_EQ(host.typedWithFlag(GET_CAMERA_LONLAT).value(0).value("lat").toDouble(), 39.9);
    EXPECT_EQ(host.typedWithFlag(DEV_STORAGE_CLEAR).value(0).value("clear").toInt(), 1);

    // Two work-mode reports exist and either may come first, so the one with trigger type 2, as
    // commanded, is picked out. If there is none, work stays empty and the checks below fail.
    QVariantMap work;
    for (const QVariantMap& m : host.typedWithFlag(CONFIG_CAMERA_WORK_MODE))
        if (m.value("triggerType").toInt() == 2)
            work = m;
    EXPECT_EQ(work.value("triggerType").toInt(), 2);
    EXPECT_EQ(work.value("paraOne").toInt(), 2);
    EXPECT_FLOAT_EQ(work.value("paraTwo").toFloat(), 0.5f);
    EXPECT_EQ(work.value("ip").toString(), "127.0.0.1");

    EXPECT_EQ(host.typedWithFlag(SET_POWER_MODE).value(0).value("powerMode").toInt(), 3);
    // Frames of different kinds that arrive together may be handled in any order.
    QList<QVariantMap> tasks = host.typedWithFlag(CAMERA_CONFIG_RUN_RENWU);
    // Puts the report with frame length 16 before the one with 51. The short one carries a single
    // result, the long one the whole task, so their keys differ.
    std::sort(tasks.begin(), tasks.end(), [](const QVariantMap& a, const QVariantMap& b) {
        return a.value("iFrameLen").toInt() < b.value("iFrameLen").toInt();
    });
    const QVariantMap shortTask = tasks.value(0);
    EXPECT_EQ(shortTask.value("iFrameLen").toInt(), 16);
    EXPECT_EQ(shortTask.value("data").toInt(), 1);
    EXPECT_FALSE(shortTask.contains("open"));
    const QVariantMap longTask = tasks.value(1);
    EXPECT_EQ(longTask.value("iFrameLen").toInt(), 51);
    EXPECT_EQ(longTask.value("data").toInt(), 100);
    EXPECT_EQ(longTask.value("open").toUInt(), 1u);
    EXPECT_EQ(longTask.value("repeat").toUInt(), 2u);
    EXPECT_EQ(longTask.value("begintime").toULongLong(), 20240101000000ull);
    EXPECT_EQ(longTask.value("endtime").toULongLong(), 20240102000000ull);
    EXPECT_EQ(longTask.value("workmode").toUInt(), 1u);
    EXPECT_FLOAT_EQ(longTask.value("paraone").toFloat(), 4.0f);

    const QVariantMap channels = host.recvWithFlag(GET_CAMERA_CHANNEL_INFO).value(0);
    EXPECT_EQ(channels.value("count").toInt(), 6);
    EXPECT_EQ(channels.value("channel1").toInt(), 555);
    EXPECT_EQ(channels.value("channel4").toInt(), 840);
    const QVariantMap files = host.recvWithFlag(GET_FTP_FILE_NO).value(0);
    EXPECT_EQ(files.value("data1").toUInt(), 1u);
    EXPECT_EQ(files.value("data4").toUInt(), 4u);
    EXPECT_EQ(host.recvWithFlag(ADJUST_CAMERA_EXPOSURE).value(0).value("data").toInt(), 1);
    EXPECT_EQ(host.recvWithFlag(GREY_BOARD_SHOT).value(0).value("descriptor").toLongLong(), d);
}

TEST_F(LinkTest, ChannelCountFollowsCameraType)
{
    struct Case { quint8 type; int count; };
    for (const Case& c : {Case{4, 6}, Case{5, 5}, Case{7, -1}}) {
        host.clear();
        // Ten characters plus one digit give an 11-character serial number like the others, for
        // example SNTYPE00004.
        const QByteArray sn = QByteArray("SNTYPE00000").left(10) + QByteArray::number(c.type);
        auto cam = registered(sn);
        cam->cameraType = c.type;
        host.send({{"descriptor", descriptorOf(sn)}, {"flag", GET_CAMERA_CHANNEL_INFO}});
        ASSERT_TRUE(waitUntil([&] { return host.recvWithFlag(GET_CAMERA_CHANNEL_INFO).size() == 1; }));
        const QVariantMap m = host.recvWithFlag(GET_CAMERA_CHANNEL_INFO).first();
        // A missing key would read as 0 through toInt(); contains() keeps it apart from a count
        // that is present.
        EXPECT_EQ(m.contains("count") ? m.value("count").toInt() : -1, c.count) << int(c.type);
    }
}

// The reader's tables (commandreader_test.cpp) hold the cases; here one
// stream of junk, split and broken frames goes through a real connection.
TEST_F(LinkTest, JunkNeverStopsLaterFrames)
{
    auto cam = registered("SN000000005");
    cam->autoReply = false;
    const int statusBefore = host.recvWithFlag(reply::STATUS).size();
    auto ack = [&](quint8 code, quint8 value) { return cam->frame(code, QByteArray(1, char(value))); };

    // Garbage, then a status frame split over two writes.
    cam->sendRaw(QByteArray("\x01\x02garbage\xAA\x05\x00junk", 17));
    // The junk above is given with its length because it holds a zero byte: without the 17 the
    // array would end after 11 bytes. The status frame is built once and then cut, so both parts
    // belong together.
    const QByteArray status = cam->statusFrame();
    cam->sendRaw(status.left(20));
    // The pause lets the station read the first 20 bytes alone; without it TCP could join the two
    // writes and nothing would be split.
    spin(200);
    EXPECT_EQ(host.recvWithFlag(reply::STATUS).size(), statusBefore) << "half a frame waits";
    cam->sendRaw(status.mid(20));
    ASSERT_TRUE(waitUntil([&] { return host.recvWithFlag(reply::STATUS).size() == statusBefore + 1; }));

    // A status frame with a broken check is dropped; the ack behind it arrives,
    // and so does one behind a checked frame of an unlisted code.
    cam->sendRaw(sim::breakCrc(cam->statusFrame()) + ack(0x95, 7));
    cam->sendRaw(cam->frame(0x90, QByteArray(1, '\x01')) + ack(0x50, 1));
    // The broken frame and the unlisted code are each followed by an ack in the same write, so the
    // arrival of both acks proves that reading went on past them.
    ASSERT_TRUE(waitUntil([&] { return host.recvWithFlag(GREY_BOARD_SHOT).size() == 1 && host.recvWithFlag(CAMERA_PIC_PASS_TO_LINK_SWITCH).size() == 1; }));
    EXPECT_EQ(host.recvWithFlag(GREY_BOARD_SHOT).first().value("data").toInt(), 7);
    EXPECT_EQ(host.recvWithFlag(reply::STATUS).size(), statusBefore + 1);
    EXPECT_TRUE(cam->isConnected());
}

TEST_F(LinkTest, FramesThatArriveTogetherAreAllHandled)
{
    auto cam = registered("SN000000006");
    cam->autoReply = false;
    const int before = host.recvWithFlag(reply::STATUS).size();
    const QByteArray burst = cam->statusFrame() + cam->statusFrame()
        + cam->frame(0x20, hex("01")) + cam->frame(0x20, hex("02")) + cam->frame(0x11, hex("01"));
    cam->sendRaw(burst);
    ASSERT_TRUE(waitUntil([&] {
        return host.recvWithFlag(reply::STATUS).size() == before + 2 && host.recvWithFlag(TRIGGER_CAMERA_SHOT).size() == 2
            && host.typedWithFlag(DEV_STORAGE_CLEAR).size() == 1;
    }));
    // Frames of one kind keep their order: the reports for 01 and 02 stay first and second. The
    // test states nothing about the order between kinds.
    EXPECT_EQ(host.recvWithFlag(TRIGGER_CAMERA_SHOT).at(0).value("data").toInt(), 1);
    EXPECT_EQ(host.recvWithFlag(TRIGGER_CAMERA_SHOT).at(1).value("data").toInt(), 2);
}

TEST_F(LinkTest, SilentCamerasAreReportedAndDropped)
{
    auto talker = registered("SN000000007");
    const int d = descriptorOf("SN000000007");
    // Connects but sends no status, so the station knows no serial number for it, and exactly one
    // report, the one for the registered camera, may come.
    SimCamera mute("SN000000008", kSeed);
    mute.connectTo(QHostAddress::LocalHost, host.cmdPort());
    ASSERT_TRUE(waitUntil([&] { return mute.isConnected(); }));

    // Both fall silent: the registered one is reported by serial number.
    ASSERT_TRUE(waitUntil([&] { return host.typedWithFlag(reply::CAMERA_SILENT).size() == 1; }, 16000));
    const QVariantMap m = host.typedWithFlag(reply::CAMERA_SILENT).first();
    EXPECT_EQ(m.value("sn").toString(), "SN000000007");
    EXPECT_EQ(m.value("descriptor").toInt(), d);
    ASSERT_TRUE(waitUntil([&] { return !talker->isConnected() && !mute.isConnected(); }, 4000));
    // Dropping a silent camera also removes its serial number, unlike flag 3 in the next test,
    // which leaves the entry.
    EXPECT_EQ(host.getDescription("SN000000007"), -1);
    ASSERT_TRUE(waitUntil([&] { return host.disconnects().contains(d); }));
}

// The steps build on each other: B loses its number but keeps its connection, A loses both, C
// loses its connection but keeps its number, and flag 1 then clears what is left.
TEST_F(LinkTest, UnitLevelFlags)
{
    auto a = registered("SN00000000A");
    auto b = registered("SN00000000B");
    auto c = registered("SN00000000C");
    const int da = descriptorOf("SN00000000A");
    const int dc = descriptorOf("SN00000000C");

    // 241 for an unknown camera changes nothing.
    host.send({{"flag", unit::REMOVE_CAMERA}, {"sn", "NOSUCHCAM00"}, {"vorn", 0}});
    // 2 forgets a serial number but leaves its connection.
    host.send({{"flag", unit::FORGET_CAMERA}, {"key", "SN00000000B"}});
    ASSERT_TRUE(waitUntil([&] { return host.getDescription("SN00000000B") == -1; }));
    spin(200);
    EXPECT_TRUE(b->isConnected());
    EXPECT_TRUE(a->isConnected());

    // 241 drops the camera from both tables and disconnects it.
    host.send({{"flag", unit::REMOVE_CAMERA}, {"sn", "SN00000000A"}, {"vorn", 0}});
    ASSERT_TRUE(waitUntil([&] { return !a->isConnected(); }));
    EXPECT_EQ(host.getDescription("SN00000000A"), -1);
    ASSERT_TRUE(waitUntil([&] { return host.disconnects().contains(da); }));

    // 3 disconnects one socket; the device hash keeps the entry until 2 or 241.
    host.send({{"flag", unit::DROP_SOCKET}, {"isocket", dc}});
    ASSERT_TRUE(waitUntil([&] { return !c->isConnected(); }));
    ASSERT_TRUE(waitUntil([&] { return host.disconnects().contains(dc); }));
    EXPECT_EQ(host.getDescription("SN00000000C"), dc);

    // 1 clears every connection and stops listening.
    const quint16 port = host.cmdPort(); // a closed server reports port 0
    ASSERT_NE(port, 0);
    // Proves that the port was open, so the refusal of the late socket below can be put down to
    // flag 1.
    QTcpSocket early;
    early.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(early.waitForConnected(2000)) << "the port takes connections before";
    host.send({{"flag", unit::CLEAR_CONNECTIONS}});
    ASSERT_TRUE(waitUntil([&] { return !b->isConnected(); }));
    ASSERT_TRUE(waitUntil([&] { return !host.cmdUnit()->isListening(); }));
    EXPECT_EQ(host.getDescription("SN00000000C"), -1);
    QTcpSocket late;
    late.connectToHost(QHostAddress::LocalHost, port);
    EXPECT_FALSE(late.waitForConnected(500));
}

TEST(LinkLimit, ConnectionsBeyondTheLimitAreClosed)
{
    LinkConfig::setCrcSeed(kSeed);
    LinkHost host;
    ASSERT_TRUE(host.start(1));
    // The unit holds limit + 1 sockets; the next one is closed at once.
    QList<QTcpSocket*> sockets;
    for (int i = 0; i < 3; ++i) {
        auto* s = new QTcpSocket;
        s->connectToHost(QHostAddress::LocalHost, host.cmdPort());
        // Succeeds for the third socket too: the kernel completes the handshake before the unit
        // sees the connection, so the refusal shows as a later close.
        ASSERT_TRUE(s->waitForConnected(2000));
        sockets << s;
        // Lets the unit take this socket before the next one connects, so that the third is the
        // surplus one.
        spin(150);
    }
    ASSERT_TRUE(waitUntil([&] { return sockets[2]->state() == QAbstractSocket::UnconnectedState; }, 3000));
    EXPECT_EQ(sockets[0]->state(), QAbstractSocket::ConnectedState);
    EXPECT_EQ(sockets[1]->state(), QAbstractSocket::ConnectedState);
    qDeleteAll(sockets);
}

// Answers are small writes: on the station's sockets they go out at once,
// not after the peer's delayed acknowledgement.
TEST_F(LinkTest, StationSocketsSendWithoutDelay)
{
    auto cam = registered("SN00000000D");
    const int d = descriptorOf("SN00000000D");
    QTcpSocket media;
    media.connectToHost(QHostAddress::LocalHost, host.mediaPort());
    ASSERT_TRUE(media.waitForConnected(2000));
    ASSERT_TRUE(waitUntil([&] {
        for (const ConnectEvent& e : host.connects())
            if (e.kind == 1)
                return true;
        return false;
    }));
    int mediaDescriptor = -1;
    for (const ConnectEvent& e : host.connects())
        if (e.kind == 1)
            mediaDescriptor = e.descriptor;
    // The descriptors are this process's own file descriptors.
    for (int fd : {d, mediaDescriptor}) {
        int on = 0;
        socklen_t len = sizeof on;
        ASSERT_EQ(getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, &len), 0) << fd;
        EXPECT_NE(on, 0) << "descriptor " << fd;
    }
    // A closed descriptor number can be given to another file, so the option read above counts
    // only if the camera is still connected.
    EXPECT_TRUE(cam->isConnected());
}

// Frames go to the kernel directly while the socket's own buffer is empty;
// once the camera stops reading and the kernel takes no more, the rest waits
// in that buffer. Every frame still reaches the camera, once, in order.
TEST_F(LinkTest, FramesKeepTheirOrderWhenTheCameraReadsLate)
{
    auto cam = registered("SN00000000E");
    cam->autoReply = false;
    const int d = descriptorOf("SN00000000E");
    // A small send buffer, so that the kernel refuses frames soon.
    const int small = 4096;
    // Possible from here because the station runs in this process; the option is set on its end of
    // the connection. The kernel may adjust the value, so no exact size is relied on.
    ASSERT_EQ(setsockopt(d, SOL_SOCKET, SO_SNDBUF, &small, sizeof small), 0);
    cam->clearReceived();

    // Not spinning: the camera reads nothing until all are sent.
    const int count = 20000;
    for (int i = 0; i < count; ++i)
        host.send({{"descriptor", d}, {"flag", TRIGGER_CAMERA_SHOT}});
    // The >= ends the wait even if a frame came twice; the exact count is checked after the pause,
    // which gives surplus frames time to arrive.
    ASSERT_TRUE(waitUntil([&] { return cam->receivedWithCode(TRIGGER_CAMERA_SHOT).size() >= count; }, 60000))
        << cam->receivedWithCode(TRIGGER_CAMERA_SHOT).size();
    spin(100);
    const QList<sim::Frame> frames = cam->receivedWithCode(TRIGGER_CAMERA_SHOT);
    ASSERT_EQ(frames.size(), count);
    // Each number must follow the one before, so a lost, doubled or swapped frame breaks the
    // chain, and so would another frame sent in between. ASSERT stops at the first break rather
    // than printing thousands.
    for (int i = 1; i < count; ++i)
        ASSERT_EQ(frames[i].sequence, FrameCodec::nextSequence(frames[i - 1].sequence)) << "frame " << i;
}
