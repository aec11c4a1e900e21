// The system settings page in the real program: Skylook started as its own
// process on the test's display, logged in and driven through the X server
// (xdotool) as an operator does. A stored change of the local network
// configuration ends the program with the status 999 (231 on Linux); a
// change the database refuses is said and the station keeps running. The
// station's boxes are read and answered on the screen.
#include "mainwindow.h"
#include "skylookstation.h"
#include "systemsetwidget.h"
#include "testsupport.h"

#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

bool xdo(const QStringList& args) { return SkylookStation::run("xdotool", args); }

// The operator opens "系统配置", sets the local page's address and video
// port and presses its "确认" (reached by the keyboard, below the fold).
// The same window in this process, at the program's place and size (it
// fills the screen), tells where "系统配置" and the local page's first field are.
bool changeVideoPort(SkylookStation& station, const QString& port)
{
    qputenv("SKYLOOK_HOME", station.base.toUtf8());
    QPoint sysButton, localIp;
    {
        MainWindow replica;
        replica.setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
        replica.show();
        suitetest::spin(300);
        QToolButton* sys = replica.toolButton("toolButton_Sys");
        sysButton = sys->mapTo(&replica, sys->rect().center());
        sys->click();
        suitetest::spin(500);
        QWidget* ip = replica.systemPage()->findChild<QWidget*>("lineEdit");
        localIp = ip->mapTo(&replica, ip->rect().center());
        replica.hide();
    }
    const QString window = SkylookStation::mainWindow();
    if (window.isEmpty() || !SkylookStation::clickAt(window, sysButton))
        return false;
    suitetest::spin(2000); // the page shows, also on a busy machine
    return SkylookStation::clickAt(window, localIp) && xdo({"key", "ctrl+a"}) && xdo({"type", "127.0.0.1"})
           && xdo({"key", "Tab", "Tab", "Tab", "Tab", "ctrl+a"}) && xdo({"type", port})
           && xdo({"key", "Tab", "space"});
}

} // namespace

TEST(SystemSettingsEndToEnd, StoredLocalConfigurationEndsTheProgramWith999)
{
    SkylookStation station("e2e-local");
    ASSERT_TRUE(station.makeDatabase({}));
    QString why;
    ASSERT_TRUE(station.startAndLogIn(&why)) << why.toStdString();
    ASSERT_TRUE(changeVideoPort(station, "47000"));
    // The box says so and asks; "确定" ends the program for its restart.
    const SkylookStation::Box told = station.answerBox();
    EXPECT_EQ(told.title + "|" + told.text, QStringLiteral("本地配置|本地配置更新成功,请手动重启软件加载应用！"));
    EXPECT_EQ(told.buttons, (QStringList{QStringLiteral("取消"), QStringLiteral("确定")}));
    EXPECT_EQ(told.answer, 1) << told.why.toStdString();
    ASSERT_TRUE(station.finished(30000)) << station.log().right(2000).toStdString();
    EXPECT_EQ(station.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(station.process.exitCode(), 999 & 0xFF);
    EXPECT_EQ(station.query("select LocalIP, NetIP, MediaPort from LOCAL_INFO_T;"), "127.0.0.1||47000");
    EXPECT_TRUE(station.log().contains("-------distroy_all end!!!-------")) << "the usual orderly end";
}

TEST(SystemSettingsEndToEnd, RefusedWriteIsSaidAndTheStationRuns)
{
    SkylookStation station("e2e-local-refused");
    ASSERT_TRUE(station.makeDatabase({}));
    station.query("CREATE TRIGGER no_local BEFORE UPDATE ON LOCAL_INFO_T BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    QString why;
    ASSERT_TRUE(station.startAndLogIn(&why)) << why.toStdString();
    ASSERT_TRUE(changeVideoPort(station, "47000"));
    const SkylookStation::Box told = station.answerBox();
    EXPECT_EQ(told.title + "|" + told.text, QStringLiteral("本地配置|本地配置更新失败！"));
    EXPECT_EQ(told.buttons, QStringList{QStringLiteral("确定")});
    EXPECT_EQ(told.answer, 1) << told.why.toStdString();
    suitetest::spin(2000);
    EXPECT_EQ(station.process.state(), QProcess::Running);
    EXPECT_EQ(station.query("select MediaPort from LOCAL_INFO_T;"), QString::number(station.mediaPort));
    station.process.terminate();
    ASSERT_TRUE(station.finished(30000));
    EXPECT_EQ(station.process.exitCode(), 0);
}
