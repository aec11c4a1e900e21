#include "globehost.h"

#include "datatree.h"
#include "hosthub.h"
#include "hostinspection.h"
#include "hostinspectionscene.h"
#include "hostpointclouds.h"
#include "hostschema.h"
#include "qtosginput.h"

#include <engine/Console.h>
#include <engine/ICommand.h>
#include <engine/IEngineContext.h>
#include <engine/IObjectProperty.h>
#include <engine/IOsgtWindow.h>
#include <engine/MessageCenter.h>

#include <framekit/FramekitServices.h>
#include <framekit/projectedFrm.h>

#include <earth/Map.h>
#include <earth/MapNode.h>
#include <globe/CXViewer.h>
#include <globe/ObjManager.h>

#include <osgGA/EventQueue>
#include <osgViewer/CompositeViewer>
#include <osgViewer/View>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDockWidget>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <QSqlError>
#include <QStatusBar>
#include <QTableWidget>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <set>

namespace {

const char* const databaseConnection = "globehost";

} // namespace

GlobeHost::GlobeHost(const HostConfig& config) : m_config(config)
{
    setWindowTitle(QStringLiteral("Globehost 三维平台"));
    // The screen's size at first: a window manager then maximises it, and
    // without one it still covers the screen.
    const QScreen* screen = QGuiApplication::primaryScreen();
    resize(screen ? screen->availableGeometry().size() : QSize(1280, 800));
    buildWindow();
    connect(&m_frameTimer, &QTimer::timeout, this, &GlobeHost::frame);
}

GlobeHost::~GlobeHost()
{
    shutdown();
}

void GlobeHost::buildWindow()
{
    m_console = new QPlainTextEdit();
    m_console->setObjectName("console");
    m_console->setReadOnly(true);
    m_console->setMaximumBlockCount(5000);
    auto* consoleDock = new QDockWidget(QStringLiteral("控制台"), this);
    consoleDock->setObjectName("consoleDock");
    consoleDock->setWidget(m_console);
    addDockWidget(Qt::BottomDockWidgetArea, consoleDock);

    m_dataTree = new DataTree();
    auto* treeDock = new QDockWidget(QStringLiteral("数据"), this);
    treeDock->setObjectName("dataTreeDock");
    treeDock->setWidget(m_dataTree);
    addDockWidget(Qt::LeftDockWidgetArea, treeDock);
    m_dataTree->setDock(treeDock);

    m_properties = new QTableWidget();
    m_properties->setObjectName("properties");
    auto* propertyDock = new QDockWidget(QStringLiteral("属性"), this);
    propertyDock->setObjectName("propertyDock");
    propertyDock->setWidget(m_properties);
    addDockWidget(Qt::LeftDockWidgetArea, propertyDock);
    m_dataTree->setPropertyPanel(m_properties);

    QMenu* file = menuBar()->addMenu(QStringLiteral("文件"));
    file->addAction(QStringLiteral("地图坐标系…"), this, &GlobeHost::chooseMapSrs);
    file->addAction(QStringLiteral("打开点云…"), this, [this] {
        const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("打开点云（八叉树点云文件夹）"));
        if (!folder.isEmpty())
            addLiDARFile(folder);
    });
    QAction* quit = file->addAction(QStringLiteral("退出"), this, &QWidget::close);
    quit->setShortcut(QKeySequence(Qt::CTRL + Qt::Key_Q));
    quit->setShortcutContext(Qt::ApplicationShortcut);
    QMenu* view = menuBar()->addMenu(QStringLiteral("视图"));
    for (QDockWidget* dock : {consoleDock, treeDock, propertyDock})
        view->addAction(dock->toggleViewAction());
    statusBar();
}

void GlobeHost::start()
{
    if (m_started)
        return;
    m_started = true;
    connectConsole();
    framekit::setDataFolder(m_config.dataFolder);
    framekit::setBaseFolder(m_config.baseFolder);
    fillContext();
    startGlobe();
    startInspect();
    m_plugins.loadFolder(m_config.pluginFolder);
    buildToolBars();
    buildHotKeys();
    pluginsLoadedInspect();
    letSideDocksShrink();
    e3d::Console::Instance()->Prompt("就绪");
}

void GlobeHost::writeLine(const QString& line)
{
    m_lines << line;
    m_console->appendPlainText(line);
    // The console also goes to standard output, for logs and scripts.
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

void GlobeHost::connectConsole()
{
    e3d::Console* console = e3d::Console::Instance();
    for (auto signal : {&e3d::Console::message, &e3d::Console::prompt, &e3d::Console::warning, &e3d::Console::error,
                        &e3d::Console::command})
        connect(console, signal, this, &GlobeHost::writeLine);
}

void GlobeHost::fillContext()
{
    e3d::IEngineContext::InitContext();
    e3d::IEngineContext* context = e3d::IEngineContext::Instance();
    context->SetMainWindow(this);
    context->SetHostPointer(this);
    context->SetUserName(m_config.userName);
    context->SetDataTree(static_cast<e3d::DataTreePanel*>(m_dataTree));
    context->SetPanelObject(m_properties);
    context->SetLastFolder(m_config.dataFolder);
    osg::ref_ptr<earth::SpatialReference> srs = earth::SpatialReference::create(m_config.mapSrs.toStdString());
    if (!srs.valid())
        e3d::Console::Instance()->Warning("地图坐标系无效：" + m_config.mapSrs.toStdString());
    context->SetMapSRS(srs);
    m_dataTree->listenTo(context->GetObjectProperty());
    openDatabase();
    applyHostSchema(m_database); // the plug-ins' shared tables
    context->SetDatabase(m_database);
}

void GlobeHost::openDatabase()
{
    e3d::Console* console = e3d::Console::Instance();
    const DatabaseSettings& s = m_config.database;
    if (s.host.isEmpty()) {
        console->Prompt("未配置数据库（设置文件 [database] host）");
        return;
    }
    if (!QSqlDatabase::isDriverAvailable(s.driver)) {
        console->Warning("没有数据库驱动 " + s.driver.toStdString());
        return;
    }
    m_database = QSqlDatabase::addDatabase(s.driver, databaseConnection);
    m_database.setHostName(s.host);
    m_database.setPort(s.port);
    m_database.setDatabaseName(s.name);
    m_database.setUserName(s.user);
    m_database.setPassword(s.password);
    m_database.setConnectOptions(s.options);
    const std::string where = QStringLiteral("%1@%2:%3/%4").arg(s.user, s.host).arg(s.port).arg(s.name).toStdString();
    if (m_database.open())
        console->Prompt("数据库已连接：" + where);
    else // the driver's text names the user, never the password
        console->Warning("数据库连接失败：" + where + "：" + m_database.lastError().text().toStdString());
}

void GlobeHost::startGlobe()
{
    e3d::IEngineContext* context = e3d::IEngineContext::Instance();
    m_osgWindow = context->GetOsgWindow();
    m_osgWindow->setAttribute(Qt::WA_NativeWindow);
    m_osgWindow->setAttribute(Qt::WA_PaintOnScreen);
    m_osgWindow->setAttribute(Qt::WA_NoSystemBackground);
    m_osgWindow->setMouseTracking(true);
    setCentralWidget(m_osgWindow);

    if (m_config.globe) {
        // The viewer takes the window's size from the native window: it must
        // be shown and laid out first.
        show();
        QApplication::processEvents();
        m_viewer = new CXViewer(reinterpret_cast<HWND>(m_osgWindow->winId()));
        m_viewer->m_dataFolder = m_config.dataFolder.toStdString();
        m_viewer->m_modelFolder = m_config.modelFolder.toStdString();
        m_viewer->InitOSG();
        m_viewer->addViewPointLable();
        if (osgViewer::View* view = m_viewer->getViewer())
            view->getEventQueue()->getCurrentEventState()->setMouseYOrientation(
                osgGA::GUIEventAdapter::Y_INCREASING_DOWNWARDS);
        context->SetViewObject(m_viewer.get());
        // The data folder's object database (its buildings, found by the
        // model tools), when it has one.
        const QString objects = QDir(m_config.dataFolder).filePath(QStringLiteral("model.db"));
        if (QFileInfo::exists(objects))
            OBJManage::GetObjManager()->Init(objects.toStdString());
        hosthub::start(m_viewer.get(), m_config);
        e3d::Console::Instance()->Prompt("地球已启动，数据目录：" + m_config.dataFolder.toStdString());
        warnWithoutMap();
        m_frameTimer.start(16);
    }
    m_input = new QtOsgInput(m_osgWindow, m_viewer.get());
}

void GlobeHost::warnWithoutMap()
{
    // Without its data the globe is an empty grey view: say why in the
    // console, where the user looks, not only on the terminal.
    const earth::MapNode* mapNode = m_viewer->getMapNode();
    if (mapNode && mapNode->getMap() && mapNode->getMap()->getNumLayers() > 0)
        return;
    e3d::Console* console = e3d::Console::Instance();
    const std::string folder = m_config.dataFolder.toStdString();
    if (folder.empty())
        console->Warning("未设置数据目录（--data 或设置文件 [paths] data），地球没有地图");
    else if (!QFileInfo(m_config.dataFolder).isDir())
        console->Warning("数据目录不存在：" + folder + "，地球没有地图");
    else
        console->Warning("数据目录中没有可读的地图 " +
                         QDir(m_config.dataFolder).filePath("myselftest/china-simple.earth").toStdString() +
                         "，地球没有地图（演示数据：globe/demo/make_demo_data.sh）");
}

void GlobeHost::frame()
{
    hosthub::serve();
    if (m_viewer.valid() && m_viewer->getCompositeViewer() && !m_viewer->getCompositeViewer()->done())
        m_viewer->getCompositeViewer()->frame();
}

void GlobeHost::buildToolBars()
{
    // One tool bar per command group, in the order the groups first appear;
    // buttons in the message centre's key order.
    std::map<std::string, QHBoxLayout*> groups;
    std::vector<QToolBar*> bars;
    e3d::MessageCenter::Reset();
    while (e3d::ICommand* command = e3d::MessageCenter::Next()) {
        const std::string group = command->CommandType();
        QHBoxLayout*& layout = groups[group];
        if (!layout) {
            QToolBar* bar = addToolBar(QString::fromStdString(group));
            bar->setObjectName(QString::fromStdString("tools:" + group));
            auto* holder = new QWidget(bar);
            holder->setObjectName("toolButtons");
            layout = new QHBoxLayout(holder);
            layout->setContentsMargins(2, 2, 2, 2);
            layout->setSpacing(2);
            // the buttons keep their whole texts: a squeezed bar would cut them
            layout->setSizeConstraint(QLayout::SetFixedSize);
            bar->addWidget(holder);
            bars.push_back(bar);
        }
        command->createselfUI(layout->parentWidget(), layout);
        connect(command, &e3d::ICommand::statbarTip, this, [this](QString text) {
            statusBar()->showMessage(text);
            if (e3d::IEngineContext* context = e3d::IEngineContext::Instance())
                context->SetStatusText(text);
        });
    }
    // Rows of tool bars no wider than the screen, so every button shows. A
    // bar goes into the first row that still has room for it: fewer rows
    // leave more of the window to the view.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int room = screen ? screen->availableGeometry().width() : 1600;
    std::vector<std::pair<int, std::vector<QToolBar*>>> rows;  // used width, bars
    for (QToolBar* bar : bars) {
        const int width = bar->sizeHint().width();
        auto row = std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r.first + width <= room; });
        if (row == rows.end())
            row = rows.insert(rows.end(), {0, {}});
        row->first += width;
        row->second.push_back(bar);
    }
    for (size_t i = 0; i < rows.size(); ++i) {
        if (i > 0)
            addToolBarBreak();
        for (QToolBar* bar : rows[i].second) {
            removeToolBar(bar);
            addToolBar(bar);
            bar->show();
        }
    }
}

void GlobeHost::letSideDocksShrink()
{
    // At 1600x900 the tool bars take six rows, half the screen. The side
    // docks' own minimum heights would then push the window past the
    // screen's bottom (status bar and console cut off), so there they may
    // shrink to a few lines and scroll their contents instead. On a screen
    // with room for them nothing changes.
    const QScreen* screen = windowHandle() ? windowHandle()->screen() : QGuiApplication::primaryScreen();
    if (!screen || minimumSizeHint().height() <= screen->availableGeometry().height())
        return;
    const int fewLines = 3 * fontMetrics().height();
    for (QDockWidget* dock : findChildren<QDockWidget*>()) {
        const Qt::DockWidgetArea area = dockWidgetArea(dock);
        QWidget* content = dock->widget();
        if (!content || (area != Qt::LeftDockWidgetArea && area != Qt::RightDockWidgetArea))
            continue;
        if (!qobject_cast<QAbstractScrollArea*>(content)) {
            auto* scroll = new QScrollArea(dock);
            scroll->setObjectName(content->objectName() + QStringLiteral("Scroll"));
            scroll->setFrameShape(QFrame::NoFrame);
            scroll->setWidgetResizable(true);
            dock->setWidget(scroll);
            scroll->setWidget(content);
            content = scroll;
        }
        content->setMinimumHeight(std::min(content->minimumSizeHint().height(), fewLines));
    }
    // The window grew with the tool bars and docks while they came in; it
    // goes back inside the screen it is on.
    const QSize room = screen->availableGeometry().size();
    if (width() > room.width() || height() > room.height())
        resize(std::min(width(), room.width()), std::min(height(), room.height()));
}

void GlobeHost::buildHotKeys()
{
    std::set<QString> sequences;
    for (const auto& hotKey : m_config.hotKeys) {
        e3d::MessageCenter::RegistHotKey(hotKey.second, hotKey.first);
        sequences.insert(hotKey.first.toString(QKeySequence::PortableText));
    }
    for (const QString& text : sequences) {
        const QKeySequence sequence(text, QKeySequence::PortableText);
        auto* shortcut = new QShortcut(sequence, this);
        shortcut->setContext(Qt::ApplicationShortcut);
        connect(shortcut, &QShortcut::activated, this, [sequence] {
            const std::string key = e3d::MessageCenter::GetCmdByHotKey(sequence);
            if (!key.empty())
                e3d::MessageCenter::OnCommand(key);
        });
    }
}

void GlobeHost::chooseMapSrs()
{
    projectedFrm form;
    form.exec();
    if (!form.m_isCreated || !form.m_srs.valid())
        return;
    e3d::IEngineContext::Instance()->SetMapSRS(form.m_srs);
    e3d::Console::Instance()->Prompt("地图坐标系：" + form.m_srs->getName());
}

void GlobeHost::closeEvent(QCloseEvent* event)
{
    // Tools run their modal dialogs inside their own calls (a nested event
    // loop); a close that arrives there (a Ctrl+Q queued behind the key
    // that ended the dialog) would destroy the tool under that call. The
    // dialog is ended and the window closes once the call has returned.
    if (thread()->loopLevel() > 1) {
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
        event->ignore();
        QTimer::singleShot(10, this, &QWidget::close);
        return;
    }
    shutdown();
    event->accept();
    // The program ends with its main window: windows of their own that the
    // tools left open (a video, the orientation records) go with it.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window != this && window->isVisible())
            window->close();
}

void GlobeHost::shutdown()
{
    if (m_shutDown || !m_started)
        return;
    m_shutDown = true;
    m_frameTimer.stop();
    delete m_input; // the 3D window forwards nothing from here on
    m_input = nullptr;
    hosthub::stop();
    e3d::MessageCenter::DestroyAllCommands();
    stopInspect();
    if (m_viewer.valid())
        m_viewer->UnInitOSG();
    m_viewer = nullptr;

    e3d::IEngineContext* context = e3d::IEngineContext::Instance();
    e3d::IObjectProperty* bridge = context->GetObjectProperty();
    context->Release();
    delete bridge;
    if (m_database.isValid()) {
        m_database.close();
        m_database = QSqlDatabase();
        QSqlDatabase::removeDatabase(databaseConnection);
    }
    e3d::Console::Instance()->Destroy();
}
