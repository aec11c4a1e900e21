// Patroltools in globehost, as its own process under Xvfb on the run's
// MariaDB, with the inspection test plug-in opening the project (the login)
// and the driver plug-in (patroldriver.cpp) standing in for the person at
// the dialogs: the eleven buttons, an invalid key, the north-up view, a
// tool before login, a special area of four clicks stored in the database
// and in "record.txt", a repeated name refused, a special point stored
// where it was picked, both renamed and the area deleted (rows, tree,
// labels, scene groups and dataset), clicks on the sky; then the anomalies
// of an observation computed by the compute key.
#include "globehostharness.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QFile>
#include <QMap>
#include <QProcess>

#include <algorithm>
#include <cmath>

namespace {

using globehosttest::Globehost;
using globehosttest::TestDatabase;

QString binary(const QString& relative)
{
    return qEnvironmentVariable("SUITE_BINARY_DIR") + relative;
}

bool writeFile(const QString& path, const QString& text)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text.toUtf8()) >= 0;
}

QString iconvGbk(const QString& path)
{
    QProcess iconv;
    iconv.start("iconv", {"-f", "GBK", "-t", "UTF-8", path});
    iconv.waitForFinished();
    return iconv.exitCode() == 0 ? QString::fromUtf8(iconv.readAllStandardOutput()) : QString();
}

} // namespace

TEST(PatroltoolsEndToEnd, ToolsDrawAndStoreSpecialFeatures)
{
    TestDatabase db;
    ASSERT_TRUE(db.ok()) << db.why().toStdString();
    bool ok = false;
    QString error;
    db.query("insert into proj (name, dirpath) values ('巡检', '/tmp'); "
             "insert into pipeline (name, coor, fid, kmzstr) values ('西线', '110 30 0', -1, '');",
             &ok, &error);
    ASSERT_TRUE(ok) << error.toStdString();

    Globehost host;
    ASSERT_TRUE(host.useDemoData()) << host.why().toStdString();
    ASSERT_TRUE(host.usePlugins({"Patroltools", binary("/lib/patroldriver/libPatrolDriver.so"),
                                 binary("/lib/inspectplugins/libTestInspect.so"), binary("/lib/widgetplugins/libTestWidgets.so")}))
        << host.why().toStdString();
    host.useDatabase(db);
    host.set("hotkeys/F2", "990 pt_report");
    host.set("hotkeys/F3", "303 comput diff");
    host.set("hotkeys/F4", "992 widget_report"); // where the menus are
    host.set("hotkeys/F7", "991 pt_fill");
    host.set("hotkeys/F8", "992 pt_pick");
    host.set("hotkeys/F10", "993 pt_view");
    host.set("hotkeys/F11", "994 pt_invoke");
    host.set("hotkeys/F5", "910 inspect_tree");
    host.set("hotkeys/F12", "999 pt_menu");
    host.set("hotkeys/F9", "995 pt_cancel");
    host.set("hotkeys/F1", "998 pt_sync");
    host.set("hotkeys/F6", "987 pt_features");
    ASSERT_TRUE(writeFile(host.base + "/driver_view.txt", "110 30 5000"));
    ASSERT_TRUE(host.start(QSize(1024, 700))) << host.why().toStdString();
    ASSERT_TRUE(host.waitForLine("提示：就绪")) << host.output().toStdString();

    // Eleven buttons in the group "巡检工具".
    ASSERT_TRUE(host.key("F2"));
    EXPECT_TRUE(host.waitForLine("提示：巡检工具按钮 11")) << host.output().toStdString();
    QMap<QString, QPoint> buttons;
    for (const QString& line : host.lines())
        if (line.startsWith("提示：按钮 ")) {
            const QStringList p = line.mid(6).split(' ');
            buttons[p.mid(0, p.size() - 2).join(' ')] = QPoint(p[p.size() - 2].toInt(), p.last().toInt());
        }
    const QStringList view = host.waitForLineStartingWith("提示：视图 ").mid(6).split(' ');
    ASSERT_EQ(view.size(), 4) << host.output().toStdString();
    const QPoint origin = host.windowRect().topLeft();
    auto inWindow = [&](const QPoint& screen) { return screen - origin; };
    const QPoint centre = inWindow(QPoint(view[0].toInt() + view[2].toInt() / 2, view[1].toInt() + view[3].toInt() / 2));
    // The hub makes a tool's handler current at its next frame.
    auto sync = [&] {
        ASSERT_TRUE(host.key("F1"));
        ASSERT_TRUE(host.waitForLine("提示：已同步")) << host.output().toStdString();
    };
    auto press = [&](const QString& name, const QString& line) {
        ASSERT_TRUE(buttons.contains(name)) << name.toStdString();
        ASSERT_TRUE(host.click(inWindow(buttons[name]))) << host.why().toStdString();
        ASSERT_TRUE(host.waitForLine(line)) << host.output().toStdString();
        sync();
    };
    // The special-feature groups under the map node (kind, label, mapped by
    // the scene dataset), last the dataset's counts.
    auto features = [&] {
        const int before = host.lines().size();
        EXPECT_TRUE(host.key("F6"));
        const QString counts = host.waitForLineStartingWith("提示：特征数 ");
        QStringList out;
        for (const QString& line : host.lines().mid(before))
            if (line.startsWith("提示：特征"))
                out << line.mid(3);
        return out;
    };
    auto closeMenu = [&] {
        ASSERT_TRUE(host.key("F12"));
        ASSERT_TRUE(host.waitForLine("提示：菜单已关闭")) << host.output().toStdString();
    };

    // The key without its trailing blank is no command.
    ASSERT_TRUE(host.key("F3"));
    EXPECT_TRUE(host.waitForLine("错误：无效的命令 \"303 comput diff\"")) << host.output().toStdString();

    // North up, straight down, the range kept.
    press("正北视图", "命令：316 set viewpoint  正北视图");
    ASSERT_TRUE(host.key("F10"));
    const QStringList vp = host.waitForLineStartingWith("提示：视点 ").mid(6).split(' ');
    ASSERT_EQ(vp.size(), 4) << host.output().toStdString();
    EXPECT_NEAR(vp[0].toDouble(), 0.0, 1e-9);
    EXPECT_NEAR(vp[1].toDouble(), -90.0, 1e-9);
    EXPECT_NEAR(vp[2].toDouble(), 5000.0, 1e-3);
    EXPECT_LT(vp[3].toDouble() * M_PI / 180.0, 1e-6) << vp.join(' ').toStdString();

    // Before the login: the tool says so ("请先链接数据库！", in a box the
    // person closes; the window takes no keys meanwhile) and stores nothing.
    ASSERT_TRUE(buttons.contains("添加特殊点"));
    ASSERT_TRUE(host.click(inWindow(buttons["添加特殊点"]))) << host.why().toStdString();
    ASSERT_TRUE(host.waitForLine("命令：3082 draw point  添加特殊点")) << host.output().toStdString();
    EXPECT_TRUE(host.clickBox("提示", 0)) << host.output().toStdString();
    sync();
    ASSERT_TRUE(writeFile(host.base + "/driver_name.txt", "早点\n"));
    ASSERT_TRUE(host.key("F7"));
    EXPECT_TRUE(host.waitForLine("提示：没有对话框")) << host.output().toStdString();
    EXPECT_EQ(db.query("select count(*) from specialpoint"), QStringList{"0"});

    // the project opened as a person opens it: 巡检 → 打开巡检工程…
    ASSERT_TRUE(host.openInspectionProject("F4", db.name())) << host.output().toStdString();

    // A special area of four clicks, confirmed in its dialog (the last
    // click left, or the right click that closes the outline).
    const QString name = "河'道<1>";
    ASSERT_TRUE(writeFile(host.base + "/driver_name.txt", name + "\n河道 区\n"));
    auto drawArea = [&](int lastButton) {
        press("添加特殊面", "命令：3081 draw special area 添加特殊面");
        for (const QPoint& d : {QPoint(-60, -40), QPoint(60, -40), QPoint(60, 40)})
            ASSERT_TRUE(host.click(centre + d));
        ASSERT_TRUE(host.click(centre + QPoint(-60, 40), lastButton));
        sync();  // the view has had the clicks before the dialog is confirmed
        ASSERT_TRUE(host.key("F7"));
        ASSERT_TRUE(host.waitForLine("提示：对话框已确认")) << host.output().toStdString();
    };
    drawArea(1);
    ASSERT_TRUE(suitetest::waitUntil([&] { return db.query("select count(*) from specialarea") == QStringList{"1"}; },
                                     20000))
        << host.output().toStdString();
    const QStringList row = db.query("select name, attri, fillcolor from specialarea");
    ASSERT_EQ(row.size(), 1);
    EXPECT_TRUE(row[0].startsWith(name + "\t河道 区\t")) << row[0].toStdString();
    const QStringList polygon = db.query("select polygon from specialarea").value(0).split(QRegExp("[ ,;]+"), Qt::SkipEmptyParts);
    EXPECT_GE(polygon.size(), 4 * 2) << polygon.join(' ').toStdString();
    const QString record = iconvGbk(host.base + "/record.txt");
    EXPECT_TRUE(record.contains("startArea\r\n河道 区\r\nendArea\r\n")) << record.toStdString();

    // The same name again (the tool starts again although the outline
    // before was confirmed without its closing click): refused, the rows
    // unchanged.
    drawArea(3);
    // name + "名称重复！", in a box the person closes
    EXPECT_TRUE(host.clickBox("提示", 0)) << host.output().toStdString();
    EXPECT_EQ(db.query("select count(*) from specialarea"), QStringList{"1"});
    ASSERT_TRUE(host.key("F9"));
    EXPECT_TRUE(host.waitForLine("提示：对话框已取消")) << host.output().toStdString();

    // A special point, stored where the ground under the click is.
    ASSERT_TRUE(writeFile(host.base + "/driver_name.txt", "阀门1\n"));
    press("添加特殊点", "命令：3082 draw point  添加特殊点");
    ASSERT_TRUE(host.click(centre + QPoint(200, 0)));
    sync();  // the view has had the click before its pick is asked for
    ASSERT_TRUE(host.key("F8"));
    const QStringList picked = host.waitForLineStartingWith("提示：拾取 ").mid(6).split(' ');
    ASSERT_EQ(picked.size(), 2) << host.output().toStdString();
    ASSERT_TRUE(host.key("F7"));
    ASSERT_TRUE(suitetest::waitUntil([&] { return db.query("select count(*) from specialpoint") == QStringList{"1"}; },
                                     20000))
        << host.output().toStdString();
    const QStringList coor = db.query("select coor from specialpoint").value(0).split(' ');
    ASSERT_GE(coor.size(), 2);
    EXPECT_NEAR(coor[0].toDouble(), picked[0].toDouble(), 1e-7) << coor.join(' ').toStdString();
    EXPECT_NEAR(coor[1].toDouble(), picked[1].toDouble(), 1e-7) << coor.join(' ').toStdString();
    EXPECT_EQ(features(), (QStringList{"特征 ROIArea " + name + " 1", "特征 ROIPoint 阀门1 1", "特征数 0 1 1"}))
        << host.output().toStdString();
    // Its placemark shows the pin picture (its red), though the program was
    // not started from its own folder.
    // (where the point was clicked: the compass needle is of a like red)
    const QRect atPoint(centre + QPoint(200 - 40, -60), QSize(80, 80));
    EXPECT_FALSE(host.waitForScreen([&](const QImage& image) {
                         return globehosttest::countColour(image.copy(atPoint), qRgb(220, 30, 30)) >= 40;
                     })
                     .isNull())
        << host.why().toStdString();
    host.screenshot("placemark");

    // The area edited: hovered and right-clicked, "编辑", a new name: row and
    // tree item renamed.
    press("编辑特殊区域", "命令：309 edit polygon 编辑特殊区域");
    ASSERT_TRUE(host.click(centre + QPoint(5, 5), 3));
    closeMenu();
    ASSERT_TRUE(writeFile(host.base + "/driver_invoke.txt", "309 edit polygon|SLOTEditPolygon"));
    ASSERT_TRUE(host.key("F11"));
    ASSERT_TRUE(host.waitForLine("提示：已调用")) << host.output().toStdString();
    ASSERT_TRUE(writeFile(host.base + "/driver_name.txt", "新河道\n河道 区\n"));
    ASSERT_TRUE(host.key("F7"));
    ASSERT_TRUE(host.waitForLine("提示：对话框已确认")) << host.output().toStdString();
    EXPECT_TRUE(suitetest::waitUntil([&] { return db.query("select name from specialarea") == QStringList{"新河道"}; },
                                     20000))
        << host.output().toStdString();
    ASSERT_TRUE(host.key("F5"));
    ASSERT_TRUE(host.waitForLine("提示：巡检树完")) << host.output().toStdString();
    EXPECT_TRUE(host.hasLine("提示：巡检树   新河道")) << host.output().toStdString();
    EXPECT_FALSE(host.hasLineContaining("巡检树   " + name)) << host.output().toStdString();
    EXPECT_TRUE(features().contains("特征 ROIArea 新河道 1")) << host.output().toStdString();

    // The Delete key over it: row and tree item go.
    ASSERT_TRUE(host.click(centre + QPoint(5, 5), 3));
    closeMenu();
    ASSERT_TRUE(host.key("Delete"));
    EXPECT_TRUE(suitetest::waitUntil([&] { return db.query("select count(*) from specialarea") == QStringList{"0"}; },
                                     20000))
        << host.output().toStdString();
    EXPECT_EQ(features(), (QStringList{"特征 ROIPoint 阀门1 1", "特征数 0 0 1"})) << host.output().toStdString();

    // The point edited the same way: its row and tree item take the new name.
    ASSERT_TRUE(host.click(centre + QPoint(200, 0), 3));
    closeMenu();
    ASSERT_TRUE(host.key("F11"));
    ASSERT_TRUE(host.waitForLine("提示：已调用")) << host.output().toStdString();
    ASSERT_TRUE(writeFile(host.base + "/driver_name.txt", "阀门2\n"));
    ASSERT_TRUE(host.key("F7"));
    ASSERT_TRUE(host.waitForLine("提示：对话框已确认")) << host.output().toStdString();
    EXPECT_TRUE(suitetest::waitUntil([&] { return db.query("select name from specialpoint") == QStringList{"阀门2"}; },
                                     20000))
        << host.output().toStdString();
    ASSERT_TRUE(host.key("F5"));
    ASSERT_TRUE(host.waitForLine("提示：巡检树完")) << host.output().toStdString();
    EXPECT_TRUE(host.hasLine("提示：巡检树   阀门2")) << host.output().toStdString();
    EXPECT_EQ(features(), (QStringList{"特征 ROIPoint 阀门2 1", "特征数 0 0 1"})) << host.output().toStdString();

    // Edited again: the name of the pipeline is refused and the dialog
    // stays; a free name then renames the point from its stored name.
    ASSERT_TRUE(host.click(centre + QPoint(200, 0), 3));
    closeMenu();
    ASSERT_TRUE(host.key("F11"));
    ASSERT_TRUE(host.waitForLine("提示：已调用")) << host.output().toStdString();
    ASSERT_TRUE(writeFile(host.base + "/driver_name.txt", "西线\n"));
    ASSERT_TRUE(host.key("F7"));
    ASSERT_TRUE(host.waitForLine("提示：对话框已确认")) << host.output().toStdString();
    // "西线名称重复！", in a box the person closes
    EXPECT_TRUE(host.clickBox("提示", 0)) << host.output().toStdString();
    EXPECT_EQ(db.query("select name from specialpoint"), QStringList{"阀门2"});
    ASSERT_TRUE(writeFile(host.base + "/driver_name.txt", "阀门3\n"));
    ASSERT_TRUE(host.key("F7"));
    ASSERT_TRUE(host.waitForLine("提示：对话框已确认")) << host.output().toStdString();
    EXPECT_TRUE(suitetest::waitUntil([&] { return db.query("select name from specialpoint") == QStringList{"阀门3"}; },
                                     20000))
        << host.output().toStdString();
    EXPECT_EQ(features(), (QStringList{"特征 ROIPoint 阀门3 1", "特征数 0 0 1"})) << host.output().toStdString();
    const int before = host.lines().size();
    ASSERT_TRUE(host.key("F5"));
    ASSERT_TRUE(host.waitForLine("提示：巡检树完")) << host.output().toStdString();
    const QStringList tree = host.lines().mid(before);
    EXPECT_TRUE(tree.contains("提示：巡检树 西线")) << tree.join('\n').toStdString();  // the pipeline keeps its name
    EXPECT_TRUE(tree.contains("提示：巡检树   阀门3")) << tree.join('\n').toStdString();

    // Looking at the horizon: clicks on the sky add no vertex, so one click
    // on the ground and three on the sky make no area.
    ASSERT_TRUE(writeFile(host.base + "/driver_view.txt", "110 30 3000 -2"));
    ASSERT_TRUE(host.key("F2"));
    ASSERT_TRUE(host.waitForLineStartingWith("提示：视图 ").size() > 0);
    sync();
    const QPoint bottom = centre + QPoint(0, view[3].toInt() / 2 - 20), sky = centre - QPoint(0, view[3].toInt() / 2 - 15);
    ASSERT_TRUE(writeFile(host.base + "/driver_name.txt", "天边\n"));
    press("添加特殊面", "命令：3081 draw special area 添加特殊面");
    ASSERT_TRUE(host.click(bottom));
    ASSERT_TRUE(host.click(sky + QPoint(-60, 0)));
    ASSERT_TRUE(host.click(sky + QPoint(60, 0)));
    ASSERT_TRUE(host.click(sky, 3));
    sync();
    ASSERT_TRUE(host.key("F7"));
    ASSERT_TRUE(host.waitForLine("提示：对话框已确认")) << host.output().toStdString();
    // "特殊面至少需要3个顶点！", in a box the person closes
    EXPECT_TRUE(host.clickBox("提示", 0)) << host.output().toStdString();
    EXPECT_EQ(db.query("select count(*) from specialarea"), QStringList{"0"});

    EXPECT_TRUE(host.quit()) << host.output().toStdString();
}

namespace {

// Real X input through xdotool (the harness's click() has no drag).
bool xdotool(const QStringList& args)
{
    return QProcess::execute("xdotool", args) == 0;
}

// The tables of an inspection report, read by Python's HTML parser as GBK.
QJsonObject readReport(const QString& file)
{
    QProcess py;
    py.start(suitetest::python(), {suitetest::sourceDir() + "/inspection/tests/report_tables.py", file});
    EXPECT_TRUE(py.waitForFinished(60000));
    EXPECT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
    return QJsonDocument::fromJson(py.readAllStandardOutput()).object();
}

QString state(Globehost& host, const QString& what)
{
    EXPECT_TRUE(host.key("F6"));
    return host.waitForLineStartingWith("提示：" + what + " ").mid(what.size() + 4);
}

} // namespace

// The anomalies of an observation computed by "303 comput diff ": a
// Shift-drag over the view selects both overlays, a right click on the
// observation gathers them, and "塌陷" (the menu's slot) sets their
// attribute in one step, which the undo button lists, undoes and redoes and
// the report lists; single, Ctrl and forced-mode clicks, the Delete key and
// its undo, a double click, and a list file deleted on disk.
TEST(PatroltoolsEndToEnd, AnomaliesAreReattributedAndUndone)
{
    TestDatabase db;
    ASSERT_TRUE(db.ok()) << db.why().toStdString();
    Globehost host;
    const QString fixture = host.base + "/fixture";
    ASSERT_TRUE(QDir().mkpath(fixture));
    QProcess maker;
    maker.start(suitetest::python(), {suitetest::sourceDir() + "/plugins/patroltools/tests/make_anomaly_project.py",
                                      fixture, suitetest::sourceDir() + "/globehost/tests/make_inspection_project.py"});
    ASSERT_TRUE(maker.waitForFinished(120000));
    ASSERT_EQ(maker.exitCode(), 0) << maker.readAllStandardError().toStdString();
    const QJsonObject fx = QJsonDocument::fromJson(maker.readAllStandardOutput()).object();
    const QJsonArray dsm = fx["dsm"].toArray();
    bool ok = false;
    QString error;
    db.query(QString("insert into proj (name, dirpath) values ('巡检', '%1/project'); "
                     "insert into pipeline (name, coor, fid, kmzstr) values ('西线', '0 0 0', -1, '%2'); "
                     "insert into management (name, coor, kmzstr, fid) values ('第一管理处', '0 0 0', '', 1); "
                     "insert into site (name, coor, kmzstr, fid) values ('站场一', '0 0 0', '', 1); "
                     "insert into station (name, coor, kmzstr, projection, fid) "
                     "values ('阀室A', '117 39.7 0', '%2', '%3', 1); "
                     "insert into stationitem (obdata, eopath, dsmpath, dompath, diffpath, classdiffpath, "
                     "comparedata, fid) values ('2019 5 3', '', '%4', '', '', '', '0 0 0', 1), "
                     "('2020 4 1', '', '%5', '%6', '', '', '0 0 0', 1);")
                 .arg(host.base, fx["kmz"].toString(), fx["projection"].toString(), dsm[0].toString(),
                      dsm[1].toString(), fx["dom"].toString()),
             &ok, &error);
    ASSERT_TRUE(ok) << error.toStdString();

    ASSERT_TRUE(host.useDemoData()) << host.why().toStdString();
    ASSERT_TRUE(host.usePlugins({"Patroltools", binary("/lib/patroldriver/libPatrolDriver.so"),
                                 binary("/lib/inspectplugins/libTestInspect.so"), binary("/lib/widgetplugins/libTestWidgets.so")}))
        << host.why().toStdString();
    host.useDatabase(db);
    host.set("hotkeys/F2", "990 pt_report");
    host.set("hotkeys/F3", "997 pt_dom");
    host.set("hotkeys/F4", "992 widget_report"); // where the menus are
    host.set("hotkeys/F5", "985 pt_command");
    host.set("hotkeys/F10", "986 pt_cleartable");
    host.set("hotkeys/F6", "996 pt_state");
    host.set("hotkeys/F8", "912 inspect_locate");
    host.set("hotkeys/F11", "994 pt_invoke");
    host.set("hotkeys/F1", "998 pt_sync");
    host.set("hotkeys/F12", "999 pt_menu");
    host.set("hotkeys/F7", "989 pt_scene");
    host.set("hotkeys/F9", "988 pt_forced");
    ASSERT_TRUE(host.start(QSize(1024, 700))) << host.why().toStdString();
    ASSERT_TRUE(host.waitForLine("提示：就绪")) << host.output().toStdString();
    // the project opened as a person opens it: 巡检 → 打开巡检工程…
    ASSERT_TRUE(host.openInspectionProject("F4", db.name())) << host.output().toStdString();
    // The orthophoto shown, the compute command's key (its trailing blank
    // included) computes that observation under the progress window.
    ASSERT_TRUE(host.key("F3"));
    ASSERT_TRUE(host.waitForLine("提示：正射影像 1")) << host.output().toStdString();
    ASSERT_TRUE(writeFile(host.base + "/driver_command.txt", "303 comput diff \n"));
    ASSERT_TRUE(host.key("F5"));
    ASSERT_TRUE(host.waitForLine("命令：303 comput diff  计算异常")) << host.output().toStdString();
    EXPECT_TRUE(host.waitForLine("提示：进度窗口 正在计算差值")) << host.output().toStdString();
    ASSERT_TRUE(host.waitForLine("提示：命令已返回 1", 120000)) << host.output().toStdString();
    ASSERT_TRUE(host.key("F8"));
    ASSERT_TRUE(host.waitForLine("提示：巡检定位")) << host.output().toStdString();
    ASSERT_TRUE(host.key("F1"));
    ASSERT_TRUE(host.waitForLine("提示：已同步")) << host.output().toStdString();
    ASSERT_TRUE(host.key("F2"));
    QMap<QString, QPoint> buttons;
    const QStringList view = host.waitForLineStartingWith("提示：视图 ").mid(6).split(' ');
    for (const QString& line : host.lines())
        if (line.startsWith("提示：按钮 ")) {
            const QStringList p = line.mid(6).split(' ');
            buttons[p.mid(0, p.size() - 2).join(' ')] = QPoint(p[p.size() - 2].toInt(), p.last().toInt());
        }
    ASSERT_EQ(view.size(), 4) << host.output().toStdString();
    const QRect whole(view[0].toInt(), view[1].toInt(), view[2].toInt(), view[3].toInt());
    const QRect area = whole & host.windowRect();
    const QPoint origin = host.windowRect().topLeft();
    ASSERT_TRUE(buttons.contains("查看\\编辑异常"));
    ASSERT_TRUE(host.click(buttons["查看\\编辑异常"] - origin));
    ASSERT_TRUE(host.waitForLine("命令：307 edit diff  查看\\编辑异常")) << host.output().toStdString();
    ASSERT_TRUE(host.key("F1"));
    ASSERT_TRUE(host.waitForLine("提示：已同步")) << host.output().toStdString();

    // Shift-drag from corner to corner of the 3D view.
    const QPoint a = area.topLeft() + QPoint(10, 10), b = area.bottomRight() - QPoint(10, 10);
    const QPoint m = whole.center();
    auto at = [](const QPoint& p) { return QStringList{QString::number(p.x()), QString::number(p.y())}; };
    ASSERT_TRUE(xdotool(QStringList{"mousemove"} + at(m)));
    ASSERT_TRUE(xdotool({"click", "1"}));  // the view takes the keyboard
    ASSERT_TRUE(xdotool(QStringList{"mousemove"} + at(a)));
    ASSERT_TRUE(xdotool({"keydown", "shift"}));
    ASSERT_TRUE(xdotool({"mousedown", "1"}));
    for (int i = 1; i <= 8; ++i)
        ASSERT_TRUE(xdotool(QStringList{"mousemove"} + at(a + (b - a) * i / 8)));
    ASSERT_TRUE(xdotool({"mouseup", "1"}));
    ASSERT_TRUE(xdotool({"keyup", "shift"}));
    // A right click on the observation gathers the selection (its menu is closed again).
    ASSERT_TRUE(xdotool(QStringList{"mousemove"} + at(m)));
    ASSERT_TRUE(xdotool({"click", "3"}));
    ASSERT_TRUE(host.key("F12"));
    ASSERT_TRUE(host.waitForLine("提示：菜单已关闭")) << host.output().toStdString();
    ASSERT_TRUE(writeFile(host.base + "/driver_invoke.txt", "307 edit diff |OnCollapse"));
    ASSERT_TRUE(host.key("F11"));
    ASSERT_TRUE(host.waitForLine("提示：已调用")) << host.output().toStdString();
    EXPECT_EQ(state(host, "撤销菜单"), "属性编辑|--|取消") << host.output().toStdString();
    EXPECT_EQ(state(host, "异常属性"), "塌陷|塌陷") << host.output().toStdString();

    ASSERT_TRUE(host.click(buttons["撤销"] - origin));
    ASSERT_TRUE(host.waitForLine("命令：318 undo command 撤销")) << host.output().toStdString();
    EXPECT_EQ(state(host, "异常属性"), "|") << host.output().toStdString();
    EXPECT_EQ(state(host, "撤销菜单"), "") << host.output().toStdString();
    ASSERT_TRUE(host.click(buttons["重做"] - origin));
    ASSERT_TRUE(host.waitForLine("命令：319 redo command 重做")) << host.output().toStdString();
    EXPECT_EQ(state(host, "异常属性"), "塌陷|塌陷") << host.output().toStdString();
    EXPECT_EQ(state(host, "撤销菜单"), "属性编辑|--|取消") << host.output().toStdString();

    // The next report lists "塌陷" under "备注" for both anomalies: its
    // question "是否输出报告？" answered "确定", then "输出报告完成" closed,
    // each in its box.
    ASSERT_TRUE(host.click(buttons["输出报告"] - origin));
    ASSERT_TRUE(host.waitForLine("命令：311 output report 输出报告")) << host.output().toStdString();
    ASSERT_TRUE(host.clickBox("提示", 0)) << host.output().toStdString();
    ASSERT_TRUE(host.clickBox("提示", 0, 60000)) << host.output().toStdString();
    const QJsonArray tables = readReport(host.base + "/project/" + db.name() + "/Report/report.doc")["tables"].toArray();
    ASSERT_FALSE(tables.isEmpty()) << host.output().toStdString();
    const QJsonArray anomalies = tables.at(0).toArray();
    const int remark = anomalies.at(0).toArray().toVariantList().indexOf("备注");
    ASSERT_GE(remark, 0);
    QStringList remarks;
    for (int r = 1; r < anomalies.size(); ++r)
        remarks << anomalies.at(r).toArray().at(remark).toString();
    EXPECT_EQ(remarks.join('|'), "塌陷|塌陷");

    // Clicks on the two overlays, at their centres on the screen.
    QString label, tableRows, imageWindow;
    auto look = [&] {
        QMap<QString, QPair<QPoint, bool>> shown;
        const int before = host.lines().size();
        EXPECT_TRUE(host.key("F7"));
        EXPECT_TRUE(host.waitForLine("提示：场景完")) << host.output().toStdString();
        for (const QString& line : host.lines().mid(before)) {
            const QStringList p = line.mid(3).split(' ');
            if (p[0] == "异常" && p.size() == 5)
                shown[p[1]] = {QPoint(p[2].toInt(), p[3].toInt()), p[4] == "1"};
            else if (p[0] == "标注")
                label = p.value(1);
            else if (p[0] == "表选中")
                tableRows = p.value(1);
            else if (p[0] == "图像窗口")
                imageWindow = p.mid(1).join(' ');
        }
        return shown;
    };
    auto lit = [&] {
        QStringList names;
        const auto shown = look();
        for (auto it = shown.begin(); it != shown.end(); ++it)
            if (it.value().second)
                names << it.key();
        return names.join('|').toStdString();
    };
    auto overlays = look();
    ASSERT_EQ(overlays.size(), 2) << host.output().toStdString();
    const std::string first = overlays.firstKey().toStdString(), second = overlays.lastKey().toStdString();
    const std::string both = first + "|" + second;
    auto clickOn = [&](const std::string& name, bool ctrl, int clicks = 1) {
        // Off and back, the view seeing each: Qt takes a press where the
        // last one was for the second half of a double click unless the
        // mouse has been seen elsewhere in between.
        const QPoint target = overlays[QString::fromStdString(name)].first;
        ASSERT_TRUE(xdotool(QStringList{"mousemove"} + at(target + QPoint(25, 25))));
        ASSERT_TRUE(host.key("F1"));
        ASSERT_TRUE(host.waitForLine("提示：已同步")) << host.output().toStdString();
        ASSERT_TRUE(xdotool(QStringList{"mousemove"} + at(target)));
        ASSERT_TRUE(host.key("F1"));  // the hover picker has seen the mouse
        ASSERT_TRUE(host.waitForLine("提示：已同步")) << host.output().toStdString();
        if (ctrl)
            ASSERT_TRUE(xdotool({"keydown", "ctrl"}));
        ASSERT_TRUE(xdotool({"click", "--repeat", QString::number(clicks), "--delay", "60", "1"}));
        if (ctrl)
            ASSERT_TRUE(xdotool({"keyup", "ctrl"}));
        ASSERT_TRUE(host.key("F1"));  // the view has had the clicks
        ASSERT_TRUE(host.waitForLine("提示：已同步")) << host.output().toStdString();
    };
    // A click selects one overlay and labels its dZ; Ctrl adds the other,
    // and Ctrl on a selected one takes it out again.
    clickOn(first, false);
    EXPECT_EQ(lit(), first);
    const double dzFirst = label.toDouble();
    clickOn(second, true);
    EXPECT_EQ(lit(), both);
    const double dzSecond = label.toDouble();
    clickOn(first, true);
    EXPECT_EQ(lit(), second);

    // The Delete key over the selected overlay asks "是否删除变形信息?" (in
    // a box answered "确定") and deletes it in one undoable step; undone,
    // it is back.
    ASSERT_TRUE(xdotool(QStringList{"mousemove"} + at(overlays[QString::fromStdString(second)].first)));
    ASSERT_TRUE(host.key("F1"));
    ASSERT_TRUE(host.waitForLine("提示：已同步")) << host.output().toStdString();
    ASSERT_TRUE(host.key("Delete"));
    EXPECT_TRUE(host.clickBox("提示", 0)) << host.output().toStdString();
    EXPECT_TRUE(suitetest::waitUntil([&] { return state(host, "撤销菜单") == "删除异常|属性编辑|--|取消"; }, 20000))
        << host.output().toStdString();
    EXPECT_EQ(state(host, "异常属性"), "塌陷") << host.output().toStdString();
    EXPECT_EQ(look().keys(), QStringList{QString::fromStdString(first)}) << host.output().toStdString();
    ASSERT_TRUE(host.click(buttons["撤销"] - origin));
    ASSERT_TRUE(host.waitForLine("命令：318 undo command 撤销")) << host.output().toStdString();
    EXPECT_EQ(state(host, "异常属性"), "塌陷|塌陷") << host.output().toStdString();
    EXPECT_EQ(look().size(), 2) << host.output().toStdString();
    // The fixture raised one block by 8 m (40 x 40 m) and one by 3 m (20 x 20 m).
    EXPECT_NEAR(std::max(dzFirst, dzSecond), 8.0, 0.05) << host.output().toStdString();
    EXPECT_NEAR(std::min(dzFirst, dzSecond), 3.0, 0.05) << host.output().toStdString();
    // Forced selection mode: the overlays under the click count, and Ctrl
    // adds them again rather than taking them out.
    ASSERT_TRUE(host.key("F9"));
    ASSERT_TRUE(host.waitForLine("提示：强制选择模式")) << host.output().toStdString();
    clickOn(first, false);
    EXPECT_EQ(lit(), first);
    clickOn(first, true);
    clickOn(second, true);
    EXPECT_EQ(lit(), both);
    // A double click selects the anomaly's row in the table (and the globe
    // zooms in, so it comes last).
    clickOn(first, false, 2);
    look();
    EXPECT_NEAR(tableRows.toDouble(), dzFirst > 5 ? 1600.0 : 400.0, 1.0) << tableRows.toStdString();
    EXPECT_EQ(imageWindow.toStdString(), "1 1");  // shown, one page: the one orthophoto of the station

    // The table shows another observation (none) and the list file goes
    // from the disk while the overlays stay on the globe: a right click on
    // a selected one says so.
    ASSERT_TRUE(host.key("F9"));
    ASSERT_TRUE(host.waitForLine("提示：拾取模式")) << host.output().toStdString();
    ASSERT_TRUE(host.key("F10"));
    // the edited list: "是否保存异常信息?" answered 确定 in its box
    ASSERT_TRUE(host.clickBox("提示", 0)) << host.output().toStdString();
    ASSERT_TRUE(host.waitForLine("提示：异常表已清空")) << host.output().toStdString();
    QStringList lists;
    for (QDirIterator it(host.base + "/project", {"*.classfi"}, QDir::Files, QDirIterator::Subdirectories);
         it.hasNext();)
        lists << it.next();
    ASSERT_EQ(lists.size(), 1) << host.output().toStdString();
    overlays = look();
    ASSERT_EQ(overlays.size(), 2) << host.output().toStdString();
    // selected while its list is there (a click may read it), then the
    // list goes and the right click on the selection asks for it
    clickOn(second, false);
    ASSERT_TRUE(QFile::remove(lists[0]));
    ASSERT_TRUE(xdotool({"click", "3"}));
    EXPECT_TRUE(suitetest::waitUntil([&] { return host.output().contains("异常信息文件不存在：" + lists[0]); }, 20000))
        << host.output().toStdString();
    EXPECT_TRUE(host.clickBox("提示", 0)) << host.output().toStdString(); // the same text in a box

    EXPECT_TRUE(host.quit()) << host.output().toStdString();
}
