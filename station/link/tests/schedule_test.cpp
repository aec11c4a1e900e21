// The command unit's daily card clear and reboot, driven by an injected
// clock (local time in the pinned zone) against simulated cameras.
#include "skylooklink/cameraprotocol.h"
#include "skylooklink/ctcpserverunit.h"
#include "skylooklink/linkconfig.h"
#include "linkhost.h"
#include "simcamera.h"
#include "testsupport.h"

#include <QMutex>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>

using namespace camproto;
using suitetest::spin;
using suitetest::waitUntil;

namespace {

// Given to the station in SetUp and to each simulated camera in registered(), so both sides
// compute frame checksums from the same seed.
constexpr quint16 kSeed = 0x1D0F;
const QDate kDay1(2027, 3, 1);
const QDate kDay2(2027, 3, 2);

// Runs the command unit on a clock the test controls. A test starts the host, registers cameras,
// moves the time with at() and then looks at two ends: the maps the unit emitted, kept in sent,
// and the frames the simulated camera received.
class ScheduleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Days and times below are built as local time, so a run in another zone stops here.
        ASSERT_EQ(qgetenv("TZ"), "Asia/Shanghai");
        LinkConfig::setCrcSeed(kSeed);
    }
    // Before the recording members go: stopping still relays maps.
    void TearDown() override { host.stop(); }

    // The date part of both times is arbitrary: they say 2020 while the tests run in March 2027,
    // and only the time of day counts. By default the clear falls at 08:30 and the reboot at
    // 09:15.
    void start(const QString& clearTime = "2020-01-01 08:30:00",
               const QString& rebootTime = "2020-01-01 09:15:00", int isClear = 1, int isReboot = 1)
    {
        ASSERT_TRUE(host.start(1024, {{"formatTime", clearTime}, {"rebootTime", rebootTime},
                                      {"isClear", isClear}, {"isReboot", isReboot}}));
        cTcpServerUnit* unit = host.cmdUnit();
        // Connected without a receiver object, so the handler runs directly in the thread that
        // emits; the mutex guards the list against the test thread reading it.
        QObject::connect(unit, &cTcpServerUnit::signalSentData, [this](QVariantMap m) {
            QMutexLocker l(&mutex);
            sent << m;
        });
        // The clock is put in on the unit's own thread, so it is not exchanged while the unit
        // reads it. Each read is counted, which is how at() knows the unit has looked.
        onUnit([this, unit] {
            unit->setClock([this] {
                ++ticks;
                return QDateTime::fromMSecsSinceEpoch(nowMs);
            });
        });
    }

    void onUnit(const std::function<void()>& f)
    {
        // Blocks until f has run, so f may capture the caller's locals by reference. Calling this
        // from the unit's own thread would deadlock.
        QMetaObject::invokeMethod(host.cmdUnit(), f, Qt::BlockingQueuedConnection);
    }

    // Sets the clock and lets the check timer look at it a few times.
    void at(const QDate& day, const QTime& time)
    {
        // The time is set before the count is taken, so reads counted from here on see the new
        // time. Several are awaited because the clock is read before the work that depends on it;
        // one read alone would not show that a pass had finished. Needs a connected camera, since
        // without a socket the clock is not read and the wait fails.
        nowMs = QDateTime(day, time).toMSecsSinceEpoch();
        const int seen = ticks;
        EXPECT_TRUE(waitUntil([&] { return ticks >= seen + 3; }));
    }

    void update(const QVariantMap& map)
    {
        QMetaObject::invokeMethod(host.cmdUnit(), "slotOnSetCameraFormatRebootTime",
                                  Qt::BlockingQueuedConnection, Q_ARG(QVariantMap, map));
    }

    void setState(const QString& sn, int state)
    {
        // Reports a transfer state straight to the unit, with no real picture behind it: 1 means
        // sending, 0 no longer sending. The call blocks, so the state is in place before the clock
        // moves.
        QMetaObject::invokeMethod(host.cmdUnit(), "slotOnCameraFrameStatus", Qt::BlockingQueuedConnection,
                                  Q_ARG(QString, sn), Q_ARG(int, state));
    }

    // Scheduled maps (DEV_STORAGE_CLEAR with "clearCardTag", REBOOT_CAMERA with "rebootTag") for a descriptor.
    QList<QVariantMap> scheduled(int flag, int descriptor) const
    {
        const char* tag = flag == DEV_STORAGE_CLEAR ? "clearCardTag" : "rebootTag";
        QMutexLocker l(&mutex);
        QList<QVariantMap> out;
        // The tag is required as well as the flag, so a clear or reboot map without it is not
        // counted as a scheduled one.
        for (const QVariantMap& m : sent)
            if (m.value("flag").toInt() == flag && m.contains(tag) && m.value("descriptor").toInt() == descriptor)
                out << m;
        return out;
    }

    std::unique_ptr<SimCamera> registered(const QByteArray& sn)
    {
        auto cam = std::make_unique<SimCamera>(sn, kSeed);
        cam->connectTo(QHostAddress::LocalHost, host.cmdPort());
        EXPECT_TRUE(waitUntil([&] { return cam->isConnected(); }));
        cam->sendStatus();
        // Exactly one answer is awaited before the heartbeat starts, because later status frames
        // could bring further answers and push the count past one.
        EXPECT_TRUE(waitUntil([&] { return cam->receivedWithCode(0x03).size() == 1; }));
        cam->startHeartbeat(1000);
        return cam;
    }

    int descriptorOf(const QString& sn)
    {
        // Gives -1 if the serial number does not become known in time; the wait itself reports no
        // failure.
        int d = -1;
        waitUntil([&] { return (d = host.getDescription(sn)) >= 0; });
        return d;
    }

    LinkHost host;
    // Starts at 06:00, ahead of both default times, so connecting a camera does not set off a
    // pass. Atomic because the unit's thread reads it while the test sets it.
    std::atomic<qint64> nowMs{QDateTime(kDay1, QTime(6, 0)).toMSecsSinceEpoch()};
    std::atomic<int> ticks{0};
    mutable QMutex mutex;
    QList<QVariantMap> sent;
};

} // namespace

TEST_F(ScheduleTest, ClearAndRebootOnceADayInTheirMinute)
{
    start();
    auto cam = registered("SNSCHED0001");
    const int d = descriptorOf("SNSCHED0001");

    // One second before the minute nothing may go out; 08:30:59 and 08:31:00 further down check
    // its other end.
    at(kDay1, QTime(8, 29, 59));
    EXPECT_TRUE(scheduled(DEV_STORAGE_CLEAR, d).isEmpty());
    at(kDay1, QTime(8, 30, 0));
    ASSERT_TRUE(waitUntil([&] { return cam->receivedWithCode(0x11).size() == 1; }));
    EXPECT_EQ(cam->receivedWithCode(0x11).first().payload, QByteArray(1, '\x01')) << "scheduled clear carries 1";
    at(kDay1, QTime(8, 30, 59));
    at(kDay1, QTime(8, 31, 0));
    EXPECT_EQ(scheduled(DEV_STORAGE_CLEAR, d).size(), 1) << "once in the minute";
    EXPECT_TRUE(scheduled(REBOOT_CAMERA, d).isEmpty());

    at(kDay1, QTime(9, 15, 0));
    ASSERT_TRUE(waitUntil([&] { return cam->receivedWithCode(0x90).size() == 1; }));
    EXPECT_EQ(cam->receivedWithCode(0x90).first().payload, QByteArray(1, '\xFF'));
    at(kDay1, QTime(9, 15, 30));
    EXPECT_EQ(scheduled(REBOOT_CAMERA, d).size(), 1);

    // The next day both run again, once each.
    at(kDay2, QTime(8, 30, 20));
    // Second 20 serves as well as second 0: a pass is due throughout its minute, not at one
    // instant.
    at(kDay2, QTime(9, 15, 20));
    EXPECT_EQ(scheduled(DEV_STORAGE_CLEAR, d).size(), 2);
    EXPECT_EQ(scheduled(REBOOT_CAMERA, d).size(), 2);
    EXPECT_TRUE(waitUntil([&] { return cam->receivedWithCode(0x11).size() == 2; }));
    EXPECT_TRUE(waitUntil([&] { return cam->receivedWithCode(0x90).size() == 2; }));
}

TEST_F(ScheduleTest, EqualTimesRunBothPassesInOneTick)
{
    // Both times share the minute 23:59, so running the clear must not use up the reboot's turn.
    start("2020-01-01 23:59:00", "2020-01-01 23:59:00");
    auto cam = registered("SNSCHED0002");
    const int d = descriptorOf("SNSCHED0002");
    at(kDay1, QTime(23, 59, 1));
    EXPECT_EQ(scheduled(DEV_STORAGE_CLEAR, d).size(), 1);
    EXPECT_EQ(scheduled(REBOOT_CAMERA, d).size(), 1);
}

TEST_F(ScheduleTest, CameraSendingAPictureIsSkippedThatDay)
{
    start();
    auto a = registered("SNSENDING01");
    auto b = registered("SNRESTING01");
    const int da = descriptorOf("SNSENDING01");
    const int db = descriptorOf("SNRESTING01");
    setState("SNSENDING01", 1);

    at(kDay1, QTime(8, 30, 0));
    // The resting camera's map proves that the pass ran, so the empty list for the other one means
    // it was skipped.
    EXPECT_EQ(scheduled(DEV_STORAGE_CLEAR, db).size(), 1);
    EXPECT_TRUE(scheduled(DEV_STORAGE_CLEAR, da).isEmpty());
    // The transfer ends within the minute: still nothing that day.
    setState("SNSENDING01", 0);
    at(kDay1, QTime(8, 30, 40));
    EXPECT_TRUE(scheduled(DEV_STORAGE_CLEAR, da).isEmpty());
    at(kDay2, QTime(8, 30, 0));
    EXPECT_EQ(scheduled(DEV_STORAGE_CLEAR, da).size(), 1);
    EXPECT_EQ(scheduled(DEV_STORAGE_CLEAR, db).size(), 2);
}

TEST_F(ScheduleTest, NoConnectionNoPassUntilOneExists)
{
    start();
    auto cam = registered("SNSCHED0003");
    int d = descriptorOf("SNSCHED0003");
    const int first = d;
    at(kDay1, QTime(8, 30, 0));
    EXPECT_EQ(scheduled(DEV_STORAGE_CLEAR, d).size(), 1);

    // The camera leaves as the camera server handles it: the unit forgets its serial number.
    cam->disconnectFromStation();
    ASSERT_TRUE(waitUntil([&] { return host.disconnects().size() == 1; }));
    // Closing the connection is not enough: this message removes the serial number, and the wait
    // below needs both the socket count at 0 and the lookup at -1.
    host.send({{"flag", 2}, {"key", "SNSCHED0003"}});
    ASSERT_TRUE(waitUntil([&] {
        int n = -1;
        onUnit([&] { n = host.cmdUnit()->socketCount(); });
        return n == 0 && host.getDescription("SNSCHED0003") == -1;
    }));

    // With no socket the clock is not even read, so the new day goes unseen.
    nowMs = QDateTime(kDay2, QTime(8, 30, 0)).toMSecsSinceEpoch();
    const int seen = ticks;
    spin(700);
    EXPECT_EQ(ticks, seen);

    // The first tick after a connection exists notices the day and runs the pass.
    auto again = registered("SNSCHED0003");
    d = descriptorOf("SNSCHED0003");
    ASSERT_TRUE(waitUntil([&] { return again->receivedWithCode(0x11).size() == 1; }));
    // If the new connection has the old descriptor, the first day's map is counted with the second
    // day's, giving 2; otherwise only the new map matches, giving 1.
    EXPECT_EQ(scheduled(DEV_STORAGE_CLEAR, d).size(), d == first ? 2 : 1) << "the descriptor may be reused";
}

TEST_F(ScheduleTest, SavingSettingsInTheMinuteSendsAgain)
{
    start();
    auto cam = registered("SNSCHED0004");
    const int d = descriptorOf("SNSCHED0004");
    at(kDay1, QTime(8, 30, 0));
    ASSERT_EQ(scheduled(DEV_STORAGE_CLEAR, d).size(), 1);

    // A map that is not a schedule update changes nothing.
    update({{"flag", "Other"}, {"clearTime", "2020-01-01 08:30:00"}, {"isClear", 1}});
    at(kDay1, QTime(8, 30, 10));
    EXPECT_EQ(scheduled(DEV_STORAGE_CLEAR, d).size(), 1);

    // Same time of day as before, yet the saved settings make the pass due again within the
    // minute, so a second clear follows at 08:30:20. Updates carry the clear time as clearTime,
    // where the start parameters call it formatTime.
    update({{"flag", unit::SCHEDULE}, {"clearTime", "2021-06-06 08:30:00"},
            {"rebootTime", "2021-06-06 09:15:00"}, {"isClear", 1}, {"isReboot", 1}});
    at(kDay1, QTime(8, 30, 20));
    EXPECT_EQ(scheduled(DEV_STORAGE_CLEAR, d).size(), 2);
    EXPECT_TRUE(waitUntil([&] { return cam->receivedWithCode(0x11).size() == 2; }));
}

TEST_F(ScheduleTest, DisabledOrUnreadableTimesNeverRun)
{
    start("not a time");
    auto cam = registered("SNSCHED0005");
    const int d = descriptorOf("SNSCHED0005");
    at(kDay1, QTime(8, 30, 0));
    EXPECT_TRUE(scheduled(DEV_STORAGE_CLEAR, d).isEmpty()) << "start parameter that does not parse";

    struct Case
    {
        const char* name;
        QString clearTime;
        int isClear;
    };
    // Only switch value 1 together with a full date and time in the form 2020-01-01 08:30:00
    // enables the clear; each row breaks one of these.
    const QList<Case> cases = {
        {"switch 2", "2020-01-01 08:30:00", 2},
        {"switch 0", "2020-01-01 08:30:00", 0},
        {"time only", "08:30:00", 1},
        {"other date form", "2020/01/01 08:30:00", 1},
        {"ISO form", "2020-01-01T08:30:00", 1},
        {"empty", "", 1},
    };
    // The rows are checked at 08:30:01 to 08:30:06, all inside the due minute. Each update makes a
    // pass possible again, so a row that was wrongly accepted would send a map.
    int second = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        update({{"flag", unit::SCHEDULE}, {"clearTime", c.clearTime}, {"rebootTime", ""},
                {"isClear", c.isClear}, {"isReboot", 0}});
        at(kDay1, QTime(8, 30, second++));
        EXPECT_TRUE(scheduled(DEV_STORAGE_CLEAR, d).isEmpty());
    }
    update({{"flag", unit::SCHEDULE}, {"clearTime", "2020-01-01 08:30:00"}, {"rebootTime", ""},
            {"isClear", 1}, {"isReboot", 0}});
    // The control for the rows above: still the same day and minute, so their silence came from
    // the values and not from a pass already used up.
    at(kDay1, QTime(8, 30, 30));
    EXPECT_EQ(scheduled(DEV_STORAGE_CLEAR, d).size(), 1) << "a proper time still works";
    EXPECT_TRUE(scheduled(REBOOT_CAMERA, d).isEmpty());
}

TEST_F(ScheduleTest, CameraGoneFromTheDeviceHashGetsAMapNoSocketTakes)
{
    start();
    auto gone = registered("SNSCHEDGONE");
    auto here = registered("SNSCHEDHERE");
    const int dh = descriptorOf("SNSCHEDHERE");
    // Called only to wait until the camera is registered; the descriptor itself is not needed.
    descriptorOf("SNSCHEDGONE");
    gone->stopHeartbeat(); // a status frame would register it again
    // Only the serial number is dropped here. The connection stays open, so a frame sent to this
    // camera by mistake would still arrive and be seen.
    host.send({{"flag", 2}, {"key", "SNSCHEDGONE"}});
    ASSERT_TRUE(waitUntil([&] { return host.getDescription("SNSCHEDGONE") == -1; }));

    at(kDay1, QTime(8, 30, 0));
    EXPECT_EQ(scheduled(DEV_STORAGE_CLEAR, dh).size(), 1);
    EXPECT_EQ(scheduled(DEV_STORAGE_CLEAR, -1).size(), 1) << "the entry stays and gets descriptor -1";
    ASSERT_TRUE(waitUntil([&] { return here->receivedWithCode(0x11).size() == 1; }));
    // The other camera already has its clear; this pause gives a stray frame time to show up
    // before the check that none did.
    spin(200);
    EXPECT_TRUE(gone->receivedWithCode(0x11).isEmpty());
}
