// The host with the inspection context, without the globe: the context gets
// the main window and its three datasets, the windows whose makers are
// registered are docked (with 视图 entries) and the others leave no dock,
// their msg_* signals and the core's scene events reach the host's up-call
// table, a second host docks the same windows, and the project names it
// refuses on a real MariaDB.
//
// Two small windows stand in for the long-pipeline and anomaly windows here,
// registered with T3dFactory before the context exists, as the window layer
// registers its own.
#include "globehost.h"
#include "hostinspection.h"
#include "hostpointclouds.h"
#include "hostupcalls.h"
#include "localmariadb.h"
#include "testsupport.h"

#include <engine/IEngineContext.h>

#include <patrolcore/IPTRLContext.h>
#include <patrolcore/IWindows.h>
#include <patrolcore/KoItems.h>
#include <patrolcore/KoRecords.h>
#include <patrolcore/OsgDataSet.h>
#include <patrolcore/PipelineDataSet.h>
#include <patrolcore/InspectionDialogs.h>
#include <patrolcore/ko_linepathdlg.h>
#include <patrolcore/ko_login.h>
#include <QApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <QAction>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTreeWidget>

namespace {

LocalMariaDb* const g_db = LocalMariaDb::environment();

// Stands in for the long-pipeline window: lists the project's pipeline and
// its management units from the context's inspection database.
class TestStationWindow : public IDockWindow
{
    Q_OBJECT
public:
    TestStationWindow()
    {
        setWindowTitle(QStringLiteral("长输管线"));
        setWidget(tree = new QTreeWidget());
    }
    void InitDlg() override {}
    void clear() override { tree->clear(); }

    QTreeWidget* tree;

signals:
    void msg_ShowStationItem(Ko_StationItem& observation, std::string layer);
    void msg_SetKMZ(Ko_BasicNode& node);
    void notForTheHost(int);
};

class TestAVWindow : public IDockWindow
{
    Q_OBJECT
public:
    TestAVWindow() { setWindowTitle(QStringLiteral("异常列表")); }
    void InitDlg() override {}
    void clear() override {}
signals:
    void msg_undo(QString name);
};

// Registered before any context exists, as the window layer registers its makers.
const bool g_makers = [] {
    T3dFactory::RegisterMaker("StationWindow", [] { return static_cast<void*>(new TestStationWindow); });
    T3dFactory::RegisterMaker("AVWindow", [] { return static_cast<void*>(new TestAVWindow); });
    // The library's oilfield window is left out: a name whose maker makes nothing.
    T3dFactory::RegisterMaker("OilWindow", [] { return static_cast<void*>(nullptr); });
    return true;
}();

HostConfig testConfig()
{
    HostConfig config;
    config.globe = false;
    config.pluginFolder = suitetest::tempBase() + "/no-plugins";
    config.baseFolder = suitetest::tempBase();
    return config;
}

QMenu* menuOf(GlobeHost& host, const QString& title)
{
    for (QAction* a : host.menuBar()->actions())
        if (a->menu() && a->text() == title)
            return a->menu();
    return nullptr;
}

QStringList texts(const QList<QAction*>& actions)
{
    QStringList list;
    for (QAction* a : actions)
        list << a->text();
    return list;
}

} // namespace

TEST(HostInspection, DocksTheWindowsTheContextMadeAndRelaysTheirSignals)
{
    GlobeHost host(testConfig());
    host.start();
    IPTRLContext* context = IPTRLContext::Instance();
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->GetMainWidget(), &host);
    for (int type : {0, 1, 2})
        EXPECT_NE(context->GetDatasetManager()->GetDataset(type), nullptr) << type;

    auto* station = qobject_cast<TestStationWindow*>(context->GetStationWindow());
    auto* av = qobject_cast<TestAVWindow*>(context->GetAVWindow());
    ASSERT_TRUE(station && av);
    EXPECT_EQ(context->GetOilWindow(), nullptr); // no maker: no window, no dock
    // The layer tree, log and image windows come from the inspection library's own makers.
    QDockWidget* em = context->GetEMWindow();
    QDockWidget* msg = context->GetMsgWindow();
    QDockWidget* image = context->GetImageWindow();
    ASSERT_TRUE(em && msg && image);
    EXPECT_EQ(host.inspection()->docks(), QList<QDockWidget*>({station, em, av, msg, image}));
    EXPECT_EQ(station->parent(), &host);
    EXPECT_EQ(host.dockWidgetArea(station), Qt::LeftDockWidgetArea);
    EXPECT_EQ(host.dockWidgetArea(av), Qt::BottomDockWidgetArea);
    EXPECT_EQ(texts(menuOf(host, "视图")->actions()), QStringList({"控制台", "数据", "属性", "长输管线", "图层窗口", "异常列表", "日志窗口", "影像窗口"}));
    EXPECT_TRUE(host.consoleLines().contains("提示：巡检上下文已启动，停靠窗口 5 个"));

    // msg_* signals reach the up-call table: by signature, else by name
    std::string layer;
    int observation = 0;
    QString undone;
    HostUpcalls::instance().setRow("msg_ShowStationItem(Ko_StationItem&,std::string)", [&](const std::string&, void* o) {
        void** args = static_cast<void**>(o);
        observation = static_cast<Ko_StationItem*>(args[1])->id;
        layer = *static_cast<std::string*>(args[2]);
    });
    HostUpcalls::instance().setRow("msg_undo", [&](const std::string&, void* o) {
        undone = *static_cast<QString*>(static_cast<void**>(o)[1]);
    });
    Ko_StationItem item;
    item.id = 17;
    emit station->msg_ShowStationItem(item, "dsm");
    emit av->msg_undo(QStringLiteral("删除异常"));
    emit station->notForTheHost(3);
    const int from = host.consoleLines().size();
    Ko_BasicNode route("管线");
    emit station->msg_SetKMZ(route);
    EXPECT_EQ(observation, 17);
    EXPECT_EQ(layer, "dsm");
    EXPECT_EQ(undone, "删除异常");
    // the host answers the render-mode request; without a globe it says so
    EXPECT_EQ(host.consoleLines().mid(from), QStringList({"警告：没有地球，管线渲染方式未设置：管线"}));

    // the core replaces an observation's anomaly group: the scene follows
    osg::ref_ptr<osg::Group> mapNode = new osg::Group;
    HostUpcalls::instance().setSceneParent(mapNode);
    auto* scene = dynamic_cast<OsgDataSet*>(context->GetDatasetManager()->GetDataset(2));
    osg::ref_ptr<osg::Group> before = new osg::Group, after = new osg::Group, patches = new osg::Group;
    after->addChild(patches);
    patches->addChild(new osg::Group);
    patches->addChild(new osg::Group);
    mapNode->addChild(before);
    scene->addDiffMap(DiffKey{{item.id, before}}, item);
    scene->Setdiffgroup(item, after);
    ASSERT_EQ(mapNode->getNumChildren(), 1u);
    EXPECT_EQ(mapNode->getChild(0), after.get());
    EXPECT_EQ(host.consoleLines().last(), "提示：异常数：2");
    HostUpcalls::instance().setSceneParent(nullptr);
}

TEST(HostInspection, TheWindowsOutliveAHostAndDockInTheNext)
{
    QPointer<QDockWidget> station;
    {
        GlobeHost host(testConfig());
        host.start();
        station = host.inspection()->docks().value(0);
        ASSERT_TRUE(station);
        host.shutdown();
        EXPECT_EQ(IPTRLContext::Instance()->GetMainWidget(), nullptr);
    }
    ASSERT_TRUE(station); // the context's window, not the host's
    EXPECT_EQ(station->parent(), nullptr);
    GlobeHost again(testConfig());
    again.start();
    EXPECT_EQ(IPTRLContext::Instance()->GetMainWidget(), &again);
    EXPECT_EQ(again.inspection()->docks().value(0), station.data());
    EXPECT_EQ(station->parent(), &again);
    EXPECT_EQ(menuOf(again, "视图")->actions().size(), 8);
}

TEST(HostInspection, TheMainWindowTakesPointCloudsThroughItsSlot)
{
    // The clearance tools connect a QString signal by name to the main
    // window's slot addLiDARFile(QString); without the globe nothing loads.
    GlobeHost host(testConfig());
    host.start();
    QLineEdit sender;
    ASSERT_TRUE(QObject::connect(&sender, SIGNAL(textChanged(QString)), e3d::IEngineContext::Instance()->GetMainWindow(),
                                 SLOT(addLiDARFile(QString))));
    const QString missing = suitetest::tempBase() + "/missing.osgb";
    const QString present = suitetest::tempBase() + "/cloud.osgb";
    QFile file(present);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const int from = host.consoleLines().size();
    sender.setText(missing);
    sender.setText(present);
    EXPECT_EQ(host.consoleLines().mid(from),
              QStringList({"错误：点云文件不存在：" + missing, "警告：没有地球，点云未加载：" + present}));
    EXPECT_TRUE(host.pointClouds()->tables().layers.empty());
}

// Opening a project in the real windows, through the 巡检 menu, is shown by
// host_inspection_e2e_test; here the names the host refuses.
TEST(HostInspection, RefusesProjectsItCannotOpen)
{
    ASSERT_TRUE(g_db->running());
    const std::string name = LocalMariaDb::databaseFor().toStdString();
    {
        // without a server in the settings the host says so
        GlobeHost host(testConfig());
        host.start();
        EXPECT_FALSE(host.inspection()->openProject(QString::fromStdString(name)));
        EXPECT_TRUE(host.consoleLines().contains("警告：未配置数据库（设置文件 [database] host），无法打开巡检工程"));
    }
    HostConfig config = testConfig();
    config.database.host = g_db->host();
    config.database.port = g_db->port();
    config.database.user = g_db->adminUser();
    config.database.password = g_db->adminPassword();
    GlobeHost host(config);
    host.start();
    // logged on from the start: the tools that list projects see them
    // before the 巡检 menu is used
    auto* data = dynamic_cast<PipelineDataSet*>(IPTRLContext::Instance()->GetDatasetManager()->GetDataset(0));
    ASSERT_TRUE(data);
    EXPECT_FALSE(data->GetDatabases().empty());
    EXPECT_FALSE(host.inspection()->openProject("mysql"));
    EXPECT_FALSE(host.inspection()->openProject("no_such_project"));
    EXPECT_TRUE(host.consoleLines().contains("警告：无法打开巡检工程：no_such_project"));
    for (const QString& line : host.consoleLines())
        EXPECT_FALSE(line.contains(g_db->adminPassword())) << line.toStdString();
}

#include "host_inspection_test.moc"

// The host puts the inspection dialogs behind the windows' hooks, the login
// starting from the settings file's database values.
TEST(HostInspection, InstallsTheDialogsWithTheLoginFromTheSettings)
{
    HostConfig config = testConfig();
    config.database.host = "db.example";
    config.database.user = "inspector";
    config.database.password = "from-settings";
    config.database.port = 3307;
    GlobeHost host(config);
    host.start();
    const ko_login::Presets p = ko_login::CurrentPresets();
    EXPECT_EQ(p.host, QStringLiteral("db.example"));
    EXPECT_EQ(p.user, QStringLiteral("inspector"));
    EXPECT_EQ(p.password, QStringLiteral("from-settings"));
    EXPECT_EQ(p.port, 3307);
    // A hook answers with the real dialog now: cancelled through its title bar.
    bool shown = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* d = qobject_cast<ko_linepathdlg*>(QApplication::activeModalWidget())) {
            shown = true;
            d->m_titleBar->signalButtonCloseClicked();
        }
    });
    poll.start(10);
    const ptrl::PathDialogResult r = ptrl::RunPathDialog(&host, "/l/a.kml");
    EXPECT_TRUE(shown);
    EXPECT_FALSE(r.accepted);
    host.shutdown();
}

// Without a server in the settings, 打开巡检工程… asks for one in the
// login dialog; after a good login the server's projects are listed
// (closed here: nothing is opened).
TEST(HostInspection, ChoosingAProjectWithoutSettingsLogsInFirst)
{
    ASSERT_TRUE(g_db->running());
    GlobeHost host(testConfig());
    host.start();
    ko_login::Presets presets;
    presets.host = "127.0.0.1";
    presets.user = g_db->adminUser();
    presets.password = g_db->adminPassword();
    presets.port = g_db->port();
    const ko_login::Presets before = ko_login::SetPresets(presets);
    // the context outlives the hosts of earlier tests: start unconnected
    PipelineDataSet* db = PipelineDataSet::Current();
    ASSERT_TRUE(db);
    db->conncetMySql("127.0.0.1", "nobody", "none", 1);
    ASSERT_FALSE(db->GetConncetSqlState(1));
    bool loginShown = false, listShown = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* d = qobject_cast<ko_login*>(modal)) {
            loginShown = true;
            d->bt_login->click();
        } else if (modal && modal->inherits("QInputDialog")) {
            listShown = true;
            static_cast<QDialog*>(modal)->reject();
        }
    });
    poll.start(10);
    QAction* choose = nullptr;
    for (QAction* a : host.menuBar()->actions())
        if (a->menu() && a->text() == QStringLiteral("巡检"))
            for (QAction* b : a->menu()->actions())
                if (b->text() == QStringLiteral("打开巡检工程…"))
                    choose = b;
    ASSERT_TRUE(choose);
    choose->trigger();
    poll.stop();
    ko_login::SetPresets(before);
    EXPECT_TRUE(loginShown);
    EXPECT_TRUE(listShown || host.consoleLines().contains("警告：服务器上没有巡检工程"))
        << host.consoleLines().join("\n").toStdString();
    host.shutdown();
}
