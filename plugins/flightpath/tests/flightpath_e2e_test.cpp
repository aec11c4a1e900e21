// Flightpath in the real globehost: the nine tool buttons show, the view is
// brought down with Sightline's 视点定位 as a person does it, one flight
// area is drawn with three left clicks and ended with a right click, the
// track window shows the globe, the demonstration track is played on the
// embedded globe, a track point marked by a click is painted yellow by the
// point editor (and green again) and the clearing tools take tracks and
// lines away.
#include "globehostharness.h"
#include "testsupport.h"
#include "trackwindowpicture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QRegularExpression>
#include <QScreen>
#include <QSet>

using flightpathtest::grabWindow;
using flightpathtest::pixelsOffBackground;
using flightpathtest::windowIds;
using globehosttest::Globehost;

namespace {

using globehosttest::xdotool;

int windowsNamed(Globehost& host, const QString& title)
{
    return windowIds(host, title).size();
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
    ASSERT_TRUE(host.usePlugins({"Flightpath", "Sightline", bin + "/lib/flightdriver/libFlightDriver.so",
                                 bin + "/lib/sightlinedriver/libSightlineDriver.so"}))
        << host.why().toStdString();
    host.useToolbarReport();
    host.set("hotkeys/F2", "901 draw_track_area");
    host.set("hotkeys/F3", "903 draw_track_line");
    host.set("hotkeys/F6", "990 flight_report");
    host.set("hotkeys/F7", "961 drv_eye");
    host.set("hotkeys/F10", "965 drv_view");
    host.set("hotkeys/F4", "905 draw_track_point");
    host.set("hotkeys/F5", "902 delete_airtrack_area");
    host.set("hotkeys/F8", "904 delete_airtrack_line");
    host.set("hotkeys/F9", "909 edit_track_airpoint");
    // The embedded globe's data folder with its track icon.
    const QString data = host.base + "/flightdata";
    ASSERT_TRUE(QDir().mkpath(data + "/icon"));
    QImage icon(16, 16, QImage::Format_RGB32);
    icon.fill(Qt::red);
    ASSERT_TRUE(icon.save(data + "/icon/UAV.png"));
    ASSERT_TRUE(icon.save(data + "/icon/person.png"));
    qputenv("FLIGHTPATH_DATA", QDir::toNativeSeparators(data).toLocal8Bit());
    ASSERT_TRUE(host.start(QSize(1100, 520))) << host.why().toStdString();
    ASSERT_TRUE(host.waitForLine("提示：就绪")) << host.output().toStdString();
    EXPECT_TRUE(host.hasLine("提示：已加载插件 libFlightpath.so")) << host.output().toStdString();

    int from = host.lines().size();
    QStringList lines = report(host, from);
    EXPECT_TRUE(lines.contains("航飞 按钮 9")) << lines.join('\n').toStdString();

    // Close to the ground (视点定位: 50 km above 110° E, 30° N), then the
    // area tool: three corners, a right click.
    ASSERT_TRUE(host.locate("110", "30", "50", "F7")) << host.why().toStdString() << host.output().toStdString();
    const QRect screenView = host.viewRect("F10");
    ASSERT_FALSE(screenView.isEmpty()) << host.output().toStdString();
    const QPoint centre = screenView.center();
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

    // The track window shows the globe (a disc of the map on the sky). It
    // opens at the screen's corner, below the main window on a screen
    // without a window manager: moved beside it, as a user would.
    const QStringList trackWindow = windowIds(host, "current widget");
    ASSERT_EQ(trackWindow.size(), 1);
    xdotool({"windowmove", "--sync", trackWindow[0], "1100", "380"});
    QImage globe;
    EXPECT_TRUE(suitetest::waitUntil(
        [&] {
            globe = grabWindow(trackWindow[0]);
            return pixelsOffBackground(globe) > 2000;
        },
        20000))
        << pixelsOffBackground(globe);
    globe.save(host.base + "/trackwindow.png");
    EXPECT_TRUE(lines.contains("航飞 组 Trackline")) << lines.join('\n').toStdString();

    // The demonstration track: five boxes "提示" answered, then track
    // "00001" of the embedded globe holds its icon (named by the count of
    // positions before the last) and its line.
    ASSERT_TRUE(host.key("F4"));
    // Each box is answered with Return, sent again while that box stays
    // (a key can be lost while the box takes the focus).
    QSet<QString> answered;
    EXPECT_TRUE(suitetest::waitUntil(
        [&] {
            const QStringList boxes = windowIds(host, "提示");
            for (const QString& box : boxes) {
                answered.insert(box);
                xdotool({"windowfocus", "--sync", box});
                xdotool({"key", "--window", box, "--clearmodifiers", "Return"});
            }
            return answered.size() == 5 && boxes.isEmpty();
        },
        60000))
        << answered.size() << " boxes";
    EXPECT_EQ(answered.size(), 5);
    ASSERT_TRUE(host.waitForLine("命令：905 draw_track_point 航迹点显示")) << host.output().toStdString();
    lines = reportHolding(host, from, "航飞 航迹 00001Airlinepoint 4markplace FeatureNode");
    EXPECT_TRUE(lines.contains("航飞 航迹 00001Airlinepoint 4markplace FeatureNode"))
        << lines.join('\n').toStdString() << host.output().toStdString();

    // A click marks a track point (its circle a disc 5 km wide); with
    // "编辑航迹点" on, hovering over it and clicking paints it yellow, a
    // click on empty ground paints it green again.
    ASSERT_TRUE(host.click(centre));
    lines = reportHolding(host, from, "航飞 圈 3 无");
    EXPECT_TRUE(lines.contains("航飞 圈 3 无")) << lines.join('\n').toStdString();
    const int yellowBefore = globehosttest::countColour(host.screenshot(), qRgb(255, 255, 0));
    ASSERT_TRUE(host.key("F9"));
    ASSERT_TRUE(host.waitForLine("命令：909 edit_track_airpoint 编辑航迹点")) << host.output().toStdString();
    auto hoverAndClick = [&](const QPoint& at) {
        const QPoint onScreen = host.windowRect().topLeft() + at;
        xdotool({"mousemove", QString::number(onScreen.x() - 3), QString::number(onScreen.y())});
        suitetest::spin(200);
        xdotool({"mousemove", QString::number(onScreen.x()), QString::number(onScreen.y())});
        suitetest::spin(300);
        xdotool({"click", "1"});
    };
    suitetest::waitUntil(
        [&] {
            hoverAndClick(centre + QPoint(25, 20));
            return report(host, from).contains("航飞 圈 3 黄");
        },
        20000);
    lines = report(host, from);
    EXPECT_TRUE(lines.contains("航飞 圈 3 黄")) << lines.join('\n').toStdString();
    QImage marked;
    EXPECT_FALSE((marked = host.waitForScreen(
                      [&](const QImage& i) {
                          return globehosttest::countColour(i, qRgb(255, 255, 0)) > yellowBefore + 2000;
                      },
                      10000))
                     .isNull())
        << "no yellow disc on the screen";
    host.screenshot("marked");
    // The disc stands where the click was: the middle of its yellow pixels
    // near the click is the clicked pixel (0.01° would be 15 pixels here).
    if (!marked.isNull()) {
        const QRect near(centre - QPoint(120, 120), QSize(240, 240));
        QRect box;
        const int n = globehosttest::countColour(marked.copy(near), qRgb(255, 255, 0), &box);
        double sx = 0, sy = 0;
        for (int y = near.top(); y <= near.bottom(); ++y)
            for (int x = near.left(); x <= near.right(); ++x)
                if ((marked.pixel(x, y) & 0xffffff) == 0xffff00) {
                    sx += x;
                    sy += y;
                }
        ASSERT_GT(n, 2000);
        EXPECT_NEAR(sx / n, centre.x(), 4.0);
        EXPECT_NEAR(sy / n, centre.y(), 4.0);
    }
    suitetest::waitUntil(
        [&] {
            hoverAndClick(centre + QPoint(screenView.width() / 2 - 40, -screenView.height() / 2 + 30));
            return report(host, from).contains("航飞 圈 3 绿");
        },
        20000);
    lines = report(host, from);
    EXPECT_TRUE(lines.contains("航飞 圈 3 绿")) << lines.join('\n').toStdString();

    // "航域清空" removes the track and the flight areas, "清空航线" the
    // track lines; the track points stay.
    ASSERT_TRUE(host.key("F5"));
    ASSERT_TRUE(host.waitForLine("命令：902 delete_airtrack_area 航域清空")) << host.output().toStdString();
    ASSERT_TRUE(host.key("F8"));
    ASSERT_TRUE(host.waitForLine("命令：904 delete_airtrack_line 清空航线")) << host.output().toStdString();
    suitetest::waitUntil(
        [&] {
            lines = report(host, from);
            return lines.filter(QRegularExpression("^航飞 (航迹 00001|组 Trackline|组 Trackarea)")).isEmpty();
        },
        20000);
    EXPECT_TRUE(lines.filter(QRegularExpression("^航飞 (航迹 00001|组 Trackline|组 Trackarea)")).isEmpty())
        << lines.join('\n').toStdString();
    EXPECT_FALSE(lines.filter(QRegularExpression("^航飞 组 Trackpoint")).isEmpty()) << lines.join('\n').toStdString();
    // The embedded globe's requests are its own: the host does not warn.
    EXPECT_FALSE(host.hasLineContaining("主程序不处理的请求")) << host.output().toStdString();
    // The host ends cleanly with the embedded globe on its viewer.
    EXPECT_TRUE(host.quit()) << host.output().toStdString();
}
