/*
 * Gives the tools one place to reach the running viewer, pick points and put drawings into the
 * scene. The accessors read g_pCXviewer on each call and store nothing, so they return null as
 * long as there is no viewer. Picks yield world coordinates, and worldToGeo() turns these into the
 * (lon, lat, alt) that makeFeature() expects. A line from makeLine() is added to the scene by the
 * caller, changed with moveLine() and taken out with detach().
 */
#include "ToolSupport.h"

#include <framekit/myMessageBox.h>
#include <globe/CXViewer.h>
#include <scenehub/CommandHandler.h>

#include <earth/MapNode.h>

#include <osg/Depth>
#include <osg/Geometry>
#include <osg/LineWidth>
#include <osgViewer/View>

namespace sightline {

osgViewer::View* mainView()
{
    return g_pCXviewer ? g_pCXviewer->getViewer() : nullptr;
}

osg::Group* sceneRoot()
{
    return g_pCXviewer ? g_pCXviewer->getRoot() : nullptr;
}

earth::MapNode* mapNode()
{
    return g_pCXviewer ? g_pCXviewer->getMapNode() : nullptr;
}

// Needs a map on the node as well as the node itself; null otherwise.
const earth::SpatialReference* mapSRS()
{
    earth::MapNode* node = mapNode();
    return node && node->getMap() ? node->getMapSRS() : nullptr;
}

osgViewer::View* viewOf(osgGA::GUIActionAdapter& aa)
{
    return dynamic_cast<osgViewer::View*>(&aa);
}

// The second pick runs only after the building pick misses. On failure out keeps its old value.
bool pickPoint(osgViewer::View* view, const osgGA::GUIEventAdapter& ea, osg::Vec3d& out)
{
    if (!view)
        return false;
    osg::Vec3d p = Scenehub::buildPick(view, ea);
    if (Scenehub::isMiss(p))
        p = Scenehub::pick(view, ea);
    if (Scenehub::isMiss(p))
        return false;
    out = p;
    return true;
}

// GL_LINES joins the points in pairs: a, b, c, d give the segments a-b and c-d with nothing
// between b and c, and an odd last point is not drawn.
osg::ref_ptr<osg::Geode> makeLine(const std::vector<osg::Vec3d>& points, const osg::Vec4& colour, float width)
{
    osg::ref_ptr<osg::Geometry> geometry = new osg::Geometry;
    geometry->setVertexArray(new osg::Vec3dArray(points.begin(), points.end()));
    auto* colours = new osg::Vec4Array(1);
    (*colours)[0] = colour;
    geometry->setColorArray(colours, osg::Array::BIND_OVERALL);
    auto* normals = new osg::Vec3Array(1);
    (*normals)[0].set(0, -1, 0);
    geometry->setNormalArray(normals, osg::Array::BIND_OVERALL);
    geometry->addPrimitiveSet(new osg::DrawArrays(GL_LINES, 0, int(points.size())));
    // A display list would freeze the vertices as first drawn. moveLine() rewrites them, and a
    // buffer object is uploaded again after dirty().
    geometry->setUseDisplayList(false);
    geometry->setUseVertexBufferObjects(true);
    osg::ref_ptr<osg::Geode> geode = new osg::Geode;
    geode->addDrawable(geometry.get());
    geode->setCullingActive(false);
    osg::StateSet* state = geode->getOrCreateStateSet();
    state->setAttributeAndModes(new osg::LineWidth(width), osg::StateAttribute::ON);
    state->setMode(GL_LIGHTING, osg::StateAttribute::OFF);
    state->setMode(GL_LINE_SMOOTH, osg::StateAttribute::ON);
    state->setMode(GL_DEPTH_TEST, osg::StateAttribute::OFF);
    // Bin 11 is drawn after OSG's transparent bin 10, which together with the disabled depth test
    // puts the line over the scene.
    state->setRenderBinDetails(11, "DepthSortedBin");
    Scenehub::markOverlay(geode.get());
    return geode;
}

// The number of vertices to draw was fixed in makeLine(), so a list of another length is ignored
// and the line stays as it was. dirtyBound() makes the bounding volume follow the new points.
void moveLine(osg::Geode* line, const std::vector<osg::Vec3d>& points)
{
    if (!line || line->getNumDrawables() == 0)
        return;
    osg::Geometry* geometry = line->getDrawable(0)->asGeometry();
    auto* vertices = geometry ? dynamic_cast<osg::Vec3dArray*>(geometry->getVertexArray()) : nullptr;
    if (!vertices || vertices->size() != points.size())
        return;
    std::copy(points.begin(), points.end(), vertices->begin());
    vertices->dirty();
    geometry->dirtyBound();
}

void detach(osg::Node* node)
{
    if (!node)
        return;
    // Leaving the last parent may drop the last reference; keep holds the node alive while the
    // loop still asks for its parents. A node that nobody else holds is deleted on return.
    osg::ref_ptr<osg::Node> keep = node;
    // Each removal shortens the parent list, so the next parent is again at index 0.
    while (node->getNumParents() > 0)
        node->getParent(0)->removeChild(node);
}

QIcon toolIcon(const char* file)
{
    return QIcon(QString(":/Sightline/images/") + file);
}

void tellUser(const QString& text)
{
    myMessageBox::showMyMessageBox(nullptr, QStringLiteral("提示"), text, MsgInformation, MsgButtonOk, false);
}

} // namespace sightline

#include <earth/PlaceNode.h>
#include <earth/SpatialReference.h>
#include <earth/Style.h>

namespace sightline {

// Keeps the point's longitude and latitude and sets the altitude to 0. Also null when the
// transformation fails. The new node has no owner yet, so the caller must hand it to a ref_ptr or
// a parent.
earth::Annotation::PlaceNode* makeLabel(const osg::Vec3d& world, const std::string& text, const osg::Vec4& colour)
{
    const earth::SpatialReference* srs = mapSRS();
    if (!srs)
        return nullptr;
    osg::Vec3d lla;
    if (!srs->transformFromWorld(osg::Vec3d(osg::Vec3f(world)), lla))
        return nullptr;
    earth::Symbology::Style style;
    auto* textSymbol = style.getOrCreate<earth::Symbology::TextSymbol>();
    textSymbol->size() = 20;
    textSymbol->font() = "simhei.ttf";
    textSymbol->encoding() = earth::Symbology::TextSymbol::ENCODING_UTF8;
    textSymbol->fill() = earth::Symbology::Color(colour);
    return new earth::Annotation::PlaceNode(earth::GeoPoint(srs, lla.x(), lla.y(), 0, earth::ALTMODE_ABSOLUTE), text,
                                            style);
}

} // namespace sightline

#include <earth/Feature.h>
#include <earth/FeatureNode.h>
#include <earth/GLUtils.h>

namespace sightline {

// The style travels with the feature; the node itself gets an empty one.
osg::ref_ptr<earth::Annotation::FeatureNode> makeFeature(earth::Symbology::Geometry* geometry,
                                                         const earth::Symbology::Style& style)
{
    osg::ref_ptr<earth::Features::Feature> feature = new earth::Features::Feature(geometry, mapSRS(), style, 0);
    osg::ref_ptr<earth::Annotation::FeatureNode> node =
        new earth::Annotation::FeatureNode(feature.get(), earth::Symbology::Style());
    node->setMapNode(mapNode());
    node->init();
    Scenehub::markOverlay(node.get());
    return node;
}

// Yields (0, 0, 0) while there is no map.
osg::Vec3d worldToGeo(const osg::Vec3d& world)
{
    osg::Vec3d lla;
    if (const earth::SpatialReference* srs = mapSRS())
        srs->transformFromWorld(world, lla);
    return lla;
}

// Without a map the group stays outside the scene. Otherwise the map node holds a reference to it
// until it is detached.
void attachToMap(osg::Group* group)
{
    earth::MapNode* map = mapNode();
    if (!map || !group)
        return;
    earth::GLUtils::setGlobalDefaults(group->getOrCreateStateSet());
    map->addChild(group);
}

} // namespace sightline
