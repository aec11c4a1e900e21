/*
 * Collects an outline from mouse clicks and previews it as overlays in the scene. The handler
 * turns events into picked points and passes them to the click and move methods, which advance the
 * state: 0 before the first click, 1 while drawing, 2 while finishing, 3 when done. The drawn
 * nodes are kept in members as well as under the root, so each can be taken out and rebuilt. State
 * 3 is final, so one object draws one outline.
 */
#include "AddClusterPolygon.h"

#include "OutlineArea.h"

#include <scenehub/CommandHandler.h>

#include <osg/BlendFunc>
#include <osg/Depth>
#include <osg/LineWidth>
#include <osgUtil/Tessellator>
#include <osgViewer/View>

#include <cmath>

namespace {

// Raises the preview only; the stored vertices stay at the picked height, and the area is computed
// from those.
const osg::Vec3f kLift(0, 0, 0.1f);

// The geometry refers to the given array without copying it, which is what lets setTriangle move
// the preview by editing m_triangle.
osg::ref_ptr<osg::Geometry> flatGeometry(osg::Vec3Array* points, GLenum mode, const osg::Vec4& colour)
{
    osg::ref_ptr<osg::Geometry> g = new osg::Geometry;
    g->setVertexArray(points);
    g->setColorArray([&] { auto* a = new osg::Vec4Array; a->push_back(colour); return a; }(), osg::Array::BIND_OVERALL);
    g->setNormalArray([&] { auto* a = new osg::Vec3Array; a->push_back(osg::Vec3(0, 0, 1)); return a; }(), osg::Array::BIND_OVERALL);
    g->addPrimitiveSet(new osg::DrawArrays(mode, 0, points->size()));
    return g;
}

// With the depth test off the drawing shows through terrain in front of it; PROTECTED keeps a
// parent's override from switching lighting back on.
osg::ref_ptr<osg::Geode> overlay(osg::Geometry* g)
{
    osg::ref_ptr<osg::Geode> geode = new osg::Geode;
    geode->addDrawable(g);
    osg::StateSet* s = geode->getOrCreateStateSet();
    s->setMode(GL_BLEND, osg::StateAttribute::ON);
    s->setMode(GL_DEPTH_TEST, osg::StateAttribute::OFF);
    s->setMode(GL_LIGHTING, osg::StateAttribute::OFF | osg::StateAttribute::PROTECTED);
    s->setRenderingHint(osg::StateSet::TRANSPARENT_BIN);
    Scenehub::markOverlay(geode);
    return geode;
}

} // namespace

// The root is only observed, so it may disappear while the tool lives and is locked before each
// use. The map system is a plain pointer and has to outlive the tool.
AddClusterPolygon::AddClusterPolygon(osg::Group* root, const earth::SpatialReference* mapSrs)
    : m_root(root), m_mapSrs(mapSrs)
{
}

AddClusterPolygon::~AddClusterPolygon() = default;

// Accepts a null node and a vanished root; in each case the member ends up null.
void AddClusterPolygon::remove(osg::ref_ptr<osg::Node>& node)
{
    osg::ref_ptr<osg::Group> root;
    if (node && m_root.lock(root))
        root->removeChild(node);
    node = nullptr;
}

// Spans the first vertex, the latest vertex and the pointer, so the preview shows what a click at
// p would add. It needs m_vertices and m_triangle, which the first click creates.
void AddClusterPolygon::setTriangle(const osg::Vec3f& p)
{
    (*m_triangle)[0] = m_vertices->front() + kLift;
    (*m_triangle)[1] = m_vertices->back() + kLift;
    (*m_triangle)[2] = p + kLift;
    // dirty() has the changed corners uploaded again, and dirtyBound() below keeps culling from
    // using the old extent.
    m_triangle->dirty();
    if (auto* geode = dynamic_cast<osg::Geode*>(m_previewTriangle.get()))
        geode->getDrawable(0)->dirtyBound();
}

// The first click creates the vertex list and the preview triangle; each later one appends a point
// and rebuilds the fill. Without a root the outline is still recorded, just not shown.
void AddClusterPolygon::leftClick(const osg::Vec3f& p)
{
    if (m_drawState == 2 || m_drawState == 3)
        return;
    osg::ref_ptr<osg::Group> root;
    m_root.lock(root);
    if (m_drawState == 0 && !m_vertices) {
        m_vertices = new osg::Vec3Array;
        m_drawState = 1;
        m_vertices->push_back(p);
        // The first point is stored twice, so clicks A, B, C give A, A, B, C, and the third entry
        // already makes a fillable polygon. The coincident pair adds 0 to the area, but receivers
        // of the outline do see it.
        m_vertices->push_back(p);
        m_firstVertex = p;
        m_triangle = new osg::Vec3Array(3);
        osg::ref_ptr<osg::Geometry> g = flatGeometry(m_triangle, GL_TRIANGLE_STRIP, osg::Vec4(1, 1, 0.3f, 0.5f));
        g->setUseVertexBufferObjects(true);
        m_previewTriangle = overlay(g);
        setTriangle(p);
        if (root)
            root->addChild(m_previewTriangle);
        return;
    }
    if (m_drawState != 1)
        return;
    m_vertices->push_back(p);
    remove(m_fillGroup);
    osg::ref_ptr<osg::Vec3Array> lifted = new osg::Vec3Array;
    for (const osg::Vec3f& v : *m_vertices)
        lifted->push_back(v + kLift);
    osg::ref_ptr<osg::Geometry> fill = flatGeometry(lifted, GL_POLYGON, osg::Vec4(1, 1, 0, 0.5f));
    // A GL_POLYGON draws correctly only when convex; the tessellator replaces it with primitives
    // that also fit a concave outline.
    osg::ref_ptr<osgUtil::Tessellator> tess = new osgUtil::Tessellator;
    tess->setBoundaryOnly(false);
    tess->setWindingType(osgUtil::Tessellator::TESS_WINDING_POSITIVE);
    tess->setTessellationType(osgUtil::Tessellator::TESS_TYPE_GEOMETRY);
    tess->retessellatePolygons(*fill);
    osg::ref_ptr<osg::Group> group = new osg::Group;
    group->addChild(overlay(fill));
    // Bin 11 is drawn after the standard transparent bin 10.
    group->getOrCreateStateSet()->setRenderBinDetails(11, "DepthSortedBin");
    Scenehub::markOverlay(group);
    m_fillGroup = group;
    if (root)
        root->addChild(m_fillGroup);
    setTriangle(p);
    if (m_closingLine) {
        // The name serves as a marker: moveTo creates the line as "1", the next click keeps it as
        // "2", and a further click without a move in between removes it.
        if (m_closingLine->getName() == "1")
            m_closingLine->setName("2");
        else
            remove(m_closingLine);
    }
}

// Adds p as the last vertex, clears the preview, measures and publishes the outline.
void AddClusterPolygon::rightClick(const osg::Vec3f& p)
{
    if (m_drawState != 1)
        return;
    m_drawState = 2;
    m_vertices->push_back(p);
    remove(m_fillGroup);
    remove(m_previewTriangle);
    remove(m_closingLine);
    m_area = gizmo::outlineArea(std::vector<osg::Vec3f>(m_vertices->begin(), m_vertices->end()), m_mapSrs);
    m_outVertices.assign(m_vertices->begin(), m_vertices->end());
    // The state is set before the signal, so a directly connected slot already sees a finished
    // tool. The pointer sent refers to a member and is valid only as long as this object.
    m_drawState = 3;
    emit sendVertic(m_area, &m_outVertices);
}

void AddClusterPolygon::moveTo(const osg::Vec3f& p)
{
    if (m_drawState != 1)
        return;
    setTriangle(p);
    remove(m_closingLine);
    osg::ref_ptr<osg::Vec3Array> line = new osg::Vec3Array;
    line->push_back(m_firstVertex);
    line->push_back(p + kLift);
    osg::ref_ptr<osg::Geode> geode = overlay(flatGeometry(line, GL_LINES, osg::Vec4(1, 1, 0.3f, 0.5f)));
    geode->getOrCreateStateSet()->setAttributeAndModes(new osg::LineWidth(1));
    geode->getOrCreateStateSet()->setRenderBinDetails(11, "DepthSortedBin");
    geode->setName("1");
    m_closingLine = geode;
    osg::ref_ptr<osg::Group> root;
    if (m_root.lock(root))
        root->addChild(m_closingLine);
}

// Returns false on every path, so other handlers, such as the camera's, still receive the events.
bool AddClusterPolygon::handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa)
{
    if (m_drawState == 3)
        return false;
    auto* view = dynamic_cast<osgViewer::View*>(&aa);
    auto picked = [&](osg::Vec3f& p) {
        const osg::Vec3d w = view ? Scenehub::pick(view, ea) : osg::Vec3d(Scenehub::kNoPick, 0, 0);
        p = osg::Vec3f(w);
        return !Scenehub::isMiss(w);
    };
    osg::Vec3f p;
    switch (ea.getEventType()) {
    case osgGA::GUIEventAdapter::PUSH:
        m_pushX = int(ea.getX());
        m_pushY = int(ea.getY());
        break;
    case osgGA::GUIEventAdapter::RELEASE:
        // A release 3 or more units from the press counts as a drag and adds nothing: pressed at
        // 100, a release at 102 is a click, at 103 it is not.
        if (std::abs(ea.getX() - m_pushX) >= 3 || std::abs(ea.getY() - m_pushY) >= 3)
            break;
        // The pick comes last in the condition so that it runs only when its result can be used. A
        // miss adds no point, and a missed right click leaves the drawing open.
        if (ea.getButton() == osgGA::GUIEventAdapter::LEFT_MOUSE_BUTTON && m_drawState != 2 && picked(p))
            leftClick(p);
        else if (ea.getButton() == osgGA::GUIEventAdapter::RIGHT_MOUSE_BUTTON && m_drawState == 1 && picked(p))
            rightClick(p);
        break;
    case osgGA::GUIEventAdapter::MOVE:
        if (m_drawState == 1 && picked(p))
            moveTo(p);
        break;
    default:
        break;
    }
    return false;
}
