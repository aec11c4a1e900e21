// The host in-process, without the globe: context filled before plug-ins
// load, one console line per module, tool bars in key byte order, clicks and
// hot keys starting tools, status tips, the object tree, and shut-down.
#include "datatree.h"
#include "hosttest.h"
#include "testsupport.h"

#include <engine/IEngineContext.h>
#include <engine/IObjectProperty.h>
#include <engine/IOsgtWindow.h>
#include <engine/SceneHubLink.h>

#include <gtest/gtest.h>

#include <QProcess>
#include <QStatusBar>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>

using namespace hosttest;

namespace {

// Both kinds of call go into one list, so a test can check their order among each other.
struct RecordingHub : e3d::ISceneHubLink
{
    void Cmd(const std::string& name) override { calls << "cmd " + QString::fromStdString(name); }
    void Push(const std::string& text) override { calls << "push " + QString::fromStdString(text); }
    QStringList calls;
};

// The settings the tests share: no globe, the test plug-ins and a temporary base folder. No
// database is set, and the tests expect the host to say so.
HostConfig testConfig()
{
    HostConfig config;
    config.globe = false;
    config.pluginFolder = testPlugins();
    config.userName = "tester";
    config.baseFolder = suitetest::tempBase();
    return config;
}

// The console lines written since `from`.
QStringList linesSince(GlobeHost& host, int from)
{
    // Pass the number of lines noted before the action. If nothing was written since, the list is
    // empty.
    return host.consoleLines().mid(from);
}

} // namespace

TEST(Host, FillsTheContextBeforeAnyPlugInLoadsAndReportsEachModuleOnce)
{
    GlobeHost host(testConfig());
    host.start();
    const QStringList lines = host.consoleLines();
    EXPECT_TRUE(lines.contains("提示：上下文 主窗口=有 用户=tester 数据树=有 三维窗口=有 坐标系=WGS 84 数据库=无 地球=无"))
        << lines.join("\n").toStdString();
    // filter() finds the name anywhere in a line, so a second mention of a module in any message
    // fails this.
    for (const char* module : {"libTestBroken.so", "libTestNoCreate.so", "libTestTools.so"})
        EXPECT_EQ(lines.filter(module).size(), 1) << module;
    // Only the start is compared, as the loader's reason follows the colon. The modules expected
    // below show that a failed load does not stop the others.
    EXPECT_TRUE(lines.filter("libTestBroken.so").first().startsWith("错误：插件 libTestBroken.so 加载失败："));
    EXPECT_TRUE(lines.contains("提示：已加载 libTestNoCreate.so（没有 Create）"));
    EXPECT_TRUE(lines.contains("提示：已加载插件 libTestTools.so"));

    e3d::IEngineContext* context = e3d::IEngineContext::Instance();
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->GetMainWindow(), &host);
    // A static_cast checks nothing at run time, so the host must really have put a DataTreePanel
    // there.
    auto* tree = static_cast<e3d::DataTreePanel*>(context->GetDataTree());
    EXPECT_EQ(tree->treeWidget()->topLevelItem(4)->text(0), "模型");
    EXPECT_EQ(host.centralWidget(), static_cast<QWidget*>(context->GetOsgWindow()));
}

TEST(Host, ToolBarsFollowTheByteOrderOfTheKeys)
{
    GlobeHost host(testConfig());
    host.start();
    QStringList shown;
    for (QToolButton* b : toolButtons(host))
        shown << QString::fromStdString(keyOf(b));

    QProcess sort;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The C locale makes sort compare bytes. Other locales may pass over blanks and order the keys
    // differently.
    env.insert("LC_ALL", "C");
    sort.setProcessEnvironment(env);
    sort.start("sort", QStringList());
    sort.write(QStringList({"2 z", "10 a ", "1000 x", "101 y", "10 a"}).join('\n').toUtf8() + '\n');
    // sort writes nothing before its input ends, so without this the wait below would time out.
    sort.closeWriteChannel();
    ASSERT_TRUE(sort.waitForFinished());
    const QStringList sorted = QString::fromUtf8(sort.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    EXPECT_EQ(shown, sorted);
    // A blank (0x20) sorts before "0" (0x30), so "10 a" precedes "1000 x", and "2 z" is last
    // although 2 is the smallest number. "10 a" and "10 a " are two separate keys.
    EXPECT_EQ(shown, QStringList({"10 a", "10 a ", "1000 x", "101 y", "2 z"}));
}

TEST(Host, ClicksStartToolsOneAfterTheOther)
{
    RecordingHub hub;
    // Installed before the host exists, so calls made while plug-ins load would be recorded too.
    e3d::SceneHubLink::Install(&hub);
    GlobeHost host(testConfig());
    host.show();
    host.start();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    QToolButton* mark = buttonOf(host, "10 a");
    QToolButton* x = buttonOf(host, "1000 x");
    ASSERT_TRUE(mark && x);

    // Start-up has already written lines, and only those after this point are compared.
    const int from = host.consoleLines().size();
    QTest::mouseClick(mark, Qt::LeftButton);
    EXPECT_TRUE(mark->isChecked());
    EXPECT_EQ(host.statusBar()->currentMessage(), "标记A：已显示");
    QTest::mouseClick(x, Qt::LeftButton);
    QTest::mouseClick(x, Qt::LeftButton); // the current tool again
    // The command is reported first, then the old tool is stopped, then the new one started.
    // Clicking the current tool stops and restarts it and does not switch it off.
    const QStringList want = {"命令：10 a 标记A",  "提示：激活 10 a",   "命令：1000 x 工具X", "提示：停用 10 a",
                              "提示：激活 1000 x", "命令：1000 x 工具X", "提示：停用 1000 x", "提示：激活 1000 x"};
    EXPECT_EQ(linesSince(host, from), want);
    EXPECT_FALSE(mark->isChecked()); // its Deactive said isrun(false)
    EXPECT_EQ(hub.calls, QStringList({"cmd testmark", "push showmark", "push hidemark"}));
    // The link holds a pointer to the local hub, so it is cleared before the hub goes out of
    // scope.
    e3d::SceneHubLink::Install(nullptr);
}

TEST(Host, HotKeysStartTheirCommands)
{
    HostConfig config = testConfig();
    // One key for each outcome: a tool that starts, a command nobody registered, and a command
    // that needs a database.
    config.hotKeys = {{QKeySequence("F6"), "101 y"}, {QKeySequence("F7"), "nope 1"}, {QKeySequence("F8"), "2 z"}};
    GlobeHost host(config);
    host.show();
    host.start();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    const int from = host.consoleLines().size();
    host.activateWindow();
    // Shortcuts work only in the active window, so the keys have to wait for this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    for (Qt::Key key : {Qt::Key_F6, Qt::Key_F7, Qt::Key_F8})
        QTest::keyClick(host.windowHandle(), key);
    // The same error without a key press: the check is in the command path, not in the hot keys.
    e3d::MessageCenter::OnCommand("nope");
    const QStringList want = {"命令：101 y 工具Y", "提示：激活 101 y", "错误：无效的命令 \"nope 1\"", "命令：2 z 数据库",
                              "警告：未配置数据库", "错误：无效的命令 \"nope\""};
    EXPECT_EQ(linesSince(host, from), want);
}

TEST(Host, TheObjectTreeListensToPlugIns)
{
    GlobeHost host(testConfig());
    host.start();
    e3d::IObjectProperty* bridge = e3d::IEngineContext::Instance()->GetObjectProperty();
    DataTree* tree = host.dataTree();
    bridge->emitAddModelItem("房屋");
    bridge->emitAddJKItem("净空1");
    bridge->emitAddTreeItem("标签1", "组1");
    bridge->emitAddTreeItem("标签2", "");
    EXPECT_EQ(tree->group("模型")->child(0)->text(0), "房屋");
    EXPECT_EQ(tree->group("净空模型")->childCount(), 1);
    EXPECT_EQ(tree->group("标注")->child(0)->text(0), "组1");
    EXPECT_EQ(tree->group("标注")->child(0)->child(0)->text(0), "标签1");
    // Removal goes by the names used for adding, and a label needs its group as well.
    bridge->emitRemoveJKItem("净空1");
    bridge->emitRemoveTreeItem("标签1", "组1");
    EXPECT_EQ(tree->group("净空模型")->childCount(), 0);
    // The label is gone but its group's node stays, or child(0) would not be 组1. Only the clearing
    // below removes the groups.
    EXPECT_EQ(tree->group("标注")->child(0)->childCount(), 0);
    bridge->emitClearTreeItem();
    EXPECT_EQ(tree->group("标注")->childCount(), 0);

    // Making an item current is enough to fill the property panel: the name in row 0, the group in
    // row 1.
    tree->treeWidget()->setCurrentItem(tree->group("模型")->child(0));
    auto* panel = static_cast<QTableWidget*>(e3d::IEngineContext::Instance()->GetPanelObject());
    EXPECT_EQ(panel->item(0, 1)->text(), "房屋");
    EXPECT_EQ(panel->item(1, 1)->text(), "模型");
}

TEST(Host, ShutsDownInReverseOrder)
{
    {
        GlobeHost host(testConfig());
        host.start();
        // Leaves a tool active, so the check that none is active after shutdown() has something to
        // prove.
        QTest::mouseClick(buttonOf(host, "10 a"), Qt::LeftButton);
        host.shutdown();
        EXPECT_TRUE(e3d::MessageCenter::commandMap.empty());
        EXPECT_EQ(e3d::MessageCenter::GetActiveTool(), nullptr);
        EXPECT_EQ(e3d::IEngineContext::Instance(), nullptr);
        host.shutdown(); // once only
    }
    // A later host starts afresh.
    GlobeHost again(testConfig());
    again.start();
    EXPECT_NE(e3d::IEngineContext::Instance(), nullptr);
    // The map is static and outlives a host. Five entries, one for each tool button, show that it
    // was filled again.
    EXPECT_EQ(e3d::MessageCenter::commandMap.size(), 5u);
}
