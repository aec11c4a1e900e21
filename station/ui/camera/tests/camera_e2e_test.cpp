// The camera pages in the real Skylook, run as its own process and driven
// through the X server: a camera the station does not know connects, the add
// dialog opens by itself with the camera's serial number and, once the camera
// answers the position query, its position; the operator types the address,
// name and place and confirms; the station stores the camera, which is a
// catalogue camera at once, also across reconnections. Then the operator
// quits by the exit button. In a second run the operator selects
// the first camera of the list, opens its settings and clears its card (that
// camera's only; "取消" on its box first clears nothing), then every connected
// camera's card, then sends the page's configuration to every camera. Each
// box the station shows is read and answered on the screen. Where to click is taken from the same window laid
// out in this process at the same size (never mapped).
#include "cameraconfigurewidget.h"
#include "camerasetwidget.h"
#include "mainwindow.h"
#include "public.h"
#include "simcamera.h"
#include "skylooklink/linkconfig.h"
#include "skylookstation.h"
#include "statewidget.h"
#include "testsupport.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QHeaderView>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>

using suitetest::waitUntil;

TEST(CameraPagesEndToEnd, UnknownCameraIsAddedThroughTheDialog)
{
    SkylookStation station("camera-e2e");
    ASSERT_TRUE(station.makeDatabase({{"SKY00000001", "north field", "127.0.0.1", "plot A", 116.3, 39.9},
                                      {"SKY00000003", "west field", "127.0.0.3", "plot C", 116.2, 39.7}}));
    QString why;
    ASSERT_TRUE(station.startAndLogIn(&why)) << why.toStdString();
    ASSERT_TRUE(station.logHas("sqlite connectDB :"));

    SimCamera north("SKY00000001", LinkConfig::kDefaultCrcSeed);
    north.connectTo(QHostAddress::LocalHost, station.cmdPort);
    north.startHeartbeat(300);
    SimCamera east("SKY00000009", LinkConfig::kDefaultCrcSeed);
    east.lon = 1212345600;
    east.lat = 311234500;
    east.socket()->bind(QHostAddress("127.0.0.9")); // the address the operator gives it
    east.connectTo(QHostAddress::LocalHost, station.cmdPort);
    east.startHeartbeat(300);

    const QString dialog = station.windowNamed("Dialog");
    ASSERT_FALSE(dialog.isEmpty()) << station.log().right(3000).toStdString();
    // The position query reaches the camera (asked again until it answers).
    ASSERT_TRUE(waitUntil([&] { return !east.receivedWithCode(0x08).isEmpty(); }, 10000));
    // Its answer fills the dialog's longitude and latitude (on a loaded
    // machine that can take a while; OK before it refuses the place).
    ASSERT_TRUE(station.logHas(QStringLiteral("新终端位置：SKY00000009 "))) << station.log().right(3000).toStdString();
    suitetest::spin(500);
    // The camera IP field has the focus: type over it, then name and place,
    // and press OK (the fields' tab order ends in it).
    QString out;
    ASSERT_TRUE(SkylookStation::run("xdotool", {"windowfocus", "--sync", dialog}, &out)) << out.toStdString();
    for (const QStringList& keys :
         {QStringList{"key", "ctrl+a"}, {"type", "127.0.0.9"}, {"key", "Tab"}, {"type", "east field"}, {"key", "Tab"},
          {"type", "plot E"}, {"key", "Tab", "Tab", "Tab", "space"}})
        ASSERT_TRUE(SkylookStation::run("xdotool", keys, &out)) << out.toStdString();

    const SkylookStation::Box added = station.answerBox();
    EXPECT_EQ(added.title, QStringLiteral("添加终端"));
    EXPECT_EQ(added.text, QStringLiteral("终端添加成功！"));
    ASSERT_EQ(added.answer, 1) << added.why.toStdString() << station.log().right(3000).toStdString();
    EXPECT_EQ(station.query("select CamName||'|'||CamPlace||'|'||CamIP||'|'||CamLon||'|'||CamLat from CAMERA_INFO_T "
                            "where CamSN='SKY00000009';"),
              "east field|plot E|127.0.0.9|121.23456|31.12345");

    // The added camera is a catalogue camera at once: registered on the
    // connection it has (clock set, picture pass on), and again when it
    // reconnects, as it does after its network setup.
    auto registered = [&] {
        bool switchedOn = false;
        for (const sim::Frame& f : east.receivedWithCode(0x50))
            switchedOn = switchedOn || f.payload == QByteArray(1, '\x01');
        return switchedOn && !east.receivedWithCode(0x43).isEmpty();
    };
    EXPECT_TRUE(waitUntil(registered, 10000)) << "registered on its connection";
    for (int reconnect = 0; reconnect < 2; ++reconnect) {
        SCOPED_TRACE(reconnect);
        const int left = station.log().count(QStringLiteral("CMyServer DisConnect:"));
        east.stopHeartbeat();
        east.disconnectFromStation();
        ASSERT_TRUE(waitUntil([&] { return station.log().count(QStringLiteral("CMyServer DisConnect:")) > left; },
                              10000)) << station.log().right(3000).toStdString();
        east.clearReceived();
        east.socket()->bind(QHostAddress("127.0.0.9"));
        east.connectTo(QHostAddress::LocalHost, station.cmdPort);
        east.startHeartbeat(300);
        EXPECT_TRUE(waitUntil(registered, 10000)) << station.log().right(3000).toStdString();
    }

    ASSERT_TRUE(station.clickExit(&why)) << why.toStdString();
    ASSERT_TRUE(station.finished(30000)) << station.log().right(3000).toStdString();
    EXPECT_EQ(station.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(station.process.exitCode(), 0);
    // Only the base folder and the key folder (the stored camera's protected password) are written.
    EXPECT_EQ(station.filesInHome(), QStringList{"/.config/skylook/secret.key"})
        << station.filesInHome().join(" ").toStdString();
}

namespace {

// Card clearing frames: 0x11 with the one byte 0xFF.
int clears(const SimCamera& cam)
{
    int n = 0;
    for (const sim::Frame& f : cam.receivedWithCode(0x11))
        n += f.payload == QByteArray(1, char(0xFF));
    return n;
}

} // namespace

TEST(CameraPagesEndToEnd, CardsClearedAndConfigurationSyncedByRealClicks)
{
    SkylookStation station("camera-cards-e2e");
    ASSERT_TRUE(station.makeDatabase({{"SKY00000001", "north field", "127.0.0.1", "plot A", 116.3, 39.9},
                                      {"SKY00000002", "south field", "127.0.0.2", "plot B", 116.2, 39.7}}));
    QString why;
    ASSERT_TRUE(station.startAndLogIn(&why)) << why.toStdString();
    int width = 0;
    const QString mainId = station.mainWindow(&width, &why);
    ASSERT_FALSE(mainId.isEmpty()) << why.toStdString();

    std::vector<std::unique_ptr<SimCamera>> cameras;
    for (const char* sn : {"SKY00000001", "SKY00000002"}) {
        cameras.push_back(std::make_unique<SimCamera>(sn, LinkConfig::kDefaultCrcSeed));
        cameras.back()->connectTo(QHostAddress::LocalHost, station.cmdPort);
        cameras.back()->startHeartbeat(300);
    }
    SimCamera& north = *cameras[0];
    SimCamera& south = *cameras[1];
    ASSERT_TRUE(waitUntil([&] { return north.isConnected() && south.isConnected(); }, 10000));
    suitetest::spin(2000); // both registered and shown online

    // The same window here: the list's first row, "终端设置" and the card buttons.
    qputenv("SKYLOOK_HOME", station.base.toUtf8());
    Public::shared()->m_pServer = nullptr;
    MainWindow probe;
    probe.setAttribute(Qt::WA_DontShowOnScreen);
    probe.resize(SkylookStation::windowSize(mainId));
    probe.show();
    QApplication::processEvents();
    QTableWidget* list = probe.statePage()->table();
    const QPoint firstRow = list->viewport()->mapTo(
        &probe, QPoint(list->columnViewportPosition(1) + list->columnWidth(1) / 2,
                       list->verticalHeader()->defaultSectionSize() / 2));
    ASSERT_TRUE(SkylookStation::clickAt(mainId, firstRow));
    ASSERT_TRUE(SkylookStation::clickAt(mainId, SkylookStation::centreIn(probe.toolButton("toolButton_Set"), &probe)));
    probe.findChild<QTabWidget*>("tabWidget_2")->setCurrentIndex(1); // where "终端设置" leads
    QApplication::processEvents();
    cameraConfigureWidget* page = probe.cameraSetPage()->configureWidget();
    // The card buttons lie at the end of the configuration page's scroll area.
    QScrollArea* scroll = nullptr;
    for (QWidget* w = page->toolButton_cardclear; w && !scroll; w = w->parentWidget())
        scroll = qobject_cast<QScrollArea*>(w);
    ASSERT_TRUE(scroll);
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    QApplication::processEvents();
    ASSERT_TRUE(SkylookStation::wheelToEnd(mainId, SkylookStation::centreIn(scroll->viewport(), &probe)));

    north.clearReceived();
    south.clearReceived();
    // Each asks first: "取消" clears nothing, "确定" the selected camera's card.
    const QString askOne = QStringLiteral("是否要格式化远程存储卡？是点击\"确定\"，否点击\"取消\"");
    const QPoint clearOne = SkylookStation::centreIn(page->toolButton_cardclear, &probe);
    ASSERT_TRUE(SkylookStation::clickAt(mainId, clearOne));
    SkylookStation::Box asked = station.answerBox(QStringLiteral("取消"));
    EXPECT_EQ(asked.title + "|" + asked.text, QStringLiteral("系统提示|") + askOne);
    EXPECT_EQ(asked.answer, 0) << asked.why.toStdString();
    suitetest::spin(1000);
    EXPECT_EQ(clears(north) + clears(south), 0) << "cleared on 取消";
    ASSERT_TRUE(SkylookStation::clickAt(mainId, clearOne));
    asked = station.answerBox();
    EXPECT_EQ(asked.title + "|" + asked.text, QStringLiteral("系统提示|") + askOne);
    EXPECT_EQ(asked.answer, 1) << asked.why.toStdString();
    EXPECT_TRUE(waitUntil([&] { return clears(north) + clears(south) == 1; }, 10000))
        << station.log().right(3000).toStdString();
    suitetest::spin(500);
    EXPECT_EQ(clears(north) + clears(south), 1) << "only the selected camera";
    ASSERT_TRUE(SkylookStation::clickAt(mainId, SkylookStation::centreIn(page->toolButton_cardclear_all, &probe)));
    asked = station.answerBox();
    EXPECT_EQ(asked.title + "|" + asked.text,
              QStringLiteral("系统提示|是否要格式化全部远程相机终端存储卡？是点击\"确定\"，否点击\"取消\""));
    EXPECT_EQ(asked.answer, 1) << asked.why.toStdString();
    EXPECT_TRUE(waitUntil([&] { return clears(north) + clears(south) == 3 && clears(north) && clears(south); }, 10000))
        << station.log().right(3000).toStdString();

    // The page's configuration to every camera: the timed task and the power mode reach both.
    ASSERT_TRUE(SkylookStation::clickAt(mainId, SkylookStation::centreIn(page->toolButton_configureall, &probe)));
    asked = station.answerBox();
    EXPECT_EQ(asked.title + "|" + asked.text,
              QStringLiteral("系统提示|是否要将本页面的配置应用于其它终端相机？是点击\"确定\"，否点击\"取消\""));
    EXPECT_EQ(asked.answer, 1) << asked.why.toStdString();
    EXPECT_TRUE(waitUntil([&] {
        for (SimCamera* cam : {&north, &south})
            if (cam->receivedWithCode(0x93).isEmpty() || cam->receivedWithCode(0x92).isEmpty())
                return false;
        return true;
    }, 10000)) << station.log().right(3000).toStdString();

    ASSERT_TRUE(station.clickExit(&why)) << why.toStdString();
    ASSERT_TRUE(station.finished(30000)) << station.log().right(3000).toStdString();
    EXPECT_EQ(station.process.exitCode(), 0);
}
