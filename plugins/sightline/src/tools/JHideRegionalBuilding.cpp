/*
 * Feeds one polygon to the area hide from two sources: mouse events, which step m_state from 0 (no
 * vertex) through 1 (drawing) to 2 (finished), and a text message, which replaces the polygon and
 * leaves m_state alone. While drawing, the last element of the array is a provisional vertex that
 * pointer moves overwrite, and redrawOutline builds the outline over that same array. State 2
 * ignores mouse events until InitInstance or ExitInstance sets 0 again.
 */
#include "JHideRegionalBuilding.h"

#include "ToolSupport.h"
#include "core/AreaHide.h"

#include <globe/CXViewer.h>

#include <earth/MapNode.h>

#include <osg/Geode>
#include <osg/Geometry>
#include <osgViewer/View>

namespace sightline {

namespace {

osg::Group* buildingGroup()
{
    return g_pCXviewer ? g_pCXviewer->getBuilding() : nullptr;
}

} // namespace

JHideRegionalBuilding::JHideRegionalBuilding() : m_polygon(new osg::Vec3dArray) {}

void JHideRegionalBuilding::InitInstance()
{
    m_state = 0;
    m_lastPick = osg::Vec3d();
    m_polygon = new osg::Vec3dArray;
}

void JHideRegionalBuilding::ExitInstance()
{
    // The outline stays in the scene after the closing right click, so it is taken off here.
    if (m_outline.valid()) {
        if (osg::Group* root = sceneRoot())
            root->removeChild(m_outline.get());
        m_outline = nullptr;
    }
    m_state = 0;
    m_polygon = new osg::Vec3dArray;
}

void JHideRegionalBuilding::OnMessage(std::string text)
{
    static const std::string prefix = "HideRegionalModel:";
    if (text.compare(0, prefix.size(), prefix) != 0)
        return;
    m_polygon = new osg::Vec3dArray;
    for (const osg::Vec3d& v : readVertices(text.substr(prefix.size())))
        m_polygon->push_back(v);
    hideBuildingsInPolygon(buildingGroup(), *m_polygon);
}

void JHideRegionalBuilding::redrawOutline()
{
    osg::Group* root = sceneRoot();
    if (m_outline.valid() && root)
        root->removeChild(m_outline.get());
    osg::ref_ptr<osg::Geometry> geometry = new osg::Geometry;
    geometry->setVertexArray(m_polygon.get());
    // The vertex count is fixed in the primitive set, so a polygon that has grown needs this new
    // geometry.
    geometry->addPrimitiveSet(new osg::DrawArrays(GL_LINE_LOOP, 0, static_cast<GLsizei>(m_polygon->size())));
    osg::ref_ptr<osg::Geode> geode = new osg::Geode;
    geode->addDrawable(geometry.get());
    osg::StateSet* state = geode->getOrCreateStateSet();
    state->setMode(GL_DEPTH_TEST, osg::StateAttribute::OFF);
    state->setRenderBinDetails(11, "DepthSortedBin");
    Scenehub::markOverlay(geode.get());
    m_outline = geode;
    if (root)
        root->addChild(m_outline.get());
}

bool JHideRegionalBuilding::handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa)
{
    if (m_state == 2)
        return false;
    osgViewer::View* view = viewOf(aa);
    if (!view)
        return false;
    const auto type = ea.getEventType();
    if (type == osgGA::GUIEventAdapter::RELEASE && ea.getButton() == osgGA::GUIEventAdapter::LEFT_MOUSE_BUTTON) {
        m_lastPick = Scenehub::pick(view, ea);
        if (Scenehub::isMiss(m_lastPick))
            return false;
        if (m_state == 0) {
            // The first point goes in twice, as a fixed vertex and as the one that follows the
            // pointer. Click A gives A, A; a move to B gives A, B; a click there gives A, B, B,
            // and the last B moves on.
            m_polygon->push_back(m_lastPick);
            m_polygon->push_back(m_lastPick);
            m_state = 1;
        } else {
            m_polygon->push_back(m_lastPick);
        }
    } else if (type == osgGA::GUIEventAdapter::RELEASE &&
               ea.getButton() == osgGA::GUIEventAdapter::RIGHT_MOUSE_BUTTON && m_state == 1) {
        // Clicked points lie on the ground and the centres above it: on the
        // globe they are compared level, east and north of the first point.
        earth::MapNode* map = mapNode();
        // The empty test protects front() below; off the globe the identity matrix leaves the
        // coordinates as they are.
        const bool globe = map && map->isGeocentric() && !m_polygon->empty();
        hideBuildingsInPolygon(buildingGroup(), *m_polygon, globe ? levelFrameAt(m_polygon->front()) : osg::Matrixd());
        m_state = 2;
    } else if (type == osgGA::GUIEventAdapter::MOVE && m_state == 1) {
        m_lastPick = Scenehub::pick(view, ea);
        if (!Scenehub::isMiss(m_lastPick) && m_polygon->size() >= 2) {
            m_polygon->back() = m_lastPick;
            m_polygon->dirty();
            redrawOutline();
        }
    }
    return false;
}

} // namespace sightline
