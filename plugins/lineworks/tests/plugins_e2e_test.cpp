// The three inspection plug-ins in globehost, as its own process on the
// run's MariaDB, driven as a person drives them: tool buttons and hot keys,
// clicks on the project tree and on the globe, names typed into the forms
// with the keys, every box answered by a click (the widget report plug-in
// says where a form's widgets are; nothing acts in the program for the
// test). With Sightline beside them the four load, the analyses' keys still
// reach their tools, "201 New_MeasureArea" and "201 new pipeline " are two
// commands, and each reaches its own window: the first starts a new survey
// area (the oilfield window asks to replace the old one), the second a new
// pipeline; "202 Delete_MeasureArea" deletes the survey area. The results
// are read back from the database with the mariadb client.
#include "globehostharness.h"
#include "inspectiontree.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>

namespace {

using globehosttest::Globehost;
using globehosttest::TestDatabase;

// The node form (a modal window of its own) shows after a question is
// answered: its "取消" clicked, and the form gone.
bool cancelNodeForm(Globehost& host, const QString& picture)
{
    if (host.waitForWindow("ko_stationdlg").isEmpty())
        return false;
    const QRect cancel = inspectiontree::shownWidgets(host, "ko_stationdlg").value("pushButton_Cancle");
    host.screenshot(picture);
    return inspectiontree::clickWidget(host, cancel) &&
           suitetest::waitUntil([&] { return !host.running() || host.noBox("ko_stationdlg", 200); }, 10000);
}

// One plug-in with the widget report (F5) and the tool bar report (F12),
// started on the test's database and its project opened through the menu.
void startWithProject(Globehost& host, const TestDatabase& db, const QString& plugin)
{
    ASSERT_TRUE(host.usePlugins({plugin, qEnvironmentVariable("SUITE_BINARY_DIR") + "/lib/widgetplugins/libTestWidgets.so"}))
        << host.why().toStdString();
    host.useDatabase(db);
    host.useToolbarReport("F12");
    host.set("hotkeys/F5", "992 widget_report"); // where the menus are
    ASSERT_TRUE(host.start(QSize(1600, 900))) << host.why().toStdString();
    ASSERT_TRUE(host.waitForLine("提示：就绪")) << host.output().toStdString();
    ASSERT_TRUE(host.openInspectionProject("F5", db.name())) << host.output().toStdString();
}

QString count(const TestDatabase& db, const QString& table)
{
    return db.query("select count(*) from " + table).value(0);
}

} // namespace

TEST(InspectionPlugins, SurveyAreaAndPipelineCommandsReachTheirWindows)
{
    TestDatabase db;
    ASSERT_TRUE(db.ok()) << db.why().toStdString();
    bool ok = false;
    QString error;
    db.query("insert into proj (name, dirpath) values ('巡检', ''); "
             "insert into pipeline (name, coor, fid, kmzstr) values ('西线', '0 0 0', -1, ''); "
             "insert into surveyarea (name, coor, fid, kmzstr) values ('测区一', '0 0 0', -1, '');",
             &ok, &error);
    ASSERT_TRUE(ok) << error.toStdString();

    Globehost host;
    ASSERT_TRUE(host.usePlugins({"Lineworks", "Dbadmin", "Spillmark", "Sightline",
                                 qEnvironmentVariable("SUITE_BINARY_DIR") + "/lib/inspectplugins/libTestInspect.so",
                                 qEnvironmentVariable("SUITE_BINARY_DIR") + "/lib/widgetplugins/libTestWidgets.so"}))
        << host.why().toStdString();
    host.useDatabase(db);
    host.set("hotkeys/F9", "699 TIANWAFANG");
    host.set("hotkeys/F2", "201 New_MeasureArea");
    host.set("hotkeys/F3", "201 new pipeline ");
    host.set("hotkeys/F4", "202 Delete_MeasureArea");
    host.set("hotkeys/F5", "992 widget_report"); // where the menus are
    host.set("hotkeys/F6", "203 draw polygon ");
    host.set("hotkeys/F7", "204 edit polygon ");
    ASSERT_TRUE(host.start(QSize(1600, 900))) << host.why().toStdString();
    ASSERT_TRUE(host.waitForLine("提示：就绪")) << host.output().toStdString();
    for (const char* module : {"libDbadmin.so", "libLineworks.so", "libSpillmark.so", "libSightline.so"})
        EXPECT_TRUE(host.hasLineContaining("已加载插件 " + QString(module))) << module << "\n"
                                                                            << host.output().toStdString();
    host.screenshot("four-plugins");
    // the project opened as a person opens it: 巡检 → 打开巡检工程… (before
    // the cut-and-fill window covers the menu bar)
    ASSERT_TRUE(host.openInspectionProject("F5", db.name())) << host.output().toStdString();
    ASSERT_TRUE(host.key("F9")) << host.why().toStdString();
    ASSERT_FALSE(host.waitForLineStartingWith("命令：699 TIANWAFANG 填挖方计算").isEmpty()) << host.output().toStdString();

    // each 201 command starts its own window's replacement: one question
    // of that window, in a box the person answers "确定"; the name form
    // that follows is cancelled, so the old survey area and pipeline stay
    ASSERT_TRUE(host.key("F2")) << host.why().toStdString();
    ASSERT_FALSE(host.waitForLineStartingWith("命令：201 New_MeasureArea 新建测区").isEmpty())
        << host.output().toStdString();
    EXPECT_FALSE(host.waitForBox("提示").isEmpty()) << host.why().toStdString();
    suitetest::spin(800); // drawn by then
    host.screenshot("replace-area-box");
    EXPECT_TRUE(host.clickBox("提示", 0)) << host.output().toStdString();
    EXPECT_TRUE(cancelNodeForm(host, "area-form")) << host.why().toStdString() << "\n" << host.output().toStdString();
    EXPECT_TRUE(host.noBox("提示")) << host.why().toStdString();
    ASSERT_TRUE(host.key("F3")) << host.why().toStdString();
    ASSERT_FALSE(host.waitForLineStartingWith("命令：201 new pipeline  新建管段").isEmpty())
        << host.output().toStdString();
    EXPECT_TRUE(host.clickBox("提示", 0)) << host.output().toStdString();
    EXPECT_TRUE(cancelNodeForm(host, "pipeline-form")) << host.why().toStdString() << "\n" << host.output().toStdString();
    EXPECT_TRUE(host.noBox("提示")) << host.why().toStdString();
    EXPECT_EQ(count(db, "surveyarea"), "1");
    EXPECT_EQ(count(db, "pipeline"), "1");
    // deleting the survey area leaves the pipeline
    ASSERT_TRUE(host.key("F4")) << host.why().toStdString();
    EXPECT_FALSE(host.waitForBox("提示").isEmpty()) << host.why().toStdString();
    suitetest::spin(800);
    host.screenshot("delete-area-box");
    EXPECT_TRUE(host.clickBox("提示", 0)) << host.output().toStdString(); // "是否删除测区?"
    EXPECT_TRUE(suitetest::waitUntil([&] { return count(db, "surveyarea") == "0"; }, 20000))
        << host.output().toStdString();
    EXPECT_EQ(count(db, "pipeline"), "1");
    // the area tools start in the host's scene: drawing wants an area set
    // picked in the tree first; editing puts its hover picker on the view,
    // and both end with the host
    ASSERT_TRUE(host.key("F6")) << host.why().toStdString();
    EXPECT_TRUE(host.waitForLine("请选择一个指定的高后果区集！")) << host.output().toStdString();
    ASSERT_TRUE(host.key("F7")) << host.why().toStdString();
    ASSERT_FALSE(host.waitForLineStartingWith("命令：204 edit polygon  编辑高后果区").isEmpty())
        << host.output().toStdString();
    EXPECT_TRUE(host.quit()) << host.output().toStdString();
}

// The project's area set clicked in the tree, three clicks on the globe and
// a right click draw an area under it; named "测试区" (typed into the style
// window's name field, its "确定" clicked), it is stored with four
// vertices and listed in the tree.
TEST(InspectionPlugins, AnAreaDrawnOnTheGlobeIsStoredAndListed)
{
    TestDatabase db;
    ASSERT_TRUE(db.ok()) << db.why().toStdString();
    bool ok = false;
    QString error;
    db.query("insert into proj (name, dirpath) values ('巡检', ''); "
             "insert into pipeline (name, coor, fid, kmzstr) values ('西线', '0 0 0', -1, ''); "
             "insert into management (name, coor, kmzstr, fid) values ('第一管理处', '0 0 0', '', 1);",
             &ok, &error);
    ASSERT_TRUE(ok) << error.toStdString();

    Globehost host;
    ASSERT_TRUE(host.useDemoData()) << host.why().toStdString();
    ASSERT_TRUE(host.usePlugins({"Lineworks", qEnvironmentVariable("SUITE_BINARY_DIR") +
                                                  "/lib/inspectplugins/libTestInspect.so",
                                 qEnvironmentVariable("SUITE_BINARY_DIR") + "/lib/widgetplugins/libTestWidgets.so"}))
        << host.why().toStdString();
    host.useDatabase(db);
    host.set("hotkeys/F5", "992 widget_report"); // where the menus are
    host.set("hotkeys/F6", "203 draw polygon ");
    host.set("hotkeys/F7", "910 inspect_tree");
    host.set("hotkeys/F11", "917 inspect_items"); // where the tree's items are
    ASSERT_TRUE(host.start(QSize(1280, 800))) << host.why().toStdString();
    ASSERT_TRUE(host.waitForLine("提示：就绪")) << host.output().toStdString();
    // the project opened as a person opens it: 巡检 → 打开巡检工程…
    ASSERT_TRUE(host.openInspectionProject("F5", db.name())) << host.output().toStdString();
    // the office unfolded and its area set clicked
    QList<inspectiontree::TreeItem> items = inspectiontree::treeItems(host, "F11");
    ASSERT_NO_FATAL_FAILURE(inspectiontree::unfold(host, "F11", items, {{1, "西线"}, {2, "第一管理处"}, {18, "高后果区集"}}));
    const inspectiontree::TreeItem set = inspectiontree::findItem(items, "长输", 18, "高后果区集");
    ASSERT_TRUE(inspectiontree::clickOnScreen(host, set.rect.center())) << host.why().toStdString();
    suitetest::spin(400);
    ASSERT_TRUE(host.key("F6")) << host.why().toStdString();
    ASSERT_FALSE(host.waitForLineStartingWith("命令：203 draw polygon  添加高后果区").isEmpty())
        << host.output().toStdString();

    // the globe fills the middle of the 3D view
    const QRect r = host.windowRect();
    const QPoint centre(r.width() * 62 / 100, r.height() * 42 / 100);
    const QRect middle(centre - QPoint(60, 60), QSize(120, 120));
    ASSERT_FALSE(host.waitForScreen([&](const QImage& image) { return globehosttest::colourCount(image, middle) > 20; },
                                    60000)
                     .isNull())
        << host.output().toStdString();
    for (const QPoint& d : {QPoint(-30, -30), QPoint(30, -30), QPoint(30, 30)})
        ASSERT_TRUE(host.click(centre + d, 1)) << host.why().toStdString();
    ASSERT_TRUE(host.click(centre + QPoint(-30, 30), 3)) << host.why().toStdString();
    // the scene takes the clicks at its next frame: the outline is done
    // when the tool says so in the inspection log
    EXPECT_TRUE(suitetest::waitUntil([&] {
        QFile log(host.base + "/ptrllog.log");
        return log.open(QIODevice::ReadOnly) && log.readAll().contains("draw polygon: end");
    }, 20000)) << host.output().toStdString();
    // the style window: the name typed into its field, then "确定"
    ASSERT_FALSE(host.waitForWindow("longline_drawPolygondl").isEmpty()) << host.why().toStdString();
    ASSERT_TRUE(inspectiontree::clickWidget(host, inspectiontree::widgetOnScreen(host, "F5", "longline_dlg", "lineEdittitle")))
        << host.output().toStdString();
    ASSERT_TRUE(host.type("测试区")) << host.why().toStdString();
    host.screenshot("style-window");
    EXPECT_EQ(inspectiontree::widgetText(host, "F5", "longline_dlg", "lineEdittitle"), "测试区")
        << host.output().toStdString();
    ASSERT_TRUE(inspectiontree::clickWidget(host, inspectiontree::widgetOnScreen(host, "F5", "longline_dlg", "pushButton_OK")))
        << host.output().toStdString();

    QStringList polygon;
    EXPECT_TRUE(suitetest::waitUntil([&] {
        polygon = db.query("select polygon from specialpolygon where name='测试区'");
        return !polygon.isEmpty();
    }, 20000)) << host.output().toStdString();
    EXPECT_EQ(polygon.value(0).split(' ', Qt::SkipEmptyParts).value(0), "4") << polygon.join('\n').toStdString();
    ASSERT_TRUE(host.key("F7")) << host.why().toStdString();
    ASSERT_TRUE(host.waitForLine("提示：巡检树完")) << host.output().toStdString();
    // under the office's area set (the console also shows the typed name)
    EXPECT_TRUE(host.hasLine("提示：巡检树       测试区")) << host.output().toStdString();
    EXPECT_TRUE(host.quit()) << host.output().toStdString();
}

// 新建测区 and 删除测区 as a person uses them: the buttons clicked, each
// question answered in its box, the name typed into the form. A new
// project asks nothing; a second survey area replaces the first once the
// box is answered "确定" and the form "确定"; "取消" in the box or the form
// keeps it; deleting asks, and with nothing left asks nothing.
TEST(InspectionPlugins, TheSurveyAreaButtonsAskInBoxesAndStoreWhatTheFormSays)
{
    TestDatabase db;
    ASSERT_TRUE(db.ok()) << db.why().toStdString();
    bool ok = false;
    QString error;
    db.query("insert into proj (name, dirpath) values ('巡检', '');", &ok, &error);
    ASSERT_TRUE(ok) << error.toStdString();

    Globehost host;
    ASSERT_NO_FATAL_FAILURE(startWithProject(host, db, "Spillmark"));
    auto areas = [&] { return db.query("select name from surveyarea order by id"); };

    // the node form's name typed and its "确定" clicked
    auto nameForm = [&](const QString& name) {
        if (host.waitForWindow("ko_stationdlg").isEmpty())
            return false;
        const QMap<QString, QRect> form = inspectiontree::shownWidgets(host, "ko_stationdlg");
        return inspectiontree::clickWidget(host, form.value("lineEdit_stationname")) && host.type(name) &&
               inspectiontree::clickWidget(host, form.value("pushButton_OK")) &&
               suitetest::waitUntil([&] { return !host.running() || host.noBox("ko_stationdlg", 200); }, 10000);
    };
    auto asked = [&](const QString& question) {
        return host.waitForLine("示 myMessageBox label_Content " + question, 20000);
    };

    ASSERT_TRUE(host.clickToolButton("新建测区")) << host.why().toStdString();
    ASSERT_TRUE(nameForm("测区一")) << host.why().toStdString() << "\n" << host.output().toStdString();
    EXPECT_TRUE(suitetest::waitUntil([&] { return areas() == QStringList{"测区一"}; }, 10000))
        << areas().join(' ').toStdString();
    EXPECT_FALSE(host.hasLineContaining("示 myMessageBox")) << host.output().toStdString();

    // a second one replaces it
    ASSERT_TRUE(host.clickToolButton("新建测区")) << host.why().toStdString();
    EXPECT_TRUE(asked("测区数据已存在,是否删除测区再新建?")) << host.output().toStdString();
    ASSERT_TRUE(host.clickBox("提示", 0)) << host.why().toStdString();
    ASSERT_TRUE(nameForm("测区二")) << host.why().toStdString() << "\n" << host.output().toStdString();
    EXPECT_TRUE(suitetest::waitUntil([&] { return areas() == QStringList{"测区二"}; }, 10000))
        << areas().join(' ').toStdString();

    // declined in the box: no form, kept
    ASSERT_TRUE(host.clickToolButton("新建测区")) << host.why().toStdString();
    EXPECT_TRUE(asked("测区数据已存在,是否删除测区再新建?")) << host.output().toStdString();
    ASSERT_TRUE(host.clickBox("提示", 1)) << host.why().toStdString();
    EXPECT_TRUE(host.noBox("ko_stationdlg")) << host.why().toStdString();
    EXPECT_EQ(areas(), QStringList{"测区二"});
    // agreed, the form cancelled: kept
    ASSERT_TRUE(host.clickToolButton("新建测区")) << host.why().toStdString();
    ASSERT_TRUE(host.clickBox("提示", 0)) << host.why().toStdString();
    ASSERT_TRUE(cancelNodeForm(host, "survey-form")) << host.why().toStdString() << "\n" << host.output().toStdString();
    suitetest::spin(500);
    EXPECT_EQ(areas(), QStringList{"测区二"});

    // 删除测区: declined, then agreed; with nothing left nothing is asked
    ASSERT_TRUE(host.clickToolButton("删除测区")) << host.why().toStdString();
    EXPECT_TRUE(asked("是否删除测区?")) << host.output().toStdString();
    ASSERT_TRUE(host.clickBox("提示", 1)) << host.why().toStdString();
    suitetest::spin(500);
    EXPECT_EQ(areas(), QStringList{"测区二"});
    ASSERT_TRUE(host.clickToolButton("删除测区")) << host.why().toStdString();
    ASSERT_TRUE(host.clickBox("提示", 0)) << host.why().toStdString();
    EXPECT_TRUE(suitetest::waitUntil([&] { return areas().isEmpty(); }, 10000)) << areas().join(' ').toStdString();
    ASSERT_TRUE(host.clickToolButton("删除测区")) << host.why().toStdString();
    EXPECT_TRUE(host.noBox("提示", 3000)) << host.why().toStdString();
    EXPECT_TRUE(host.quit()) << host.output().toStdString();
}

// 数据库管理 as a person uses it once the project is open: the dialog's name
// typed with the keys, 新建 and 删除 clicked, each box answered by a click.
// A name that reads like SQL is taken literally (the mariadb client sees a
// database of exactly that name, and the one it names stays).
TEST(InspectionPlugins, TheDatabaseDialogMakesAndDropsTheDatabaseTyped)
{
    TestDatabase db;
    ASSERT_TRUE(db.ok()) << db.why().toStdString();
    bool ok = false;
    QString error;
    // a database of the run's server this test alone makes (names stop at 64 characters)
    const QString keep = QString("t_keep_%1").arg(QCoreApplication::applicationPid());
    const QString name = "`x`;DROP DATABASE " + keep + ";--";
    auto quoted = [](QString n) { return "`" + n.replace("`", "``") + "`"; };
    db.query("insert into proj (name, dirpath) values ('巡检', ''); drop database if exists " + quoted(name) +
                 "; create database if not exists " + quoted(keep) + ";",
             &ok, &error);
    ASSERT_TRUE(ok) << error.toStdString();
    auto databases = [&] { return db.query("show databases"); };

    Globehost host;
    ASSERT_NO_FATAL_FAILURE(startWithProject(host, db, "Dbadmin"));

    ASSERT_TRUE(host.clickToolButton("数据库管理")) << host.why().toStdString();
    ASSERT_FALSE(host.waitForWindow("ko_connectdbdlg").isEmpty()) << host.why().toStdString();
    const QMap<QString, QRect> dialog = inspectiontree::shownWidgets(host, "ko_managedb");
    ASSERT_TRUE(inspectiontree::clickWidget(host, dialog.value("comboBox_bds"))) << host.output().toStdString();
    QProcess::execute("xdotool", {"key", "ctrl+a", "BackSpace"}); // over the open database's name
    ASSERT_TRUE(host.type(name)) << host.why().toStdString();
    host.screenshot("database-dialog");
    // the box that says `text`: its "确定" clicked where the box has it
    // once shown a while (a click in its first moments can go unseen)
    auto answered = [&](const QString& text) {
        if (!host.waitForLine("示 myMessageBox label_Content " + text, 20000))
            return false;
        const QString box = host.waitForBox("提示");
        return inspectiontree::clickWidget(host, inspectiontree::shownWidgets(host, "myMessageBox").value("bt_ok")) &&
               suitetest::waitUntil([&] { return !host.running() || host.waitForBox("提示", 200) != box; }, 10000);
    };

    ASSERT_TRUE(inspectiontree::clickWidget(host, dialog.value("pushButton_new")));
    EXPECT_TRUE(answered("新建成功！")) << host.why().toStdString() << "\n" << host.output().toStdString();
    EXPECT_TRUE(databases().contains(name)) << databases().join('\n').toStdString();
    EXPECT_TRUE(databases().contains(keep));
    // the same name again is said, nothing else happens
    ASSERT_TRUE(inspectiontree::clickWidget(host, dialog.value("pushButton_new")));
    EXPECT_TRUE(answered(name + "数据库已存在！")) << host.why().toStdString() << "\n" << host.output().toStdString();
    // deleting drops that one only
    ASSERT_TRUE(inspectiontree::clickWidget(host, dialog.value("pushButton_delete")));
    EXPECT_TRUE(answered("是否删除数据库信息?")) << host.why().toStdString() << "\n" << host.output().toStdString();
    EXPECT_TRUE(answered("删除成功！")) << host.why().toStdString() << "\n" << host.output().toStdString();
    EXPECT_FALSE(databases().contains(name)) << databases().join('\n').toStdString();
    EXPECT_TRUE(databases().contains(keep));

    ASSERT_TRUE(inspectiontree::clickWidget(host, dialog.value("ButtonClose")));
    EXPECT_TRUE(suitetest::waitUntil([&] { return host.noBox("ko_connectdbdlg", 200); }, 10000));
    EXPECT_TRUE(host.quit()) << host.output().toStdString();
    db.query("drop database if exists " + quoted(name) + "; drop database if exists " + quoted(keep) + ";");
}
