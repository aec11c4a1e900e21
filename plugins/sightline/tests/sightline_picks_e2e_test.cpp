// The analyses that start on a click, in globehost with real clicks on its
// tool buttons and its 3D view: 视域分析 (eye height dialog, a centre, a
// radius), 缓冲区分析 (dialog, a point, a right click) and 控高分析 (a centre,
// a second click) each draw their result over the ground, read back from the
// screen: pixels of the demo globe's blue ground that the result's
// translucent colour tints. The view gets there by 视点定位, the product's
// own fly-to; the read-only test plug-ins tell where the 3D view is and which
// manipulator it holds (SightlineDriver), where a dialog's widgets are and
// what the status bar says (TestWidgets).
#include "inspectiontree.h"
#include "sightlinee2e.h"

#include <gtest/gtest.h>

#include <QMap>
#include <QProcess>

#include <cmath>
#include <functional>

using globehosttest::Globehost;
using sightlinee2e::locate;
using sightlinee2e::startTool;
using sightlinee2e::xdotool;

namespace {

// Pixels within `radius` of `centre` where `tinted` holds between the
// picture before and after.
int tintedPixels(const QImage& before, const QImage& after, const QPoint& centre, int radius,
                 const std::function<bool(QRgb, QRgb)>& tinted)
{
    int n = 0;
    for (int y = centre.y() - radius; y <= centre.y() + radius; y += 2)
        for (int x = centre.x() - radius; x <= centre.x() + radius; x += 2) {
            const QPoint p(x, y);
            if (!before.rect().contains(p) || (p - centre).manhattanLength() > radius)
                continue;
            n += tinted(before.pixel(p), after.pixel(p)) ? 1 : 0;
        }
    return n;
}

// The modal dialog of the tool just started, by its title, waited for;
// then a click at `fromCorner` left of and above its bottom right corner
// (its 确定) or, with none, `typed` into its focused field and Return (its
// default button), and waited until it has gone.
bool answerDialog(const QString& title, const QPoint& fromCorner = QPoint(), const QString& typed = QString())
{
    auto find = [&] { return xdotool({"search", "--onlyvisible", "--name", "^" + title + "$"}); };
    QString id;
    suitetest::waitUntil([&] { return !(id = find().split('\n').value(0)).isEmpty(); }, 20000);
    if (id.isEmpty())
        return false;
    // A loaded machine may show the dialog before it takes the focus: asked
    // again while it stays.
    for (int attempt = 0; attempt < 3; ++attempt) {
        suitetest::spin(300);
        xdotool({"windowfocus", "--sync", id});
        if (fromCorner.isNull()) {
            if (!typed.isEmpty()) {
                xdotool({"key", "ctrl+a"});
                xdotool({"type", typed});
            }
            xdotool({"key", "Return"});
        } else {
            int w = 0, h = 0;
            for (const QString& line : xdotool({"getwindowgeometry", "--shell", id}).split('\n')) {
                if (line.startsWith("WIDTH="))
                    w = line.mid(6).toInt();
                if (line.startsWith("HEIGHT="))
                    h = line.mid(7).toInt();
            }
            xdotool({"mousemove", "--window", id, QString::number(w - fromCorner.x()),
                     QString::number(h - fromCorner.y()), "click", "1"});
        }
        if (suitetest::waitUntil([&] { return find().isEmpty(); }, 4000))
            return true;
    }
    return false;
}

// globehost with Sightline and the read-only test plug-ins, 3000 m above the
// demo ground at 110° E, 30° N (视点定位); the 3D view's rectangle, empty
// when it did not start.
QRect startAboveTheGround(Globehost& host)
{
    const QString lib = qEnvironmentVariable("SUITE_BINARY_DIR") + "/lib/";
    if (!host.useDemoData() ||
        !host.usePlugins({"Sightline", lib + "sightlinedriver/libSightlineDriver.so", lib + "widgetplugins/libTestWidgets.so"}))
        return QRect();
    host.set("hotkeys/F3", "961 drv_eye");
    host.set("hotkeys/F4", "965 drv_view");
    host.set("hotkeys/F6", "967 drv_manip");
    host.set("hotkeys/F9", "992 widget_report");
    host.useToolbarReport();
    if (!host.start(QSize(900, 640)) || !host.waitForLine("提示：就绪"))
        return QRect();
    const QRect view = host.viewRect("F4");
    return !view.isEmpty() && locate(host, "110", "30", "3", "F3") ? view : QRect();
}

// The blue demo ground at `centre` and on both sides of it.
bool groundAround(const QImage& image, const QPoint& centre)
{
    for (const QPoint& p : {centre, centre + QPoint(-150, -120), centre + QPoint(150, 120)})
        if (qBlue(image.pixel(p)) < 150 || qRed(image.pixel(p)) > 80)
            return false;
    return true;
}

} // namespace

TEST(SightlinePicks, SightScopeBufferAndHeightControlDrawWhereClicked)
{
    Globehost host("picks");
    const QRect view = startAboveTheGround(host);
    ASSERT_FALSE(view.isEmpty()) << host.why().toStdString() << host.output().toStdString();
    const QPoint centre = view.center();
    // The blue demo ground fills the view.
    auto ground = [&](const QImage& image) { return groundAround(image, centre); };
    ASSERT_FALSE(host.waitForScreen(ground, 60000).isNull()) << host.output().toStdString();
    suitetest::spin(1500); // the finer tiles settle
    const QImage before = host.screenshot("before");

    // 视域分析: eye height 30 m (well above the ground whatever its tiles'
    // level), a centre, then a radius 120 px away; the disc's visible part
    // is yellow over the ground (red and green rise).
    ASSERT_TRUE(startTool(host, "视域分析", "命令：881 A_SightScopeAnalysis 视域分析")) << host.output().toStdString();
    ASSERT_TRUE(answerDialog("视点高度", QPoint(), "30")) << "the eye height dialog";
    auto yellowed = [](QRgb was, QRgb now) { return qRed(now) > qRed(was) + 40 && qGreen(now) > qGreen(was) + 40; };
    // Its visible wedges yellow, blocked ones red: red rises either way.
    auto reddened = [](QRgb was, QRgb now) { return qRed(now) > qRed(was) + 40; };
    // The centre and the radius clicked again while no disc shows: under
    // load the first clicks can come while the dialog is still closing.
    QImage scope;
    for (int attempt = 0; attempt < 3 && scope.isNull(); ++attempt) {
        suitetest::spin(1000);
        ASSERT_TRUE(host.click(centre));
        suitetest::spin(500);
        ASSERT_TRUE(host.click(centre + QPoint(120, 0)));
        scope = host.waitForScreen(
            [&](const QImage& image) { return tintedPixels(before, image, centre, 90, reddened) > 500; }, 10000);
    }
    host.screenshot("sightscope");
    EXPECT_FALSE(scope.isNull()) << "no sight disc where clicked: " << host.output().toStdString();
    // A right click takes it away.
    ASSERT_TRUE(host.click(centre, 3));
    EXPECT_FALSE(host.waitForScreen([&](const QImage& image) {
        return tintedPixels(before, image, centre, 90, reddened) < 20;
    }).isNull());

    // 缓冲区分析: a point (the dialog's default, 1 km, yellow), then a right
    // click: the buffer covers the view around it.
    ASSERT_TRUE(startTool(host, "缓冲区分析", "命令：878 p_BUFFER 缓冲区分析")) << host.output().toStdString();
    ASSERT_TRUE(answerDialog("缓冲区分析", QPoint(50, 23))) << "the buffer dialog";
    ASSERT_TRUE(host.click(centre));
    suitetest::spin(500);
    ASSERT_TRUE(host.click(centre, 3));
    const QImage buffer = host.waitForScreen(
        [&](const QImage& image) { return tintedPixels(before, image, centre, 150, yellowed) > 2000; }, 20000);
    host.screenshot("buffer");
    EXPECT_FALSE(buffer.isNull()) << "no buffer around the clicked point: " << host.output().toStdString();
    ASSERT_TRUE(host.click(centre, 3)); // cleared
    ASSERT_FALSE(host.waitForScreen([&](const QImage& image) {
        return tintedPixels(before, image, centre, 150, yellowed) < 20;
    }).isNull()) << "the buffer stayed";

    // 控高分析: a centre, the pointer 100 px away (the area follows it), a
    // second click there: the control area, translucent green, covers the
    // ground around the centre (green rises, red does not).
    ASSERT_TRUE(startTool(host, "控高分析", "命令：883 A_HeightControlAnalysis 控高分析")) << host.output().toStdString();
    auto greened = [](QRgb was, QRgb now) { return qGreen(now) > qGreen(was) + 30 && qRed(now) < qRed(was) + 30; };
    QImage area;
    for (int attempt = 0; attempt < 3 && area.isNull(); ++attempt) {
        suitetest::spin(500);
        ASSERT_TRUE(host.click(centre));
        suitetest::spin(300);
        for (int x = 10; x <= 100; x += 10) {
            host.moveTo(centre + QPoint(x, 0));
            suitetest::spin(50);
        }
        ASSERT_TRUE(host.click(centre + QPoint(100, 0)));
        area = host.waitForScreen(
            [&](const QImage& image) { return tintedPixels(before, image, centre, 70, greened) > 400; }, 10000);
        if (area.isNull())
            host.click(centre, 3); // a fresh start
    }
    host.screenshot("heightcontrol");
    EXPECT_FALSE(area.isNull()) << "no control area where clicked: " << host.output().toStdString();
    // A right click takes it away.
    ASSERT_TRUE(host.click(centre, 3));
    EXPECT_FALSE(host.waitForScreen([&](const QImage& image) {
        return tintedPixels(before, image, centre, 70, greened) < 20;
    }).isNull()) << "the control area stayed";

    EXPECT_TRUE(host.quit()) << host.output().toStdString();
}

// 定点观察 twice in one run: observer, target, right click: the camera stands
// at the observer; a right click again gives the globe its own manipulator
// back, and the view is the one before (the same picture). The second time
// the tool is started again from its button.
TEST(SightlinePicks, FixedPointViewTwiceGivesTheGlobeItsManipulatorBack)
{
    Globehost host("fixedpoint");
    const QRect view = startAboveTheGround(host);
    ASSERT_FALSE(view.isEmpty()) << host.why().toStdString() << host.output().toStdString();
    const QPoint centre = view.center();
    // The share of sampled view pixels that differ from `from`.
    auto changed = [&](const QImage& from, const QImage& image) {
        int n = 0, all = 0;
        for (int y = view.top() + 40; y < view.bottom() - 40; y += 8)
            for (int x = view.left() + 120; x < view.right() - 20; x += 8, ++all) {
                const QRgb a = from.pixel(x, y), b = image.pixel(x, y);
                n += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) > 60;
            }
        return double(n) / all;
    };
    suitetest::spin(2000); // the flight ends and the tiles settle
    QImage before;
    ASSERT_FALSE(host.waitForScreen([&](const QImage& image) {
        const bool still = !before.isNull() && changed(before, image) < 0.002;
        before = image;
        return still;
    }, 60000).isNull()) << "the view never settled";

    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(startTool(host, "定点观察", "命令：882 A_FixedPointView 定点观察")) << host.output().toStdString();
        suitetest::spin(300);
        ASSERT_TRUE(host.click(centre + QPoint(-60, 60)));
        suitetest::spin(300);
        ASSERT_TRUE(host.click(centre + QPoint(60, -60)));
        suitetest::spin(300);
        ASSERT_TRUE(host.click(centre + QPoint(200, -60), 3));
        EXPECT_FALSE(host.waitForScreen([&](const QImage& image) { return changed(before, image) > 0.5; }).isNull())
            << "no observation view";
        host.screenshot(QStringLiteral("observing-%1").arg(round));
        suitetest::spin(500);
        ASSERT_TRUE(host.click(centre, 3));
        const QImage back = host.waitForScreen([&](const QImage& image) { return changed(before, image) < 0.02; });
        host.screenshot(QStringLiteral("back-%1").arg(round));
        ASSERT_FALSE(back.isNull()) << "the observation manipulator stayed";
        // It stays the globe's: the view holds still.
        suitetest::spin(1000);
        EXPECT_LT(changed(before, host.screenshot()), 0.02);
    }
    EXPECT_TRUE(host.quit()) << host.output().toStdString();
}

// 定点观察 ten times in one run, as a person does it: the tool's button, an
// observer, a target and a right click put the observation's manipulator on
// the view; a right click again gives the view the globe's own earth
// manipulator back, and it keeps it (SightlineDriver names the view's
// manipulator).
TEST(SightlinePicks, FixedPointViewTenTimesLeavesTheGlobeItsOwnManipulator)
{
    Globehost host("fixedpoint10");
    const QRect view = startAboveTheGround(host);
    ASSERT_FALSE(view.isEmpty()) << host.why().toStdString() << host.output().toStdString();
    const QPoint centre = view.center();
    const std::string globe = "操纵器 EarthManipulator globe", observing = "操纵器 CameraManipulator other";
    auto manipulator = [&] {
        host.key("F6");
        return host.waitForLineStartingWith(QStringLiteral("操纵器 "), 10000).toStdString();
    };
    // A click is handled in a frame after it: asked until it says so.
    auto becomes = [&](const std::string& wanted) {
        std::string now;
        suitetest::waitUntil([&] { return (now = manipulator()) == wanted; }, 15000);
        return now;
    };
    ASSERT_EQ(manipulator(), globe);
    for (int round = 1; round <= 10; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(startTool(host, "定点观察", "命令：882 A_FixedPointView 定点观察")) << host.output().toStdString();
        suitetest::spin(300);
        ASSERT_TRUE(host.click(centre + QPoint(-60, 60)));
        suitetest::spin(300);
        ASSERT_TRUE(host.click(centre + QPoint(60, -60)));
        suitetest::spin(300);
        ASSERT_TRUE(host.click(centre + QPoint(200, -60), 3));
        ASSERT_EQ(becomes(observing), observing) << "no observation: " << host.output().toStdString();
        suitetest::spin(300);
        ASSERT_TRUE(host.click(centre, 3));
        ASSERT_EQ(becomes(globe), globe) << "the observation's manipulator stayed: " << host.output().toStdString();
        suitetest::spin(500);
        ASSERT_EQ(manipulator(), globe) << "the observation's manipulator came back: " << host.output().toStdString();
    }
    EXPECT_TRUE(host.quit()) << host.output().toStdString();
}

// 缓冲区分析 along a line, as a person does it, three times in one run: the
// line option and a radius of 0.1 km in its dialog, then a click, the
// pointer moved to a second point 240 px away, a click there and a right
// click: the buffer (the dialog's yellow) covers both points and the way
// between them, not a disc around one point; a right click clears it.
TEST(SightlinePicks, LineBufferCoversBothClickedPoints)
{
    Globehost host("linebuffer");
    const QRect view = startAboveTheGround(host);
    ASSERT_FALSE(view.isEmpty()) << host.why().toStdString() << host.output().toStdString();
    const QPoint centre = view.center();
    auto ground = [&](const QImage& image) { return groundAround(image, centre); };
    ASSERT_FALSE(host.waitForScreen(ground, 60000).isNull()) << host.output().toStdString();
    const QImage before = host.screenshot("before");
    auto yellowed = [](QRgb was, QRgb now) { return qRed(now) > qRed(was) + 40 && qGreen(now) > qGreen(was) + 40; };

    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(startTool(host, "缓冲区分析", "命令：878 p_BUFFER 缓冲区分析")) << host.output().toStdString();
        const QMap<QString, QRect> dialog = inspectiontree::shownWidgets(host, "bufferDialog");
        ASSERT_TRUE(dialog.contains("rbt_line") && dialog.contains("dsb_radius") && dialog.contains("bt_ok"))
            << host.output().toStdString();
        // The option's round button: a radio button takes a click on its
        // button or its text, not on the empty rest of its row.
        const QRect line = dialog["rbt_line"];
        ASSERT_TRUE(inspectiontree::clickOnScreen(host, QPoint(line.left() + 7, line.center().y())));
        ASSERT_TRUE(inspectiontree::clickOnScreen(host, dialog["dsb_radius"].center()));
        globehosttest::focusUnderPointer();
        xdotool({"key", "ctrl+a"});
        xdotool({"type", "--delay", "30", "0.1"});
        ASSERT_TRUE(inspectiontree::clickOnScreen(host, dialog["bt_ok"].center()));
        ASSERT_TRUE(suitetest::waitUntil([&] { return host.waitForWindow("缓冲区分析", 100).isEmpty(); }, 10000))
            << "the dialog stayed";
        // The status bar shows the line's tip: the line option was taken.
        ASSERT_TRUE(host.key("F9"));
        ASSERT_EQ(host.waitForLineStartingWith("状态栏 ", 10000).toStdString(),
                  "状态栏 第一次点击左键确定起始点，第二次点击左键确定终点，点击鼠标右键计算缓冲区，再次点击鼠标右键清除计算结果");

        const QPoint a = centre + QPoint(-120, 40 * (round - 2)), b = a + QPoint(240, 0);
        ASSERT_TRUE(host.click(a));
        for (int x = 20; x < 240; x += 20) {
            host.moveTo(a + QPoint(x, 0));
            suitetest::spin(50);
        }
        ASSERT_TRUE(host.click(b));
        suitetest::spin(300);
        ASSERT_TRUE(host.click(b, 3));
        // Yellow at both ends and half way; the disc of 0.1 km (some 40 px
        // from 3 km up) around one end reaches neither of the others.
        auto covered = [&](const QImage& image) {
            for (const QPoint& p : {a, (a + b) / 2, b})
                if (tintedPixels(before, image, p, 12, yellowed) < 20)
                    return false;
            return true;
        };
        const QImage buffer = host.waitForScreen(covered, 20000);
        host.screenshot(QStringLiteral("linebuffer-%1").arg(round));
        EXPECT_FALSE(buffer.isNull()) << "the buffer does not cover both clicked points: " << host.output().toStdString();
        ASSERT_TRUE(host.click(b, 3)); // cleared
        ASSERT_FALSE(host.waitForScreen([&](const QImage& image) {
            return tintedPixels(before, image, (a + b) / 2, 120, yellowed) < 20;
        }).isNull()) << "the buffer stayed";
    }
    EXPECT_TRUE(host.quit()) << host.output().toStdString();
}

// Close to the ground nothing drawn is clipped: 视点定位 to 100 m above the
// demo ground (its plane is 1500 m high at 110° E, 30° N) shows the ground,
// and from 50 m two clicks of 通视分析 pick the ground there, not the far side
// of the globe.
TEST(SightlinePicks, CloseToTheGroundTheGroundShowsAndIsPicked)
{
    Globehost host("close");
    const QRect view = startAboveTheGround(host);
    ASSERT_FALSE(view.isEmpty()) << host.why().toStdString() << host.output().toStdString();
    const QPoint centre = view.center();
    // The blue demo ground at the middle and near the corners of the view.
    auto ground = [&](const QImage& image) {
        for (const QPoint& p : {centre, centre + QPoint(-view.width() / 3, -view.height() / 3),
                                centre + QPoint(view.width() / 3, view.height() / 3)})
            if (qBlue(image.pixel(p)) < 150 || qRed(image.pixel(p)) > 80)
                return false;
        return true;
    };
    ASSERT_FALSE(host.waitForScreen(ground, 60000).isNull()) << host.output().toStdString();

    ASSERT_TRUE(locate(host, "110", "30", "0.1", "F3")) << host.output().toStdString();
    const QImage at100 = host.waitForScreen(ground, 20000);
    host.screenshot("at-100m");
    EXPECT_FALSE(at100.isNull()) << "the ground 100 m below the eye is clipped";

    ASSERT_TRUE(locate(host, "110", "30", "0.05", "F3")) << host.output().toStdString();
    EXPECT_FALSE(host.waitForScreen(ground, 20000).isNull()) << "the ground 50 m below the eye is clipped";
    suitetest::spin(2000); // the flight's end on a loaded machine
    host.screenshot("at-50m");
    ASSERT_TRUE(startTool(host, "通视分析", "命令：880 A_VisibilityAnalysis 通视分析")) << host.output().toStdString();
    suitetest::spin(300);
    ASSERT_TRUE(host.click(centre + QPoint(-100, 0)));
    suitetest::spin(300);
    ASSERT_TRUE(host.click(centre + QPoint(100, 0)));
    // The tool reports the two points' geocentric z: the ground's at 30° N
    // is (N (1 - e²) + 1500) sin 30°; the far side's would be negative.
    const QString report = host.waitForLineStartingWith("提示：通视分析：起点、终点高程 ", 20000);
    const QStringList z = report.section("高程 ", 1).split(',');
    ASSERT_GE(z.size(), 2) << host.output().toStdString();
    const double a = 6378137.0, e2 = 6.69437999014e-3, s = 0.5;
    const double expected = (a / std::sqrt(1 - e2 * s * s) * (1 - e2) + 1500.0) * s;
    for (int i = 0; i < 2; ++i)
        EXPECT_NEAR(z[i].toDouble(), expected, 60.0) << report.toStdString();
    EXPECT_TRUE(host.quit()) << host.output().toStdString();
}
