// Picking and the scene pieces the digs and the tunnel share.
#include "Handlers.h"
#include "MapFrame.h"

#include <globe/CXViewer.h>
#include <lofting/Loft.h>

#include <osg/ColorMask>
#include <osg/Depth>
#include <osg/Geometry>
#include <osg/MatrixTransform>
#include <osg/Stencil>
#include <osg/Texture2D>
#include <osgDB/ReadFile>
#include <osgViewer/View>

#include <algorithm>
#include <locale>
#include <sstream>

namespace ductnet {

// Writes x and y of each point and drops z, with a comma after every number: (1.5, 2, 9), (3, 4,
// 9) give "1.5,2,3,4,". Null or empty points give an empty text.
std::string outlineText(const osg::Vec3dArray* points)
{
    std::ostringstream s;
    // A global locale with a decimal comma would split one number into two list items.
    s.imbue(std::locale::classic());
    // Ten significant digits in all, not after the point: 500123.456789 is written 500123.4568.
    s.precision(10);
    if (points)
        for (const osg::Vec3d& p : *points)
            s << p.x() << "," << p.y() << ",";
    return s.str();
}

// Sets the texture on unit 0. When the image cannot be read the texture is still set, only without
// an image, and the caller is not told.
void setTexture(osg::StateSet* stateSet, const std::string& file)
{
    std::string path = file;
    // Callers write paths with backslashes, which only Windows takes as separators.
    std::replace(path.begin(), path.end(), '\\', '/');
    osg::ref_ptr<osg::Texture2D> texture = new osg::Texture2D;
    texture->setUseHardwareMipMapGeneration(true);
    osg::ref_ptr<osg::Image> image = osgDB::readRefImageFile(path);
    if (image.valid())
        texture->setImage(image.get());
    stateSet->setTextureAttributeAndModes(0, texture.get(), osg::StateAttribute::ON);
}

// Draws the points as one primitive, relative to the first of them, under a transform that moves
// them back. Empty points give an empty drawing at the origin; null is not accepted. The transform
// comes back unreferenced, so the caller has to take hold of it.
osg::MatrixTransform* worldLine(const osg::Vec3dArray* points, GLenum mode)
{
    const osg::Vec3d p0 = points->empty() ? osg::Vec3d() : points->front();
    osg::ref_ptr<osg::Vec3Array> v = new osg::Vec3Array;
    // Subtract in double, then convert: near 4,000,000 neighbouring floats are 0.25 apart, while
    // the small difference keeps its fine digits.
    for (const osg::Vec3d& p : *points)
        v->push_back(osg::Vec3(p - p0));
    osg::ref_ptr<osg::Geometry> geometry = new osg::Geometry;
    geometry->setVertexArray(v.get());
    geometry->addPrimitiveSet(new osg::DrawArrays(mode, 0, GLsizei(v->size())));
    osg::ref_ptr<osg::Geode> geode = new osg::Geode;
    geode->addDrawable(geometry.get());
    osg::MatrixTransform* mt = new osg::MatrixTransform(osg::Matrixd::translate(p0));
    mt->addChild(geode.get());
    osg::StateSet* ss = mt->getOrCreateStateSet();
    // Without the depth test the line also shows where something lies in front of it; the high bin
    // number draws it after the lower bins.
    ss->setMode(GL_DEPTH_TEST, osg::StateAttribute::OFF);
    ss->setRenderBinDetails(11, "DepthSortedBin", osg::StateSet::USE_RENDERBIN_DETAILS);
    return mt;
}

osg::Node* createPickLine(osg::Vec3dArray* points, GLenum mode, bool lightingOff)
{
    osg::MatrixTransform* line = worldLine(points, mode);
    if (lightingOff)
        line->getStateSet()->setMode(GL_LIGHTING, osg::StateAttribute::OFF);
    return line;
}

// Marks the area of the outline without painting it: stencil 1 and the farthest depth, with colour
// writes off. Needs at least one point, since the first is the local origin.
osg::Node* createStencilMask(const osg::Vec3dArray* points, GLenum mode)
{
    const osg::Vec3d p0 = points->front();
    osg::ref_ptr<osg::Vec3Array> v = new osg::Vec3Array;
    for (const osg::Vec3d& p : *points)
        v->push_back(osg::Vec3(p - p0));
    osg::ref_ptr<osg::Geometry> geometry = new osg::Geometry;
    geometry->setVertexArray(v.get());
    geometry->addPrimitiveSet(new osg::DrawArrays(mode, 0, GLsizei(v->size())));
    osg::ref_ptr<osg::Geode> geode = new osg::Geode;
    geode->addDrawable(geometry.get());
    osg::MatrixTransform* mt = new osg::MatrixTransform(osg::Matrixd::translate(p0));
    mt->addChild(geode.get());
    osg::ref_ptr<osg::StateSet> ss = new osg::StateSet;
    osg::ref_ptr<osg::Stencil> stencil = new osg::Stencil;
    stencil->setFunction(osg::Stencil::ALWAYS, 1, ~0u);
    // REPLACE acts only where the stencil and depth tests both pass; ALWAYS in both makes that
    // every pixel the outline covers.
    stencil->setOperation(osg::Stencil::KEEP, osg::Stencil::KEEP, osg::Stencil::REPLACE);
    ss->setAttributeAndModes(stencil.get(), osg::StateAttribute::ON);
    ss->setAttribute(new osg::ColorMask(false, false, false, false));
    // The range 1 to 1 writes depth 1.0 whatever the real distance, so ground drawn earlier no
    // longer hides what is drawn later inside the outline.
    ss->setAttribute(new osg::Depth(osg::Depth::ALWAYS, 1.0, 1.0, true));
    ss->setRenderBinDetails(kDigMaskBin, "RenderBin");
    mt->setStateSet(ss.get());
    return mt;
}

namespace {
// Needs one texture coordinate per vertex. The geometry comes back unreferenced; both pit builders
// hand it on at once.
osg::Geometry* texturedGeometry(osg::Vec3Array* v, osg::Vec2Array* t, GLenum mode, const char* texture)
{
    osg::Geometry* g = new osg::Geometry;
    g->setVertexArray(v);
    g->setTexCoordArray(0, t);
    g->addPrimitiveSet(new osg::DrawArrays(mode, 0, GLsizei(v->size())));
    setTexture(g->getOrCreateStateSet(), texture);
    return g;
}
const char* const kSide = "..\\侧面.jpg";
const char* const kBottom = "..\\底面.jpg";
} // namespace

// Builds walls from the outline down by `depth`, and a floor, with no cover. Needs at least one
// point. `testDig` picks the floor's texture corners, gives the walls a colour of alpha 0.5 and
// leaves the lighting as inherited, where a region's pit switches it off.
osg::Node* createPit(const osg::Vec3dArray* points, double depth, bool testDig)
{
    const osg::Vec3d p0 = points->front(), down(0, 0, depth);
    osg::ref_ptr<osg::Vec3Array> wall = new osg::Vec3Array, bottom = new osg::Vec3Array;
    osg::ref_ptr<osg::Vec2Array> wallT = new osg::Vec2Array, bottomT = new osg::Vec2Array;
    // Each point adds a top and a bottom vertex, and the first point repeated closes the ring: 4
    // points give 10 vertices and 4 wall quads.
    for (const osg::Vec3d& p : *points) {
        wall->push_back(osg::Vec3(p - p0));
        wall->push_back(osg::Vec3(p - down - p0));
    }
    wall->push_back(osg::Vec3(0, 0, 0));
    wall->push_back(osg::Vec3(-down));
    // The `<=` covers the closing pair as well. s swaps between 0 and 1, so each wall spans the
    // image's full width, every second one mirrored.
    for (size_t k = 0; k <= points->size(); ++k) {
        const float s = k % 2 ? 1.0f : 0.0f;
        wallT->push_back(osg::Vec2(s, 0));
        wallT->push_back(osg::Vec2(s, 1));
    }
    static const osg::Vec2 test[4] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    static const osg::Vec2 region[4] = {{1, 1}, {0, 1}, {1, 1}, {1, 0}};
    // The floor is a fan from corner 0, so it fits outlines that corner 0 can see whole, such as
    // convex ones.
    for (size_t j = 0; j < points->size(); ++j) {
        bottom->push_back(osg::Vec3((*points)[j] - down - p0));
        bottomT->push_back(testDig ? test[j % 4] : j == 0 ? osg::Vec2(0, 0) : region[j % 4]);
    }
    osg::ref_ptr<osg::Geometry> wallG = texturedGeometry(wall.get(), wallT.get(), GL_QUAD_STRIP, kSide);
    if (testDig) {
        osg::ref_ptr<osg::Vec4Array> c = new osg::Vec4Array;
        c->push_back(osg::Vec4(1, 1, 1, 0.5f));
        wallG->setColorArray(c.get(), osg::Array::BIND_OVERALL);
    }
    osg::ref_ptr<osg::Geode> geode = new osg::Geode;
    geode->addDrawable(wallG.get());
    geode->addDrawable(texturedGeometry(bottom.get(), bottomT.get(), GL_TRIANGLE_FAN, kBottom));
    osg::MatrixTransform* mt = new osg::MatrixTransform(osg::Matrixd::translate(p0));
    mt->addChild(geode.get());
    if (!testDig)
        mt->getOrCreateStateSet()->setMode(GL_LIGHTING, osg::StateAttribute::OFF);
    mt->getOrCreateStateSet()->setRenderBinDetails(kPitBin, "RenderBin");
    return mt;
}

// Expects the points in pairs across the corridor, even indices along one side and odd ones along
// the other. Their number has to be even and not zero, or the way back below would not follow the
// odd side.
osg::Node* createCorridorPit(const osg::Vec3dArray* points, double depth)
{
    const osg::Vec3d p0 = points->front(), down(0, 0, depth);
    const int n = int(points->size());
    osg::ref_ptr<osg::Vec3Array> wall = new osg::Vec3Array, bottom = new osg::Vec3Array;
    osg::ref_ptr<osg::Vec2Array> wallT = new osg::Vec2Array, bottomT = new osg::Vec2Array;
    auto pair = [&](int i) {
        wall->push_back(osg::Vec3((*points)[size_t(i)] - p0));
        wall->push_back(osg::Vec3((*points)[size_t(i)] - down - p0));
    };
    // With 6 points the walls run 0, 2, 4 along one side, then 5, 3, 1 back, and the closing pair
    // returns to 0: 7 pairs, 6 wall quads.
    for (int i = 0; i < n; i += 2)
        pair(i);
    for (int i = n - 1; i > 0; i -= 2)
        pair(i);
    wall->push_back(osg::Vec3(0, 0, 0));
    wall->push_back(osg::Vec3(-down));
    for (size_t k = 0; k < wall->size() / 2; ++k) {
        if (k % 2 == 0) {
            wallT->push_back(osg::Vec2(0, 0));
            wallT->push_back(osg::Vec2(0, 1));
        } else {
            wallT->push_back(osg::Vec2(1, 1));
            wallT->push_back(osg::Vec2(1, 0));
        }
    }
    static const osg::Vec2 tc[4] = {{1, 1}, {0, 1}, {1, 0}, {1, 1}};
    // The floor needs no reordering: 0, 1, 2, 3 is already the zigzag from side to side that a
    // quad strip expects.
    for (int j = 0; j < n; ++j) {
        bottom->push_back(osg::Vec3((*points)[size_t(j)] - down - p0));
        bottomT->push_back(j == 0 ? osg::Vec2(0, 0) : tc[j % 4]);
    }
    osg::ref_ptr<osg::Geode> geode = new osg::Geode;
    geode->addDrawable(texturedGeometry(wall.get(), wallT.get(), GL_QUAD_STRIP, kSide));
    geode->addDrawable(texturedGeometry(bottom.get(), bottomT.get(), GL_QUAD_STRIP, kBottom));
    osg::MatrixTransform* mt = new osg::MatrixTransform(osg::Matrixd::translate(p0));
    mt->addChild(geode.get());
    mt->getOrCreateStateSet()->setRenderBinDetails(kPitBin, "RenderBin");
    return mt;
}

// Makes one separate tube for each segment, with no joint piece at the bends. `a` and `b` are the
// full sizes of the section, halved below. Fewer than two points give an empty group.
osg::Group* createTunnel(const osg::Vec3dArray* points, float a, float b)
{
    osg::Group* group = new osg::Group;
    for (size_t i = 0; i + 1 < points->size(); ++i) {
        const osg::Vec3d q = (*points)[i];
        osg::Vec3d s = (*points)[i + 1] - q;
        const double len = s.length();
        if (!(len > 0.0)) // no frame for a segment of length 0
            continue;
        s /= len;
        // For a segment straight up or down the z axis is parallel to s and their cross product is
        // zero, which gives no side direction; the x axis takes its place.
        const bool vertical = s == osg::Vec3d(0, 0, 1) || s == osg::Vec3d(0, 0, -1);
        const osg::Vec3d up = vertical ? osg::Vec3d(1, 0, 0) : osg::Vec3d(0, 0, 1);
        osg::Vec3d side = up ^ s;
        side.normalize();
        osg::Vec3d lift = s ^ side;
        lift.normalize();
        // The rows are the world directions of local x, y and z, then the origin. For s = (1, 0,
        // 0) side is (0, 1, 0) and lift is (0, 0, 1): local y runs along the segment and local x
        // points up.
        const osg::Matrixd local(lift.x(), lift.y(), lift.z(), 0, s.x(), s.y(), s.z(), 0, side.x(), side.y(), side.z(),
                                 0, q.x(), q.y(), q.z(), 1);
        osg::ref_ptr<osg::Vec3Array> rect = new osg::Vec3Array;
        rect->push_back(osg::Vec3(-b / 2, -a / 2, 0));
        rect->push_back(osg::Vec3(b / 2, -a / 2, 0));
        rect->push_back(osg::Vec3(b / 2, a / 2, 0));
        rect->push_back(osg::Vec3(-b / 2, a / 2, 0));
        // The first corner again, to close the section.
        rect->push_back(osg::Vec3(-b / 2, -a / 2, 0));
        osg::ref_ptr<osgModeling::Curve> section = new osgModeling::Curve;
        section->setPath(rect.get());
        osg::ref_ptr<osgModeling::Curve> path = new osgModeling::Curve;
        path->addPathPoint(osg::Vec3(0, 0, 0));
        // The path lies on local y, so the matrix takes its end to q + s * len, the segment's
        // second point.
        path->addPathPoint(osg::Vec3(0, float(len), 0));
        osg::ref_ptr<osgModeling::Loft> loft = new osgModeling::Loft;
        loft->setProfile(path.get());
        loft->addShape(section.get());
        loft->update(false);
        setTexture(loft->getOrCreateStateSet(), kSide);
        osg::ref_ptr<osg::Geode> geode = new osg::Geode;
        geode->addDrawable(loft.get());
        osg::ref_ptr<osg::MatrixTransform> mt = new osg::MatrixTransform(local);
        mt->addChild(geode.get());
        group->addChild(mt.get());
    }
    return group;
}

osg::MatrixTransform* placeIn(const MapFrame& frame, const osg::Vec3dArray* points)
{
    return new osg::MatrixTransform(frame.placing(MapFrame::middle(points)));
}

} // namespace ductnet

using namespace ductnet;

void CXPickingHandler::removePickLine()
{
    if (m_pickLine.valid() && g_pCXviewer && g_pCXviewer->getRoot())
        g_pCXviewer->getRoot()->removeChild(m_pickLine.get());
    m_pickLine = nullptr;
}

// m_state stays as it is: after a clear in state 1 the next left click begins a new list with a
// single point.
void CXPickingHandler::clearPicking()
{
    m_messagePoints = nullptr;
    m_pickedPoints = nullptr;
    removePickLine();
}

// Collects an outline: state 0 waits for the first left click, state 1 takes further points while
// the last one follows the mouse, and a right click calls finish(). It returns false on every
// path, so the event is not marked as handled here.
bool CXPickingHandler::handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa)
{
    auto* view = dynamic_cast<osgViewer::View*>(&aa);
    const bool release = ea.getEventType() == osgGA::GUIEventAdapter::RELEASE;
    const bool left = release && ea.getButton() == osgGA::GUIEventAdapter::LEFT_MOUSE_BUTTON;
    const bool right = release && ea.getButton() == osgGA::GUIEventAdapter::RIGHT_MOUSE_BUTTON;
    const bool move = ea.getEventType() == osgGA::GUIEventAdapter::MOVE;
    if (!view || !(left || right || move))
        return false;
    if (left) {
        const osg::Vec3d p = Scenehub::pick(view, ea);
        if (Scenehub::isMiss(p))
            return false;
        if (m_state == 0) {
            if (!canStart())
                return false;
            if (!m_pickedPoints.valid())
                m_pickedPoints = new osg::Vec3dArray;
            m_pickedPoints->push_back(p);
            // Pushed twice: the first copy is the fixed corner, the second the loose end that
            // moves overwrite. A click at A and a move to M give [A, M].
            m_pickedPoints->push_back(p);
            m_state = 1;
        } else if (m_state == 1) {
            if (!m_pickedPoints.valid())
                m_pickedPoints = new osg::Vec3dArray;
            // The old loose end stays where the last move put it and the new point becomes the
            // loose end: [A, M] turns into [A, M, B].
            m_pickedPoints->push_back(p);
        }
    } else if (right) {
        if (m_state == 1 && m_pickedPoints.valid())
            finish();
    } else if (m_state == 1 && canMove()) {
        const osg::Vec3d p = Scenehub::pick(view, ea);
        if (Scenehub::isMiss(p))
            return false;
        // Must come before m_pickLine is overwritten, or the old line would stay in the scene with
        // no pointer left to remove it by.
        removePickLine();
        m_pickedPoints->back() = p;
        m_pickedPoints->dirty();
        m_pickLine = createPickLine(m_pickedPoints.get(), lineMode(), lineLightingOff());
        if (g_pCXviewer && g_pCXviewer->getRoot())
            g_pCXviewer->getRoot()->addChild(m_pickLine.get());
    }
    return false;
}
