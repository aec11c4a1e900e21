// The station end to end, as its operator meets it: the real Skylook program
// started as its own process on the test's display, with a station database
// and a config.dll made for it, the login typed through the X server
// (xdotool), simulated cameras on loopback, then quitting by the exit
// button or by a signal. Checked: the exit status, the log, the files the
// program leaves, and the frames each camera received, byte for byte.
#include "simcamera.h"
#include "simmedia.h"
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

bool run(const QString& program, const QStringList& args, QString* out = nullptr)
{
    QProcess p;
    p.setProcessChannelMode(out ? QProcess::MergedChannels : QProcess::ForwardedChannels);
    p.start(program, args);
    const bool ok = p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (out)
        *out = QString::fromLocal8Bit(p.readAll()).trimmed();
    return ok;
}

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
class Station
{
public:
    explicit Station(const QString& name) : base(suitetest::freshDir(name)), home(base + "/home")
    {
        QDir().mkpath(home);
    }

    ~Station()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }

    bool makeDatabase()
    {
        qputenv("SKYLOOK_ADMIN_PASSWORD", kPassword);
        const bool made = run("bash", {suitetest::sourceDir() + "/scripts/make-station-db.sh", "--port",
                                       QString::number(cmdPort), "--file-port", QString::number(filePort),
                                       "--media-port", QString::number(suitetest::freePort()), base, "admin"});
        qunsetenv("SKYLOOK_ADMIN_PASSWORD");
        if (!made)
            return false;
        const QString db = base + "/VXQData.db";
        for (const QString& sql : {
                 QStringLiteral("insert into CAMERA_INFO_T (CamSN, CamID, CamName, Camtype, CamIP, CamUser, CamPw, "
                                "CamPlace, CamLon, CamLat) values ('SKY00000001','1','north field','4','127.0.0.1',"
                                "'root','','plot A',116.3,39.9);"),
                 QStringLiteral("insert into CAMERA_INFO_T (CamSN, CamID, CamName, Camtype, CamIP, CamUser, CamPw, "
                                "CamPlace, CamLon, CamLat) values ('SKY00000002','2','south field','4','127.0.0.1',"
                                "'root','','plot B',116.4,39.8);")})
            if (!run("sqlite3", {db, sql}))
                return false;
        return true;
    }

    bool writeSettings(const QByteArray& text)
    {
        QFile f(base + "/config.dll");
        return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
    }

    void start()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("SKYLOOK_HOME", base);
        env.insert("SKYLOOK_AUTO_ANSWER", "1");
        // A home of its own, to see that the program writes nothing there.
        env.insert("HOME", home);
        for (const char* var : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "SKYLOOK_KEY_FILE",
                                "QT_LOGGING_RULES"})
            env.remove(var);
        // The GL driver's own shader cache is the driver's, not the program's.
        env.insert("MESA_SHADER_CACHE_DISABLE", "true");
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.start(qEnvironmentVariable("SUITE_BINARY_DIR") + "/bin/Skylook", QStringList());
    }

    QString log() const
    {
        const QStringList logs = QDir(base + "/Log").entryList({"*.log"});
        if (logs.isEmpty())
            return {};
        QFile f(base + "/Log/" + logs.first());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    int logLines() const { return log().count(QLatin1Char('\n')); }

    bool logHas(const QString& text, int timeoutMs = 20000) const
    {
        return waitUntil([&] { return log().contains(text); }, timeoutMs);
    }

    bool finished(int timeoutMs)
    {
        return waitUntil([&] { return process.state() == QProcess::NotRunning; }, timeoutMs);
    }

    // Types the password into the login page by real X input and presses Return.
    bool typeLogin(QString* why)
    {
        QString id;
        if (!run("xdotool", {"search", "--sync", "--onlyvisible", "--name", QStringLiteral("平台登录")}, &id)) {
            *why = "no login window: " + id;
            return false;
        }
        id = id.split('\n').first();
        QString out;
        // The password field: right of its icon, in the second row of the page.
        if (!run("xdotool", {"windowfocus", "--sync", id}, &out)
            || !run("xdotool", {"mousemove", "--sync", "--window", id, "218", "211", "click", "1"}, &out)
            || !run("xdotool", {"type", "--delay", "20", QString::fromLatin1(kPassword)}, &out)
            || !run("xdotool", {"key", "Return"}, &out)) {
            *why = "xdotool: " + out;
            return false;
        }
        return true;
    }

    // Clicks the title bar's exit button of the main window.
    bool clickExit(QString* why)
    {
        // The main window is the widest visible window of the program.
        QString ids;
        if (!run("xdotool", {"search", "--sync", "--onlyvisible", "--class", "Skylook"}, &ids)) {
            *why = "no main window: " + ids;
            return false;
        }
        const QRegularExpression width("WIDTH=(\\d+)");
        QString id, geometry;
        int w = 0;
        for (const QString& candidate : ids.split('\n', Qt::SkipEmptyParts)) {
            QString g;
            run("xdotool", {"getwindowgeometry", "--shell", candidate}, &g);
            const int cw = width.match(g).captured(1).toInt();
            if (cw > w) {
                w = cw;
                id = candidate;
                geometry = g;
            }
        }
        QString out;
        // The button is 25 x 25 at the right end of the 40-pixel title bar.
        if (w <= 0 || !run("xdotool", {"mousemove", "--sync", "--window", id, QString::number(w - 22), "21",
                                       "click", "1"}, &out)) {
            *why = "exit click: " + out + " " + geometry;
            return false;
        }
        return true;
    }

    // Files the program left outside its base folder's own places.
    QStringList filesInHome() const
    {
        QStringList out;
        QDirIterator it(home, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext())
            out << it.next().mid(home.size());
        return out;
    }

    const QString base;
    const QString home;
    const quint16 cmdPort = suitetest::freePort();
    const quint16 filePort = suitetest::freePort();
    QProcess process;
};

std::unique_ptr<SimCamera> connectCamera(const Station& station, const QByteArray& sn, quint16 seed)
{
    auto cam = std::make_unique<SimCamera>(sn, seed);
    cam->connectTo(QHostAddress::LocalHost, station.cmdPort);
    if (!waitUntil([&] { return cam->isConnected(); }, 5000))
        return nullptr;
    return cam;
}

// Logs in and waits for the command port; false with the reason on failure.
bool startAndLogIn(Station& station, QString* why)
{
    station.start();
    if (!station.process.waitForStarted(10000)) {
        *why = "the program did not start";
        return false;
    }
    if (!station.logHas(QStringLiteral("link CRC seed 0x%1").arg(kStationSeed, 4, 16, QLatin1Char('0')))) {
        *why = "the seed of config.dll was not taken: " + station.log();
        return false;
    }
    if (!station.typeLogin(why))
        return false;
    if (!station.logHas("login success:")
        || !station.logHas(QStringLiteral("[TcpServer]---listen sucess %1 ").arg(station.cmdPort))) {
        *why = "no login: " + station.log();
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
    Station station("e2e-exit");
    ASSERT_TRUE(station.makeDatabase());
    ASSERT_TRUE(station.writeSettings("[LINK_CONFIG]\ncrcSeed=0x1D0F\n"));
    QString why;
    ASSERT_TRUE(startAndLogIn(station, &why)) << why.toStdString();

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

    // The operator leaves by the exit button; its box is confirmed.
    ASSERT_TRUE(station.clickExit(&why)) << why.toStdString();
    ASSERT_TRUE(station.finished(30000)) << station.log().right(3000).toStdString();
    EXPECT_EQ(station.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(station.process.exitCode(), 0);
    const QString log = station.log();
    EXPECT_TRUE(log.contains(QStringLiteral("MyMessageBox answered 1 \"系统退出\"")));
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
    ASSERT_TRUE(station.makeDatabase());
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
    ASSERT_TRUE(station.makeDatabase());
    ASSERT_TRUE(station.writeSettings("[LINK_CONFIG]\ncrcSeed=0x12345\n"));
    station.start();
    ASSERT_TRUE(station.process.waitForStarted(10000));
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
