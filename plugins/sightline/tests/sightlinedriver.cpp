// Test plug-in beside Sightline in globehost (build/lib/sightlinedriver). It
// only reads what the host holds; three commands (group "驱动") say it on the
// console:
//   "961 drv_eye": "眼 <lon> <lat> <h>", the main view's eye (the
//       manipulator's, so a viewpoint just set counts) in degrees and metres;
//   "964 drv_docks": "驱动 书签列表 <n> <name>@<x>,<y>,<w>,<h> ..." for the n
//       shown bookmark docks ("三维视点") and their buttons, each with the
//       part of it that shows on the screen (empty when hidden);
//   "965 drv_view": "视图 <x> <y> <w> <h>", the 3D window on the screen;
//   "966 drv_load": "待载 <n>", the terrain tiles still loading (plus one
//       while the pager has requests in progress);
//   "967 drv_manip": "操纵器 <class> <globe|other>", the main view's camera
//       manipulator by its class name, and whether it is the globe's own.
#include <engine/CommandPlugin.h>
#include <engine/Console.h>
#include <engine/EngineExport.h>
#include <engine/IEngineContext.h>
#include <engine/IOsgtWindow.h>

#include <globe/CXViewer.h>

#include <earth/EarthManipulator.h>
#include <earth/MapNode.h>
#include <earth/SpatialReference.h>
#include <earth/TerrainEngineNode.h>

#include <osgDB/DatabasePager>
#include <osgViewer/View>

#include <QDockWidget>
#include <QMainWindow>
#include <QPushButton>
#include <QPixmap>
#include <QWidget>

#include <cstdio>

namespace {

class DriverCommand : public e3d::CommandPlugin
{
public:
    DriverCommand(const std::string& key, const char* label) : CommandPlugin(key)
    {
        name = label;
        toolTip = label;
        commandType = "驱动";
        QPixmap pixmap(16, 16);
        pixmap.fill(Qt::darkGray);
        icon = QIcon(pixmap);
    }
};

class SayEye : public DriverCommand
{
public:
    SayEye() : DriverCommand("961 drv_eye", "视点") {}
    void Execute() override
    {
        earth::Util::EarthManipulator* manip = g_pCXviewer ? g_pCXviewer->getEarthManipulator() : nullptr;
        if (!manip || !g_pCXviewer->getMapNode()) {
            e3d::Console::Instance()->Message("眼 无");
            return;
        }
        osg::Vec3d lla;
        g_pCXviewer->getMapNode()->getMapSRS()->transformFromWorld(manip->getMatrix().getTrans(), lla);
        char line[120];
        std::snprintf(line, sizeof line, "眼 %.8f %.8f %.3f", lla.x(), lla.y(), lla.z());
        e3d::Console::Instance()->Message(line);
    }
};

class SayView : public DriverCommand
{
public:
    SayView() : DriverCommand("965 drv_view", "视图") {}
    void Execute() override
    {
        QWidget* window = e3d::IEngineContext::Instance()->GetOsgWindow();
        const QPoint corner = window->mapToGlobal(QPoint(0, 0));
        e3d::Console::Instance()->Message("视图 " + std::to_string(corner.x()) + " " + std::to_string(corner.y()) +
                                          " " + std::to_string(window->width()) + " " +
                                          std::to_string(window->height()));
    }
};

class SayLoading : public DriverCommand
{
public:
    SayLoading() : DriverCommand("966 drv_load", "待载") {}
    void Execute() override
    {
        osgViewer::View* view = g_pCXviewer ? g_pCXviewer->getViewer() : nullptr;
        earth::MapNode* map = g_pCXviewer ? g_pCXviewer->getMapNode() : nullptr;
        if (!view || !map || !map->getTerrainEngine()) {
            e3d::Console::Instance()->Message("待载 无");
            return;
        }
        unsigned loading = map->getTerrainEngine()->getNumPendingTiles();
        if (view->getDatabasePager() && view->getDatabasePager()->getRequestsInProgress())
            ++loading;
        e3d::Console::Instance()->Message("待载 " + std::to_string(loading));
    }
};

class SayManipulator : public DriverCommand
{
public:
    SayManipulator() : DriverCommand("967 drv_manip", "操纵器") {}
    void Execute() override
    {
        osgViewer::View* view = g_pCXviewer ? g_pCXviewer->getViewer() : nullptr;
        osgGA::CameraManipulator* manip = view ? view->getCameraManipulator() : nullptr;
        if (!manip) {
            e3d::Console::Instance()->Message("操纵器 无");
            return;
        }
        const bool globe = manip == g_pCXviewer->getEarthManipulator();
        e3d::Console::Instance()->Message(std::string("操纵器 ") + manip->className() + (globe ? " globe" : " other"));
    }
};

class ListDocks : public DriverCommand
{
public:
    ListDocks() : DriverCommand("964 drv_docks", "停靠") {}
    void Execute() override
    {
        auto* window = qobject_cast<QMainWindow*>(e3d::IEngineContext::Instance()->GetMainWindow());
        if (!window)
            return;
        std::string line = "驱动 书签列表";
        std::string buttons;
        int docks = 0;
        for (QDockWidget* dock : window->findChildren<QDockWidget*>()) {
            if (dock->windowTitle() != QStringLiteral("三维视点") || !dock->isVisible())
                continue;
            ++docks;
            for (QPushButton* button : dock->findChildren<QPushButton*>()) {
                if (button->text().isEmpty())
                    continue;
                const QRect shown = button->visibleRegion().boundingRect();
                const QPoint at = button->mapToGlobal(shown.topLeft());
                buttons += " " + button->text().toStdString() + "@" + std::to_string(at.x()) + "," +
                           std::to_string(at.y()) + "," + std::to_string(shown.width()) + "," +
                           std::to_string(shown.height());
            }
        }
        line += " " + std::to_string(docks) + buttons;
        e3d::Console::Instance()->Message(line);
    }
};

} // namespace

ENGINE_PLUGIN_ENTRY void Create()
{
    new SayEye;
    new ListDocks;
    new SayView;
    new SayLoading;
    new SayManipulator;
}
