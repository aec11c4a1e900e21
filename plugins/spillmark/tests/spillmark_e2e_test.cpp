// Spillmark's tool buttons in globehost, as its own process on the run's
// MariaDB, clicked as a person clicks them: 新建测区 makes the survey area
// through the oilfield window's form (its name typed) and its button stands
// released again once done; 管线仿真, 标记特殊面 and 标记特殊点 only toggle
// their buttons (pressed, then released: their pictures on the screen), ask
// nothing and store nothing. (The questions of 新建测区 and 删除测区,
// answered by clicks, are in inspection_plugins_e2e_test.)
#include "globehostharness.h"
#include "inspectiontree.h"
#include "testsupport.h"

#include <gtest/gtest.h>

namespace {

using globehosttest::Globehost;
using globehosttest::TestDatabase;

} // namespace

TEST(Spillmark, TheSurveyAreaButtonIsReleasedAfterItsRunAndTheOtherThreeOnlyToggle)
{
    TestDatabase db;
    ASSERT_TRUE(db.ok()) << db.why().toStdString();
    bool ok = false;
    QString error;
    db.query("insert into proj (name, dirpath) values ('巡检', '');", &ok, &error);
    ASSERT_TRUE(ok) << error.toStdString();
    auto areas = [&] { return db.query("select name from surveyarea order by id"); };

    Globehost host;
    ASSERT_TRUE(host.usePlugins({"Spillmark", qEnvironmentVariable("SUITE_BINARY_DIR") + "/lib/widgetplugins/libTestWidgets.so"}))
        << host.why().toStdString();
    host.useDatabase(db);
    host.useToolbarReport("F12");
    host.set("hotkeys/F5", "992 widget_report"); // where the menus are
    ASSERT_TRUE(host.start(QSize(1600, 900))) << host.why().toStdString();
    ASSERT_TRUE(host.waitForLine("提示：就绪")) << host.output().toStdString();
    ASSERT_TRUE(host.openInspectionProject("F5", db.name())) << host.output().toStdString();

    // A button's picture with the pointer away from it (no hover look).
    const QPoint away = QPoint(host.windowRect().width() / 2, host.windowRect().height() * 2 / 3);
    auto picture = [&](const QRect& button) {
        host.moveTo(away);
        suitetest::spin(400);
        return host.screenshot().copy(button);
    };

    const QRect survey = host.toolButton("新建测区");
    ASSERT_FALSE(survey.isEmpty()) << host.why().toStdString();
    const QImage released = picture(survey);
    ASSERT_TRUE(host.click(survey.center())) << host.why().toStdString();
    // a new project: no question, the form; its name typed and "确定"
    ASSERT_FALSE(host.waitForWindow("ko_stationdlg").isEmpty()) << host.why().toStdString();
    const QMap<QString, QRect> form = inspectiontree::shownWidgets(host, "ko_stationdlg");
    ASSERT_TRUE(inspectiontree::clickWidget(host, form.value("lineEdit_stationname"))) << host.output().toStdString();
    ASSERT_TRUE(host.type("测区一")) << host.why().toStdString();
    ASSERT_TRUE(inspectiontree::clickWidget(host, form.value("pushButton_OK")));
    EXPECT_TRUE(suitetest::waitUntil([&] { return areas() == QStringList{"测区一"}; }, 10000))
        << areas().join(' ').toStdString();
    EXPECT_FALSE(host.hasLineContaining("示 myMessageBox")) << host.output().toStdString();
    EXPECT_TRUE(suitetest::waitUntil([&] { return picture(survey) == released; }, 5000)) << "新建测区 stays pressed";

    EXPECT_FALSE(host.toolButton("管线仿真", "仿真出真实管线").isEmpty()) << host.why().toStdString();
    for (const char* name : {"管线仿真", "标记特殊面", "标记特殊点"}) {
        const QRect button = host.toolButton(name);
        ASSERT_FALSE(button.isEmpty()) << name << ": " << host.why().toStdString();
        const QImage before = picture(button);
        ASSERT_TRUE(host.click(button.center())) << host.why().toStdString();
        EXPECT_TRUE(suitetest::waitUntil([&] { return picture(button) != before; }, 5000)) << name << " not pressed";
        ASSERT_TRUE(host.click(button.center())) << host.why().toStdString();
        EXPECT_TRUE(suitetest::waitUntil([&] { return picture(button) == before; }, 5000)) << name << " not released";
        EXPECT_TRUE(host.noBox("提示", 500)) << name;
        EXPECT_TRUE(host.noBox("ko_stationdlg", 500)) << name;
    }
    EXPECT_FALSE(host.hasLineContaining("示 myMessageBox")) << host.output().toStdString();
    EXPECT_EQ(areas(), QStringList{"测区一"});
    EXPECT_TRUE(host.quit()) << host.output().toStdString();
}
