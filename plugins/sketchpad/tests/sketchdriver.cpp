// Test plug-in beside Sketchpad in globehost (build/lib/sketchdriver):
// "990 sketch_report" pushes "sketchReport", and its scene handler answers
// on the frame thread with console lines about the map node's drawing and
// measuring groups:
//   "草图 组 <n> <name> <name> ..."      the map node's "DRAW"/"MEASURE" children
//   "草图 图形 <group> <vertices>"       each feature node of those groups
//   "草图 线 <lon> <lat> <lon> <lat> ..." the first line of each "MEASURE" group
//   "草图 形 <lon> <lat> <lon> <lat> ..." the outline of each "DRAW" feature
//   "草图 标签 <text>"                   each label of the "MEASURE" groups
//   "草图 按钮 <name>"                   each tool button of the window, by object name
//   "草图 完"
#include <engine/CommandPlugin.h>
#include <engine/Console.h>
#include <engine/EngineExport.h>
#include <engine/SceneHubLink.h>
#include <scenehub/CommandHandler.h>

#include <globe/CXViewer.h>

#include <earth/FeatureNode.h>
#include <earth/Geometry.h>
#include <earth/MapNode.h>
#include <earth/PlaceNode.h>

#include <QApplication>
#include <QPixmap>
#include <QToolButton>

#include <cstdio>
#include <string>

namespace {

void say(const std::string& line)
{
    e3d::Console::Instance()->Message(line);
}

// " <lon> <lat>" for each point, to a nanodegree.
std::string coordinates(const earth::Symbology::Geometry& g)
{
    std::string out;
    char buf[64];
    for (const osg::Vec3d& p : g) {
        std::snprintf(buf, sizeof buf, " %.9f %.9f", p.x(), p.y());
        out += buf;
    }
    return out;
}

class Reporter : public CXCommandHandler
{
public:
    void OnMessage(std::string text) override
    {
        earth::MapNode* map = g_pCXviewer ? g_pCXviewer->getMapNode() : nullptr;
        if (text != "sketchReport" || !map)
            return;
        std::string names;
        int n = 0;
        for (unsigned i = 0; i < map->getNumChildren(); ++i) {
            const std::string& name = map->getChild(i)->getName();
            if (name == "DRAW" || name == "MEASURE") {
                names += " " + name;
                ++n;
            }
        }
        say("草图 组 " + std::to_string(n) + names);
        for (unsigned i = 0; i < map->getNumChildren(); ++i) {
            osg::Group* group = map->getChild(i)->asGroup();
            const std::string name = group ? group->getName() : "";
            if (name != "DRAW" && name != "MEASURE")
                continue;
            bool lineSaid = false;
            for (unsigned j = 0; j < group->getNumChildren(); ++j) {
                osg::Node* child = group->getChild(j);
                if (auto* f = dynamic_cast<earth::Annotation::FeatureNode*>(child)) {
                    const earth::Symbology::Geometry* g = f->getFeature()->getGeometry();
                    const int count = g ? g->getTotalPointCount() : 0;
                    say("草图 图形 " + name + " " + std::to_string(count));
                    if (name == "MEASURE" && !lineSaid && count >= 2) {
                        say("草图 线" + coordinates(*g));
                        lineSaid = true;
                    }
                    if (name == "DRAW" && g)
                        say("草图 形" + coordinates(*g));
                } else if (auto* label = dynamic_cast<earth::Annotation::PlaceNode*>(child)) {
                    if (name == "MEASURE")
                        say("草图 标签 " + label->getText());
                }
            }
        }
        for (QWidget* w : QApplication::allWidgets())
            if (qobject_cast<QToolButton*>(w) && !w->objectName().isEmpty())
                say("草图 按钮 " + w->objectName().toStdString());
        say("草图 完");
    }
};

class ReportCommand : public e3d::CommandPlugin
{
public:
    ReportCommand() : CommandPlugin("990 sketch_report")
    {
        name = "报告";
        toolTip = "报告";
        commandType = "草图测试";
        QPixmap pixmap(16, 16);
        pixmap.fill(Qt::black);
        icon = QIcon(pixmap);
    }
    void Execute() override { e3d::SceneHubLink::Push("sketchReport"); }
};

} // namespace

ENGINE_PLUGIN_ENTRY void Create()
{
    DynamicClass("sketchdriver", new Reporter());
    new ReportCommand();
}
