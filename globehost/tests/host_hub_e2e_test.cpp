// The scene hub in globehost, as its own process under Xvfb with the hub's
// test plug-in (testing/engineplugins/testhub.cpp): hot keys start the
// tools, whose handlers the hub makes current (ExitInstance, then
// InitInstance, also for the current one), pushed texts reach every handler
// in order on the GUI thread, the control is set up once the view exists,
// and clicks pick: nothing on the sky, the ground of the demo DEM on the
// terrain.
#include "globehostharness.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <cmath>

namespace {

using globehosttest::Globehost;

// The hub's test plug-in, in a folder of its own so that no other host test
// loads it.
QString hubPlugin()
{
    return qEnvironmentVariable("SUITE_BINARY_DIR") + "/lib/hubplugins/libTestHub.so";
}

// The hub's lines ("甲 …", "乙 …") so far.
QStringList hubLines(Globehost& host)
{
    return host.lines().filter(QRegularExpression("^(甲|乙) "));
}

// Waits for `count` more hub lines after the first `from`; they are
// returned joined by " | " (fewer when the host did not write them).
std::string nextHubLines(Globehost& host, int from, int count)
{
    suitetest::waitUntil([&] { return hubLines(host).size() >= from + count; }, 60000);
    return hubLines(host).mid(from).join(" | ").toStdString();
}

// The demo DEM: h = 100 (lon - 100) + 50 (lat - 20) over 100..120 E, 20..40 N.
double plane(double lon, double lat)
{
    return 100.0 * (lon - 100.0) + 50.0 * (lat - 20.0);
}

} // namespace

TEST(GlobehostHub, HandlersTextsAndPicks)
{
    Globehost host;
    ASSERT_TRUE(host.useDemoData()) << host.why().toStdString();
    ASSERT_TRUE(host.usePlugins({hubPlugin()})) << host.why().toStdString();
    host.set("pipe/srs", "wgs84");
    host.set("hotkeys/F5", "900 hub_a");
    host.set("hotkeys/F6", "901 hub_b");
    host.set("hotkeys/F7", "902 hub_far");
    host.set("hotkeys/F8", "903 hub_near");
    ASSERT_TRUE(host.start(QSize(480, 360))) << host.why().toStdString();
    ASSERT_TRUE(host.waitForLine("提示：就绪")) << host.output().toStdString();
    EXPECT_EQ(host.lines().count("控件 setUp 有视图"), 1) << host.output().toStdString();

    // The inspection context's start-up text reaches both handlers.
    EXPECT_EQ(nextHubLines(host, 0, 2), "甲 收到 OnInit | 乙 收到 OnInit");

    // The first tool: its handler becomes current, its text reaches both
    // handlers in registration order.
    ASSERT_TRUE(host.key("F5")) << host.why().toStdString();
    EXPECT_EQ(nextHubLines(host, 2, 3), "甲 InitInstance | 甲 收到 甲:激活 | 乙 收到 甲:激活");
    // Started again: its handler is current already and runs ExitInstance
    // and InitInstance again, after the text its Deactive pushed.
    ASSERT_TRUE(host.key("F5")) << host.why().toStdString();
    EXPECT_EQ(nextHubLines(host, 5, 6), "甲 收到 甲:停用 | 乙 收到 甲:停用 | 甲 ExitInstance | "
                                        "甲 InitInstance | 甲 收到 甲:激活 | 乙 收到 甲:激活");
    // The other tool.
    ASSERT_TRUE(host.key("F6")) << host.why().toStdString();
    EXPECT_EQ(nextHubLines(host, 11, 6), "甲 收到 甲:停用 | 乙 收到 甲:停用 | 甲 ExitInstance | "
                                        "乙 InitInstance | 甲 收到 乙:激活 | 乙 收到 乙:激活");
    ASSERT_TRUE(host.key("F5")) << host.why().toStdString();
    ASSERT_EQ(hubLines(host).size(), 17);
    nextHubLines(host, 17, 6);
    ASSERT_EQ(hubLines(host).size(), 23);

    // The whole globe: a click on the sky in the view's corner picks
    // nothing.
    const QRegularExpression viewLine("^视图 (-?\\d+) (-?\\d+) (\\d+) (\\d+)$", QRegularExpression::MultilineOption);
    ASSERT_TRUE(host.key("F7")) << host.why().toStdString();
    ASSERT_TRUE(host.waitForLine("乙 收到 远景"));
    QRegularExpressionMatch view = viewLine.match(host.output());
    ASSERT_TRUE(view.hasMatch()) << host.output().toStdString();
    const int x = view.captured(1).toInt(), y = view.captured(2).toInt();
    const int w = view.captured(3).toInt(), h = view.captured(4).toInt();
    ASSERT_GT(w, 100);
    ASSERT_GT(h, 100);
    ASSERT_TRUE(host.click(QPoint(x + 4, y + 4))) << host.why().toStdString();
    EXPECT_TRUE(host.waitForLine("甲 拾取 无")) << host.output().toStdString();

    // 50 km above 110° E, 30° N: a click in the middle picks the ground
    // there, on the DEM within a cell: the demo terrain's finest tiles have
    // 16 cells over 5.625°, over which the plane rises at most 150 m/°.
    ASSERT_TRUE(host.key("F8")) << host.why().toStdString();
    ASSERT_TRUE(host.waitForLine("乙 收到 近景"));
    const QRegularExpression pickLine("^甲 拾取 ([-\\d.]+) ([-\\d.]+) ([-\\d.]+) 高程 ([-\\d.]+) 待载 0$",
                                      QRegularExpression::MultilineOption);
    QRegularExpressionMatch picked;
    suitetest::waitUntil([&] {
        // the near tiles come from the pager: click until they are all there
        host.click(QPoint(x + w / 2, y + h / 2));
        suitetest::spin(300);
        picked = pickLine.match(host.output());
        return picked.hasMatch();
    }, 60000);
    ASSERT_TRUE(picked.hasMatch()) << host.output().toStdString();
    const double lon = picked.captured(1).toDouble(), lat = picked.captured(2).toDouble();
    const double height = picked.captured(3).toDouble(), ground = picked.captured(4).toDouble();
    const double cell = 5.625 / 16;
    EXPECT_NEAR(lon, 110.0, cell);
    EXPECT_NEAR(lat, 30.0, cell);
    EXPECT_NEAR(height, plane(lon, lat), 150.0 * cell) << picked.captured(0).toStdString();
    EXPECT_NEAR(ground, plane(lon, lat), 0.5) << "the hub's ground height at the picked point";

    EXPECT_TRUE(host.quit()) << host.output().toStdString();
    EXPECT_TRUE(host.hasLine("甲 ExitInstance")) << "the current handler ends before the tools go";
    EXPECT_FALSE(host.hasLineContaining("警告")) << host.output().toStdString();
}

// A pipe reference system the host cannot read: one console warning, the
// heights are asked in the map's own system, the host runs on and ends
// cleanly.
TEST(GlobehostHub, AnUnreadablePipeSystemIsAWarning)
{
    Globehost host;
    ASSERT_TRUE(host.useDemoData()) << host.why().toStdString();
    ASSERT_TRUE(host.usePlugins({hubPlugin()})) << host.why().toStdString();
    host.set("pipe/srs", "EPSG:不是坐标系");
    ASSERT_TRUE(host.start(QSize(320, 240))) << host.why().toStdString();
    ASSERT_TRUE(host.waitForLine("提示：就绪")) << host.output().toStdString();
    EXPECT_TRUE(host.hasLine("警告：管线坐标系无效：EPSG:不是坐标系，高程按地图坐标系查询")) << host.output().toStdString();
    EXPECT_EQ(host.lines().count("控件 setUp 有视图"), 1);
    EXPECT_TRUE(host.quit()) << host.output().toStdString();
}
