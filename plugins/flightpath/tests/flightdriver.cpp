// Test plug-in beside Flightpath in globehost (build/lib/flightdriver):
// "990 flight_report" pushes "flightReport"; its scene handler answers on
// the frame thread with console lines:
//   "航飞 按钮 <n>"                  visible tool buttons of the group's tools
//   "航飞 组 <name> <vertices> ..."   each "Trackarea"/"Trackline"/"Trackpoint"
//                                     child of the map node, with the vertex
//                                     count of each of its feature nodes
//   "航飞 圈 <children> <colour>"     each circle of "Trackpoint": its child
//                                     count and the highlight of its third
//                                     child ("黄", "绿" or "无")
//   "航飞 航迹 <name> <child>..."     each track group of the embedded
//                                     globe's "AirlinePoint" layer, with the
//                                     names of its children
//   "航飞 视图 <n>"                  views of the globe's viewer
//   "航飞 完"
#include <engine/CommandPlugin.h>
#include <engine/Console.h>
#include <engine/EngineExport.h>
#include <engine/SceneHubLink.h>
#include <scenehub/CommandHandler.h>

#include <globe/CXViewer.h>

#include <earth/CircleNode.h>
#include <earth/FeatureNode.h>
#include <earth/Geometry.h>
#include <earth/MapNode.h>

#include <osg/Uniform>
#include <osgViewer/CompositeViewer>

#include <QApplication>
#include <QPixmap>
#include <QToolButton>

#include <string>

namespace {

void say(const std::string& line)
{
    e3d::Console::Instance()->Message(line);
}

int visibleButtons()
{
    const QStringList names = {"绘制航域", "航域清空", "航迹跟踪", "清空航线", "航迹点显示",
                               "航迹点清除", "定位点", "定位点清除", "编辑航迹点"};
    int n = 0;
    for (QWidget* w : QApplication::allWidgets())
        if (auto* b = qobject_cast<QToolButton*>(w))
            n += names.contains(b->objectName()) && b->isVisible();
    return n;
}

// The highlight colour on a tagged track point's third child.
std::string highlight(osg::Group* point)
{
    const osg::StateSet* state = point->getNumChildren() > 2 ? point->getChild(2)->getStateSet() : nullptr;
    const osg::Uniform* colour = state ? state->getUniform("oe_anno_highlight_color") : nullptr;
    osg::Vec4f c;
    if (!colour || !colour->get(c))
        return "无";
    return c == osg::Vec4f(1, 1, 0, 1) ? "黄" : c == osg::Vec4f(0, 1, 0, 1) ? "绿" : "其他";
}

class Reporter : public CXCommandHandler
{
public:
    void OnMessage(std::string text) override
    {
        earth::MapNode* map = g_pCXviewer ? g_pCXviewer->getMapNode() : nullptr;
        if (text != "flightReport" || !map)
            return;
        say("航飞 按钮 " + std::to_string(m_buttons));
        for (unsigned i = 0; i < map->getNumChildren(); ++i) {
            osg::Group* group = map->getChild(i)->asGroup();
            const std::string name = group ? group->getName() : "";
            if (name == "AirlinePoint")
                for (unsigned j = 0; j < group->getNumChildren(); ++j) {
                    osg::Group* track = group->getChild(j)->asGroup();
                    std::string line = "航飞 航迹 " + group->getChild(j)->getName();
                    for (unsigned k = 0; track && k < track->getNumChildren(); ++k)
                        line += " " + track->getChild(k)->getName();
                    say(line);
                }
            if (name != "Trackarea" && name != "Trackline" && name != "Trackpoint")
                continue;
            for (unsigned j = 0; j < group->getNumChildren(); ++j)
                if (auto* circle = dynamic_cast<earth::Annotation::CircleNode*>(group->getChild(j)))
                    say("航飞 圈 " + std::to_string(circle->getNumChildren()) + " " + highlight(circle));
            std::string line = "航飞 组 " + name;
            for (unsigned j = 0; j < group->getNumChildren(); ++j)
                if (auto* f = dynamic_cast<earth::Annotation::FeatureNode*>(group->getChild(j))) {
                    const earth::Symbology::Geometry* g = f->getFeature()->getGeometry();
                    line += " " + std::to_string(g ? g->getTotalPointCount() : 0);
                }
            say(line);
        }
        osgViewer::CompositeViewer* viewer = g_pCXviewer->getCompositeViewer();
        say("航飞 视图 " + std::to_string(viewer ? viewer->getNumViews() : 0));
        say("航飞 完");
    }
    int m_buttons = 0;
};

Reporter* reporter = nullptr;

class ReportCommand : public e3d::CommandPlugin
{
public:
    ReportCommand() : CommandPlugin("990 flight_report")
    {
        name = "报告";
        toolTip = "报告";
        commandType = "航飞测试";
        QPixmap pixmap(16, 16);
        pixmap.fill(Qt::black);
        icon = QIcon(pixmap);
    }
    void Execute() override
    {
        reporter->m_buttons = visibleButtons();  // GUI thread
        e3d::SceneHubLink::Push("flightReport");
    }
};

} // namespace

ENGINE_PLUGIN_ENTRY void Create()
{
    reporter = new Reporter();
    DynamicClass("flightdriver", reporter);
    new ReportCommand();
}
