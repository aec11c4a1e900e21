#include "hostinspection.h"

#include "hostupcalls.h"

#include <engine/Console.h>

#include <patrolcore/IPTRLContext.h>
#include <scenehub/Scenehub.h>
#include <patrolcore/IWindows.h>
#include <patrolcore/InspectionServices.h>
#include <patrolcore/InstallInspectionDialogs.h>
#include <patrolcore/KoTreeWindow.h>
#include <patrolcore/ko_login.h>
#include <patrolcore/PipelineDataSet.h>

#include <framekit/myMessageBox.h>

#include <QApplication>
#include <QDockWidget>
#include <QInputDialog>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMetaMethod>
#include <QThread>

#include <functional>

namespace {

e3d::Console* console()
{
    return e3d::Console::Instance();
}

// Hands every signal connected to it to the up-call table, with the
// signal's argument array as the object (args[1] is the first argument).
// Connected by index, as QSignalSpy does, so any signature fits.
class SignalRelay : public QObject
{
public:
    explicit SignalRelay(QObject* parent) : QObject(parent) {}

    bool relay(QObject* sender, const QMetaMethod& signal)
    {
        const int slot = QObject::staticMetaObject.methodCount() + int(m_signals.size());
        if (!QMetaObject::connect(sender, signal.methodIndex(), this, slot, Qt::DirectConnection))
            return false;
        m_signals.push_back(signal);
        return true;
    }

    int qt_metacall(QMetaObject::Call call, int id, void** args) override
    {
        id = QObject::qt_metacall(call, id, args);
        if (id < 0 || call != QMetaObject::InvokeMetaMethod)
            return id;
        if (id < int(m_signals.size())) {
            const QMetaMethod& signal = m_signals[size_t(id)];
            HostUpcalls& table = HostUpcalls::instance();
            const std::string signature = signal.methodSignature().toStdString();
            table.answer(table.hasRow(signature) ? signature : signal.name().toStdString(), std::string(), args);
        }
        return -1;
    }

private:
    std::vector<QMetaMethod> m_signals;
};

PipelineDataSet* inspectionDatabase()
{
    IPTRLContext* context = IPTRLContext::Instance();
    IDataManager* data = context ? context->GetDatasetManager() : nullptr;
    return data ? dynamic_cast<PipelineDataSet*>(data->GetDataset(PipelineDataSetType)) : nullptr;
}

bool isSystemDatabase(const std::string& name)
{
    const QString n = QString::fromStdString(name).toLower();
    return n == "mysql" || n == "sys" || n == "information_schema" || n == "performance_schema";
}

} // namespace

HostInspection::HostInspection(QMainWindow* window, const DatabaseSettings& database)
    : m_window(window), m_database(database)
{
}

HostInspection::~HostInspection()
{
    shutdown();
}

void HostInspection::start()
{
    if (m_started)
        return;
    m_started = true;
    IPTRLContext::InitPTRLContext();
    IPTRLContext* context = IPTRLContext::Instance();
    context->SetMainWidget(m_window);
    ptrl::InstallInspectionDialogs();
    // The login dialog starts from the settings file's [database] values.
    ko_login::Presets login;
    if (!m_database.host.isEmpty())
        login.host = m_database.host;
    if (!m_database.user.isEmpty())
        login.user = m_database.user;
    login.password = m_database.password;
    login.port = m_database.port;
    ko_login::SetPresets(login);
    if (IDataManager* data = context->GetDatasetManager())
        for (int type : {PipelineDataSetType, ParaSetType, OsgDataSetType})
            data->CreateDataset(type); // false when an earlier host made it: it stays
    // Logged on from the start with the settings' server, so that the tools
    // that list or make projects (Dbadmin) work before the 巡检 menu is used.
    if (!m_database.host.isEmpty())
        connectServer();

    for (QAction* a : m_window->menuBar()->actions())
        if (a->menu() && a->text() == QStringLiteral("视图"))
            m_viewMenu = a->menu();
    m_relay = new SignalRelay(this);
    dock(context->GetStationWindow(), Qt::LeftDockWidgetArea);
    dock(context->GetOilWindow(), Qt::LeftDockWidgetArea);
    dock(context->GetEMWindow(), Qt::LeftDockWidgetArea);
    dock(context->GetAVWindow(), Qt::BottomDockWidgetArea);
    dock(context->GetMsgWindow(), Qt::BottomDockWidgetArea);
    dock(context->GetImageWindow(), Qt::RightDockWidgetArea);
    // The project trees and the layer tree share one place as tabs, the
    // long-pipeline tree in front; the image window waits hidden until the
    // user or a tool opens it (视图 menu), so the globe keeps the middle.
    QList<QDockWidget*> trees;
    for (QDockWidget* w : {static_cast<QDockWidget*>(context->GetStationWindow()),
                           static_cast<QDockWidget*>(context->GetOilWindow()),
                           static_cast<QDockWidget*>(context->GetEMWindow())})
        if (w && m_docks.contains(w))
            trees << w;
    for (int i = 1; i < trees.size(); ++i)
        m_window->tabifyDockWidget(trees.first(), trees[i]);
    if (!trees.isEmpty())
        trees.first()->raise();
    // The anomaly table and the log share the bottom place as tabs, wide
    // enough for the table's six columns.
    QDockWidget* table = context->GetAVWindow();
    QDockWidget* log = context->GetMsgWindow();
    if (table && log && m_docks.contains(table) && m_docks.contains(log)) {
        m_window->tabifyDockWidget(table, log);
        table->raise();
    }
    if (table && m_docks.contains(table))
        m_window->resizeDocks({table}, {640}, Qt::Horizontal);
    if (QDockWidget* image = context->GetImageWindow())
        if (m_docks.contains(image))
            image->hide();

    // The core's message boxes (and those of the plug-ins that use its
    // service) are the desktop's Framekit boxes: the person's answer goes
    // back. The core calls this on the GUI thread only.
    ptrl::SetMessageBoxHandler([this](QWidget* parent, const std::string& title, const std::string& text,
                                      ptrl::MessageType type, ptrl::MessageButtonType buttons) {
        return myMessageBox::showMyMessageBox(parent ? parent : m_window, QString::fromStdString(title),
                                              QString::fromStdString(text), MessageType(type),
                                              ::MessageButtonType(buttons), true);
    });

    // The core's scene events reach the host's table on the GUI thread; a
    // poster on another thread waits, so the object it passes stays alive.
    ptrl::SetSceneEventHandler([](const std::string& command, const std::string& argument, void* object) {
        QObject* app = QCoreApplication::instance();
        if (!app || QThread::currentThread() == app->thread())
            HostUpcalls::instance().answer(command, argument, object);
        else
            QMetaObject::invokeMethod(
                app, [&] { HostUpcalls::instance().answer(command, argument, object); },
                Qt::BlockingQueuedConnection);
    });

    m_menu = m_window->menuBar()->addMenu(QStringLiteral("巡检"));
    m_menu->setObjectName("inspectionMenu");
    m_menu->addAction(QStringLiteral("打开巡检工程…"), this, &HostInspection::chooseProject);
    console()->Prompt("巡检上下文已启动，停靠窗口 " + std::to_string(m_docks.size()) + " 个");
}

void HostInspection::dock(QDockWidget* window, int area)
{
    if (!window)
        return; // its maker is not registered: no dock
    if (window->objectName().isEmpty())
        window->setObjectName(QStringLiteral("inspection:") + window->metaObject()->className());
    m_window->addDockWidget(Qt::DockWidgetArea(area), window);
    window->show();
    if (m_viewMenu)
        m_viewMenu->addAction(window->toggleViewAction());
    m_docks << window;
    relaySignals(window);
}

void HostInspection::relaySignals(QObject* window)
{
    const QMetaObject* meta = window->metaObject();
    for (int i = 0; i < meta->methodCount(); ++i) {
        const QMetaMethod m = meta->method(i);
        if (m.methodType() == QMetaMethod::Signal && m.name().startsWith("msg_"))
            static_cast<SignalRelay*>(m_relay)->relay(window, m);
    }
}

QList<QDockWidget*> HostInspection::docks() const
{
    QList<QDockWidget*> list;
    for (const QPointer<QDockWidget>& d : m_docks)
        if (d)
            list << d.data();
    return list;
}

void HostInspection::shutdown()
{
    if (!m_started)
        return;
    m_started = false;
    ptrl::SetSceneEventHandler(nullptr);
    ptrl::SetMessageBoxHandler(nullptr);
    // The windows belong to the context, which outlives this window.
    for (const QPointer<QDockWidget>& d : m_docks) {
        if (!d)
            continue;
        m_window->removeDockWidget(d);
        d->hide();
        d->setParent(nullptr);
        if (m_viewMenu)
            m_viewMenu->removeAction(d->toggleViewAction());
    }
    m_docks.clear();
    delete m_relay; // its connections go with it
    m_relay = nullptr;
    if (IPTRLContext* context = IPTRLContext::Instance())
        if (context->GetMainWidget() == m_window)
            context->SetMainWidget(nullptr);
}

bool HostInspection::connectServer()
{
    PipelineDataSet* db = inspectionDatabase();
    if (!db)
        return false;
    if (db->GetConncetSqlState(1))
        return true;
    const DatabaseSettings& s = m_database;
    if (s.host.isEmpty()) {
        console()->Warning("未配置数据库（设置文件 [database] host），无法打开巡检工程");
        return false;
    }
    if (!db->conncetMySql(s.host.toStdString(), s.user.toStdString(), s.password.toStdString(), s.port)) {
        console()->Warning("巡检数据库服务器连接失败：" +
                           QStringLiteral("%1@%2:%3").arg(s.user, s.host).arg(s.port).toStdString());
        return false;
    }
    return true;
}

bool HostInspection::openProject(const QString& database)
{
    if (!m_started || !connectServer())
        return false;
    PipelineDataSet* db = inspectionDatabase();
    const std::string name = database.toStdString();
    if (name.empty() || isSystemDatabase(name) || !db->connectdb(name)) {
        console()->Warning("无法打开巡检工程：" + name);
        return false;
    }
    // Both project windows list the selected database's project: the
    // long-pipeline window its pipeline, the oilfield window its survey area.
    IPTRLContext* context = IPTRLContext::Instance();
    int opened = 0, failed = 0;
    for (IDockWindow* window : {context->GetStationWindow(), context->GetOilWindow()}) {
        auto* tree = dynamic_cast<KoTreeWindow*>(window);
        if (!tree)
            continue;
        tree->OpenProj() ? ++opened : ++failed;
    }
    if (failed) {
        console()->Warning("巡检工程 " + name + " 未能打开");
        return false;
    }
    console()->Prompt("已打开巡检工程：" + name + (opened ? std::string() : std::string("（没有工程窗口）")));
    return true;
}

// The person names the server in the login dialog, which starts from the
// settings' values; a good login leaves the server connected.
bool HostInspection::login()
{
    ko_login dialog(m_window);
    dialog.exec();
    // the login's probe leaves the handle logged on, the full connection
    // follows at the first statement
    PipelineDataSet* db = inspectionDatabase();
    return db && !db->mysql->GetcurrentUser().empty();
}

void HostInspection::chooseProject()
{
    // the settings first; when they reach no server, the login dialog
    if (!connectServer() && !login())
        return;
    QStringList names;
    for (const std::string& n : inspectionDatabase()->GetDatabases())
        if (!isSystemDatabase(n))
            names << QString::fromStdString(n);
    if (names.isEmpty()) {
        console()->Warning("服务器上没有巡检工程");
        return;
    }
    // The list may be long: the name can be typed too, but only a listed
    // project opens.
    bool ok = false;
    const QString name =
        QInputDialog::getItem(m_window, QStringLiteral("打开巡检工程"), QStringLiteral("工程"), names, 0, true, &ok);
    if (!ok)
        return;
    if (!names.contains(name)) {
        console()->Warning("服务器上没有巡检工程：" + name.toStdString());
        return;
    }
    openProject(name);
}

// ---- The host's hooks (declared in globehost.h) ----

#include "globehost.h"
#include "hostinspectionscene.h"
#include "hostpointclouds.h"

#include <engine/SceneHubLink.h>

#include <globe/CXViewer.h>

#include <earth/MapNode.h>

#include <QDir>
#include <QFileInfo>
#include <QSettings>

void GlobeHost::startInspect()
{
    m_inspection.reset(new HostInspection(this, m_config.database));
    m_inspection->start();
    m_pointClouds.reset(new HostPointClouds(this));
    if (m_viewer.valid()) {
        m_pointClouds->setLidarGroup(m_viewer->getLiDAR());
        // [pointclouds] open: clouds shown from the start (folders, cloud.js
        // or node files; relative to the settings file)
        QSettings ini(m_config.settingsFile, QSettings::IniFormat);
        ini.setIniCodec("UTF-8");
        for (const QString& cloud : ini.value("pointclouds/open").toStringList())
            addLiDARFile(QFileInfo(m_config.settingsFile).absoluteDir().absoluteFilePath(cloud));
        HostUpcalls::instance().setSceneParent(m_viewer->getMapNode());
    }
    // the windows' layers on the globe (without one: told on the console)
    m_inspectionScene.reset(new HostInspectionScene(m_viewer.valid() ? m_viewer->getMapNode() : nullptr,
                                                    m_viewer.valid() ? m_viewer->getEarthManipulator() : nullptr));
    HostUpcalls::instance().buildMenus(menuBar());
    // The plug-ins' requests (g_playerManager.OnCallback) reach the table;
    // the hub serves them on this thread before each frame.
    osgRegisterCallback(&HostUpcalls::hubCallback);
}

void GlobeHost::pluginsLoadedInspect()
{
    // The bookmark tool grabs frames from the viewer's window once told it
    // exists; its handler is registered by now.
    if (m_viewer.valid())
        e3d::SceneHubLink::Push("OnInit");
}

void GlobeHost::stopInspect()
{
    osgUnregisterCallback(&HostUpcalls::hubCallback);
    HostUpcalls::instance().setSceneParent(nullptr);
    m_inspectionScene.reset();
    if (m_inspection)
        m_inspection->shutdown();
    m_pointClouds.reset();
}

void GlobeHost::addLiDARFile(QString path)
{
    if (m_pointClouds)
        m_pointClouds->addLiDARFile(path);
}
