// Flythrough in globehost, as its own process under Xvfb: its ten buttons
// show; "735 P_GENERATE_PATH" (its button clicked, as every tool here)
// named "北京" with three clicks and a right click writes "road.xml"
// (gb2312) holding one path of four points; after "上海" the path manager
// lists 北京 first (GBK order, as the file has it).
// The view is flown to 50 km above 110° E, 30° N with Sightline's 视点定位,
// as a person does. "重命名" in the manager refuses a name with a control
// character (a box; the file keeps both paths), renames 北京 in the file, and a
// globehost started again on that file lists the new name. The view lock
// ("656") centres the view on a clicked point (the ground the path tool
// stored for a click at the same place) and a right click takes it back;
// after a flight along the path ("737"), the stop tool ("739") brings the
// camera back from wherever 视点定位 flew it to where it was before the
// flight. Read-only test plug-ins tell what the screen cannot: the hub's
// where the camera is ("908") and every text pushed to the hub,
// Sightline's driver the manipulator's eye and the tiles still loading, the
// widgets' where the manager's rows and buttons are.
#include "globehostharness.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QElapsedTimer>
#include <cmath>
#include <iostream>
#include <map>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QRegularExpression>

using globehosttest::Globehost;
using globehosttest::xdotool;

namespace {

// What xwininfo says of a window: "Width:" → "270", …
QString windowInfo(const QString& id, const QString& key)
{
    QProcess info;
    info.start("xwininfo", {"-id", id});
    info.waitForFinished(10000);
    return QString::fromUtf8(info.readAllStandardOutput()).section(key, 1).section('\n', 0, 0).trimmed();
}

// The host's viewable window of this size (a dialog: they have fixed
// sizes), and its place on the screen; bounded wait. xdotool's --name
// does not match Chinese titles, so windows are told apart by size.
QString windowOfSize(Globehost& host, const QSize& size, QPoint* at = nullptr)
{
    QString found;
    suitetest::waitUntil(
        [&] {
            const QStringList ids =
                xdotool({"search", "--pid", QString::number(host.process().processId()), "--name", ""})
                    .split('\n', Qt::SkipEmptyParts);
            for (const QString& id : ids)
                if (windowInfo(id, "Width:").toInt() == size.width() &&
                    windowInfo(id, "Height:").toInt() == size.height() &&
                    windowInfo(id, "Map State:") == "IsViewable") {
                    found = id;
                    if (at)
                        *at = QPoint(windowInfo(id, "Absolute upper-left X:").toInt(),
                                     windowInfo(id, "Absolute upper-left Y:").toInt());
                }
            suitetest::spin(100);
            return !found.isEmpty();
        },
        20000);
    return found;
}

// The paths of road.xml as Python reads the GBK file: "name points" lines.
QStringList pathsInFile(const QString& file)
{
    const QString code = "import re,sys,xml.etree.ElementTree as E\n"
                         "b=open(sys.argv[1],'rb').read()\n"
                         "assert b.startswith(b'<?xml version=\"1.0\" encoding=\"gb2312\"')\n"
                         "t=re.sub(r'^<\\?xml[^>]*\\?>','',b.decode('gbk'))\n"
                         "for p in E.fromstring(t).findall('RoadPath'):\n"
                         "  print(p.find('PathName').get('Name'), len(p.find('Points').findall('Point')))\n";
    QProcess py;
    py.start(suitetest::python(), {"-c", code, file});
    py.waitForFinished(30000);
    return QString::fromUtf8(py.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

// The first point of the path `name` of road.xml as longitude and latitude.
QPointF firstPoint(const QString& file, const QString& name)
{
    const QString code = "import re,sys,xml.etree.ElementTree as E\n"
                         "from osgeo import osr\n"
                         "t=re.sub(r'^<\\?xml[^>]*\\?>','',open(sys.argv[1],'rb').read().decode('gbk'))\n"
                         "for p in E.fromstring(t).findall('RoadPath'):\n"
                         "  if p.find('PathName').get('Name')==sys.argv[2]:\n"
                         "    x,y,z=map(float,p.find('Points').find('Point').get('Point').split())\n"
                         "    a,b=osr.SpatialReference(),osr.SpatialReference()\n"
                         "    a.ImportFromEPSG(4978);b.ImportFromEPSG(4326)\n"
                         "    b.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER)\n"
                         "    a.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER)\n"
                         "    lon,lat,h=osr.CoordinateTransformation(a,b).TransformPoint(x,y,z)\n"
                         "    print('%.9f %.9f'%(lon,lat))\n";
    QProcess py;
    py.start(suitetest::python(), {"-c", code, file, name});
    py.waitForFinished(30000);
    const QStringList f = QString::fromUtf8(py.readAllStandardOutput()).simplified().split(' ');
    return f.size() == 2 ? QPointF(f[0].toDouble(), f[1].toDouble()) : QPointF(qQNaN(), qQNaN());
}

// Metres between two nearby longitude/latitude points.
double metresBetween(double lon1, double lat1, double lon2, double lat2)
{
    const double k = M_PI / 180 * 6371000;
    return std::hypot((lon2 - lon1) * k * std::cos(lat1 * M_PI / 180), (lat2 - lat1) * k);
}

// Draws a path: the tool's button, its name typed in the name dialog, three clicks
// with moves between them and a right click.
void drawPath(Globehost& host, const QString& name, const QPoint& centre)
{
    ASSERT_TRUE(host.clickToolButton("绘制路径")) << host.why().toStdString();
    ASSERT_TRUE(host.waitForLine("命令：735 P_GENERATE_PATH 绘制路径")) << host.output().toStdString();
    QPoint at;
    const QString dialog = windowOfSize(host, QSize(270, 120), &at);
    ASSERT_FALSE(dialog.isEmpty()) << host.output().toStdString();
    // The name goes in through the clipboard (typing Chinese needs an input
    // method): the dialog focused, a click into the line edit, Ctrl+V, Return.
    QGuiApplication::clipboard()->setText(name);
    suitetest::spin(200);
    xdotool({"windowfocus", "--sync", dialog});
    xdotool({"mousemove", QString::number(at.x() + 170), QString::number(at.y() + 56), "click", "1"});
    suitetest::spin(200);
    xdotool({"key", "--delay", "100", "ctrl+v"});
    suitetest::spin(500); // serves the clipboard
    xdotool({"key", "Return"});
    ASSERT_TRUE(suitetest::waitUntil([&] { return windowInfo(dialog, "Map State:") != "IsViewable"; }, 10000))
        << host.output().toStdString();
    suitetest::spin(300);
    for (const QPoint& p : {QPoint(-60, 20), QPoint(0, -30), QPoint(60, 20)}) {
        host.click(centre + p);
        suitetest::spin(300);
    }
    host.click(centre + QPoint(70, 40), 3);
}

// The camera as the hub's test plug-in tells it: eye longitude, latitude,
// height, and the ground under the middle (NaN when none).
struct Eye
{
    double lon = 0, lat = 0, height = 0, midLon = qQNaN(), midLat = qQNaN();
};

// Its lines are taken in order (as Globehost::locate() takes the lines of
// Sightline's driver, which also start with "眼 ").
Eye eye(Globehost& host)
{
    static const QRegularExpression line("^眼 ([-\\d.]+) ([-\\d.]+) ([-\\d.]+) 中 (?:([-\\d.]+) ([-\\d.]+)|无)$");
    Eye e;
    EXPECT_TRUE(host.key("F8"));
    for (int seen = 0; seen < 3; ++seen) {
        const QRegularExpressionMatch m = line.match(host.waitForLineStartingWith("眼 ", 20000));
        if (!m.hasMatch())
            continue;
        return {m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble(),
                m.captured(4).isEmpty() ? qQNaN() : m.captured(4).toDouble(),
                m.captured(5).isEmpty() ? qQNaN() : m.captured(5).toDouble()};
    }
    return e;
}

// Waits until no terrain tile is loading any more (Sightline's driver says
// "待载 <n>"), so that the ground under a click is the same each time.
void waitForTerrain(Globehost& host)
{
    EXPECT_TRUE(suitetest::waitUntil([&] {
        return host.key("F10") && host.waitForLineStartingWith("待载 ", 10000) == "待载 0";
    }, 60000)) << host.output().toStdString();
}

// The widgets' report: "部件 <window> <widget>" or "项 <window> <list> <row>"
// (without the text) → its place on the screen.
std::map<QString, QRect> widgets(Globehost& host)
{
    const int from = host.lines().size();
    std::map<QString, QRect> places;
    if (!host.key("F6") || !host.waitForLine("部件 完", 20000))
        return places;
    for (const QString& line : host.lines().mid(from)) {
        const QStringList f = line.split(' ');
        const int at = f.value(0) == "部件" ? 3 : f.value(0) == "项" ? 4 : -1;
        if (at > 0 && f.size() >= at + 4)
            places[f.mid(0, at).join(' ')] =
                QRect(f[at].toInt(), f[at + 1].toInt(), f[at + 2].toInt(), f[at + 3].toInt());
    }
    return places;
}

void clickAt(const QPoint& onScreen, int button = 1)
{
    xdotool({"mousemove", QString::number(onScreen.x()), QString::number(onScreen.y())});
    xdotool({"click", QString::number(button)});
}

void setUp(Globehost& host)
{
    const QString bin = qEnvironmentVariable("SUITE_BINARY_DIR");
    ASSERT_TRUE(host.useDemoData()) << host.why().toStdString();
    ASSERT_TRUE(host.usePlugins({"Flythrough", "Sightline", bin + "/lib/hubplugins/libTestHub.so",
                                 bin + "/lib/sightlinedriver/libSightlineDriver.so",
                                 bin + "/lib/widgetplugins/libTestWidgets.so"}))
        << host.why().toStdString();
    host.set("hotkeys/F6", "992 widget_report");
    host.set("hotkeys/F7", "961 drv_eye");
    host.set("hotkeys/F8", "908 hub_eye");
    host.set("hotkeys/F10", "966 drv_load");
    host.set("testhub/eye", 1);
    host.useToolbarReport();
    ASSERT_TRUE(host.start(QSize(1000, 480))) << host.why().toStdString();
    ASSERT_TRUE(host.waitForLine("提示：就绪")) << host.output().toStdString();
}

} // namespace

TEST(FlythroughEndToEnd, ButtonsDrawTwoPathsAndListThem)
{
    Globehost host;
    setUp(host);
    if (HasFatalFailure())
        return;

    // The ten buttons, in key order, each with a picture of its own.
    QStringList captions;
    QList<QRect> pictures;
    for (const Globehost::ToolButton& b : host.toolButtons())
        if (b.module == "libFlythrough.so" && b.enabled) {
            captions << b.text;
            pictures << b.rect;
        }
    ASSERT_EQ(captions, (QStringList{"路径管理", "视点锁定", "车行浏览", "飞行模式", "退出车飞行", "绘制路径", "编辑路径",
                                     "沿路径飞行", "沿路径反向飞行", "结束飞行"}))
        << host.why().toStdString();
    const QImage shot = host.buttonsShown(pictures, "buttons");
    for (int i = 0; i < pictures.size(); ++i)
        for (int j = 0; j < i; ++j)
            EXPECT_FALSE(globehosttest::samePicture(shot, pictures[i], pictures[j]))
                << captions[i].toStdString() << " " << captions[j].toStdString();

    // The view flown to 50 km above 110° E, 30° N; its centre on the screen.
    const QRect view = host.viewRect("F6");
    ASSERT_FALSE(view.isEmpty()) << host.output().toStdString();
    const QPoint centre = view.topLeft() + QPoint(view.width() / 2, view.height() / 2);
    ASSERT_TRUE(host.locate("110", "30", "50", "F7")) << host.why().toStdString() << host.output().toStdString();
    waitForTerrain(host);

    const QString road = host.base + "/road.xml";
    drawPath(host, QString::fromUtf8("北京"), centre);
    QStringList paths;
    EXPECT_TRUE(suitetest::waitUntil([&] { return !(paths = pathsInFile(road)).isEmpty(); }, 20000))
        << host.output().toStdString();
    EXPECT_EQ(paths, QStringList{QString::fromUtf8("北京 4")}) << host.output().toStdString();
    host.screenshot("beijing");

    drawPath(host, QString::fromUtf8("上海"), centre + QPoint(0, 30));
    EXPECT_TRUE(suitetest::waitUntil([&] { return (paths = pathsInFile(road)).size() == 2; }, 20000))
        << host.output().toStdString();
    EXPECT_EQ(paths, (QStringList{QString::fromUtf8("北京 4"), QString::fromUtf8("上海 4")}));

    // The manager lists the names in the store's order.
    ASSERT_TRUE(host.clickToolButton("路径管理")) << host.why().toStdString();
    EXPECT_TRUE(host.waitForLine(QString::fromUtf8("甲 收到 路径管理:北京,上海,"))) << host.output().toStdString();
    const QString manager = windowOfSize(host, QSize(390, 230));
    EXPECT_FALSE(manager.isEmpty());
    host.screenshot("manager");

    // 北京 renamed in the manager: its row, "重命名", the new name typed in
    // the rename dialog and Return.
    std::map<QString, QRect> w = widgets(host);
    ASSERT_EQ(w.count("项 PathManagerDialog listWidget 0"), 1u) << host.output().toStdString();
    clickAt(w["项 PathManagerDialog listWidget 0"].center());
    suitetest::spin(300);
    clickAt(w["部件 PathManagerDialog renameBtn"].center());
    QPoint renameAt;
    const QString rename = windowOfSize(host, QSize(240, 120), &renameAt);
    ASSERT_FALSE(rename.isEmpty()) << host.output().toStdString();
    suitetest::spin(200);
    xdotool({"windowfocus", "--sync", rename});
    clickAt(renameAt + QPoint(160, 56));
    suitetest::spin(200);
    // First a name with a control character (pasted): refused with a box,
    // the dialog stays open and the file keeps both paths.
    QGuiApplication::clipboard()->setText(QString::fromUtf8("坏\x01名"));
    suitetest::spin(200);
    xdotool({"key", "--delay", "100", "ctrl+v"});
    suitetest::spin(500); // serves the clipboard
    xdotool({"key", "Return"});
    ASSERT_TRUE(host.clickBox("提示", 0)) << host.why().toStdString() << host.output().toStdString();
    EXPECT_EQ(windowInfo(rename, "Map State:"), "IsViewable");
    EXPECT_EQ(pathsInFile(road), (QStringList{QString::fromUtf8("北京 4"), QString::fromUtf8("上海 4")}));
    xdotool({"windowfocus", "--sync", rename});
    clickAt(renameAt + QPoint(160, 56));
    xdotool({"key", "ctrl+a"});
    xdotool({"type", "--delay", "50", "Route9"});
    suitetest::spin(200);
    QGuiApplication::primaryScreen()->grabWindow(0, renameAt.x(), renameAt.y(), 240, 120).save(host.base + "/rename.png");
    xdotool({"key", "Return"});
    ASSERT_TRUE(suitetest::waitUntil([&] { return windowInfo(rename, "Map State:") != "IsViewable"; }, 10000))
        << host.output().toStdString();
    EXPECT_TRUE(suitetest::waitUntil([&] { return (paths = pathsInFile(road)).value(0) == "Route9 4"; }, 20000))
        << host.output().toStdString();
    EXPECT_EQ(paths, (QStringList{"Route9 4", QString::fromUtf8("上海 4")}));
    if (!manager.isEmpty()) {
        xdotool({"windowfocus", "--sync", manager});
        xdotool({"key", "Escape"});
        EXPECT_TRUE(suitetest::waitUntil([&] { return windowInfo(manager, "Map State:") != "IsViewable"; }, 10000));
    }

    // The view lock: a click locks the view on the clicked ground, a right
    // click takes the view back to where it looked when the tool started,
    // and a later click locks nothing. The click goes where the first
    // point of 上海 was clicked, in the same view: the ground the path tool
    // stored for it is the ground under the click.
    const Eye start = eye(host);
    ASSERT_NEAR(start.midLon, 110.0, 0.05);
    ASSERT_NEAR(start.midLat, 30.0, 0.05);
    const QPoint off = centre + QPoint(0, 30) + QPoint(-60, 20);
    const QPointF first = firstPoint(road, QString::fromUtf8("上海"));
    ASSERT_FALSE(std::isnan(first.x())) << pathsInFile(road).join('\n').toStdString();
    ASSERT_GT(metresBetween(first.x(), first.y(), start.midLon, start.midLat), 1000.0);  // away from the middle
    waitForTerrain(host);
    ASSERT_TRUE(host.clickToolButton("视点锁定")) << host.why().toStdString();
    ASSERT_TRUE(host.waitForLine("命令：656 F_CENTERCONTROL 视点锁定")) << host.output().toStdString();
    suitetest::spin(300);
    host.click(off);
    Eye locked;
    EXPECT_TRUE(suitetest::waitUntil([&] {
        locked = eye(host);
        return std::fabs(locked.midLon - first.x()) < 1e-3 && std::fabs(locked.midLat - first.y()) < 1e-3;
    }, 20000)) << locked.midLon << " " << locked.midLat << " " << first.x() << " " << first.y();
    host.screenshot("locked");
    // Locked: a drag does not pan, the wheel still zooms.
    const QPoint grab = host.windowRect().topLeft() + off + QPoint(-40, 0);
    xdotool({"mousemove", QString::number(grab.x()), QString::number(grab.y()), "mousedown", "1"});
    for (int step = 1; step <= 10; ++step) {
        xdotool({"mousemove", QString::number(grab.x() + 12 * step), QString::number(grab.y() + 6 * step)});
        suitetest::spin(30);
    }
    xdotool({"mouseup", "1"});
    xdotool({"click", "4"});
    suitetest::spin(1000);
    const Eye dragged = eye(host);
    EXPECT_NEAR(dragged.midLon, first.x(), 1e-4);
    EXPECT_NEAR(dragged.midLat, first.y(), 1e-4);
    EXPECT_LT(dragged.height, locked.height * 0.99) << "the wheel did not zoom";
    host.click(off, 3);
    Eye released;
    EXPECT_TRUE(suitetest::waitUntil([&] {
        released = eye(host);
        return std::fabs(released.midLon - start.midLon) < 1e-3 && std::fabs(released.midLat - start.midLat) < 1e-3;
    }, 20000)) << released.midLon << " " << released.midLat;
    host.click(off);
    suitetest::spin(500);
    const Eye still = eye(host);
    EXPECT_NEAR(still.midLon, start.midLon, 1e-3);
    EXPECT_NEAR(still.midLat, start.midLat, 1e-3);

    // A flight along the current path (上海) flies a few metres over the
    // ground; leaving it (for 视点定位, which flies the globe 2000 km above
    // Beijing) restores the camera, and "739" brings back the camera of
    // before the flight.
    const Eye before = eye(host);
    ASSERT_GT(before.height, 20000.0);
    // The flight starts at the path's first point however long the program
    // has been running (here well over half a minute, at 20 m a second),
    // and starts there again after an arrow key.
    QElapsedTimer flight;
    flight.start();
    ASSERT_TRUE(host.clickToolButton("沿路径飞行")) << host.why().toStdString();
    ASSERT_TRUE(host.waitForLine("命令：737 P_ViewFollowPath 沿路径飞行")) << host.output().toStdString();
    Eye flying;
    EXPECT_TRUE(suitetest::waitUntil([&] { return (flying = eye(host)).height < 10000.0; }, 20000)) << flying.height;
    EXPECT_LT(metresBetween(flying.lon, flying.lat, first.x(), first.y()), 20.0 * flight.elapsed() / 1000.0 + 30.0)
        << flying.lon << " " << flying.lat << " after " << flight.elapsed() << " ms";
    host.screenshot("flying");
    suitetest::spin(4000);
    EXPECT_GT(metresBetween(eye(host).lon, eye(host).lat, first.x(), first.y()), 40.0) << "the flight stands still";
    flight.restart();
    ASSERT_TRUE(host.key("Left"));
    Eye restarted;
    EXPECT_TRUE(suitetest::waitUntil([&] {
        restarted = eye(host);
        return metresBetween(restarted.lon, restarted.lat, first.x(), first.y()) <
               20.0 * flight.elapsed() / 1000.0 + 30.0;
    }, 10000)) << restarted.lon << " " << restarted.lat << " after " << flight.elapsed() << " ms";
    ASSERT_TRUE(host.locate("116.4", "39.9", "2000", "F7")) << host.why().toStdString() << host.output().toStdString();
    Eye far;
    EXPECT_TRUE(suitetest::waitUntil([&] { return (far = eye(host)).height > 1e6; }, 20000)) << far.height;
    EXPECT_NEAR(far.lon, 116.4, 0.01);
    EXPECT_NEAR(far.lat, 39.9, 0.01);
    ASSERT_TRUE(host.clickToolButton("结束飞行")) << host.why().toStdString();
    ASSERT_TRUE(host.waitForLine("命令：739 P_PathStop 结束飞行")) << host.output().toStdString();
    Eye back;
    EXPECT_TRUE(suitetest::waitUntil([&] {
        back = eye(host);
        return std::fabs(back.height - before.height) < 1.0;
    }, 20000)) << back.height << " " << before.height;
    EXPECT_NEAR(back.lon, before.lon, 1e-6);
    EXPECT_NEAR(back.lat, before.lat, 1e-6);
    EXPECT_TRUE(host.quit()) << host.output().toStdString();

    // globehost again on that file: the manager lists the new name.
    Globehost again("again");
    ASSERT_TRUE(QFile::copy(road, again.base + "/road.xml"));
    setUp(again);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(again.clickToolButton("路径管理")) << again.why().toStdString();
    EXPECT_TRUE(again.waitForLine(QString::fromUtf8("甲 收到 路径管理:Route9,上海,"))) << again.output().toStdString();
    const QString listed = windowOfSize(again, QSize(390, 230));
    if (!listed.isEmpty()) {
        xdotool({"windowfocus", "--sync", listed});
        xdotool({"key", "Escape"});
        EXPECT_TRUE(suitetest::waitUntil([&] { return windowInfo(listed, "Map State:") != "IsViewable"; }, 10000));
    }
    EXPECT_TRUE(again.quit()) << again.output().toStdString();
}
