// The transect line, the camera below and above ground, and the highlight.
#include "CXPipeLineCtrl.h"
#include "Handlers.h"
#include "Fittings.h"
#include "PipeTileLines.h"

#include <globe/CXEarthManipulator.h>
#include <globe/CXViewer.h>
#include <scenehub/Scenehub.h>

#include <osg/Geometry>
#include <osgViewer/View>

#include <limits>
#include <locale>
#include <set>
#include <sstream>

// Builds the text handed to the "Transect" callback. The classic locale keeps the decimal point a
// dot, since a comma parts the fields, and max_digits10 digits let each double be read back
// unchanged. Heights are left out: start (1.5, 2, 9) and end (3, 4, 9) give "1.5,2,3,4".
std::string ductnet::transectText(const osg::Vec3d& start, const osg::Vec3d& end)
{
    std::ostringstream s;
    s.imbue(std::locale::classic());
    s.precision(std::numeric_limits<double>::max_digits10);
    s << start.x() << "," << start.y() << "," << end.x() << "," << end.y();
    return s.str();
}

// Drops the reference even when there is no viewer or root to detach from, so a second call finds
// nothing to do.
void CXTransectAnalysisHandler::removeLine()
{
    if (lineNode.valid() && g_pCXviewer && g_pCXviewer->getRoot())
        g_pCXviewer->getRoot()->removeChild(lineNode.get());
    lineNode = nullptr;
}

// Swaps the whole line node for a new one, so at most one transect line hangs below the root
// however many moves come in.
void CXTransectAnalysisHandler::rebuildLine()
{
    removeLine();
    osg::ref_ptr<osg::Vec3dArray> v = new osg::Vec3dArray;
    v->push_back(startPoint);
    v->push_back(endPoint);
    lineNode = ductnet::worldLine(v.get(), GL_LINES);
    g_pCXviewer->getRoot()->addChild(lineNode.get());
}

// Steps pickState forward one way: 0 waits for the start point, 1 lets the line follow the mouse,
// 2 has reported the line but still shows it, 3 has removed it. A left release counts in state 0
// alone, and a pick that misses changes neither state nor points.
bool CXTransectAnalysisHandler::handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa)
{
    auto* view = dynamic_cast<osgViewer::View*>(&aa);
    if (!view)
        return false;
    if (ea.getEventType() == osgGA::GUIEventAdapter::RELEASE) {
        if (ea.getButton() == osgGA::GUIEventAdapter::LEFT_MOUSE_BUTTON && pickState == 0) {
            const osg::Vec3d p = Scenehub::pick(view, ea);
            if (!Scenehub::isMiss(p)) {
                startPoint = p;
                pickState = 1;
            }
        } else if (ea.getButton() == osgGA::GUIEventAdapter::RIGHT_MOUSE_BUTTON) {
            if (pickState == 1) {
                // Reported before the state moves on: from 2 the moves no longer change endPoint,
                // so the line on show stays the one reported.
                g_playerManager.OnCallback("Transect", ductnet::transectText(startPoint, endPoint), nullptr);
                pickState = 2;
            } else if (pickState == 2) {
                pickState = 3;
                removeLine();
            }
        }
    } else if (ea.getEventType() == osgGA::GUIEventAdapter::MOVE && pickState == 1) {
        const osg::Vec3d p = Scenehub::pick(view, ea);
        if (!Scenehub::isMiss(p)) {
            endPoint = p;
            rebuildLine();
        }
    }
    // The event is never claimed, so the camera manipulator and other handlers still get it.
    return false;
}

namespace {
// Shared by both ground handlers, which differ in the mode number alone: 0 below ground, 1 above.
void setMode(int mode)
{
    osgViewer::View* view = g_pCXviewer ? g_pCXviewer->getViewer() : nullptr;
    if (!view)
        return;
    auto* manipulator = dynamic_cast<CXEarthManipulator*>(view->getCameraManipulator());
    if (!manipulator) {
        // A manipulator of another class has no tourism mode, so it is replaced. The view holds
        // the new one, and true sends the camera to its home position; an earth manipulator
        // already in place keeps its view.
        manipulator = new CXEarthManipulator;
        view->setCameraManipulator(manipulator, true);
    }
    manipulator->setTourismMode(CXEarthManipulator::TourismMode(mode));
}

// Colours every geometry with a colour array below the nodes it visits.
class setColor : public osg::NodeVisitor
{
public:
    explicit setColor(const osg::Vec4d& c) : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN), m_color(c) {}
    void apply(osg::Geode& geode) override
    {
        for (unsigned i = 0; i < geode.getNumDrawables(); ++i) {
            auto* g = dynamic_cast<osg::Geometry*>(geode.getDrawable(i));
            // Geometries without a colour array keep their look. For the others a single colour
            // bound overall takes the place of the whole array, so the earlier colours are not
            // kept.
            if (g && g->getColorArray()) {
                osg::ref_ptr<osg::Vec4dArray> c = new osg::Vec4dArray;
                c->push_back(m_color);
                g->setColorArray(c.get(), osg::Array::BIND_OVERALL);
            }
        }
    }

private:
    osg::Vec4d m_color;
};

// Paints the named segments inside the tiles' merged pipe geometries.
class MergedPaint : public osg::NodeVisitor
{
public:
    // The set drops repeated names and makes the lookup by segment quick.
    MergedPaint(const std::vector<std::string>& names, const osg::Vec4d& c)
        : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN), m_names(names.begin(), names.end()), m_color(c)
    {
    }
    void apply(osg::Geode& geode) override
    {
        for (unsigned i = 0; i < geode.getNumDrawables(); ++i)
            if (osg::Geometry* g = geode.getDrawable(i)->asGeometry())
                ductnet::paintSegments(*g, m_names, m_color);
    }

private:
    std::set<std::string> m_names;
    osg::Vec4d m_color;
};

// Collects nodes by exact name and changes nothing itself, so the graph can be altered once the
// traversal is over. The references keep the found nodes alive until then.
class CXPipeHightLightVisitor : public osg::NodeVisitor
{
public:
    explicit CXPipeHightLightVisitor(const std::vector<std::string>& names)
        : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN), m_names(names)
    {
    }
    void apply(osg::Node& node) override
    {
        for (const std::string& n : m_names)
            if (node.getName() == n) {
                m_found.push_back(&node);
                // One match is enough: a name given twice must not list the node twice in this
                // visit.
                break;
            }
        // Goes on below a match too, as named nodes may be nested.
        traverse(node);
    }
    std::vector<std::string> m_names;
    std::vector<osg::ref_ptr<osg::Node>> m_found;
};
} // namespace

void CXUnderGroundHandler::InitInstance()
{
    setMode(0);
}

void CXUpGroundHandler::InitInstance()
{
    setMode(1);
}

// Takes "HighLight:" (10 characters) and a comma-separated list: "HighLight:a,b" looks for a and
// b. A bare prefix is ignored. Nodes with such a name are coloured as a whole, then the same names
// are painted in the merged geometries, where a segment has no node of its own.
void CXHighLightHandler::OnMessage(std::string text)
{
    if (text.compare(0, 10, "HighLight:") != 0 || text.size() == 10)
        return;
    CXPipeHightLightVisitor finder(Scenehub::splitStr(text.substr(10), ","));
    osg::ref_ptr<osg::Node> root = CXPipeLineCtrl::instance().m_pipeRoot;
    if (!root.valid())
        return;
    root->accept(finder);
    static osg::ref_ptr<CXHighLightUtil> s_util;
    if (!s_util.valid()) {
        s_util = new CXHighLightUtil;
        if (g_pCXviewer && g_pCXviewer->getViewer())
            g_pCXviewer->getViewer()->addEventHandler(s_util.get());
    }
    for (const osg::ref_ptr<osg::Node>& node : finder.m_found) {
        // a fitting shares its geodes with the tile's others of its look
        ductnet::ownGeodes(*node);
        setColor colour(osg::Vec4d(0, 1, 1, 1));
        node->accept(colour);
    }
    // Segments drawn together with others: only their own vertices.
    MergedPaint paint(finder.m_names, osg::Vec4d(0, 1, 1, 1));
    root->accept(paint);
}
