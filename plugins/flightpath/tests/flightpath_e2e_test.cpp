// Flightpath in the real globehost: the nine tool buttons show, and one
// flight area is drawn with three left clicks and ended with a right click.
#include "globehostharness.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>

using globehosttest::Globehost;

namespace {

// Visible windows of the host titled `title`.
int windowsNamed(Globehost& host, const QString& title)
{
    QProcess p;
    p.start("xdotool", {"search", "--all", "--onlyvisible", "--pid", QString::number(host.process().processId()),
                        "--name", "^" + title + "$"});
    p.waitForFinished(10000);
    const QString out = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    return out.isEmpty() ? 0 : out.split('\n').size();
}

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

// Asks for reports until one holds `line` (clicks are taken at the next
// frame, which a loaded machine delays); the last report.
QStringList reportHolding(Globehost& host, int& from, const QString& line, int timeoutMs = 20000)
{
    QStringList lines;
    suitetest::waitUntil(
        [&] {
            lines = report(host, from);
            return lines.contains(line);
        },
        timeoutMs);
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
    host.set("hotkeys/F3", "903 draw_track_line");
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
    for (const QPoint& d : {QPoint(-60, -40), QPoint(60, -40), QPoint(0, 50)})
        ASSERT_TRUE(host.click(centre + d));
    ASSERT_TRUE(host.click(centre, 3));
    lines = reportHolding(host, from, "航飞 组 Trackarea 3 0");
    // The polygon with its three corners (and the emptied preview line).
    EXPECT_TRUE(lines.contains("航飞 组 Trackarea 3 0")) << lines.join('\n').toStdString() << host.output().toStdString();

    // The track window: one window with a second view of the same scene,
    // shown again (not doubled) by a second activation; the host goes on.
    ASSERT_TRUE(host.key("F3"));
    ASSERT_TRUE(host.waitForLine("命令：903 draw_track_line 航迹跟踪")) << host.output().toStdString();
    EXPECT_TRUE(suitetest::waitUntil([&] { return windowsNamed(host, "current widget") == 1; }, 20000));
    ASSERT_TRUE(host.key("F3"));
    lines = reportHolding(host, from, "航飞 视图 2");
    EXPECT_EQ(windowsNamed(host, "current widget"), 1);
    EXPECT_TRUE(lines.contains("航飞 视图 2")) << lines.join('\n').toStdString() << host.output().toStdString();
    EXPECT_TRUE(host.running());
}
