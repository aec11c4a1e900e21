// Test plug-in of the scene hub on the globe host (build/lib/hubplugins).
// Create() registers the scene handlers "甲" and "乙" and a control
// "测试控件", with these tools and commands (group "枢纽"):
//   "900 hub_a" 甲工具, "901 hub_b" 乙工具: tools whose scene side is the
//       handler of the same name; Active makes it current and pushes
//       "<name>:激活", Deactive pushes "<name>:停用";
//   "902 hub_far", "903 hub_near": push "远景" (the whole globe) and "近景"
//       (50 km above 110° E, 30° N), which handler 甲 turns into a view;
//   "904 hub_goto": pushes "飞至 <lon> <lat> <range>", the three numbers
//       taken as they stand from the host's settings file (globehost.ini of
//       GLOBEHOST_HOME), key "testhub/goto"; 甲 looks straight down at the
//       ground there (height from the map's elevation data) from <range>
//       metres above it. Without three numbers: "甲 飞至 无效".
//   "908 hub_eye" (only when the setting "testhub/eye" is there): pushes
//       "眼", which handler 甲 answers with "眼 <lon> <lat> <h> 中 <lon>
//       <lat>" (the main camera's eye and the ground under the middle of
//       its viewport; "中 无" when the middle shows no ground);
//   "909 hub_dump" (only when the setting "testhub/dump" names a folder):
//       writes the loaded child of every paged node below the globe's pipe
//       group as "<folder>/<the child's file name>.osgt" and says "分页已存
//       <n>" (the number of files written); before that, for each name of
//       the setting "testhub/dump_nodes" (names apart by spaces), the world
//       position of every vertex below the scene's nodes of that name, one
//       "x y z" line each, in "<folder>/<name>.xyz", saying "顶点已存 <name>
//       <n>";
//   "905 hub_push_a", "906 hub_push_b": push the texts of the settings
//       "testhub/push_a" and "testhub/push_b" as they stand; "907
//       hub_goto_b": "飞至" with the numbers of "testhub/goto_b"; each only
//       when its setting is there.
// Console lines (no prefix): "<handler> InitInstance", "<handler>
// ExitInstance", "<handler> 收到 <text>" for every pushed text; after a view
// change "视图 x y w h", the 3D window on the screen; after a left-button
// release while 甲 is current "甲 拾取 无" (nothing under the pointer) or
// "甲 拾取 <lon> <lat> <h> 高程 <ground height of the hub at lon, lat> 待载
// <n>", n the terrain tiles and pager requests still loading;
// "控件 setUp 有视图" when the hub sets the control up.
#include <engine/CommandPlugin.h>
#include <engine/Console.h>
#include <engine/Gizmo.h>
#include <engine/IEngineContext.h>
#include <engine/IOsgtWindow.h>
#include <engine/SceneHubLink.h>

#include <scenehub/CommandHandler.h>

#include <globe/CXViewer.h>

#include <earth/EarthManipulator.h>
#include <earth/ElevationQuery.h>
#include <earth/GeoData.h>
#include <earth/MapNode.h>
#include <earth/SpatialReference.h>
#include <earth/TerrainEngineNode.h>
#include <earth/Viewpoint.h>

#include <osg/Geometry>
#include <osg/PagedLOD>
#include <osgDB/DatabasePager>
#include <osgDB/WriteFile>
#include <osgViewer/View>

#include <QPixmap>
#include <QSettings>

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace {

void say(const std::string& line)
{
    e3d::Console::Instance()->Message(line);
}

QIcon solidIcon(const QColor& colour)
{
    QPixmap pixmap(32, 32);
    pixmap.fill(colour);
    return QIcon(pixmap);
}

void showView(double range, double lon = 110.0, double lat = 30.0, double ground = 0.0)
{
    if (!g_pCXviewer || !g_pCXviewer->getEarthManipulator())
        return;
    g_pCXviewer->getEarthManipulator()->setViewpoint(earth::Viewpoint("", lon, lat, ground, 0.0, -90.0, range), 0.0);
    QWidget* window = e3d::IEngineContext::Instance()->GetOsgWindow();
    const QPoint corner = window->mapToGlobal(QPoint(0, 0));
    say("视图 " + std::to_string(corner.x()) + " " + std::to_string(corner.y()) + " " +
        std::to_string(window->width()) + " " + std::to_string(window->height()));
}

// "飞至 <lon> <lat> <range>": straight down at the ground of that point.
void flyTo(const std::string& numbers)
{
    std::istringstream in(numbers);
    double lon = 0, lat = 0, range = 0;
    if (!(in >> lon >> lat >> range) || range <= 0 || !g_pCXviewer || !g_pCXviewer->getMapNode()) {
        say("甲 飞至 无效");
        return;
    }
    earth::MapNode* mapNode = g_pCXviewer->getMapNode();
    earth::ElevationQuery query(mapNode->getMap());
    float ground =
        query.getElevation(earth::GeoPoint(mapNode->getMapSRS()->getGeographicSRS(), lon, lat, 0, earth::ALTMODE_ABSOLUTE));
    if (ground == earth::NO_DATA_VALUE)
        ground = 0;
    showView(range, lon, lat, ground);
}

// "眼 …": where the main camera is and what it looks at.
void tellEye()
{
    osgViewer::View* view = g_pCXviewer ? g_pCXviewer->getViewer() : nullptr;
    if (!view || !g_pCXviewer->getMapNode())
        return;
    const earth::SpatialReference* srs = g_pCXviewer->getMapNode()->getMapSRS();
    osg::Vec3d eye, centre, up, lla;
    view->getCamera()->getViewMatrixAsLookAt(eye, centre, up);
    srs->transformFromWorld(eye, lla);
    char line[200];
    std::snprintf(line, sizeof line, "眼 %.7f %.7f %.2f", lla.x(), lla.y(), lla.z());
    std::string text = line;
    // the middle of the event state's input range, picked as the tools pick
    osg::ref_ptr<osgGA::GUIEventAdapter> middle =
        new osgGA::GUIEventAdapter(*view->getEventQueue()->getCurrentEventState());
    middle->setX((middle->getXmin() + middle->getXmax()) / 2);
    middle->setY((middle->getYmin() + middle->getYmax()) / 2);
    const osg::Vec3d ground = Scenehub::pick(view, *middle);
    if (!Scenehub::isMiss(ground)) {
        srs->transformFromWorld(ground, lla);
        std::snprintf(line, sizeof line, " 中 %.7f %.7f", lla.x(), lla.y());
        text += line;
    } else {
        text += " 中 无";
    }
    say(text);
}

// A tool whose scene side is a hub handler, as the plug-ins build theirs.
class HubTool : public e3d::Gizmo, public CXCommandHandler
{
public:
    HubTool(const std::string& key, const std::string& hubName, const QColor& colour) : Gizmo(key), m_hubName(hubName)
    {
        name = hubName + "工具";
        toolTip = name;
        commandType = "枢纽";
        icon = solidIcon(colour);
    }
    void Active() override
    {
        e3d::SceneHubLink::Cmd(m_hubName);
        e3d::SceneHubLink::Push(m_hubName + ":激活");
    }
    void Deactive() override
    {
        e3d::SceneHubLink::Push(m_hubName + ":停用");
        emit isrun(false);
    }

    void InitInstance() override { say(m_hubName + " InitInstance"); }
    void ExitInstance() override { say(m_hubName + " ExitInstance"); }
    void OnMessage(std::string text) override
    {
        say(m_hubName + " 收到 " + text);
        if (m_hubName != "甲")
            return;
        if (text == "远景")
            showView(2.5e7);
        else if (text == "近景")
            showView(5e4);
        else if (text == "眼")
            tellEye();
        else if (text.rfind("飞至", 0) == 0)
            flyTo(text.substr(std::string("飞至").size()));
    }
    bool handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa) override
    {
        auto* view = dynamic_cast<osgViewer::View*>(&aa);
        if (m_hubName != "甲" || !view || ea.getEventType() != osgGA::GUIEventAdapter::RELEASE ||
            ea.getButton() != osgGA::GUIEventAdapter::LEFT_MOUSE_BUTTON)
            return false;
        const osg::Vec3d world = Scenehub::pick(view, ea);
        if (Scenehub::isMiss(world)) {
            say("甲 拾取 无");
            return false;
        }
        osg::Vec3d lla;
        g_pCXviewer->getMapNode()->getMapSRS()->transformFromWorld(world, lla);
        unsigned loading = g_pCXviewer->getMapNode()->getTerrainEngine()->getNumPendingTiles();
        if (view->getDatabasePager() && view->getDatabasePager()->getRequestsInProgress())
            ++loading;
        char line[200];
        std::snprintf(line, sizeof line, "甲 拾取 %.6f %.6f %.2f 高程 %.2f 待载 %u", lla.x(), lla.y(), lla.z(),
                      g_playerManager.getHeight(lla.x(), lla.y()), loading);
        say(line);
        return false;
    }

private:
    std::string m_hubName;
};

// The paged content below the pipe group, one scene file per loaded child.
class DumpCommand : public e3d::CommandPlugin
{
public:
    DumpCommand(const std::string& folder, const QStringList& nodes)
        : CommandPlugin("909 hub_dump"), m_folder(folder), m_nodes(nodes)
    {
        name = "存分页";
        toolTip = name;
        commandType = "枢纽";
        icon = solidIcon(QColor(0, 160, 80));
    }
    void Execute() override
    {
        if (g_pCXviewer && g_pCXviewer->getRoot())
            for (const QString& name : m_nodes)
                writeVertices(name.toStdString());
        struct Paged : osg::NodeVisitor
        {
            Paged() : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN) { setNodeMaskOverride(~0u); }
            void apply(osg::PagedLOD& plod) override
            {
                for (unsigned i = 0; i < plod.getNumChildren() && i < plod.getNumFileNames(); ++i)
                    if (!plod.getFileName(i).empty())
                        loaded.emplace_back(plod.getFileName(i), plod.getChild(i));
                traverse(plod);
            }
            std::vector<std::pair<std::string, osg::ref_ptr<osg::Node>>> loaded;
        } paged;
        osg::Group* pipes = g_pCXviewer ? g_pCXviewer->getPipeGroup() : nullptr;
        if (pipes)
            pipes->accept(paged);
        int written = 0;
        for (const auto& [file, node] : paged.loaded)
            written += osgDB::writeNodeFile(*node, m_folder + "/" + file + ".osgt") ? 1 : 0;
        say("分页已存 " + std::to_string(written));
    }

private:
    // The vertices below the nodes of that name, through every transform
    // above them.
    void writeVertices(const std::string& name) const
    {
        struct Vertices : osg::NodeVisitor
        {
            explicit Vertices(const std::string& n) : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN), name(n) {}
            void apply(osg::Geode& geode) override
            {
                const osg::NodePath& path = getNodePath();
                if (std::none_of(path.begin(), path.end(), [this](osg::Node* n) { return n->getName() == name; }))
                    return;
                const osg::Matrixd m = osg::computeLocalToWorld(path);
                for (unsigned i = 0; i < geode.getNumDrawables(); ++i) {
                    osg::Geometry* g = geode.getDrawable(i)->asGeometry();
                    if (auto* v = g ? dynamic_cast<osg::Vec3Array*>(g->getVertexArray()) : nullptr)
                        for (const osg::Vec3& p : *v)
                            points.push_back(osg::Vec3d(p) * m);
                    else if (auto* v = g ? dynamic_cast<osg::Vec3dArray*>(g->getVertexArray()) : nullptr)
                        for (const osg::Vec3d& p : *v)
                            points.push_back(p * m);
                }
            }
            std::string name;
            std::vector<osg::Vec3d> points;
        } vertices(name);
        g_pCXviewer->getRoot()->accept(vertices);
        FILE* f = std::fopen((m_folder + "/" + name + ".xyz").c_str(), "w");
        if (!f)
            return;
        for (const osg::Vec3d& p : vertices.points)
            std::fprintf(f, "%.4f %.4f %.4f\n", p.x(), p.y(), p.z());
        std::fclose(f);
        say("顶点已存 " + name + " " + std::to_string(vertices.points.size()));
    }

    std::string m_folder;
    QStringList m_nodes;
};

class PushCommand : public e3d::CommandPlugin
{
public:
    PushCommand(const std::string& key, const std::string& text) : CommandPlugin(key), m_text(text)
    {
        name = text;
        toolTip = text;
        commandType = "枢纽";
        icon = solidIcon(QColor(200, 200, 0));
    }
    void Execute() override { e3d::SceneHubLink::Push(m_text); }

private:
    std::string m_text;
};

class TestControl : public CXControl
{
public:
    TestControl() { m_name = "测试控件"; }
    void setUp() override
    {
        say(std::string("控件 setUp ") + (g_pCXviewer && g_pCXviewer->getViewer() ? "有视图" : "无视图"));
    }
};

} // namespace

ENGINE_PLUGIN_ENTRY void Create()
{
    DynamicClass("甲", new HubTool("900 hub_a", "甲", QColor(255, 128, 0)));
    DynamicClass("乙", new HubTool("901 hub_b", "乙", QColor(0, 128, 255)));
    new PushCommand("902 hub_far", "远景");
    new PushCommand("903 hub_near", "近景");
    QSettings ini(qEnvironmentVariable("GLOBEHOST_HOME") + "/globehost.ini", QSettings::IniFormat);
    ini.setIniCodec("UTF-8");
    new PushCommand("904 hub_goto", "飞至 " + ini.value("testhub/goto").toString().toStdString());
    // Only when set, so that other tests' tool bars stay as they were.
    if (ini.contains("testhub/push_a"))
        new PushCommand("905 hub_push_a", ini.value("testhub/push_a").toString().toStdString());
    if (ini.contains("testhub/push_b"))
        new PushCommand("906 hub_push_b", ini.value("testhub/push_b").toString().toStdString());
    if (ini.contains("testhub/eye"))
        new PushCommand("908 hub_eye", "眼");
    if (ini.contains("testhub/dump"))
        new DumpCommand(ini.value("testhub/dump").toString().toStdString(),
                        ini.value("testhub/dump_nodes").toString().split(' ', Qt::SkipEmptyParts));
    if (ini.contains("testhub/goto_b"))
        new PushCommand("907 hub_goto_b", "飞至 " + ini.value("testhub/goto_b").toString().toStdString());
    g_playerManager.RegisterCtrl(new TestControl());
}
