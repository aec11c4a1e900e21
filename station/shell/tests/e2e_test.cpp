// The station end to end: a fresh base folder with a station database, the
// real start-up with its QML login typed in, two simulated cameras on
// loopback, a shot, an exposure and a configuration sent to one of them,
// then quitting through the exit button.
#include "cameracatalogrecord.h"
#include "cmyserver.h"
#include "linkconfig.h"
#include "logindialog.h"
#include "mainwindow.h"
#include "mymessagebox.h"
#include "pages.h"
#include "public.h"
#include "simcamera.h"
#include "skylookmain.h"
#include "testsupport.h"

#include <QApplication>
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
#include <memory>

using suitetest::waitUntil;

namespace {

const char* kPassword = "Tr1al-pass";

quint16 freePort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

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

TEST(SkylookEndToEnd, LoginCamerasCommandsAndShutdown)
{
    const QString base = suitetest::freshDir("station");
    const QString db = base + "/VXQData.db";
    const quint16 cmdPort = freePort(), filePort = freePort();
    qputenv("SKYLOOK_ADMIN_PASSWORD", kPassword);
    ASSERT_TRUE(sh("bash", {suitetest::sourceDir() + "/scripts/make-station-db.sh", "--port",
                            QString::number(cmdPort), "--file-port", QString::number(filePort), base, "admin"}));
    qunsetenv("SKYLOOK_ADMIN_PASSWORD");
    for (const QString& sql : {
             QStringLiteral("insert into CAMERA_INFO_T (CamSN, CamID, CamName, Camtype, CamIP, CamUser, CamPw, CamPlace, CamLon, CamLat) "
                            "values ('SKY00000001','1','north field','4','127.0.0.1','root','','plot A',116.3,39.9);"),
             QStringLiteral("insert into CAMERA_INFO_T (CamSN, CamID, CamName, Camtype, CamIP, CamUser, CamPw, CamPlace, CamLon, CamLat) "
                            "values ('SKY00000002','2','south field','4','127.0.0.2','root','','plot B',116.4,39.8);")})
        ASSERT_TRUE(sh("sqlite3", {db, sql})) << sql.toStdString();

    qputenv("SKYLOOK_HOME", base.toUtf8());
    qputenv("XDG_CONFIG_HOME", (base + "/userconfig").toUtf8());
    LinkConfig::setCrcSeed(LinkConfig::kDefaultCrcSeed);
    QStringList boxes;
    MessageBoxService::setAnswerer([&](const QString& title, const QString& text, int) {
        boxes << title + "|" + text;
        return 1;
    });

    std::unique_ptr<SimCamera> north, south;
    bool loginTyped = false, driven = false;
    QString failure;

    // Stage 1: type the password into the QML page and press Return.
    std::function<void()> login = [&] {
        auto* dialog = qobject_cast<LoginDialog*>(topLevel("LoginDialog"));
        if (!dialog || !dialog->quickWidget()->rootObject()) {
            QTimer::singleShot(100, login);
            return;
        }
        QQuickWidget* view = dialog->quickWidget();
        QQuickItem* pwd = view->rootObject()->findChild<QQuickItem*>("pwdText");
        if (!pwd) {
            failure = "no password field";
            return;
        }
        dialog->activateWindow();
        view->setFocus(Qt::OtherFocusReason);
        QCoreApplication::processEvents();
        pwd->forceActiveFocus();
        QTest::keyClicks(view, QString::fromLatin1(kPassword));
        if (pwd->property("text").toString() != QLatin1String(kPassword)) {
            failure = "typing did not reach the password field: " + pwd->property("text").toString();
            QCoreApplication::exit(98);
            return;
        }
        QTest::keyClick(view, Qt::Key_Return);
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
        hub->configRemoteCamera(QString(), {{"flag", 0x21}, {"captureMode", 2}, {"triggerOpen", 1},
                                            {"trigerType", 0}, {"retOutputType", 0}});
        waitUntil([&] { return hasFrame(*north, 0x20) && hasFrame(*north, 0x24) && hasFrame(*north, 0x21); }, 5000);
        driven = true;
        window->toolButton("Tbutton_exitSys")->click();
    };

    QTimer::singleShot(0, login);
    QTimer::singleShot(0, drive);
    // A station that never gets there ends the run instead of hanging it.
    QTimer::singleShot(90000, [&] {
        failure = "timed out; boxes: " + boxes.join(", ");
        QCoreApplication::exit(99);
    });
    const int code = runSkylook();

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

    // Leaving switched both cameras' picture link and network port off.
    for (SimCamera* cam : {north.get(), south.get()})
        EXPECT_TRUE(waitUntil([&] { return hasFrame(*cam, 0x50) && hasFrame(*cam, 0x51); }, 5000));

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
    qInstallMessageHandler(nullptr);
}
