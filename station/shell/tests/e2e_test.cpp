// The station end to end, as its operator meets it: the real Skylook program
// started as its own process on the test's display, with a station database
// and a config.dll made for it, the login typed through the X server
// (xdotool), simulated cameras on loopback, then quitting by the exit
// button (its box answered on the screen) or by a signal. Checked: the exit
// status, the log, the files the program leaves, and the frames each camera
// received, byte for byte.
#include "simcamera.h"
#include "simmedia.h"
#include "skylookstation.h"
#include "testsupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>
#include <functional>
#include <memory>

using suitetest::waitUntil;

namespace {

const char* kPassword = "Tr1al-pass";
constexpr quint16 kStationSeed = 0x1D0F; // not the built-in 0xFFFF: read from config.dll

// Payloads of the frames with this code, in the order the camera got them.
QList<QByteArray> payloads(const SimCamera& cam, quint8 code)
{
    QList<QByteArray> out;
    for (const sim::Frame& f : cam.receivedWithCode(code))
        out << f.payload;
    return out;
}

const QByteArray kOn(1, '\x01');
const QByteArray kOff(1, '\x00');

// One station: base folder, database, settings, and the program's process.
using Station = SkylookStation;

const QList<SkylookStation::Camera> kCameras{{"SKY00000001", "north field", "127.0.0.1", "plot A", 116.3, 39.9},
                                             {"SKY00000002", "south field", "127.0.0.1", "plot B", 116.4, 39.8}};

std::unique_ptr<SimCamera> connectCamera(const Station& station, const QByteArray& sn, quint16 seed)
{
    auto cam = std::make_unique<SimCamera>(sn, seed);
    cam->connectTo(QHostAddress::LocalHost, station.cmdPort);
    if (!waitUntil([&] { return cam->isConnected(); }, 5000))
        return nullptr;
    return cam;
}

// Logs in and waits for the command port, having taken the seed of
// config.dll; false with the reason on failure.
bool startAndLogIn(Station& station, QString* why)
{
    if (!station.startAndLogIn(why))
        return false;
    if (!station.logHas(QStringLiteral("link CRC seed 0x%1").arg(kStationSeed, 4, 16, QLatin1Char('0')))) {
        *why = "the seed of config.dll was not taken: " + station.log();
        return false;
    }
    return true;
}

// The camera registered and its picture pass was switched on.
bool switchedOn(const SimCamera& cam)
{
    return waitUntil([&] { return payloads(cam, 0x50).contains(kOn); }, 10000);
}

// The last picture-pass and network-port frames switched off, and nothing
// switched the camera on again after its switch-off.
void expectSwitchedOff(const SimCamera& cam, const char* name)
{
    SCOPED_TRACE(name);
    const QList<QByteArray> pass = payloads(cam, 0x50);
    const QList<QByteArray> port = payloads(cam, 0x51);
    ASSERT_FALSE(pass.isEmpty());
    ASSERT_FALSE(port.isEmpty());
    EXPECT_EQ(pass.last(), kOff);
    EXPECT_EQ(port.last(), kOff);
    const int off = pass.indexOf(kOff);
    ASSERT_GE(off, 0);
    EXPECT_FALSE(pass.mid(off).contains(kOn)) << "switched on again during the shutdown";
}

} // namespace

TEST(SkylookEndToEnd, LoginCamerasPictureAndExitButton)
{
    // Started as its operator starts it: nothing turns the web engine's
    // sandbox off from outside, and the map page loads all the same.
    ASSERT_FALSE(qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"));
    ASSERT_FALSE(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").contains("--no-sandbox"));
    Station station("e2e-exit");
    ASSERT_TRUE(station.makeDatabase(kCameras));
    ASSERT_TRUE(station.writeSettings("[LINK_CONFIG]\ncrcSeed=0x1D0F\n"));
    QString why;
    ASSERT_TRUE(startAndLogIn(station, &why)) << why.toStdString();
    EXPECT_TRUE(station.logHas("slotOnPageLoadFinished>>> true", 30000)) << station.log().right(3000).toStdString();

    // Two catalogue cameras with the station's seed register and are switched on.
    auto north = connectCamera(station, "SKY00000001", kStationSeed);
    auto south = connectCamera(station, "SKY00000002", kStationSeed);
    ASSERT_TRUE(north && south);
    for (SimCamera* cam : {north.get(), south.get()})
        cam->startHeartbeat(500);
    ASSERT_TRUE(switchedOn(*north));
    ASSERT_TRUE(switchedOn(*south));
    EXPECT_TRUE(north->receivedWithCode(0x43).size() >= 1) << "the clock was set";

    // A camera with the built-in seed is not understood, and the log says so
    // once, naming it, however many frames it sends.
    auto stranger = connectCamera(station, "SKY00000009", 0xFFFF);
    ASSERT_TRUE(stranger);
    for (int i = 0; i < 30; ++i)
        stranger->sendStatus();
    ASSERT_TRUE(station.logHas("dropped for a bad check from camera SKY00000009"));
    suitetest::spin(500);
    EXPECT_EQ(station.log().count("dropped for a bad check"), 1);
    EXPECT_TRUE(stranger->received().isEmpty());

    // Status frames do not grow the log line by line.
    north->stopHeartbeat();
    south->stopHeartbeat();
    suitetest::spin(300);
    const int answered = north->receivedWithCode(0x00).size();
    const int before = station.logLines();
    for (int i = 0; i < 200; ++i)
        north->sendStatus();
    ASSERT_TRUE(waitUntil([&] { return north->receivedWithCode(0x00).size() >= answered + 200; }, 20000));
    suitetest::spin(300);
    EXPECT_LT(station.logLines() - before, 20) << "lines for 200 status frames";

    // A set picture over the media channel: stored whole, moved by its Exif
    // time, announced, and only then confirmed to the camera.
    QString error;
    const QString jpegPath = station.base + "/fixture.jpg";
    ASSERT_TRUE(sim::makeJpeg(jpegPath, 320, 240, 7, "2024:05:23 10:29:38", &error)) << error.toStdString();
    QFile jpeg(jpegPath);
    ASSERT_TRUE(jpeg.open(QIODevice::ReadOnly));
    const QByteArray picture = jpeg.readAll();
    SimMediaCamera media("SKY00000001");
    media.connectTo(QHostAddress::LocalHost, station.filePort);
    ASSERT_TRUE(waitUntil([&] { return media.isConnected(); }, 5000));
    suitetest::spin(300); // the station registers the media connection
    media.announce("SET0001/IMG_0001.jpg", picture);
    ASSERT_TRUE(waitUntil([&] { return !media.completions().isEmpty(); }, 15000));
    EXPECT_EQ(media.completions().first().value, 82u);
    const QString saved = station.base + "/pictures/north field/2024-05-23-10-29-38/IMG_0001.jpg";
    QFile savedFile(saved);
    ASSERT_TRUE(savedFile.open(QIODevice::ReadOnly)) << saved.toStdString();
    EXPECT_EQ(QCryptographicHash::hash(savedFile.readAll(), QCryptographicHash::Sha256),
              QCryptographicHash::hash(picture, QCryptographicHash::Sha256));
    EXPECT_TRUE(station.logHas("slotOnServerEventMessages>>> 1006"));

    // The operator leaves by the exit button; its box asks first, and
    // "取消" keeps the station running, the cameras on.
    SkylookStation::Box asked;
    ASSERT_TRUE(station.clickExit(&why, QStringLiteral("取消"), &asked)) << why.toStdString();
    EXPECT_EQ(asked.text, QStringLiteral("是否退出软件？是点击\"确定\"，否点击\"取消\""));
    EXPECT_EQ(asked.buttons, (QStringList{QStringLiteral("取消"), QStringLiteral("确定")}));
    EXPECT_EQ(asked.answer, 0);
    EXPECT_FALSE(station.finished(1000)) << "the station ended on 取消";
    EXPECT_FALSE(payloads(*north, 0x50).contains(kOff)) << "switched off on 取消";
    ASSERT_TRUE(station.clickExit(&why, QStringLiteral("确定"), &asked)) << why.toStdString();
    EXPECT_EQ(asked.answer, 1);
    ASSERT_TRUE(station.finished(30000)) << station.log().right(3000).toStdString();
    EXPECT_EQ(station.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(station.process.exitCode(), 0);
    const QString log = station.log();
    EXPECT_TRUE(log.contains("-------distroy_all end!!!-------"));
    waitUntil([&] { return !north->isConnected() && !south->isConnected(); }, 5000);
    expectSwitchedOff(*north, "north");
    expectSwitchedOff(*south, "south");

    EXPECT_FALSE(log.contains(kPassword)) << "the password is never logged";
    EXPECT_TRUE(log.contains("[Debug] login>>> admin"));
    // Only the base folder and the key folder are the program's to write.
    EXPECT_EQ(station.filesInHome(), QStringList());
}

TEST(SkylookEndToEnd, SigtermSwitchesCamerasOffAsTheExitButtonDoes)
{
    Station station("e2e-sigterm");
    ASSERT_TRUE(station.makeDatabase(kCameras));
    ASSERT_TRUE(station.writeSettings("[LINK_CONFIG]\ncrcSeed=7439\n")); // 0x1D0F in decimal
    QString why;
    ASSERT_TRUE(startAndLogIn(station, &why)) << why.toStdString();
    auto north = connectCamera(station, "SKY00000001", kStationSeed);
    ASSERT_TRUE(north);
    north->startHeartbeat(500);
    ASSERT_TRUE(switchedOn(*north));

    station.process.terminate(); // SIGTERM
    ASSERT_TRUE(station.finished(30000)) << station.log().right(3000).toStdString();
    EXPECT_EQ(station.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(station.process.exitCode(), 0);
    EXPECT_TRUE(station.log().contains("-------distroy_all end!!!-------"));
    expectSwitchedOff(*north, "north");
}

TEST(SkylookEndToEnd, InvalidSeedRefusesToStart)
{
    Station station("e2e-badseed");
    ASSERT_TRUE(station.makeDatabase(kCameras));
    ASSERT_TRUE(station.writeSettings("[LINK_CONFIG]\ncrcSeed=0x12345\n"));
    station.start();
    ASSERT_TRUE(station.process.waitForStarted(10000));
    // The operator is told why, in a box, before the program ends.
    const SkylookStation::Box told = station.answerBox();
    EXPECT_EQ(told.title, QStringLiteral("提示"));
    EXPECT_EQ(told.text, QStringLiteral("配置文件 config.dll 中的 LINK_CONFIG/crcSeed（0x12345）不是有效的 16 位数值，"
                                        "程序无法启动。"));
    EXPECT_EQ(told.buttons, QStringList{QStringLiteral("确定")});
    EXPECT_EQ(told.answer, 1) << told.why.toStdString();
    ASSERT_TRUE(station.finished(20000));
    EXPECT_EQ(station.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(station.process.exitCode(), 2);
    const QString err = QString::fromLocal8Bit(station.process.readAllStandardError());
    EXPECT_TRUE(err.contains("LINK_CONFIG/crcSeed \"0x12345\" is not a 16-bit number")) << err.toStdString();
    EXPECT_TRUE(station.log().contains("[Critical]")) << station.log().toStdString();
    // Nothing listens: no socket was ever made.
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, station.cmdPort);
    EXPECT_FALSE(probe.waitForConnected(500));
}
