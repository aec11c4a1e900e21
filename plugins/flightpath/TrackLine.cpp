/*
 * Opens the track window and draws track lines with the mouse in the main view. Active shows the
 * window, starts the embedded globe if it has a start function, makes a fresh group and pushes
 * "drawairline"; OnMessage then attaches the window's view and hangs the group under the map node.
 * handle calls AddPoint and MovePoint according to m_drawState: 0 is ready, 1 is drawing, and 2
 * ignores left clicks until a right click sets it back to 0.
 */
#include "TrackLine.h"

#include "EmbeddedGlobe.h"
#include "TrackWindow.h"

#include <earth/GLUtils.h>
#include <earth/Geometry.h>
#include <earth/MapNode.h>
#include <earth/ShaderUtils.h>
#include <scenehub/Scenehub.h>

#include <osgViewer/View>

namespace flightpath {

using namespace earth::Symbology;
using earth::Annotation::FeatureNode;

namespace {

FeatureNode* newLineNode(const Style& style, osg::Group* group)
{
    earth::MapNode* map = mapNode();
    if (!map || !group)
        return nullptr;
    osg::ref_ptr<earth::Features::Feature> feature =
        new earth::Features::Feature(new LineString(), map->getMapSRS(), style, 0);
    // Makes each segment follow the shortest path over the globe instead of a straight line in
    // longitude and latitude.
    feature->geoInterp() = earth::GEOINTERP_GREAT_CIRCLE;
    osg::ref_ptr<FeatureNode> node = new FeatureNode(feature.get(), Style(""));
    node->setMapNode(map);
    node->addCullCallback(new earth::InstallViewportSizeUniform());
    // The group's reference is what keeps the node alive after the return, so the plain pointers
    // in the class are good only as long as the group holds their nodes.
    group->addChild(node.get());
    return node.get();
}

} // namespace

Cairtrack_line::Cairtrack_line() : FlightTool({"903 draw_track_line", "航迹跟踪", "绘制航迹"}, Qt::PointingHandCursor) {}

void Cairtrack_line::newGroup()
{
    m_linePoints.clear();
    // Reset first, since replacing the group may delete the nodes behind these pointers.
    m_pLineNode = nullptr;
    m_pPreviewNode = nullptr;
    m_pDrawGroup = new osg::Group;
    m_pDrawGroup->setName("Trackline");
}

void Cairtrack_line::Active()
{
    TrackWindow* window = TrackWindow::instance();
    window->show();
    window->raise();
    // The embedded globe's tracks and layers land on the one map; its
    // notifications go to this window.
    if (embeddedGlobe().start)
        embeddedGlobe().start(static_cast<unsigned long>(window->winId()), window->width(), window->height(),
                              dataFolder().toLocal8Bit().toStdString());
    osgCmd("航迹跟踪");
    setStatbarTip(QString::fromUtf8("航迹跟踪：鼠标左键开始绘制，右键结束"));
    // With m_switchOff set the tool starts in state 2, yet the new group and the message follow in
    // both cases.
    m_drawState = m_switchOff ? 2 : 0;
    setButton(!m_switchOff);
    newGroup();
    osgPush("drawairline");
}

void Cairtrack_line::Deactive()
{
    // Read before setButton(false) below, which would otherwise make each deactivation look like a
    // switch-off.
    m_switchOff = toolButton && !toolButton->isChecked();
    m_drawState = 2;
    setButton(false);
}

void Cairtrack_line::AddPoint(const osg::Vec3d& point)
{
    m_linePoints.push_back(point);
    // One vertex makes no line, so the first click is only stored; the second creates the node
    // with both vertices.
    if (m_linePoints.size() < 2)
        return;
    if (!m_pLineNode)
        m_pLineNode = newLineNode(m_lineStyle, m_pDrawGroup.get());
    if (!m_pLineNode)
        return;
    Geometry* g = m_pLineNode->getFeature()->getGeometry();
    g->clear();
    m_pLineNode->setStyle(m_lineStyle);
    g->insert(g->end(), m_linePoints.begin(), m_linePoints.end());
    m_pLineNode->init();
    // The segment just fixed takes the place of the preview, which starts again at the next move.
    if (m_pPreviewNode)
        m_pPreviewNode->getFeature()->getGeometry()->clear();
}

void Cairtrack_line::MovePoint(const osg::Vec3d& point)
{
    if (m_linePoints.empty())
        return;
    if (!m_pPreviewNode)
        m_pPreviewNode = newLineNode(m_lineStyle, m_pDrawGroup.get());
    if (!m_pPreviewNode)
        return;
    Geometry* g = m_pPreviewNode->getFeature()->getGeometry();
    g->clear();
    // Only the open segment is previewed: with vertices A and B and the pointer at P the line
    // holds B and P.
    g->push_back(m_linePoints.back());
    g->push_back(point);
    m_pPreviewNode->init();
}

bool Cairtrack_line::handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa)
{
    auto* view = dynamic_cast<osgViewer::View*>(&aa);
    if (!view)
        return false;
    using E = osgGA::GUIEventAdapter;
    osg::Vec3d p;
    switch (ea.getEventType()) {
    case E::PUSH:
        if (ea.getButton() == E::LEFT_MOUSE_BUTTON)
            m_click.press(ea.getX(), ea.getY());
        break;
    case E::MOVE:
        if (m_drawState == 1) {
            // A right press is not recorded under PUSH, so the right click that ends a line is
            // measured from this last hover position. Without this line it would be compared with
            // the last left press and would mostly fail the distance test. A left press overwrites
            // the value.
            m_click.press(ea.getX(), ea.getY());
            if (pickMapPoint(view, ea, p))
                MovePoint(p);
        }
        break;
    case E::RELEASE:
        if (!m_click.isClick(ea.getX(), ea.getY()))
            break;
        if (ea.getButton() == E::LEFT_MOUSE_BUTTON) {
            if (m_drawState != 2 && pickMapPoint(view, ea, p)) {
                m_drawState = 1;
                AddPoint(p);
            }
        } else if (ea.getButton() == E::RIGHT_MOUSE_BUTTON) {
            if (m_drawState == 1) {
                m_drawState = 2;
                EndDraw();
            } else if (m_drawState == 2) {
                // Re-arming does not start a new line: m_linePoints is emptied only by newGroup,
                // so the next left click extends the existing one.
                m_drawState = 0;
            }
        }
        break;
    default:
        break;
    }
    return false;
}

void Cairtrack_line::OnMessage(std::string text)
{
    if (text != "drawairline")
        return;
    // Done ahead of the checks below, so the window gets its view even when there is no map yet or
    // the group already hangs there.
    TrackWindow::instance()->attachView();
    earth::MapNode* map = mapNode();
    if (!map || !m_pDrawGroup.valid() || map->containsNode(m_pDrawGroup.get()))
        return;
    map->addChild(m_pDrawGroup.get());
    earth::GLUtils::setGlobalDefaults(m_pDrawGroup->getOrCreateStateSet());
}

} // namespace flightpath
