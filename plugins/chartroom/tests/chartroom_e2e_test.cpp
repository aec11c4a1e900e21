// Chartroom in the real globehost: its tool button, the layout dialog, a
// rectangle marked on the globe with two left clicks and a right click, the
// page's elements and the page exported as a PNG, driven with real X input.
// The view is flown there with Sightline's 视点定位, as a user does it.
#include "globehostharness.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>

#include <algorithm>
#include <iostream>
#include <QProcess>

using globehosttest::Globehost;
using globehosttest::TestDatabase;
using globehosttest::xdotool;

namespace {

// Keys to a window as typed (XTEST): the window focused first.
void keys(const QString& window, const QStringList& names)
{
    xdotool({"windowfocus", "--sync", window});
    for (const QString& k : names)
        xdotool({"key", "--delay", "50", k});
}

} // namespace

TEST(ChartroomEndToEnd, ButtonLayoutRectangleAndExportedPage)
{
    TestDatabase db;
    ASSERT_TRUE(db.ok()) << db.why().toStdString();
    Globehost host;
    ASSERT_TRUE(host.useDemoData()) << host.why().toStdString();
    const QString lib = globehosttest::pluginFile("Chartroom").section('/', 0, -3);
    ASSERT_TRUE(host.usePlugins({"Chartroom", "Sightline", lib + "/sightlinedriver/libSightlineDriver.so",
                                 lib + "/widgetplugins/libTestWidgets.so"}))
        << host.why().toStdString();
    // Obstacle categories 3 (twice) and 30, which the palette lacks.
    bool ok = false;
    db.query("INSERT INTO test_table (id, class_id) VALUES (1,'3'),(2,'3'),(3,'30');"
             "INSERT INTO class_define VALUES ('建筑',3),('未知',30)", &ok);
    ASSERT_TRUE(ok);
    host.useToolbarReport();
    host.useDatabase(db);
    host.set("hotkeys/F3", "961 drv_eye");
    host.set("hotkeys/F4", "992 widget_report");
    host.set("hotkeys/F5", "965 drv_view");
    ASSERT_TRUE(host.start(QSize(960, 720))) << host.why().toStdString();
    ASSERT_TRUE(host.waitForLine("提示：就绪")) << host.output().toStdString();
    EXPECT_TRUE(host.hasLine("提示：已加载插件 libChartroom.so")) << host.output().toStdString();

    // 50 km above 110° E, 30° N (视点定位); the 3D view's place.
    ASSERT_TRUE(host.locate("110", "30", "50", "F3")) << host.why().toStdString() << host.output().toStdString();
    const QRect screenView = host.viewRect("F5");
    ASSERT_FALSE(screenView.isEmpty()) << host.output().toStdString();
    const QPoint centre = screenView.center();

    // The tool bar button starts the tool.
    ASSERT_TRUE(host.clickToolButton("专题地图")) << host.why().toStdString();
    ASSERT_TRUE(host.waitForLine("命令：801 p_CREATEMAP 专题地图")) << host.output().toStdString();
    const QString dialog = host.waitForWindow("专题地图");
    ASSERT_FALSE(dialog.isEmpty()) << host.output().toStdString();
    // The status bar names the tool.
    ASSERT_TRUE(host.key("F4"));
    EXPECT_EQ(host.waitForLineStartingWith("状态栏 "), "状态栏 制作专题地图") << host.output().toStdString();

    // "新建模板", then "底图": the dialog steps aside (a window manager
    // would iconify it) and the user marks the rectangle on the globe.
    keys(dialog, {"space", "Tab", "space"});
    xdotool({"windowunmap", "--sync", dialog});
    ASSERT_TRUE(host.click(centre + QPoint(-120, -80)));
    suitetest::spin(300);
    ASSERT_TRUE(host.click(centre + QPoint(120, 80)));
    suitetest::spin(300);
    ASSERT_TRUE(host.click(centre + QPoint(40, 40), 3));
    // The file is there before the program has finished writing it: waited
    // for until it reads whole.
    const bool cut = suitetest::waitUntil([&] { return !QImage(host.base + "/captureMapCut.png").isNull(); }, 20000);
    if (!cut)
        QGuiApplication::primaryScreen()->grabWindow(0).save(host.base + "/screen.png");
    ASSERT_TRUE(cut) << "running " << host.running() << " exit " << host.process().exitCode() << " status "
                     << host.process().exitStatus() << host.output().toStdString();
    EXPECT_EQ(QImage(host.base + "/captureMapCut.png").size(), QSize(240, 160));
    EXPECT_EQ(QImage(host.base + "/captureMap.png").size(), screenView.size());

    // Back in the dialog: title, legend, scale bar, north arrow, graticule,
    // each confirmed in its own small dialog with its defaults (the title
    // typed), then "地图输出" into the file dialog.
    const QString shown = host.waitForWindow("专题地图");
    ASSERT_FALSE(shown.isEmpty());
    for (const char* element : {"图名", "图例", "比例尺", "指北针", "经纬网格线"}) {
        keys(shown, {"Tab", "space"});
        const QString ask = host.waitForWindow(element);
        ASSERT_FALSE(ask.isEmpty()) << element << host.output().toStdString();
        xdotool({"windowfocus", "--sync", ask});
        if (QString(element) == "图名")
            xdotool({"type", "--delay", "20", "Map"});
        xdotool({"key", "Return"});
        ASSERT_TRUE(suitetest::waitUntil([&] { return host.waitForWindow(element, 0).isEmpty(); }, 10000)) << element;
    }
    keys(shown, {"Tab", "Tab", "space"});
    const QString save = host.waitForWindow("保存文件");
    ASSERT_FALSE(save.isEmpty()) << host.output().toStdString();
    const QString out = host.base + "/page.png";
    xdotool({"windowfocus", "--sync", save});
    xdotool({"key", "ctrl+a"});
    xdotool({"type", "--delay", "20", out});
    xdotool({"key", "Return"});
    ASSERT_TRUE(host.waitForLine("专题地图已输出：" + out)) << host.output().toStdString();

    const QImage page(out);
    ASSERT_FALSE(page.isNull());
    EXPECT_GE(page.width(), 240 + 200);
    // On white: most of the page is paper.
    EXPECT_GT(globehosttest::countColour(page.convertToFormat(QImage::Format_RGB32), qRgb(255, 255, 255)),
              page.width() * page.height() / 3);
    // The map: the cut-out's pixels at its place, right of the legend's frame.
    const QImage rgb0 = page.convertToFormat(QImage::Format_RGB32);
    const QImage cutOut(host.base + "/captureMapCut.png");
    EXPECT_GT(globehosttest::countColour(page.convertToFormat(QImage::Format_RGB32), cutOut.pixel(120, 80) | 0xff000000u),
              240 * 160 / 2);
    // The graticule (the dialog's 0.001 degree, under 2 px a line here):
    // the meridians' ticks, the 10 px just above the frame's top line,
    // reach across the whole width of the map.
    QRect map;
    globehosttest::countColour(rgb0, cutOut.pixel(120, 80) | 0xff000000u, &map);
    ASSERT_GT(map.width(), 200);
    auto dark = [&](int x, int y) { return qGray(rgb0.pixel(x, y)) < 128; };
    int frameTop = map.top() - 1;
    while (frameTop > 10 && !(dark(map.left() - 10, frameTop) && dark(map.right() + 10, frameTop)))
        --frameTop;
    ASSERT_GT(frameTop, 10) << "no frame above the map";
    int ticked = 0;
    for (int x = map.left(); x <= map.right(); ++x)
        ticked += dark(x, frameTop - 5);
    EXPECT_GT(ticked, map.width() * 9 / 10) << "the meridians' ticks cover " << ticked << " of " << map.width() << " px";
    // The legend: a yellow box for category 3, the grey of unknown codes for 30,
    // each of the legend dialog's 30 x 15 (less the outline).
    const QImage rgb = page.convertToFormat(QImage::Format_RGB32);
    EXPECT_GE(globehosttest::countColour(rgb, qRgb(255, 255, 0)), 28 * 13);
    EXPECT_GE(globehosttest::countColour(rgb, qRgb(192, 192, 192)), 28 * 13);
    QProcess gdal;
    gdal.start("gdalinfo", {out});
    ASSERT_TRUE(gdal.waitForFinished(20000));
    EXPECT_EQ(gdal.exitCode(), 0);
    QFile::copy(out, QDir(suitetest::tempBase()).filePath("chartroom-page.png"));
    std::cout << "page: " << out.toStdString() << std::endl;
    EXPECT_TRUE(host.quit()) << host.output().toStdString();
}
