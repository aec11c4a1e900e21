// The inspection windows in globehost, as its own process under Xvfb on the
// run's MariaDB, driven as a person drives them: the project opened through
// 巡检 → 打开巡检工程… (the widget report plug-in tells where the menu bar's
// entries are), tree items unfolded, right-clicked and double-clicked where
// the inspection test plug-in (testing/engineplugins/testinspect.cpp, which
// only reads) says they are, message boxes answered by clicking them. The
// tree lists pipeline, office, site and station with its observations in
// date order in both project windows; computing from the station's menu
// checks the new anomaly layer, whose overlay the host drapes on the globe
// where the raised block is once located (hiding it is shown in-process by
// host_inspection_scene_test).
#include "globehostharness.h"
#include "inspectiontree.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>

namespace {

using globehosttest::Globehost;
using globehosttest::TestDatabase;
using namespace inspectiontree;

QString inspectPlugin()
{
    return qEnvironmentVariable("SUITE_BINARY_DIR") + "/lib/inspectplugins/libTestInspect.so";
}

// Tells where the menu bar's entries are (the widget report, bound to F9).
QString widgetsPlugin()
{
    return qEnvironmentVariable("SUITE_BINARY_DIR") + "/lib/widgetplugins/libTestWidgets.so";
}

// The tree lines the plug-in wrote, without their prefix.
QStringList treeLines(Globehost& host)
{
    QStringList tree;
    for (const QString& line : host.lines())
        if (line.startsWith("提示：巡检树 "))
            tree << line.mid(QStringLiteral("提示：巡检树 ").size());
    return tree;
}

// Pixels of the high block's overlay: the ramp's red laid over the demo
// map's blue (the globe's lit rim and the compass needle are red without
// blue), in the middle of the picture where the located overlay lies.
int redPixels(const QImage& image)
{
    int n = 0;
    const QRect middle(image.width() / 4, image.height() / 8, image.width() / 2, image.height() * 3 / 4);
    for (int y = middle.top(); y <= middle.bottom(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = middle.left(); x <= middle.right(); ++x)
            if (qRed(line[x]) > 170 && qGreen(line[x]) < 40 && qBlue(line[x]) > 30 && qBlue(line[x]) < 110)
                ++n;
    }
    return n;
}

// Waits (bounded) until a picture of the window passes `test`. One picture
// a second: under Xvfb, grabbing the window often keeps the software-drawn
// globe from reaching the screen.
bool waitForPicture(Globehost& host, const std::function<bool(const QImage&)>& test, int timeoutMs)
{
    QElapsedTimer since;
    bool passed = false;
    suitetest::waitUntil([&] {
        if (since.isValid() && since.elapsed() < 1000)
            return false;
        since.start();
        const QImage image = host.screenshot();
        passed = !image.isNull() && test(image);
        return passed || !host.running();
    }, timeoutMs);
    return passed;
}

// The project's files (make_inspection_project.py) in the host's base
// folder: what the script tells of them (the surface models, the line file,
// the projection).
void makeProject(Globehost& host, QJsonObject& made)
{
    const QString fixture = host.base + "/fixture";
    ASSERT_TRUE(QDir().mkpath(fixture));
    QProcess maker;
    maker.start(suitetest::python(), {suitetest::sourceDir() + "/globehost/tests/make_inspection_project.py", fixture});
    ASSERT_TRUE(maker.waitForFinished(120000));
    ASSERT_EQ(maker.exitCode(), 0) << maker.readAllStandardError().toStdString();
    made = QJsonDocument::fromJson(maker.readAllStandardOutput()).object();
}

} // namespace

TEST(GlobehostInspection, TheTreeListsTheProjectAndComputedAnomaliesAreDraped)
{
    TestDatabase db;
    ASSERT_TRUE(db.ok()) << db.why().toStdString();
    Globehost host;
    QJsonObject fx;
    ASSERT_NO_FATAL_FAILURE(makeProject(host, fx));
    const QJsonArray dsm = fx["dsm"].toArray();

    // The later observation is stored first: the tree orders by date.
    bool ok = false;
    QString error;
    db.query(QString("insert into proj (name, dirpath) values ('巡检', '%1/project'); "
                     "insert into pipeline (name, coor, fid, kmzstr) values ('西线', '0 0 0', -1, '%2'); "
                     "insert into management (name, coor, kmzstr, fid) values ('第一管理处', '0 0 0', '', 1); "
                     "insert into site (name, coor, kmzstr, fid) values ('站场一', '0 0 0', '', 1); "
                     "insert into station (name, coor, kmzstr, projection, fid) "
                     "values ('阀室''A\\\\', '117 39.7 0', '%2', '%3', 1); "
                     "insert into stationitem (obdata, eopath, dsmpath, dompath, diffpath, classdiffpath, "
                     "comparedata, fid) values ('2020 4 1', '', '%5', '', '', '', '0 0 0', 1), "
                     "('2019 5 3', '', '%4', '', '', '', '0 0 0', 1);")
                 .arg(host.base, fx["kmz"].toString(), fx["projection"].toString(), dsm[0].toString(),
                      dsm[1].toString()),
             &ok, &error);
    ASSERT_TRUE(ok) << error.toStdString();

    ASSERT_TRUE(host.useDemoData()) << host.why().toStdString();
    ASSERT_TRUE(host.usePlugins({inspectPlugin(), widgetsPlugin()})) << host.why().toStdString();
    host.useDatabase(db);
    host.set("hotkeys/F9", "992 widget_report");
    host.set("hotkeys/F6", "910 inspect_tree");
    host.set("hotkeys/F11", "917 inspect_items");
    ASSERT_TRUE(host.start(QSize(1280, 800))) << host.why().toStdString();
    ASSERT_TRUE(host.waitForLine("提示：就绪")) << host.output().toStdString();

    ASSERT_TRUE(host.openInspectionProject("F9", db.name())) << host.output().toStdString();
    ASSERT_TRUE(host.key("F6")) << host.why().toStdString();
    ASSERT_TRUE(host.waitForLine("提示：巡检树完")) << host.output().toStdString();
    const QStringList tree = treeLines(host);
    const int station = tree.indexOf(QStringLiteral("      阀室'A\\"));
    ASSERT_GE(station, 0) << tree.join('\n').toStdString();
    EXPECT_EQ(tree.indexOf("西线"), 0) << tree.join('\n').toStdString();
    EXPECT_GT(station, tree.indexOf("  第一管理处"));
    EXPECT_GT(station, tree.indexOf("    站场一"));
    // the observations under the station, earlier date first
    const QStringList dates = tree.mid(station + 1).filter(QRegularExpression("^        阀室观测日期 \\| "));
    ASSERT_EQ(dates.size(), 2) << tree.join('\n').toStdString();
    EXPECT_TRUE(dates[0].endsWith("2019-05-03")) << dates[0].toStdString();
    EXPECT_TRUE(dates[1].endsWith("2020-04-01")) << dates[1].toStdString();

    // 按顺序逐站计算异常信息 (the station's menu, fifth entry) checks the later
    // observation's anomaly layer; a double click on it locates it, and its
    // overlay shows the high block in the ramp's red.
    QList<TreeItem> items = treeItems(host, "F11");
    ASSERT_NO_FATAL_FAILURE(unfold(host, "F11", items, {{1, "西线"}, {2, "第一管理处"}, {3, "站场一"}, {5, "阀室'A\\"}}));
    const TreeItem stationItem = findItem(items, "长输", 5, "阀室'A\\");
    ASSERT_TRUE(clickOnScreen(host, stationItem.rect.center(), 3)) << host.why().toStdString();
    suitetest::spin(600);
    QProcess::execute("xdotool", {"key", "--delay", "100", "Down", "Down", "Down", "Down", "Down", "Return"});
    ASSERT_TRUE(host.waitForLine("计算差值完成", 120000)) << host.output().toStdString();
    suitetest::spin(1000);
    // the earlier observation has no result: its layer stays unticked, unsaid
    EXPECT_FALSE(host.hasLineContaining("的异常未显示")) << host.output().toStdString();
    // the later observation (the second below the station), unfolded, and
    // its anomaly layer
    auto nthAfterStation = [](int kind, int nth) {
        return [kind, nth](const QList<TreeItem>& list) {
            int seen = 0;
            bool after = false;
            for (int i = 0; i < list.size(); ++i) {
                after = after || (list[i].kind == 5 && list[i].text == "阀室'A\\");
                if (after && list[i].kind == kind && seen++ == nth)
                    return i;
            }
            return -1;
        };
    };
    items = treeItems(host, "F11");
    ASSERT_NO_FATAL_FAILURE(reveal(host, "F11", items, nthAfterStation(7, 1)));
    if (!items[nthAfterStation(7, 1)(items)].unfolded) {
        doubleClick(items[nthAfterStation(7, 1)(items)]);
        items = treeItems(host, "F11");
    }
    ASSERT_NO_FATAL_FAILURE(reveal(host, "F11", items, nthAfterStation(11, 1)));
    doubleClick(items[nthAfterStation(11, 1)(items)]);
    EXPECT_TRUE(waitForPicture(host, [](const QImage& image) { return redPixels(image) > 100; }, 60000))
        << host.output().toStdString();

    // 缓冲分析 on the station's line (its route item's menu, fourth entry)
    // drapes the area within the buffer radius (100 m) round it.
    items = treeItems(host, "F11");
    ASSERT_NO_FATAL_FAILURE(unfold(host, "F11", items, {{1, "西线"}, {2, "第一管理处"}, {3, "站场一"}, {5, "阀室'A\\"}}));
    // the station's route item, the wheel turned down until it shows
    auto stationRoute = [&] {
        bool afterStation = false;
        for (const TreeItem& item : items) {
            afterStation = afterStation || (item.kind == 5 && item.text == "阀室'A\\");
            if (afterStation && item.kind == 15)
                return item;
        }
        return TreeItem{};
    };
    const QPoint overTree = findItem(items, "长输", 3, "站场一").rect.center();
    for (int turn = 0; turn < 10 && stationRoute().rect.isEmpty(); ++turn) {
        QProcess::execute("xdotool", {"mousemove", QString::number(overTree.x()), QString::number(overTree.y()), "click",
                                      "5"});
        suitetest::spin(300);
        items = treeItems(host, "F11");
    }
    const TreeItem route = stationRoute();
    ASSERT_FALSE(route.rect.isEmpty()) << host.output().toStdString();
    ASSERT_TRUE(clickOnScreen(host, route.rect.center(), 3)) << host.why().toStdString();
    suitetest::spin(600);
    QProcess::execute("xdotool", {"key", "--delay", "100", "Down", "Down", "Down", "Down", "Return"});
    EXPECT_TRUE(host.waitForLine("提示：缓冲分析：阀室'A\\，半径 100 米")) << host.output().toStdString();
    // its yellow at 35 % over the demo map's blue, about (89, 76, 166),
    // round the located block
    EXPECT_TRUE(waitForPicture(host, [](const QImage& image) {
        int n = 0;
        for (int y = 0; y < image.height(); y += 2)
            for (int x = 0; x < image.width(); x += 2) {
                const QRgb c = image.pixel(x, y);
                n += qAbs(qRed(c) - 89) < 20 && qAbs(qGreen(c) - 76) < 20 && qAbs(qBlue(c) - 166) < 20;
            }
        return n > 5000;
    }, 30000)) << host.output().toStdString();
    host.screenshot("buffer");

    EXPECT_TRUE(host.quit()) << host.output().toStdString();
}

// The station's line, ticked and located from its route item, drawn yellow
// as the reader draws a file without a style; "设置管线渲染方式" (the route
// item's menu, third entry) asks its colour and width: 绿色 and 6 pixels
// draw it green, also after it is hidden and shown again. The pipeline's
// route item asks the same for the pipeline's line.
TEST(GlobehostInspection, TheLineIsDrawnAsItsRenderModeSays)
{
    TestDatabase db;
    ASSERT_TRUE(db.ok()) << db.why().toStdString();
    Globehost host;
    QJsonObject fx;
    ASSERT_NO_FATAL_FAILURE(makeProject(host, fx));
    bool ok = false;
    QString error;
    db.query(QString("insert into proj (name, dirpath) values ('巡检', '%1/project'); "
                     "insert into pipeline (name, coor, fid, kmzstr) values ('西线', '0 0 0', -1, ''); "
                     "insert into management (name, coor, kmzstr, fid) values ('第一管理处', '0 0 0', '', 1); "
                     "insert into site (name, coor, kmzstr, fid) values ('站场一', '0 0 0', '', 1); "
                     "insert into station (name, coor, kmzstr, projection, fid) "
                     "values ('阀室一', '117 39.7 0', '%2', '%3', 1);")
                 .arg(host.base, fx["kmz"].toString(), fx["projection"].toString()),
             &ok, &error);
    ASSERT_TRUE(ok) << error.toStdString();

    ASSERT_TRUE(host.useDemoData()) << host.why().toStdString();
    ASSERT_TRUE(host.usePlugins({inspectPlugin(), widgetsPlugin()})) << host.why().toStdString();
    host.useDatabase(db);
    host.set("hotkeys/F9", "992 widget_report");
    host.set("hotkeys/F11", "917 inspect_items");
    const QSize screen = QGuiApplication::primaryScreen()->size();
    ASSERT_TRUE(host.start(screen.width() <= 1920 && screen.height() <= 1080 ? screen : QSize(1600, 900)))
        << host.why().toStdString();
    ASSERT_TRUE(host.waitForLine("提示：就绪")) << host.output().toStdString();
    ASSERT_TRUE(host.openInspectionProject("F9", db.name())) << host.output().toStdString();

    QList<TreeItem> items = treeItems(host, "F11");
    ASSERT_NO_FATAL_FAILURE(unfold(host, "F11", items, {{1, "西线"}, {2, "第一管理处"}, {3, "站场一"}, {5, "阀室一"}}));
    if (!findItem(items, "长输", 5, "阀室一").unfolded) {
        doubleClick(findItem(items, "长输", 5, "阀室一"));
        items = treeItems(host, "F11");
    }
    auto route = [&] {
        bool afterStation = false;
        for (const TreeItem& item : items) {
            afterStation = afterStation || (item.kind == 5 && item.text == "阀室一");
            if (afterStation && item.kind == 15)
                return item;
        }
        return TreeItem{};
    };
    ASSERT_NO_FATAL_FAILURE(reveal(host, "F11", items, [&](const QList<TreeItem>& list) {
        bool afterStation = false;
        for (int i = 0; i < list.size(); ++i) {
            afterStation = afterStation || (list[i].kind == 5 && list[i].text == "阀室一");
            if (afterStation && list[i].kind == 15)
                return i;
        }
        return -1;
    }));
    const TreeItem line = route();
    ASSERT_FALSE(line.rect.isEmpty()) << host.output().toStdString();

    // Pixels of a colour in the view's part of the window (right of the
    // tree, above the tables).
    auto count = [](const QImage& image, const std::function<bool(QRgb)>& is) {
        int n = 0;
        for (int y = image.height() / 8; y < image.height() * 5 / 8; ++y)
            for (int x = image.width() * 2 / 5; x < image.width() * 9 / 10; ++x)
                n += is(image.pixel(x, y));
        return n;
    };
    auto yellow = [](QRgb c) { return qRed(c) > 180 && qGreen(c) > 180 && qBlue(c) < 90; };
    auto green = [](QRgb c) { return qGreen(c) > 180 && qRed(c) < 90 && qBlue(c) < 90; };
    // ticked (the tree has the item current, Space ticks it), then located
    // by a double click
    ASSERT_TRUE(clickOnScreen(host, line.rect.center())) << host.why().toStdString();
    suitetest::spin(300);
    QProcess::execute("xdotool", {"key", "space"});
    suitetest::spin(500);
    doubleClick(line);
    int yellowBefore = 0;
    EXPECT_TRUE(waitForPicture(host, [&](const QImage& image) { return (yellowBefore = count(image, yellow)) > 40; },
                               60000))
        << "yellow line pixels " << yellowBefore << "\n" << host.output().toStdString();
    host.screenshot("line");

    // the route item's menu: 编辑管线, 删除管线, 设置管线渲染方式, …
    ASSERT_TRUE(clickOnScreen(host, line.rect.center(), 3)) << host.why().toStdString();
    suitetest::spin(600);
    QProcess::execute("xdotool", {"key", "--delay", "100", "Down", "Down", "Down", "Return"});
    const QString dialog = host.waitForWindow("设置管线渲染方式");
    ASSERT_FALSE(dialog.isEmpty()) << host.output().toStdString();
    suitetest::spin(500);
    host.screenshot("render_mode_dialog");
    // the colour list first: 按文件, 黄色, 红色, 绿色; then the width
    QProcess::execute("xdotool", {"windowfocus", "--sync", dialog});
    QProcess::execute("xdotool",
                      {"key", "--delay", "100", "Down", "Down", "Down", "Tab", "ctrl+a", "6", "Return"});
    EXPECT_TRUE(host.waitForLine("提示：管线渲染方式：阀室一，绿色，线宽 6")) << host.output().toStdString();
    int greenNow = 0, yellowNow = 0;
    EXPECT_TRUE(waitForPicture(host, [&](const QImage& image) {
        greenNow = count(image, green);
        yellowNow = count(image, yellow);
        return greenNow > yellowBefore && yellowNow < yellowBefore / 10;
    }, 30000)) << "green " << greenNow << ", yellow " << yellowNow << " of " << yellowBefore;
    host.screenshot("line_green");

    // hidden and shown again (Space twice on the route item): still green
    ASSERT_TRUE(clickOnScreen(host, line.rect.center())) << host.why().toStdString();
    suitetest::spin(300);
    QProcess::execute("xdotool", {"key", "space"});
    EXPECT_TRUE(waitForPicture(host, [&](const QImage& image) { return (greenNow = count(image, green)) < 5; }, 30000))
        << "green " << greenNow;
    QProcess::execute("xdotool", {"key", "space"});
    EXPECT_TRUE(waitForPicture(host, [&](const QImage& image) {
        greenNow = count(image, green);
        yellowNow = count(image, yellow);
        return greenNow > yellowBefore && yellowNow < yellowBefore / 10;
    }, 30000)) << "green " << greenNow << ", yellow " << yellowNow;

    // The pipeline's route item (the tree's first) offers the same: its
    // line has no file yet, so the look waits for the line's showing.
    items = treeItems(host, "F11");
    ASSERT_NO_FATAL_FAILURE(reveal(host, "F11", items, [](const QList<TreeItem>& list) {
        for (int i = 0; i < list.size(); ++i)
            if (list[i].tree == "长输" && list[i].kind == 15)
                return i;
        return -1;
    }));
    const TreeItem pipelineRoute = findItem(items, "长输", 15);
    ASSERT_FALSE(pipelineRoute.rect.isEmpty()) << host.output().toStdString();
    ASSERT_TRUE(clickOnScreen(host, pipelineRoute.rect.center(), 3)) << host.why().toStdString();
    suitetest::spin(600);
    QProcess::execute("xdotool", {"key", "--delay", "100", "Down", "Down", "Down", "Return"});
    const QString pipelineDialog = host.waitForWindow("设置管线渲染方式");
    ASSERT_FALSE(pipelineDialog.isEmpty()) << host.output().toStdString();
    QProcess::execute("xdotool", {"windowfocus", "--sync", pipelineDialog});
    QProcess::execute("xdotool", {"key", "--delay", "100", "Down", "Down", "Tab", "ctrl+a", "3", "Return"});
    EXPECT_TRUE(host.waitForLine("提示：管线渲染方式：西线，红色，线宽 3（显示时使用）")) << host.output().toStdString();
    EXPECT_FALSE(host.hasLineContaining("主程序不处理的请求")) << host.output().toStdString();
    EXPECT_TRUE(host.quit()) << host.output().toStdString();
}

// Closing the login asks "确认退出程序" in a box of its own: 取消 keeps the
// dialog and the program, 确定 ends it with status 1.
TEST(GlobehostInspection, ClosingTheLoginAsksFirst)
{
    Globehost host;
    ASSERT_TRUE(host.usePlugins({widgetsPlugin()})) << host.why().toStdString();
    host.set("hotkeys/F9", "992 widget_report");
    ASSERT_TRUE(host.start(QSize(1280, 800))) << host.why().toStdString();
    ASSERT_TRUE(host.waitForLine("提示：就绪")) << host.output().toStdString();
    // no server in the settings: 打开巡检工程… asks for the login
    QString login;
    ASSERT_TRUE(host.chooseFromMenu("F9", "巡检", 0, [&] { return !(login = host.waitForWindow("ko_login", 300)).isEmpty(); }))
        << host.output().toStdString();
    // the title bar's close button, at its right end
    auto closeLogin = [&] {
        const QRect r = host.rectOf(login);
        return host.clickIn(login, QPoint(r.width() - 14, 14));
    };
    ASSERT_TRUE(closeLogin()) << host.why().toStdString();
    ASSERT_TRUE(host.clickBox("退出程序", 1)) << host.output().toStdString();
    suitetest::spin(500);
    EXPECT_TRUE(host.running());
    EXPECT_EQ(host.waitForWindow("ko_login", 2000), login) << host.output().toStdString();

    ASSERT_TRUE(closeLogin()) << host.why().toStdString();
    ASSERT_TRUE(host.clickBox("退出程序", 0)) << host.output().toStdString();
    suitetest::waitUntil([&] { return !host.running(); }, 30000);
    ASSERT_FALSE(host.running());
    EXPECT_EQ(host.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(host.process().exitCode(), 1);
}

// The project chosen in the 巡检 menu opens in both project windows; 删除阀室
// asks first, and the answer is the person's: 取消 keeps the station and its
// observations, 确定 deletes them.
TEST(GlobehostInspection, TheMenuOpensTheProjectAndDeletingAStationAsksFirst)
{
    TestDatabase db;
    ASSERT_TRUE(db.ok()) << db.why().toStdString();
    bool ok = false;
    QString error;
    db.query("insert into proj (name, dirpath) values ('巡检', '/tmp'); "
             "insert into pipeline (name, coor, fid, kmzstr) values ('西线', '0 0 0', -1, ''); "
             "insert into management (name, coor, kmzstr, fid) values ('第一管理处', '0 0 0', '', 1); "
             "insert into site (name, coor, kmzstr, fid) values ('站场一', '0 0 0', '', 1); "
             "insert into station (name, coor, kmzstr, projection, fid) values ('阀室甲', '117 39.7 0', '', '', 1); "
             "insert into stationitem (obdata, eopath, dsmpath, dompath, diffpath, classdiffpath, comparedata, fid) "
             "values ('2019 5 3', '', '', '', '', '', '0 0 0', 1), ('2020 4 1', '', '', '', '', '', '0 0 0', 1); "
             "insert into surveyarea (name, coor, fid, kmzstr) values ('测区一', '0 0 0', -1, ''); "
             "insert into oilstation (id, name, coor, kmzstr, projection, fid) values (7, '测站一', '0 0 0', '', '', 1);",
             &ok, &error);
    ASSERT_TRUE(ok) << error.toStdString();

    Globehost host;
    ASSERT_TRUE(host.usePlugins({inspectPlugin(), widgetsPlugin()})) << host.why().toStdString();
    host.useDatabase(db);
    host.set("hotkeys/F9", "992 widget_report");
    host.set("hotkeys/F11", "917 inspect_items");
    ASSERT_TRUE(host.start(QSize(1280, 800))) << host.why().toStdString();
    ASSERT_TRUE(host.waitForLine("提示：就绪")) << host.output().toStdString();
    ASSERT_TRUE(host.openInspectionProject("F9", db.name())) << host.output().toStdString();
    EXPECT_FALSE(host.hasLineContaining("没有工程窗口")) << host.output().toStdString();

    QList<TreeItem> items = treeItems(host, "F11");
    ASSERT_NO_FATAL_FAILURE(unfold(host, "F11", items, {{1, "西线"}, {2, "第一管理处"}, {3, "站场一"}, {5, "阀室甲"}}));
    EXPECT_EQ(findItem(items, "油田", 28).text, "测区一");
    EXPECT_EQ(findItem(items, "油田", 29).text, "测站一");
    TreeItem station = findItem(items, "长输", 5, "阀室甲");
    ASSERT_FALSE(station.rect.isEmpty()) << host.output().toStdString();

    // Where the station is now, scrolled into view as a person scrolls the
    // tree (it can sit half below the tree's edge once the items unfold).
    auto stationShown = [&] {
        QList<TreeItem> now = treeItems(host, "F11");
        reveal(host, "F11", now, [](const QList<TreeItem>& list) {
            for (int i = 0; i < list.size(); ++i)
                if (list[i].tree == "长输" && list[i].kind == 5 && list[i].text == "阀室甲")
                    return i;
            return -1;
        });
        return findItem(now, "长输", 5, "阀室甲");
    };
    // 删除阀室: the station's menu, third entry
    auto deleteStation = [&](int answer) {
        station = stationShown();
        ASSERT_FALSE(station.rect.isEmpty()) << host.output().toStdString();
        ASSERT_TRUE(clickOnScreen(host, station.rect.center(), 3)) << host.why().toStdString();
        suitetest::spin(600);
        QProcess::execute("xdotool", {"key", "--delay", "100", "Down", "Down", "Down", "Return"});
        ASSERT_FALSE(host.waitForBox("提示").isEmpty()) << host.why().toStdString();
        suitetest::spin(800); // drawn by then
        host.screenshot("delete-station-box");
        ASSERT_TRUE(host.clickBox("提示", answer)) << host.output().toStdString();
    };
    ASSERT_NO_FATAL_FAILURE(deleteStation(1));
    suitetest::spin(500);
    EXPECT_EQ(db.query("select count(*) from station"), QStringList{"1"});
    EXPECT_EQ(db.query("select count(*) from stationitem"), QStringList{"2"});
    EXPECT_FALSE(stationShown().rect.isEmpty());

    ASSERT_NO_FATAL_FAILURE(deleteStation(0));
    EXPECT_TRUE(suitetest::waitUntil([&] { return db.query("select count(*) from station") == QStringList{"0"}; }, 10000));
    EXPECT_EQ(db.query("select count(*) from stationitem"), QStringList{"0"});
    EXPECT_EQ(findItem(treeItems(host, "F11"), "长输", 5, "阀室甲").kind, 0);

    EXPECT_TRUE(host.quit()) << host.output().toStdString();
}

// The orientation records of an observation open in a window of their own
// (observation menu, 获取原始影像信息); closing the main window (Ctrl+Q)
// still ends the program.
TEST(GlobehostInspection, TheProgramEndsWithItsMainWindowWhileTheOrientationWindowIsOpen)
{
    TestDatabase db;
    ASSERT_TRUE(db.ok()) << db.why().toStdString();
    Globehost host;
    const QString eo = host.base + "/eo.xml";
    QFile xml(eo);
    ASSERT_TRUE(xml.open(QIODevice::WriteOnly));
    xml.write("<Block><Width>6000</Width><Height>4000</Height><FocalLength>35</FocalLength><SensorSize>35.9</SensorSize>"
              "<Photo><Id>1</Id><ImagePath>/fly/IMG_1.JPG</ImagePath><Pose><Center><x>451200</x><y>4398300</y>"
              "<z>180</z></Center></Pose></Photo></Block>");
    xml.close();
    bool ok = false;
    QString error;
    db.query(QString("insert into proj (name, dirpath) values ('巡检', '%1'); "
                     "insert into pipeline (name, coor, fid, kmzstr) values ('西线', '0 0 0', -1, ''); "
                     "insert into management (name, coor, kmzstr, fid) values ('第一管理处', '0 0 0', '', 1); "
                     "insert into site (name, coor, kmzstr, fid) values ('站场一', '0 0 0', '', 1); "
                     "insert into station (name, coor, kmzstr, projection, fid) "
                     "values ('阀室甲', '117 39.7 0', '', '', 1); "
                     "insert into stationitem (obdata, eopath, dsmpath, dompath, diffpath, classdiffpath, comparedata, "
                     "fid) values ('2019 5 3', '%2', '', '', '', '', '0 0 0', 1);")
                 .arg(host.base, eo),
             &ok, &error);
    ASSERT_TRUE(ok) << error.toStdString();
    ASSERT_TRUE(host.usePlugins({inspectPlugin(), widgetsPlugin()})) << host.why().toStdString();
    host.useDatabase(db);
    host.set("hotkeys/F9", "992 widget_report");
    host.set("hotkeys/F11", "917 inspect_items");
    ASSERT_TRUE(host.start(QSize(1600, 900))) << host.why().toStdString();
    ASSERT_TRUE(host.waitForLine("提示：就绪")) << host.output().toStdString();
    ASSERT_TRUE(host.openInspectionProject("F9", db.name())) << host.output().toStdString();
    QList<TreeItem> items = treeItems(host, "F11");
    ASSERT_NO_FATAL_FAILURE(
        unfold(host, "F11", items, {{1, "西线"}, {2, "第一管理处"}, {3, "站场一"}, {5, "阀室甲"}, {7, "阀室观测日期"}}));
    // the tree scrolled down with the wheel until the observation shows
    const QPoint overTree = findItem(items, "长输", 5, "阀室甲").rect.center();
    for (int turn = 0; turn < 5 && findItem(items, "长输", 7).rect.isEmpty(); ++turn) {
        QProcess::execute("xdotool", {"mousemove", QString::number(overTree.x()), QString::number(overTree.y()), "click",
                                      "5"});
        suitetest::spin(300);
        items = treeItems(host, "F11");
    }
    const TreeItem observation = findItem(items, "长输", 7);
    ASSERT_FALSE(observation.rect.isEmpty()) << host.output().toStdString();
    // the observation's menu, fourth entry
    ASSERT_TRUE(clickOnScreen(host, observation.rect.center(), 3)) << host.why().toStdString();
    suitetest::spin(600);
    QProcess::execute("xdotool", {"key", "--delay", "100", "Down", "Down", "Down", "Down", "Return"});
    ASSERT_FALSE(host.waitForWindow("ko_eoinfodlg").isEmpty()) << host.output().toStdString();
    host.screenshot("orientation");

    EXPECT_TRUE(host.quit(30000)) << host.output().toStdString();
}
