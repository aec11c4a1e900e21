// The three inspection plug-ins in globehost, as its own process on the
// run's MariaDB: they load, "201 New_MeasureArea" and "201 new pipeline "
// are two commands, and each reaches its own window: the first starts a
// new survey area (the oilfield window asks to replace the old one), the second a
// new pipeline; "202 Delete_MeasureArea" deletes the survey area. The host
// answers the windows' questions with "确定" and their dialogs as cancelled
// (no person at the host).
#include "globehostharness.h"
#include "testsupport.h"

#include <gtest/gtest.h>

namespace {

using globehosttest::Globehost;
using globehosttest::TestDatabase;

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
    ASSERT_TRUE(host.usePlugins({"Lineworks", "Dbadmin", "Spillmark",
                                 qEnvironmentVariable("SUITE_BINARY_DIR") + "/lib/inspectplugins/libTestInspect.so"}))
        << host.why().toStdString();
    host.useDatabase(db);
    host.set("hotkeys/F2", "201 New_MeasureArea");
    host.set("hotkeys/F3", "201 new pipeline ");
    host.set("hotkeys/F4", "202 Delete_MeasureArea");
    host.set("hotkeys/F5", "913 inspect_open");
    host.set("hotkeys/F6", "203 draw polygon ");
    host.set("hotkeys/F7", "204 edit polygon ");
    ASSERT_TRUE(host.start()) << host.why().toStdString();
    ASSERT_TRUE(host.waitForLine("提示：就绪")) << host.output().toStdString();
    for (const char* module : {"libDbadmin.so", "libLineworks.so", "libSpillmark.so"})
        EXPECT_TRUE(host.hasLineContaining(module)) << module << "\n" << host.output().toStdString();

    ASSERT_TRUE(host.key("F5")) << host.why().toStdString();
    ASSERT_TRUE(host.waitForLine("提示：巡检工程已打开")) << host.output().toStdString();

    // each 201 command starts its own window's replacement: the question of
    // that window only (answered "确定"); the dialog is cancelled, so the
    // old survey area and pipeline stay
    const QString surveyQuestion = "测区数据已存在,是否删除测区再新建?";
    const QString pipelineQuestion = "管线数据已存在,是否删除管线再新建?";
    ASSERT_TRUE(host.key("F2")) << host.why().toStdString();
    ASSERT_FALSE(host.waitForLineStartingWith("命令：201 New_MeasureArea 新建测区").isEmpty())
        << host.output().toStdString();
    EXPECT_TRUE(suitetest::waitUntil([&] { return host.output().contains(surveyQuestion); }, 20000))
        << host.output().toStdString();
    EXPECT_FALSE(host.output().contains(pipelineQuestion));
    ASSERT_TRUE(host.key("F3")) << host.why().toStdString();
    ASSERT_FALSE(host.waitForLineStartingWith("命令：201 new pipeline  新建管段").isEmpty())
        << host.output().toStdString();
    EXPECT_TRUE(suitetest::waitUntil([&] { return host.output().contains(pipelineQuestion); }, 20000))
        << host.output().toStdString();
    EXPECT_EQ(host.output().count(surveyQuestion), 1);
    EXPECT_EQ(count(db, "surveyarea"), "1");
    EXPECT_EQ(count(db, "pipeline"), "1");
    // deleting the survey area leaves the pipeline
    ASSERT_TRUE(host.key("F4")) << host.why().toStdString();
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
