// Test plug-in beside Sightline in globehost (build/lib/testplugins): the
// entry that wants the tools Sightline's own entry leaves out. Create()
// builds the bookmark tools (add, manager, dock) and installs the add
// tool's frame grab, registers the viewpoint handler "设置三维视点", and adds
// three commands (group "驱动") for the end-to-end test:
//   "960 drv_push": pushes every line of <GLOBEHOST_HOME>/push.txt to the
//       scene hub, in order, then says "驱动 推送 <n>" and "视图 x y w h", the
//       3D window on the screen;
//   "961 drv_eye": says "眼 <lon> <lat> <h>", the main view's eye (the
//       manipulator's, so a viewpoint just set counts) in degrees and metres;
//   "962 drv_cmd": makes the hub handler named in <GLOBEHOST_HOME>/cmd.txt
//       current and says "驱动 当前 <name>".
#include "bookmarks/CAdd3DViewportBookmark.h"
#include "bookmarks/CBookmarkManager.h"
#include "bookmarks/CViewportBookmark.h"
#include "tools/CSetting3DView.h"

#include <engine/CommandPlugin.h>
#include <engine/Console.h>
#include <engine/EngineExport.h>
#include <engine/IEngineContext.h>
#include <engine/IOsgtWindow.h>
#include <engine/SceneHubLink.h>

#include <globe/CXViewer.h>
#include <scenehub/CommandHandler.h>

#include <earth/EarthManipulator.h>
#include <earth/MapNode.h>
#include <earth/SpatialReference.h>

#include <QFile>
#include <QPixmap>
#include <QWidget>

#include <cstdio>

namespace {

QString homeFile(const char* name)
{
    return qEnvironmentVariable("GLOBEHOST_HOME") + "/" + name;
}

QStringList linesOf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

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

class PushLines : public DriverCommand
{
public:
    PushLines() : DriverCommand("960 drv_push", "推送") {}
    void Execute() override
    {
        const QStringList lines = linesOf(homeFile("push.txt"));
        for (const QString& line : lines)
            e3d::SceneHubLink::Push(line.toStdString());
        e3d::Console::Instance()->Message("驱动 推送 " + std::to_string(lines.size()));
        QWidget* window = e3d::IEngineContext::Instance()->GetOsgWindow();
        const QPoint corner = window->mapToGlobal(QPoint(0, 0));
        e3d::Console::Instance()->Message("视图 " + std::to_string(corner.x()) + " " + std::to_string(corner.y()) +
                                          " " + std::to_string(window->width()) + " " +
                                          std::to_string(window->height()));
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

class MakeCurrent : public DriverCommand
{
public:
    MakeCurrent() : DriverCommand("962 drv_cmd", "当前") {}
    void Execute() override
    {
        const std::string hubName = linesOf(homeFile("cmd.txt")).value(0).toStdString();
        e3d::SceneHubLink::Cmd(hubName);
        e3d::Console::Instance()->Message("驱动 当前 " + hubName);
    }
};

} // namespace

ENGINE_PLUGIN_ENTRY void Create()
{
    // The add tool first: the dock links itself to an add tool that exists.
    auto* add = new sightline::CAdd3DViewportBookmark;
    add->OnMessage("OnInit");
    new sightline::CBookmarkManager;
    new sightline::CViewportBookmark;
    DynamicClass("设置三维视点", new sightline::CSetting3DView);
    new PushLines;
    new SayEye;
    new MakeCurrent;
}
