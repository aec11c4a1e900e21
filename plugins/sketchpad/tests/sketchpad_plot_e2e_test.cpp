// Sketchpad's gathering area in globehost, drawn as a person draws it: two
// clicks on one screen row, 50 km above 110° E, 30° N (flown there with
// Sightline's 视点定位), where the picked
// baseline is level to a few millionths of a degree. The figure (read back
// by the driver plug-in) passes its six anchors: the clicked ends, the
// peaks of sides 60° off the baseline at each end, the baseline's middle
// and the bulge half the baseline below it, computed here by turning the
// baseline.
#include "globehostharness.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <cmath>
#include <vector>

using globehosttest::Globehost;

TEST(SketchpadPlotEndToEnd, GatheringAreaOnALevelBaseline)
{
    Globehost host;
    ASSERT_TRUE(host.useDemoData()) << host.why().toStdString();
    const QString bin = qEnvironmentVariable("SUITE_BINARY_DIR");
    ASSERT_TRUE(host.usePlugins({"Sketchpad", bin + "/lib/sketchdriver/libSketchDriver.so", "Sightline",
                                 bin + "/lib/sightlinedriver/libSightlineDriver.so"}))
        << host.why().toStdString();
    host.set("hotkeys/F3", "563 p_DRAWGATHERPLACE");
    host.set("hotkeys/F6", "990 sketch_report");
    host.set("hotkeys/F7", "961 drv_eye");
    host.set("hotkeys/F8", "965 drv_view");
    host.useToolbarReport();
    ASSERT_TRUE(host.start(QSize(1100, 520))) << host.why().toStdString();
    ASSERT_TRUE(host.waitForLine("提示：就绪")) << host.output().toStdString();
    ASSERT_TRUE(host.locate("110", "30", "50", "F7")) << host.why().toStdString() << host.output().toStdString();
    const QRect view = host.viewRect("F8");
    ASSERT_FALSE(view.isEmpty()) << host.output().toStdString();
    const QPoint centre = view.center();
    suitetest::spin(1000);

    ASSERT_TRUE(host.key("F3"));
    ASSERT_TRUE(host.waitForLine("命令：563 p_DRAWGATHERPLACE 聚集区")) << host.output().toStdString();
    suitetest::spin(300);
    host.click(centre + QPoint(-150, 0));
    suitetest::spin(300);
    host.click(centre + QPoint(150, 0));

    // The outline: 6 anchors, 21 points from each to the next, the first again.
    std::vector<osg::Vec2d> outline;
    ASSERT_TRUE(suitetest::waitUntil(
        [&] {
            const int from = host.lines().size();
            host.key("F6");
            suitetest::waitUntil([&] { return host.lines().mid(from).contains("草图 完"); }, 10000);
            const QStringList shapes = host.lines().mid(from).filter(QRegularExpression("^草图 形 "));
            if (shapes.isEmpty())
                return false;
            const QStringList v = shapes.last().mid(5).split(' ', Qt::SkipEmptyParts);
            outline.clear();
            for (int i = 0; i + 1 < v.size(); i += 2)
                outline.emplace_back(v[i].toDouble(), v[i + 1].toDouble());
            return outline.size() == 6 * 21 + 1;
        },
        30000))
        << outline.size() << "\n" << host.output().toStdString();
    host.screenshot("gather");

    const osg::Vec2d p0 = outline[0], p1 = outline[4 * 21], v = p1 - p0;
    const double d = v.length();
    ASSERT_GT(d, 0.01);
    EXPECT_LT(std::abs(v.y()), 1e-4 * d) << "the clicks were not on one level row";
    // v turned by `angle` (counter-clockwise), `length` long.
    auto turned = [&](double angle, double length) {
        const double c = std::cos(angle), s = std::sin(angle);
        return osg::Vec2d(v.x() * c - v.y() * s, v.x() * s + v.y() * c) * (length / d);
    };
    const double side = std::sqrt(3.0) / 12 * d;
    const struct {
        const char* what;
        int at;
        osg::Vec2d want;
    } anchors[] = {
        {"peak at the start", 21, p0 + turned(M_PI / 3, side)},
        {"middle", 2 * 21, (p0 + p1) / 2},
        {"peak at the end", 3 * 21, p1 + turned(2 * M_PI / 3, side)},
        {"bulge", 5 * 21, (p0 + p1) / 2 + turned(-M_PI / 2, d / 2)},
    };
    // The side's length is carried in single precision: 1e-7 of it.
    for (const auto& a : anchors)
        EXPECT_LT((outline[a.at] - a.want).length(), 1e-7 * d)
            << a.what << ": " << outline[a.at].x() << "," << outline[a.at].y() << " want " << a.want.x() << ","
            << a.want.y();
    EXPECT_TRUE(host.quit()) << host.output().toStdString();
}
