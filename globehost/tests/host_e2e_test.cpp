// globehost as its own process under Xvfb, driven as a user drives it through
// the plug-ins' harness (testing/globehost): its settings file in its base
// folder names the demo data, the test plug-ins and the test's database on
// the run's MariaDB; a click on a tool button starts the tool (console lines,
// a magenta mark on the globe read back from the screen), hot keys start
// commands, the globe draws, Ctrl+Q quits cleanly, and the database password
// shows nowhere. A settings file naming what is not there gets console lines,
// and the host runs on.
#include "demodata.h"
#include "globehostharness.h"
#include "localmariadb.h"

#include <gtest/gtest.h>

using globehosttest::Globehost;
using globehosttest::TestDatabase;

TEST(GlobehostEndToEnd, ClickHotKeysDatabaseScreenAndCleanExit)
{
    TestDatabase db;
    ASSERT_TRUE(db.ok()) << db.why().toStdString();
    Globehost host;
    ASSERT_TRUE(host.useDemoData()) << host.why().toStdString();
    ASSERT_TRUE(host.usePlugins({"TestTools", "TestNoCreate", "TestBroken"})) << host.why().toStdString();
    host.useDatabase(db);
    host.set("user/name", "测试员");
    host.set("hotkeys/F5", "2 z");
    host.set("hotkeys/F6", "nope 1");
    ASSERT_TRUE(host.start(QSize(1600, 900))) << host.why().toStdString();
    ASSERT_TRUE(host.waitForLine("提示：就绪")) << host.output().toStdString();
    EXPECT_TRUE(host.hasLineContaining("提示：数据库已连接：admin@127.0.0.1:"));
    EXPECT_TRUE(host.hasLine("提示：地球已启动，数据目录：" + host.base + "/data"));
    EXPECT_TRUE(host.hasLineContaining("坐标系=WGS 84 数据库=有 地球=有"));
    EXPECT_TRUE(host.hasLineContaining("用户=测试员"));
    EXPECT_TRUE(host.hasLineContaining("错误：插件 libTestBroken.so 加载失败："));
    EXPECT_TRUE(host.hasLine("提示：已加载 libTestNoCreate.so（没有 Create）"));

    // The window at its full size, and the globe drawn in the 3D view (the
    // middle of the window, right of the docks): many colours, not one.
    const QRect view(600, 200, 600, 300);
    const QImage drawn =
        host.waitForScreen([&](const QImage& image) { return globehosttest::colourCount(image, view) > 64; });
    EXPECT_FALSE(drawn.isNull()) << "a blank globe";
    EXPECT_EQ(host.screenshot("globe").size(), QSize(1600, 900));

    // The user finds the green tool button and clicks it.
    const QRect button = host.waitForColour(qRgb(0, 255, 0), 32 * 32);
    ASSERT_FALSE(button.isEmpty()) << host.why().toStdString();
    EXPECT_EQ(globehosttest::countColour(host.screenshot(), qRgb(255, 0, 255)), 0);
    ASSERT_TRUE(host.click(button.center())) << host.why().toStdString();
    ASSERT_TRUE(host.waitForLine("命令：10 a 标记A")) << host.output().toStdString();
    ASSERT_TRUE(host.waitForLine("提示：激活 10 a"));
    const QRect mark = host.waitForColour(qRgb(255, 0, 255), 100 * 100);
    EXPECT_GT(mark.width(), 100) << "no magenta mark on the globe";

    // Hot keys, typed on the keyboard.
    ASSERT_TRUE(host.key("F5")) << host.why().toStdString();
    EXPECT_TRUE(host.waitForLine("数据库：admin@127.0.0.1 " + db.name())) << host.output().toStdString();
    ASSERT_TRUE(host.key("F6"));
    EXPECT_TRUE(host.waitForLine("错误：无效的命令 \"nope 1\""));

    EXPECT_TRUE(host.quit()) << host.output().toStdString();
    EXPECT_FALSE(host.output().contains(db.server().adminPassword()));
}

// A settings file naming a database the server does not have, and a plug-in
// folder and a data folder that are not there: a console line for each, and
// the host runs on.
TEST(GlobehostEndToEnd, MissingDatabaseAndPluginFolderAreSaidAndTheHostRunsOn)
{
    TestDatabase db;
    ASSERT_TRUE(db.ok()) << db.why().toStdString();
    Globehost host;
    host.useDatabase(db);
    host.set("database/name", "no_such_database");
    host.set("paths/plugins", "no-such-plugins");
    host.set("paths/data", "no-such-data");
    host.set("hotkeys/F6", "nope 1");
    ASSERT_TRUE(host.start()) << host.why().toStdString();
    const QString database = host.waitForLineStartingWith("警告：数据库连接失败：");
    EXPECT_TRUE(database.contains("no_such_database")) << host.output().toStdString();
    EXPECT_FALSE(database.contains(db.server().adminPassword()));
    EXPECT_TRUE(host.waitForLine("警告：数据目录不存在：" + host.base + "/no-such-data，地球没有地图"))
        << host.output().toStdString();
    EXPECT_TRUE(host.waitForLine("警告：插件目录不存在：" + host.base + "/no-such-plugins")) << host.output().toStdString();
    ASSERT_TRUE(host.waitForLine("提示：就绪")) << host.output().toStdString();
    // One line about the database, and no database made on the server.
    EXPECT_EQ(host.lines().filter("数据库").size(), 1) << host.output().toStdString();
    EXPECT_EQ(db.query("SHOW DATABASES LIKE 'no_such_database'"), QStringList());
    // It still takes the user's keys.
    ASSERT_TRUE(host.key("F6")) << host.why().toStdString();
    EXPECT_TRUE(host.waitForLine("错误：无效的命令 \"nope 1\"")) << host.output().toStdString();
    EXPECT_TRUE(host.quit()) << host.output().toStdString();
}

// The plug-ins' shared tables: on an empty database of its settings the host
// makes them at start-up and says so.
TEST(GlobehostEndToEnd, TheHostMakesTheSharedTables)
{
    TestDatabase db(QStringLiteral("/nonexistent/no-schema"));
    ASSERT_TRUE(db.ok()) << db.why().toStdString();
    ASSERT_TRUE(db.scripts().isEmpty());
    Globehost host;
    host.useDatabase(db);
    ASSERT_TRUE(host.start()) << host.why().toStdString();
    const QString made = host.waitForLineStartingWith("提示：数据库表已就绪：");
    EXPECT_TRUE(made.startsWith("提示：数据库表已就绪：8 个脚本，")) << host.output().toStdString();
    EXPECT_EQ(db.query("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA='" + db.name() +
                       "' AND TABLE_NAME IN ('jk_result','airport_info','pc_users','bookmark','stationitem')"),
              QStringList{"5"});
    EXPECT_TRUE(host.quit()) << host.output().toStdString();
}

// Started as the README starts it, on the demo data as its script makes it,
// with no settings file: it starts clean, without a warning or an error.
TEST(GlobehostEndToEnd, TheReadmeStartIsClean)
{
    Globehost host;
    ASSERT_TRUE(hosttest::makeDemoData(host.base + "/globe-data"));
    ASSERT_TRUE(host.start(QSize(480, 360), {"--data", host.base + "/globe-data"})) << host.why().toStdString();
    ASSERT_TRUE(host.waitForLine("提示：就绪")) << host.output().toStdString();
    EXPECT_TRUE(host.quit()) << host.output().toStdString();
    EXPECT_FALSE(QFile::exists(host.base + "/globehost.ini"));
    EXPECT_FALSE(host.hasLineContaining("警告")) << host.output().toStdString();
    EXPECT_FALSE(host.hasLineContaining("错误")) << host.output().toStdString();
    EXPECT_FALSE(host.output().contains("distance.xml")) << host.output().toStdString();
}
