// Gizmo's obstacle commands in globehost: the six icons of the group
// 净空分析 on the tool bar; "372" on a cloud whose results are kept
// reopens its obstacle table in a dock, where a double click on a row's
// header flies to the obstacle at 100 m (looking down at 53°); "377" with
// four clicks and a right click over ten over-limit points gives a row
// (excess height, area, centre, "未分类") and the obstacle's prism, seen on
// the screen when its row flies to it; "375" queries it with a left click;
// "376" deletes it with a middle click (node and row); "提交" writes the
// group file that osgconv reads; "373" takes the analysis's group off the
// globe and keeps the cloud's points when its file cannot be read again.
// The widget report plug-in (which only reads) tells where the view and
// the dock's row headers are.
#include "gizmoe2e.h"
#include "globehostharness.h"
#include "testsupport.h"

#include <pyrun.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>

#include <algorithm>

namespace {

using globehosttest::Globehost;
using gizmoe2e::visibleWindows;
using gizmoe2e::xdotool;

// Waits for a new visible message box (325 x 148) beside `shown` and presses
// Return in it until it has gone.
bool answerNewWindow(qint64 pid, const QStringList& shown, int timeoutMs = 20000)
{
    QString box;
    const bool appeared = suitetest::waitUntil(
        [&] {
            for (const QString& id : visibleWindows(pid))
                if (!shown.contains(id) && xdotool({"getwindowgeometry", id}).contains("x148"))
                    box = id;
            return !box.isEmpty();
        },
        timeoutMs);
    return appeared && suitetest::waitUntil(
                           [&] {
                               if (!visibleWindows(pid).contains(box))
                                   return true;
                               xdotool({"windowfocus", "--sync", box});
                               xdotool({"key", "--window", box, "Return"});
                               return false;
                           },
                           20000);
}

// The widget report (F9): the dock's row headers, in window coordinates,
// by row (the first five rows); empty when the report did not come.
QList<QRect> rowHeaders(Globehost& host)
{
    QList<QRect> rows;
    if (!host.key("F9") || !host.waitForLine("部件 完"))
        return rows;
    const QStringList lines = host.lines();
    const int end = lines.lastIndexOf("部件 完");
    const QPoint corner = host.windowRect().topLeft();
    for (int i = end - 1; i >= 0 && !lines[i].startsWith("部件 完"); --i) {
        const QStringList f = lines[i].split(' ');
        if (f.size() != 8 || f[0] != "行头" || f[1] != "jkclusterdockform")
            continue;
        const int row = f[3].toInt();
        while (rows.size() <= row)
            rows << QRect();
        rows[row] = QRect(f[4].toInt(), f[5].toInt(), f[6].toInt(), f[7].toInt()).translated(-corner);
    }
    return rows;
}

// Pixels of the obstacle's prism, its light orange over the blue demo
// ground, in a part of the window; their bounding box in `box`.
int prismPixels(const QImage& image, const QRect& part, QRect* box = nullptr)
{
    int n = 0;
    QRect found;
    for (int y = std::max(0, part.top()); y <= std::min(image.height() - 1, part.bottom()); ++y)
        for (int x = std::max(0, part.left()); x <= std::min(image.width() - 1, part.right()); ++x) {
            const QRgb c = image.pixel(x, y);
            if (qRed(c) > 150 && qGreen(c) > 90 && qRed(c) > qBlue(c) + 30) {
                ++n;
                found |= QRect(x, y, 1, 1);
            }
        }
    if (box)
        *box = found;
    return n;
}

} // namespace

TEST(GizmoObstaclesE2E, DrawDeleteAndClear)
{
    globehosttest::TestDatabase db;
    ASSERT_TRUE(db.ok()) << db.why().toStdString();
    // The demo ground is the plane h = 100 (lon - 100) + 50 (lat - 20): at
    // 110° E, 30° N, where the kept obstacle 41 stands, 1500 m.
    const double ground = 1500.0;
    bool ok = false;
    QString error;
    db.query("CREATE TABLE jkcloud_table LIKE jk_result; INSERT INTO jkcloud_table (id, cluster_class, centerPt_x, "
             "centerPt_y, centerPt_z) VALUES (41, 'k', 110, 30, 1500)",
             &ok, &error);
    ASSERT_TRUE(ok) << error.toStdString();
    const std::string dir = phototest::freshDir("gizmo_obstacles_e2e");
    const QStringList centre = QString::fromStdString(phototest::python(dir, gizmoe2e::kSmallCloudScript)).split(' ');
    ASSERT_EQ(centre.size(), 2);
    const QString cloud = QString::fromStdString(dir + "/jkcloud");

    Globehost host;
    ASSERT_TRUE(host.useDemoData()) << host.why().toStdString();
    const QString bin = qEnvironmentVariable("SUITE_BINARY_DIR");
    ASSERT_TRUE(host.usePlugins({bin + "/lib/plugins/libGizmo.so", bin + "/lib/widgetplugins/libTestWidgets.so"}))
        << host.why().toStdString();
    host.useDatabase(db);
    host.set("hotkeys/F3", "372 F_JKMANALYSIS");
    host.set("hotkeys/F4", "377 F_JKADDCLUSTER");
    host.set("hotkeys/F5", "376 F_JKDELETECLUSTER");
    host.set("hotkeys/F6", "373 F_JKREMOVERESULT");
    host.set("hotkeys/F8", "375 F_JKCHECKCLUSTER");
    host.set("hotkeys/F9", "992 widget_report");
    host.useToolbarReport();
    host.set("pointclouds/open", cloud);
    // The analysis ran before: its index file is there.
    QDir(host.base).mkpath("jk_tempResult");
    phototest::write((host.base + "/jk_tempResult/jkcloud.xml").toStdString(), "<result/>\n");
    ASSERT_TRUE(host.start(QSize(900, 560))) << host.why().toStdString();
    ASSERT_TRUE(host.waitForLine("提示：已加载点云：" + cloud)) << host.output().toStdString();
    ASSERT_TRUE(host.waitForLine("提示：就绪")) << host.output().toStdString();

    // The group's buttons in key order; 372 to 377 each with a picture of its own.
    QStringList captions;
    QList<QRect> buttons;
    for (const Globehost::ToolButton& b : host.toolButtons())
        if (b.module == "libGizmo.so") {
            captions << b.text;
            buttons << b.rect;
        }
    ASSERT_EQ(captions, (QStringList{"机场净空计算", "净空分析", "清空", "显示/隐藏", "查询", "删除", "增加"}))
        << host.why().toStdString();
    const QImage bars = host.buttonsShown(buttons, "buttons");
    for (int i = 1; i < buttons.size(); ++i)
        for (int j = 1; j < i; ++j)
            EXPECT_FALSE(globehosttest::samePicture(bars, buttons[i], buttons[j]))
                << captions[i].toStdString() << " " << captions[j].toStdString();

    // 372: the one cloud is offered; its kept results open in the dock.
    ASSERT_TRUE(host.key("F3"));
    ASSERT_TRUE(gizmoe2e::takeOfferedCloud(host, "障碍物表：jkcloud 已载入")) << host.output().toStdString();
    ASSERT_TRUE(host.waitForLine("障碍物表：jkcloud 已载入")) << host.output().toStdString();

    // The view (beside the dock); a double click on obstacle 41's row
    // header flies there: the blue ground fills the view's middle.
    const QRect view = host.viewRect("F9");
    ASSERT_FALSE(view.isEmpty()) << host.output().toStdString();
    const QPoint middle = view.center();
    auto doubleClick = [&](const QPoint& inWindow) {
        const QPoint at = inWindow + host.windowRect().topLeft();
        QProcess::execute("xdotool", {"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "--repeat",
                                      "2", "--delay", "80", "1"});
    };
    QList<QRect> rows;
    ASSERT_TRUE(suitetest::waitUntil([&] { return !(rows = rowHeaders(host)).isEmpty(); }, 20000))
        << host.output().toStdString();
    doubleClick(rows[0].center());
    auto blueGround = [&](const QImage& image) {
        const QRgb c = image.pixel(middle);
        return qBlue(c) > 120 && qRed(c) < 90;
    };
    ASSERT_FALSE(host.waitForScreen(blueGround, 30000).isNull()) << host.output().toStdString();
    suitetest::spin(1500); // the finer tiles settle
    host.screenshot("at-41");

    // Ten over-limit points about the centre, 20 m above the ground, and
    // two far away; cloud-local coordinates.
    QString points = "障碍点编号  x坐标  y坐标  z坐标  对应净空面位置高度  类别  净空面位置\r\n";
    const double cx = centre[0].toDouble(), cy = centre[1].toDouble();
    for (int i = 0; i < 12; ++i) {
        const double far = i >= 10 ? 400 : 0;
        points += QString("%1  %2  %3  %4  %5  1  内水平面\r\n")
                      .arg(i)
                      .arg(cx + far + (i % 4) - 1.5, 0, 'f', 2)
                      .arg(cy + (i / 4) - 1.0, 0, 'f', 2)
                      .arg(ground + 20 + 0.5 * (i % 10), 0, 'f', 2)
                      .arg(ground + 15, 0, 'f', 2);
    }
    phototest::write((host.base + "/jk_tempResult/jkcloud_limitpt.txt").toStdString(), points.toStdString());

    // 377: the prompt, then four clicks and a right click around the centre.
    const QStringList shown = visibleWindows(host.process().processId());
    ASSERT_TRUE(host.key("F4"));
    ASSERT_TRUE(host.waitForLine("命令：377 F_JKADDCLUSTER 增加")) << host.output().toStdString();
    ASSERT_TRUE(answerNewWindow(host.process().processId(), shown));
    const QPoint corners[] = {{-60, -60}, {60, -60}, {60, 60}, {-60, 60}};
    for (const QPoint& c : corners) {
        host.click(middle + c);
        suitetest::spin(200);
    }
    host.click(middle + QPoint(-61, 0), 3);
    QStringList row;
    ASSERT_TRUE(suitetest::waitUntil(
        [&] {
            row = db.query("SELECT id, Ultrahigh, cluster_class, jkPosition, centerPt_x, centerPt_y, Area FROM "
                           "jkcloud_table WHERE id = 42 AND Area IS NOT NULL");
            return !row.isEmpty();
        },
        20000))
        << host.output().toStdString();
    const QStringList f = row.last().split('\t');
    ASSERT_EQ(f.size(), 7) << row.join('\n').toStdString();
    EXPECT_EQ(f[1], "4.5");
    EXPECT_EQ(f[2], "未分类");
    EXPECT_EQ(f[3], "内水平面");
    EXPECT_NEAR(f[4].toDouble(), 110.0, 0.001);
    EXPECT_NEAR(f[5].toDouble(), 30.0, 0.001);
    EXPECT_GT(f[6].toDouble(), 100.0);
    // The prism 20 m up, 80 m from the eye: a good part of the view.
    const int drawnPrism = prismPixels(host.screenshot("drawn"), view);
    EXPECT_GT(drawnPrism, 1000);

    // The wheel takes the eye away (the prism shrinks); a double click on
    // obstacle 42's row header (the second row) flies back to it at 100 m,
    // and the prism is seen there as near as when it was drawn, not cut off
    // by the near plane.
    const QPoint over = middle + host.windowRect().topLeft();
    for (int turn = 0; turn < 6; ++turn)
        QProcess::execute("xdotool", {"mousemove", QString::number(over.x()), QString::number(over.y()), "click", "5"});
    int seen = 0;
    EXPECT_FALSE(host.waitForScreen([&](const QImage& image) { return (seen = prismPixels(image, view)) < drawnPrism / 2; },
                                    20000)
                     .isNull())
        << "prism pixels after the wheel " << seen << " of " << drawnPrism;
    ASSERT_TRUE(suitetest::waitUntil([&] { return (rows = rowHeaders(host)).size() >= 2; }, 20000))
        << host.output().toStdString();
    doubleClick(rows[1].center());
    QRect prism;
    const QImage atObstacle = host.waitForScreen([&](const QImage& image) {
        return (seen = prismPixels(image, view, &prism)) > drawnPrism / 2;
    }, 30000);
    host.screenshot("at-42");
    ASSERT_FALSE(atObstacle.isNull()) << "prism pixels " << seen << " of " << drawnPrism << "\n"
                                      << host.output().toStdString();
    // a point well inside the prism, the nearest such to the view's middle
    // (the compass at the view's corner lies over part of it)
    QPoint onPrism = prism.center();
    for (int y = prism.top(); y <= prism.bottom(); ++y)
        for (int x = prism.left(); x <= prism.right(); ++x)
            if (prismPixels(atObstacle, QRect(x - 5, y - 5, 11, 11)) == 121 &&
                (QPoint(x, y) - middle).manhattanLength() < (onPrism - middle).manhattanLength())
                onPrism = QPoint(x, y);

    // "提交" (the dock's third button): the group file, which osgconv reads
    // back with the new obstacle in it.
    const QString group = host.base + "/jk_tempResult/jkcloud_group.osgb";
    // (clicked again until the file is there: a click right after the
    // drawing may go to the view's pointer grab). The dock keeps its width
    // at the window's right, however wide the tool bars make the window.
    const QStringList before = visibleWindows(host.process().processId());
    const int submit = host.windowRect().width() - 296;
    ASSERT_TRUE(suitetest::waitUntil(
        [&] {
            host.click(QPoint(submit, 136));
            return suitetest::waitUntil([&] { return QFile::exists(group); }, 3000);
        },
        30000))
        << host.output().toStdString();
    // "保存成功" answered when it is still up (a Return left over from the
    // earlier box may have taken it already)
    answerNewWindow(host.process().processId(), before, 5000);
    ASSERT_TRUE(QFile::exists(group));
    QProcess osgconv;
    osgconv.start("osgconv", {group, QString::fromStdString(dir) + "/group.osgt"});
    ASSERT_TRUE(osgconv.waitForFinished(30000));
    EXPECT_EQ(osgconv.exitCode(), 0) << osgconv.readAllStandardError().toStdString();
    EXPECT_TRUE(QString::fromStdString(phototest::readFile(dir + "/group.osgt")).contains("Name \"42\""));

    // 375: a left click on the prism shows the query window.
    ASSERT_TRUE(host.key("F8"));
    ASSERT_TRUE(host.waitForLine("命令：375 F_JKCHECKCLUSTER 查询")) << host.output().toStdString();
    ASSERT_TRUE(suitetest::waitUntil(
        [&] {
            host.click(onPrism);
            return suitetest::waitUntil(
                [&] { return !xdotool({"search", "--onlyvisible", "--name", "^jkCheckDlg$"}).isEmpty(); }, 2000);
        },
        20000))
        << host.output().toStdString();
    host.screenshot("queried");
    // out of the view's way
    xdotool({"windowmove", xdotool({"search", "--onlyvisible", "--name", "^jkCheckDlg$"}).section('\n', 0, 0), "1000",
             "700"});

    // 376: a middle click on the prism deletes node and row.
    ASSERT_TRUE(host.key("F5"));
    ASSERT_TRUE(host.waitForLine("命令：376 F_JKDELETECLUSTER 删除")) << host.output().toStdString();
    ASSERT_TRUE(suitetest::waitUntil(
        [&] {
            host.click(onPrism, 2);
            return host.hasLine("删除障碍物：42");
        },
        20000))
        << host.output().toStdString();
    ASSERT_TRUE(suitetest::waitUntil(
        [&] { return db.query("SELECT id FROM jkcloud_table ORDER BY id") == QStringList{"41"}; }, 20000));

    // 373: the analysis's group goes and the octree cloud is read again
    // from its folder, its flagged points swapped for fresh ones.
    ASSERT_TRUE(host.key("F6"));
    ASSERT_TRUE(host.waitForLine("清空：已移除 jkcloud 的障碍物")) << host.output().toStdString();
    EXPECT_TRUE(suitetest::waitUntil([&] { return host.hasLineContaining("清空：jkcloud 的点云已重新读取"); }, 20000))
        << host.output().toStdString();
    EXPECT_FALSE(host.hasLineContaining("原有点保留")) << host.output().toStdString();
    EXPECT_TRUE(host.quit()) << host.output().toStdString();
}
