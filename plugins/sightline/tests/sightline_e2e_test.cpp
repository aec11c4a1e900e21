// Sightline in globehost, as its own process under Xvfb: the plug-in loads,
// its eight analysis buttons stand in two tool bars (地形分析: 水淹计算, 填挖方计算,
// 缓冲区分析, 剖面线; 方案分析: 通视分析, 视域分析, 定点观察, 控高分析), the
// model tools' in 模型管理 and 书签 around them, a
// button starts its tool, and two clicks on the globe with the visibility
// tool report both heights to the host. The hub's test plug-in turns the
// view to the whole globe and says where the view is.
#include "globehostharness.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>

using globehosttest::Globehost;

namespace {

// The icons' colours, in the tool bars' order (keys in order).
const std::vector<std::pair<QRgb, QString>> kButtons = {
    {qRgb(0, 0, 200), "命令：657 WATERCOVERHANDLER 水淹计算"},
    {qRgb(160, 82, 45), "命令：699 TIANWAFANG 填挖方计算"},
    {qRgb(230, 110, 20), "命令：878 p_BUFFER 缓冲区分析"},
    {qRgb(20, 110, 230), "命令：879 p_CTerrainProfile 剖面线"},
    {qRgb(0, 200, 0), "命令：880 A_VisibilityAnalysis 通视分析"},
    {qRgb(180, 180, 30), "命令：881 A_SightScopeAnalysis 视域分析"},
    {qRgb(200, 0, 200), "命令：882 A_FixedPointView 定点观察"},
    {qRgb(0, 200, 200), "命令：883 A_HeightControlAnalysis 控高分析"},
};

// The model tools' buttons: 模型管理 (点选拆除, 显示模型, 模型调整, 模型查询,
// 名称定位) before the analyses' bars, 书签 (视点定位) after them.
const std::vector<std::pair<QRgb, QString>> kModelButtons = {
    {qRgb(255, 0, 128), "命令：607 A_HideModel 点选拆除"},
    {qRgb(128, 0, 255), "命令：608 A_UnhideModel 显示模型"},
    {qRgb(255, 200, 0), "命令：743 p_ModelAdjustment 模型调整"},
    {qRgb(96, 0, 160), "命令：745 p_QueryModelInfo 模型查询"},
    {qRgb(255, 128, 255), "命令：902 p_LocationByModelName 名称定位"},
    {qRgb(0, 255, 128), "命令：907 p_Location 视点定位"},
};

// The space between two neighbouring buttons along a row of the window,
// from the right border of the one to the left border of the next (the
// grey lines between the icons): a few pixels inside a tool bar, more
// between two tool bars (their grip lies there).
int spaceBetween(const QImage& image, int y, int fromX, int toX)
{
    int first = -1, last = -1;
    for (int x = fromX; x <= toX; ++x) {
        const QRgb p = image.pixel(x, y);
        if (qRed(p) == qGreen(p) && qGreen(p) == qBlue(p) && qRed(p) > 120 && qRed(p) < 220) {
            if (first < 0)
                first = x;
            last = x;
        }
    }
    return first < 0 ? -1 : last - first;
}

} // namespace

TEST(SightlineEndToEnd, ButtonsInTheirGroupsAndTheVisibilityReport)
{
    Globehost host;
    ASSERT_TRUE(host.useDemoData()) << host.why().toStdString();
    ASSERT_TRUE(host.usePlugins({"Sightline", qEnvironmentVariable("SUITE_BINARY_DIR") + "/lib/hubplugins/libTestHub.so"}))
        << host.why().toStdString();
    host.set("hotkeys/F5", "880 A_VisibilityAnalysis");
    host.set("hotkeys/F6", "882 A_FixedPointView");
    host.set("hotkeys/F7", "902 hub_far");
    ASSERT_TRUE(host.start(QSize(1100, 520))) << host.why().toStdString();
    ASSERT_TRUE(host.waitForLine("提示：就绪")) << host.output().toStdString();
    EXPECT_TRUE(host.hasLineContaining("已加载插件 ")) << host.output().toStdString();

    // The eight buttons: one row, in key order, a tool bar's gap between the
    // fourth and the fifth.
    std::vector<QRect> boxes;
    for (const auto& b : kButtons) {
        const QRect box = host.waitForColour(b.first, 24 * 24);
        ASSERT_FALSE(box.isEmpty()) << b.second.toStdString() << " " << host.why().toStdString();
        boxes.push_back(box);
    }
    const QImage bars = host.screenshot("toolbars");
    std::vector<int> spaces;
    for (size_t i = 1; i < boxes.size(); ++i) {
        EXPECT_NEAR(boxes[i].center().y(), boxes[0].center().y(), 2) << i;
        EXPECT_GT(boxes[i].left(), boxes[i - 1].right()) << kButtons[i].second.toStdString();
        spaces.push_back(spaceBetween(bars, boxes[i].center().y(), boxes[i - 1].right() + 4, boxes[i].left() - 4));
    }
    for (int i : {0, 1, 2, 4, 5, 6}) {
        EXPECT_GE(spaces[i], 0) << "buttons " << i << " and " << i + 1;
        EXPECT_LT(spaces[i], 10) << "one tool bar: buttons " << i << " and " << i + 1;
    }
    EXPECT_GT(spaces[3], 12) << "two tool bars: 剖面线 and 通视分析";

    std::vector<QRect> models;
    for (const auto& b : kModelButtons) {
        const QRect box = host.waitForColour(b.first, 24 * 24);
        ASSERT_FALSE(box.isEmpty()) << b.second.toStdString() << " " << host.why().toStdString();
        EXPECT_NEAR(box.center().y(), boxes[0].center().y(), 2) << b.second.toStdString();
        models.push_back(box);
    }
    const int y = boxes[0].center().y();
    for (int i = 1; i < 5; ++i) {
        EXPECT_LT(models[i - 1].right(), models[i].left()) << i;
        EXPECT_LT(spaceBetween(bars, y, models[i - 1].right() + 4, models[i].left() - 4), 10) << "one tool bar " << i;
    }
    EXPECT_GT(spaceBetween(bars, y, models[4].right() + 4, boxes[0].left() - 4), 12) << "模型管理, then 地形分析";
    EXPECT_GT(spaceBetween(bars, y, boxes.back().right() + 4, models[5].left() - 4), 12) << "方案分析, then 书签";
    // The key reaches the pick demolition that Create made (its command line).
    ASSERT_TRUE(host.click(models[0].center()));
    EXPECT_TRUE(host.waitForLine(kModelButtons[0].second)) << host.output().toStdString();

    // A button starts its tool (the profile's window shows only with a
    // profile).
    ASSERT_TRUE(host.click(boxes[3].center()));
    EXPECT_TRUE(host.waitForLine(kButtons[3].second)) << host.output().toStdString();

    // Visibility: two clicks on the globe, the host is told both heights.
    const QRegularExpression viewLine("^视图 (-?\\d+) (-?\\d+) (\\d+) (\\d+)$", QRegularExpression::MultilineOption);
    ASSERT_TRUE(host.key("F7")) << host.why().toStdString();
    QRegularExpressionMatch view;
    ASSERT_TRUE(suitetest::waitUntil([&] { return (view = viewLine.match(host.output())).hasMatch(); }, 30000))
        << host.output().toStdString();
    const QRect window = host.windowRect();
    const QPoint centre(view.captured(1).toInt() - window.left() + view.captured(3).toInt() / 2,
                        view.captured(2).toInt() - window.top() + view.captured(4).toInt() / 2);
    const QRect viewRect(centre.x() - view.captured(3).toInt() / 2, centre.y() - view.captured(4).toInt() / 2,
                         view.captured(3).toInt(), view.captured(4).toInt());
    ASSERT_TRUE(host.key("F5")) << host.why().toStdString();
    ASSERT_TRUE(host.waitForLine(kButtons[4].second)) << host.output().toStdString();
    // Clicks on the sky pick nothing: no point, no report.
    host.click(viewRect.topLeft() + QPoint(6, 6));
    host.click(viewRect.topLeft() + QPoint(12, 6));
    QString report;
    suitetest::waitUntil([&] {
        host.click(centre);
        suitetest::spin(200);
        host.click(centre + QPoint(30, 20));
        suitetest::spin(300);
        report = host.lines().filter("通视分析：起点、终点高程 ").value(0);
        return !report.isEmpty();
    }, 40000);
    ASSERT_FALSE(report.isEmpty()) << host.output().toStdString();
    EXPECT_TRUE(QRegularExpression("高程 -?[\\d.e+-]+,-?[\\d.e+-]+,$").match(report).hasMatch())
        << report.toStdString();
    EXPECT_FALSE(report.contains("e+07")) << "a sky click counted: " << report.toStdString();
    host.screenshot("sightline");

    auto background = [&](const QImage& image) {
        const QRgb sky = image.pixel(viewRect.topLeft() + QPoint(3, 3));
        int n = 0;
        for (int y = viewRect.top(); y < viewRect.bottom(); y += 4)
            for (int x = viewRect.left(); x < viewRect.right(); x += 4)
                n += image.pixel(x, y) == sky ? 1 : 0;
        return n * 16.0 / (viewRect.width() * viewRect.height());
    };
    const double farSky = background(host.screenshot());
    EXPECT_GT(farSky, 0.6);

    // The host's menu 场景分析 > 通视：从起点观察 posts "ViewFromOne:": the
    // camera stands at the start point looking at the end point. The next
    // tool ends the visibility tool and the globe's manipulator is back.
    ASSERT_TRUE(host.click(QPoint(222, 10)));
    suitetest::spin(500);
    QProcess::execute("xdotool", {"key", "Down", "Down", "Down", "Down", "Return"});
    const QImage fromStart = host.waitForScreen([&](const QImage& image) { return background(image) < farSky - 0.2; });
    EXPECT_FALSE(fromStart.isNull()) << "no view from the start point";
    host.screenshot("fromstart");
    ASSERT_TRUE(host.key("F6")) << host.why().toStdString();
    ASSERT_TRUE(host.key("F7")) << host.why().toStdString();
    EXPECT_FALSE(host.waitForScreen([&](const QImage& image) { return background(image) > farSky - 0.05; }).isNull())
        << "the globe's manipulator did not come back after the visibility tool";

    // Fixed-point view: observer, target, right click: the camera stands
    // on the globe. Another tool ends it, and the globe's own manipulator
    // is back: the whole-globe view shows the globe again.
    ASSERT_TRUE(host.key("F6")) << host.why().toStdString();
    ASSERT_TRUE(host.waitForLine(kButtons[6].second)) << host.output().toStdString();
    suitetest::spin(300);
    host.click(centre);
    suitetest::spin(300);
    host.click(centre + QPoint(40, 0));
    suitetest::spin(300);
    host.click(centre, 3);
    const QImage observing = host.waitForScreen([&](const QImage& image) { return background(image) < farSky - 0.2; });
    EXPECT_FALSE(observing.isNull()) << "no observation view";
    host.screenshot("observing");
    ASSERT_TRUE(host.key("F5")) << host.why().toStdString();
    ASSERT_TRUE(host.key("F7")) << host.why().toStdString();
    const QImage back = host.waitForScreen([&](const QImage& image) { return background(image) > farSky - 0.05; });
    EXPECT_FALSE(back.isNull()) << "the globe's manipulator did not come back";
    host.screenshot("back");

    EXPECT_TRUE(host.quit()) << host.output().toStdString();
}
