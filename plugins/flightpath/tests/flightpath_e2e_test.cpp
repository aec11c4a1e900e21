// Flightpath in the real globehost: the nine tool buttons show, and one
// flight area is drawn with three left clicks and ended with a right click.
#include "globehostharness.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

using globehosttest::Globehost;

namespace {

// The report's lines, from "航飞 按钮" to "航飞 完", after `from` lines.
QStringList report(Globehost& host, int& from)
{
    EXPECT_TRUE(host.key("F6")) << host.why().toStdString();
    QStringList lines;
    suitetest::waitUntil(
        [&] {
            lines = host.lines().mid(from).filter(QRegularExpression("^航飞 "));
            return lines.contains("航飞 完");
        },
        20000);
    from = host.lines().size();
    return lines;
}

} // namespace

TEST(FlightpathEndToEnd, ButtonsShowAndAFlightAreaIsDrawnByClicks)
{
    Globehost host;
    ASSERT_TRUE(host.useDemoData()) << host.why().toStdString();
    const QString bin = qEnvironmentVariable("SUITE_BINARY_DIR");
    ASSERT_TRUE(host.usePlugins({"Flightpath", bin + "/lib/flightdriver/libFlightDriver.so",
                                 bin + "/lib/hubplugins/libTestHub.so"}))
        << host.why().toStdString();
    host.set("hotkeys/F2", "901 draw_track_area");
    host.set("hotkeys/F6", "990 flight_report");
    host.set("hotkeys/F7", "903 hub_near");
    ASSERT_TRUE(host.start(QSize(1100, 520))) << host.why().toStdString();
    ASSERT_TRUE(host.waitForLine("提示：就绪")) << host.output().toStdString();
    EXPECT_TRUE(host.hasLine("提示：已加载插件 libFlightpath.so")) << host.output().toStdString();

    int from = host.lines().size();
    QStringList lines = report(host, from);
    EXPECT_TRUE(lines.contains("航飞 按钮 9")) << lines.join('\n').toStdString();

    // Close to the ground, then the area tool: three corners, a right click.
    ASSERT_TRUE(host.key("F7"));
    const QStringList view = host.waitForLineStartingWith("视图 ").split(' ');
    ASSERT_EQ(view.size(), 5) << host.output().toStdString();
    const QRect screenView(view[1].toInt(), view[2].toInt(), view[3].toInt(), view[4].toInt());
    const QPoint centre = screenView.center() - host.windowRect().topLeft();
    ASSERT_TRUE(host.key("F2"));
    ASSERT_TRUE(host.waitForLine("命令：901 draw_track_area 绘制航域")) << host.output().toStdString();
    for (const QPoint& d : {QPoint(-60, -40), QPoint(60, -40), QPoint(0, 50)}) {
        ASSERT_TRUE(host.click(centre + d));
        suitetest::spin(200);
    }
    ASSERT_TRUE(host.click(centre, 3));
    suitetest::spin(200);
    lines = report(host, from);
    // The polygon with its three corners (and the emptied preview line).
    EXPECT_TRUE(lines.contains("航飞 组 Trackarea 3 0")) << lines.join('\n').toStdString() << host.output().toStdString();
}
