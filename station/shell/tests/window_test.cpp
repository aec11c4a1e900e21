// The main window's glue in this process (the real program as its own
// process is e2e_test): the real start-up with its QML login typed in, two
// simulated cameras on loopback, a shot, an exposure and a configuration
// sent to one of them, a readiness box, a firmware upload, then quitting
// through the exit button.
#include "skylookhub/cameracatalogrecord.h"
#include "skylooklink/cameraprotocol.h"
#include "skylookhub/cmyserver.h"
#include "skylooklink/linkconfig.h"
#include "ftppeer.h"
#include "logindialog.h"
#include "mainwindow.h"
#include "pages.h"
#include "public.h"
#include "screenboxes.h"
#include "simcamera.h"
#include "simmedia.h"
#include "skylookmain.h"
#include "testsupport.h"
#include "typelogin.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWidget>
#include <QSettings>
#include <QTcpServer>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>
#include <iostream>
#include <memory>
#include <unistd.h>

using namespace camproto;
using suitetest::waitUntil;

namespace {

const char* kPassword = "Tr1al-pass";

bool sh(const QString& program, const QStringList& args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(program, args);
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

QWidget* topLevel(const char* className)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->inherits(className) && w->isVisible())
            return w;
    return nullptr;
}

bool hasFrame(const SimCamera& cam, quint8 code, std::function<bool(const QByteArray&)> payload = {})
{
    for (const sim::Frame& f : cam.receivedWithCode(code))
        if (!payload || payload(f.payload))
            return true;
    return false;
}

} // namespace

TEST(SkylookWindow, LoginCamerasCommandsAndShutdown)
{
    const QString base = suitetest::freshDir("station");
    const QString db = base + "/VXQData.db";
    const quint16 cmdPort = suitetest::freePort(), filePort = suitetest::freePort(), mediaPort = suitetest::freePort();
    qputenv("SKYLOOK_ADMIN_PASSWORD", kPassword);
    ASSERT_TRUE(sh("bash", {suitetest::sourceDir() + "/scripts/make-station-db.sh", "--port",
                            QString::number(cmdPort), "--file-port", QString::number(filePort),
                            "--media-port", QString::number(mediaPort), base, "admin"}));
    qunsetenv("SKYLOOK_ADMIN_PASSWORD");
    for (const QString& sql : {
             QStringLiteral("insert into CAMERA_INFO_T (CamSN, CamID, CamName, Camtype, CamIP, CamUser, CamPw, CamPlace, CamLon, CamLat) "
                            "values ('SKY00000001','1','north field','4','127.0.0.1','root','cam-pass','plot A',116.3,39.9);"),
             QStringLiteral("insert into CAMERA_INFO_T (CamSN, CamID, CamName, Camtype, CamIP, CamUser, CamPw, CamPlace, CamLon, CamLat) "
                            "values ('SKY00000002','2','south field','4','127.0.0.2','root','','plot B',116.4,39.8);")})
        ASSERT_TRUE(sh("sqlite3", {db, sql})) << sql.toStdString();
    ASSERT_TRUE(sh("sqlite3", {db, QStringLiteral("update HIGHT_INFO_T set SavePath='%1/pictures';").arg(base)}));

    // A picture of a capture set, with its Exif time.
    const QString jpegPath = base + "/fixture.jpg";
    QString jpegError;
    ASSERT_TRUE(sim::makeJpeg(jpegPath, 320, 240, 7, "2024:05:23 10:29:38", &jpegError)) << jpegError.toStdString();
    QFile jpegFile(jpegPath);
    ASSERT_TRUE(jpegFile.open(QIODevice::ReadOnly));
    const QByteArray picture = jpegFile.readAll();

    // The camera's FTP side listens where a camera's does, on port 21; that
    // needs root, so the upgrade is checked only then.
    const QString ftpRoot = base + "/ftp";
    QDir().mkpath(ftpRoot + "/mnt/mmcblk0p1");
    const QString firmware = base + "/app_1.0.3.bin";
    QByteArray firmwareBytes(300 * 1024, '\0');
    for (int i = 0; i < firmwareBytes.size(); ++i)
        firmwareBytes[i] = char((i * 131) ^ (i >> 7));
    QFile fw(firmware);
    ASSERT_TRUE(fw.open(QIODevice::WriteOnly) && fw.write(firmwareBytes) == firmwareBytes.size());
    fw.close();
    FtpPeer ftp;
    const bool ftpUp = geteuid() == 0 && ftp.start(ftpRoot, "root", "cam-pass", {}, "127.0.0.1", 21);

    qputenv("SKYLOOK_HOME", base.toUtf8());
    qputenv("XDG_CONFIG_HOME", (base + "/userconfig").toUtf8());
    LinkConfig::setCrcSeed(LinkConfig::kDefaultCrcSeed);
    // The boxes are answered on the screen, as the operator answers them:
    // "确定" to quitting (取消 is left of it), "确定" to every notice.
    screenboxes::Clicker screen;
    screen.answerBy([](const QString& title, const QString&) { return title == QStringLiteral("系统退出") ? 1 : 0; });

    std::unique_ptr<SimCamera> north, south;
    std::unique_ptr<SimMediaCamera> media;
    const QString savedPicture = base + "/pictures/north field/2024-05-23-10-29-38/IMG_0001.jpg";
    bool loginTyped = false, driven = false;
    QString failure;

    // Stage 1: type the password into the QML page and press Return.
    std::function<void()> login = [&] {
        auto* dialog = qobject_cast<LoginDialog*>(topLevel("LoginDialog"));
        if (!dialog || !dialog->quickWidget()->rootObject()) {
            QTimer::singleShot(100, login);
            return;
        }
        QString why;
        if (!typeLoginPassword(dialog, QString::fromLatin1(kPassword), &why)) {
            failure = why;
            QCoreApplication::exit(98);
            return;
        }
        loginTyped = true;
    };

    // Stage 2: with the main window up, bring the cameras and drive them.
    std::function<void()> drive = [&] {
        auto* window = qobject_cast<MainWindow*>(topLevel("MainWindow"));
        if (!window) {
            QTimer::singleShot(100, drive);
            return;
        }
        CMyServer* hub = Public::shared()->m_pServer;
        north = std::make_unique<SimCamera>("SKY00000001", LinkConfig::kDefaultCrcSeed);
        south = std::make_unique<SimCamera>("SKY00000002", LinkConfig::kDefaultCrcSeed);
        for (SimCamera* cam : {north.get(), south.get()}) {
            cam->connectTo(QHostAddress::LocalHost, cmdPort);
            cam->startHeartbeat(500);
        }
        auto registered = [&](const char* sn) {
            CameraCatalogRecord r;
            return hub->cameraRecord(sn, &r) && r.onLine == 1;
        };
        if (!waitUntil([&] {
                return registered("SKY00000001") && registered("SKY00000002")
                    && window->statePage()->clientRow("SKY00000001").value("online").toBool()
                    && window->statePage()->clientRow("SKY00000002").value("online").toBool();
            }, 10000)) {
            failure = "cameras not registered";
        }
        if (hub->triggerCameraShot("SKY00000001") != 0)
            failure = "shot refused";
        hub->setEV("SKY00000001", 60, -1);
        window->statePage()->setRowSelected("SKY00000001"); // the operator picks the camera
        hub->configRemoteCamera(QString(), {{"flag", CONFIG_CAMERA_WORK_MODE}, {"captureMode", 2}, {"triggerOpen", 1},
                                            {"trigerType", 0}, {"retOutputType", 0}});
        waitUntil([&] { return hasFrame(*north, 0x20) && hasFrame(*north, 0x24) && hasFrame(*north, 0x21); }, 5000);
        // An output type needs registration first: the hub's box reaches the operator.
        hub->configRemoteCamera(QString(), {{"flag", SET_POWER_MODE}, {"powerMode", 1}, {"retOutputType", 1}});

        // The north camera sends a set picture over its media connection.
        media = std::make_unique<SimMediaCamera>("SKY00000001");
        media->connectTo(QHostAddress::LocalHost, filePort);
        if (!waitUntil([&] { return media->isConnected(); }, 5000))
            failure = "media connection";
        media->announce("SET0001/IMG_0001.jpg", picture);
        waitUntil([&] { return !media->completions().isEmpty(); }, 10000);
        waitUntil([&] { return QFile::exists(savedPicture); }, 5000);

        // A firmware package goes to the selected camera, which then reboots.
        if (ftpUp) {
            hub->upgradeCamera({{"path", QString()}, {"file", firmware}});
            waitUntil([&] { return hasFrame(*north, 0x90); }, 10000);
        }
        driven = true;
        window->toolButton("Tbutton_exitSys")->click();
    };

    QTimer::singleShot(0, login);
    QTimer::singleShot(0, drive);
    // A station that never gets there ends the run instead of hanging it.
    QTimer::singleShot(90000, [&] {
        failure = "timed out; boxes: " + screen.titledTexts().join(", ");
        QCoreApplication::exit(99);
    });
    const int code = runSkylook();
    const QStringList boxes = screen.titledTexts();

    EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
    EXPECT_TRUE(loginTyped);
    ASSERT_TRUE(driven);
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(boxes.contains(QStringLiteral("系统退出|是否退出软件？是点击\"确定\"，否点击\"取消\"")))
        << boxes.join("\n").toStdString();

    // The commands reached the right camera as the right frames.
    EXPECT_TRUE(hasFrame(*north, 0x20, [](const QByteArray& p) { return p == QByteArray(1, char(0xFF)); }));
    EXPECT_TRUE(hasFrame(*north, 0x24, [](const QByteArray& p) { return p.size() == 12; }));
    EXPECT_TRUE(hasFrame(*north, 0x21, [](const QByteArray& p) { return p.size() == 20 && p[0] == 2; }));
    EXPECT_FALSE(hasFrame(*south, 0x20));
    EXPECT_FALSE(hasFrame(*south, 0x21));

    // The picture was saved whole, moved by its Exif time, and announced.
    QFile saved(savedPicture);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly)) << savedPicture.toStdString();
    EXPECT_EQ(QCryptographicHash::hash(saved.readAll(), QCryptographicHash::Sha256),
              QCryptographicHash::hash(picture, QCryptographicHash::Sha256));
    EXPECT_FALSE(QDir(base + "/pictures/north field/SET0001").exists());

    // The package reached the camera's card folder byte for byte; then the reboot.
    if (ftpUp) {
        EXPECT_TRUE(hasFrame(*north, 0x94));
        QFile uploaded(ftpRoot + "/mnt/mmcblk0p1/app_1.0.3.bin");
        ASSERT_TRUE(uploaded.open(QIODevice::ReadOnly));
        EXPECT_EQ(uploaded.readAll(), firmwareBytes);
        EXPECT_TRUE(hasFrame(*north, 0x90));
        EXPECT_FALSE(hasFrame(*south, 0x90));
        ftp.stop();
    } else {
        std::cout << "[  NOTE    ] firmware upgrade not checked: port 21 needs root" << std::endl;
    }

    EXPECT_TRUE(boxes.contains(QStringLiteral("提示|当前终端设备未配准，请先进行配准操作！")))
        << boxes.join("\n").toStdString();

    // Leaving switched both cameras' picture link and network port off: the
    // last frame of each says 0.
    for (SimCamera* cam : {north.get(), south.get()}) {
        ASSERT_FALSE(cam->receivedWithCode(0x50).isEmpty());
        ASSERT_FALSE(cam->receivedWithCode(0x51).isEmpty());
        EXPECT_EQ(cam->receivedWithCode(0x50).last().payload, QByteArray(1, '\0'));
        EXPECT_EQ(cam->receivedWithCode(0x51).last().payload, QByteArray(1, '\0'));
    }

    // The remembered login and the log of the run.
    QSettings settings(base + "/config.dll", QSettings::IniFormat);
    EXPECT_EQ(settings.value("LOCAL_CONFIG/userName").toString(), "admin");
    EXPECT_EQ(settings.value("LOCAL_CONFIG/bSave").toString(), "0");
    const QStringList logs = QDir(base + "/Log").entryList({"*.log"});
    ASSERT_EQ(logs.size(), 1);
    QFile logFile(base + "/Log/" + logs.first());
    ASSERT_TRUE(logFile.open(QIODevice::ReadOnly));
    const QString log = QString::fromUtf8(logFile.readAll());
    EXPECT_TRUE(log.contains("[Debug] login>>> admin"));
    EXPECT_TRUE(log.contains("login success:"));
    EXPECT_TRUE(log.contains("[TcpServer]---listen sucess"));
    EXPECT_FALSE(log.contains(kPassword)) << "the password is never logged";
    EXPECT_FALSE(log.contains("cam-pass")) << "the camera account's password is never logged";
    EXPECT_TRUE(log.contains("slotOnServerEventMessages>>> 1006"));
    qInstallMessageHandler(nullptr);
}
