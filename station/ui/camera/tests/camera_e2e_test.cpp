// The camera pages in the real Skylook, run as its own process and driven
// through the X server: a camera the station does not know connects, the add
// dialog opens by itself with the camera's serial number and, once the camera
// answers the position query, its position; the operator types the address,
// name and place and confirms; the station stores the camera. Then the
// operator quits by the exit button.
#include "simcamera.h"
#include "skylooklink/linkconfig.h"
#include "skylookstation.h"
#include "testsupport.h"

#include <gtest/gtest.h>
#include <memory>

using suitetest::waitUntil;

TEST(CameraPagesEndToEnd, UnknownCameraIsAddedThroughTheDialog)
{
    SkylookStation station("camera-e2e");
    ASSERT_TRUE(station.makeDatabase({{"SKY00000001", "north field", "127.0.0.1", "plot A", 116.3, 39.9},
                                      {"SKY00000003", "west field", "127.0.0.3", "plot C", 116.2, 39.7}}));
    station.start();
    ASSERT_TRUE(station.process.waitForStarted(10000));
    QString why;
    ASSERT_TRUE(station.typeLogin(&why)) << why.toStdString();
    ASSERT_TRUE(station.logHas("login success:")) << station.log().right(2000).toStdString();
    ASSERT_TRUE(station.logHas(QStringLiteral("[TcpServer]---listen sucess %1 ").arg(station.cmdPort)));
    ASSERT_TRUE(station.logHas("sqlite connectDB :"));

    SimCamera north("SKY00000001", LinkConfig::kDefaultCrcSeed);
    north.connectTo(QHostAddress::LocalHost, station.cmdPort);
    north.startHeartbeat(300);
    SimCamera east("SKY00000009", LinkConfig::kDefaultCrcSeed);
    east.lon = 1212345600;
    east.lat = 311234500;
    east.connectTo(QHostAddress::LocalHost, station.cmdPort);
    east.startHeartbeat(300);

    const QString dialog = station.windowNamed("Dialog");
    ASSERT_FALSE(dialog.isEmpty()) << station.log().right(3000).toStdString();
    // The position query reaches the camera (asked again until it answers).
    ASSERT_TRUE(waitUntil([&] { return !east.receivedWithCode(0x08).isEmpty(); }, 10000));
    suitetest::spin(1500);
    // The camera IP field has the focus: type over it, then name and place,
    // and press OK (the fields' tab order ends in it).
    QString out;
    ASSERT_TRUE(SkylookStation::run("xdotool", {"windowfocus", "--sync", dialog}, &out)) << out.toStdString();
    for (const QStringList& keys :
         {QStringList{"key", "ctrl+a"}, {"type", "127.0.0.9"}, {"key", "Tab"}, {"type", "east field"}, {"key", "Tab"},
          {"type", "plot E"}, {"key", "Tab", "Tab", "Tab", "space"}})
        ASSERT_TRUE(SkylookStation::run("xdotool", keys, &out)) << out.toStdString();

    ASSERT_TRUE(station.logHas(QStringLiteral("MyMessageBox answered 1 \"添加终端\"")))
        << station.log().right(3000).toStdString();
    EXPECT_EQ(station.query("select CamName||'|'||CamPlace||'|'||CamIP||'|'||CamLon||'|'||CamLat from CAMERA_INFO_T "
                            "where CamSN='SKY00000009';"),
              "east field|plot E|127.0.0.9|121.23456|31.12345");
    EXPECT_TRUE(station.log().contains(QStringLiteral("终端添加成功！")) || station.log().contains("======slotOnAddClient======"));

    ASSERT_TRUE(station.clickExit(&why)) << why.toStdString();
    ASSERT_TRUE(station.finished(30000)) << station.log().right(3000).toStdString();
    EXPECT_EQ(station.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(station.process.exitCode(), 0);
    // Only the base folder and the key folder (the stored camera's protected password) are written.
    EXPECT_EQ(station.filesInHome(), QStringList{"/.config/skylook/secret.key"})
        << station.filesInHome().join(" ").toStdString();
}
