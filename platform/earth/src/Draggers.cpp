/*
 * Lets the user drag handles over the terrain with the mouse, and edits features and circles
 * through them. DraggerEvents passes scene events to Dragger::handle(), which turns the mouse
 * position into a point on the ground and calls setPosition(), which in turn notifies the
 * callbacks. The editors' callbacks write the move into the edited node. In the other direction,
 * each update traversal runs updateDraggers(), which puts idle handles where the node's data says
 * they belong. It does so without firing events, so the two directions don't feed each other.
 */
#include <earth/AnnotationEditor.h>
#include <earth/CircleNode.h>
#include <earth/Draggers.h>
#include <earth/FeatureNode.h>
#include <earth/GeoMath.h>
#include <earth/MapNode.h>
#include <earth/TerrainEngineNode.h>

#include "PickSupport.h"

#include <osg/AutoTransform>
#include <osg/Depth>
#include <osg/Geode>
#include <osg/ShapeDrawable>
#include <osgGA/EventVisitor>
#include <osgViewer/View>

#include <algorithm>

namespace earth {

namespace {

// Hands the scene's events to a dragger, with the events themselves.
class DraggerEvents : public osgGA::GUIEventHandler
{
public:
    bool handle(osgGA::Event* event, osg::Object* object, osg::NodeVisitor* nv) override
    {
        osgGA::EventVisitor* ev = nv ? nv->asEventVisitor() : nullptr;
        Dragger* dragger = dynamic_cast<Dragger*>(object);
        if (!ev || !ev->getActionAdapter() || !dragger)
            return false;
        return dragger->handle(event, *ev->getActionAdapter());
    }
};

// Where the mouse ray meets the terrain of a map node.
bool terrainUnderMouse(osgViewer::View* view, MapNode* mapNode, float x, float y, osg::Vec3d& world)
{
    // Reading the first hit relies on pickHits() returning true only when there is at least one.
    IntersectionPicker::Hits hits;
    if (!mapNode || !pickHits(view, {mapNode->getTerrainEngine()}, x, y, 0.0f, ~0u, hits))
        return false;
    world = hits.begin()->getWorldIntersectPoint();
    return true;
}

} // namespace

Dragger::Dragger(MapNode* mapNode)
{
    AnnotationNode::setMapNode(mapNode);
    // Dragger is a scene node, so it gets its events through this callback during the event
    // traversal and needs no handler on the viewer.
    setEventCallback(new DraggerEvents());
}

void Dragger::addPositionChangedCallback(PositionChangedCallback* callback)
{
    if (callback)
        _callbacks.push_back(callback);
}

void Dragger::removePositionChangedCallback(PositionChangedCallback* callback)
{
    _callbacks.erase(std::remove(_callbacks.begin(), _callbacks.end(), callback), _callbacks.end());
}

void Dragger::setPosition(const GeoPoint& position, bool fireEvents)
{
    GeoPositionNode::setPosition(position);
    if (fireEvents) {
        // Iterates over a copy, so a callback may add or remove callbacks, itself included,
        // without upsetting the loop. The references in the copy keep each one alive until it has
        // been called.
        std::vector<osg::ref_ptr<PositionChangedCallback>> callbacks = _callbacks;
        for (const auto& cb : callbacks)
            cb->onPositionChanged(this, position);
    }
}

// Runs a drag as a small state machine: a left press on the handle sets _dragging, drag events
// move it, and a release ends it. Events already handled elsewhere are ignored. The return value
// tells whether this dragger used the event.
bool Dragger::handle(osgGA::Event* event, osgGA::GUIActionAdapter& aa)
{
    osgGA::GUIEventAdapter* ea = event->asGUIEventAdapter();
    osgViewer::View* view = dynamic_cast<osgViewer::View*>(&aa);
    if (!ea || !view || ea->getHandled())
        return false;
    using GEA = osgGA::GUIEventAdapter;
    auto overMe = [&]() {
        IntersectionPicker::Hits hits;
        return pickHits(view, {this}, ea->getX(), ea->getY(), 2.0f, ~0u, hits);
    };
    auto take = [&]() {
        ea->setHandled(true); // the manipulator leaves handled events alone
        aa.requestRedraw();
        return true;
    };
    switch (ea->getEventType()) {
    case GEA::PUSH:
        if (ea->getButton() == GEA::LEFT_MOUSE_BUTTON && overMe()) {
            _dragging = true;
            return take();
        }
        return false;
    case GEA::DRAG: {
        if (!_dragging)
            return false;
        osg::Vec3d world;
        // If the mouse is off the terrain, the handle stays where it was, but the event is still
        // taken so that the camera doesn't start to move in the middle of a drag.
        if (terrainUnderMouse(view, getMapNode(), ea->getX(), ea->getY(), world)) {
            GeoPoint ground;
            ground.fromWorld(getMapNode()->getMapSRS(), world);
            const GeoPoint& old = getPosition();
            // A handle placed relative to the ground keeps its offset: one at 10 above the terrain
            // is still at 10 after the move. Otherwise it takes the height of the ground point.
            GeoPoint p = old.isValid() && old.isRelative()
                             ? GeoPoint(ground.getSRS(), ground.x(), ground.y(), old.z(), ALTMODE_RELATIVE)
                             : ground;
            // Callbacks and later comparisons then see the position in the reference system the
            // handle had before, not in the map's.
            if (old.isValid() && old.getSRS() && !old.getSRS()->isGeocentric())
                p.transformInPlace(old.getSRS());
            setPosition(p, true);
        }
        return take();
    }
    case GEA::RELEASE:
        if (!_dragging)
            return false;
        _dragging = false;
        return take();
    case GEA::MOVE: {
        const bool over = overMe();
        if (over != _hovered)
            setHover(over);
        // Hovering only changes the look, so the event is left for others to use.
        return false;
    }
    default: return false;
    }
}

// ------------------------------------------------------------ SphereDragger
SphereDragger::SphereDragger(MapNode* mapNode) : Dragger(mapNode), _colours(new osg::Vec4Array())
{
    osg::ref_ptr<osg::Geometry> sphere = new osg::Geometry();
    // an icosphere-like ball from a shape: plain geometry keeps the picking simple
    osg::ref_ptr<osg::ShapeDrawable> shape = new osg::ShapeDrawable(new osg::Sphere(osg::Vec3(0, 0, 0), 0.5f));
    shape->setColor(_color);
    osg::ref_ptr<osg::Geode> geode = new osg::Geode();
    geode->addDrawable(shape.get());
    osg::StateSet* ss = geode->getOrCreateStateSet();
    ss->setMode(GL_LIGHTING, osg::StateAttribute::OFF | osg::StateAttribute::PROTECTED);
    // The depth test always passes and writes nothing, so the handle stays visible through hills
    // and hides nothing from later drawing.
    ss->setAttributeAndModes(new osg::Depth(osg::Depth::ALWAYS, 0.0, 1.0, false), osg::StateAttribute::ON);
    ss->setRenderBinDetails(9998, "RenderBin"); // over the ground and what lies on it
    _scale = new osg::MatrixTransform(osg::Matrixd::scale(_size, _size, _size));
    _scale->addChild(geode.get());
    osg::ref_ptr<osg::AutoTransform> screen = new osg::AutoTransform();
    screen->setAutoScaleToScreen(true);
    screen->addChild(_scale.get());
    _paxform->addChild(screen.get());
}

void SphereDragger::setColor(const osg::Vec4f& color)
{
    Dragger::setColor(color);
    updateColor();
}

void SphereDragger::setPickColor(const osg::Vec4f& color)
{
    Dragger::setPickColor(color);
    updateColor();
}

// The base class must store the new state first, since updateColor() reads it back through
// getHovered(). The colour setters follow the same order.
void SphereDragger::setHover(bool hovered)
{
    Dragger::setHover(hovered);
    updateColor();
}

void SphereDragger::setSize(float pixels)
{
    _size = pixels;
    _scale->setMatrix(osg::Matrixd::scale(_size, _size, _size));
}

void SphereDragger::updateColor()
{
    // Depends on the constructor's layout: the geode is the first child of _scale and the ball its
    // first drawable.
    osg::Geode* geode = _scale->getChild(0)->asGeode();
    if (auto* shape = dynamic_cast<osg::ShapeDrawable*>(geode->getDrawable(0)))
        shape->setColor(getHovered() ? _pickColor : _color);
}

namespace Annotation {

// --------------------------------------------------------- AnnotationEditor
AnnotationEditor::AnnotationEditor()
{
    // An update visitor skips subgraphs that ask for no update. Raising the count makes it call
    // traverse() here, and without that updateDraggers() would not run.
    setNumChildrenRequiringUpdateTraversal(getNumChildrenRequiringUpdateTraversal() + 1);
}

void AnnotationEditor::setColor(const osg::Vec4f& color)
{
    // Kept as well as passed on, so that handles added later by addDragger() get the same colour.
    _color = color;
    for (unsigned i = 0; i < getNumChildren(); ++i)
        if (SphereDragger* d = dragger(i))
            d->setColor(color);
}

void AnnotationEditor::setPickColor(const osg::Vec4f& color)
{
    _pickColor = color;
    for (unsigned i = 0; i < getNumChildren(); ++i)
        if (SphereDragger* d = dragger(i))
            d->setPickColor(color);
}

SphereDragger* AnnotationEditor::addDragger(MapNode* mapNode, const GeoPoint& position,
                                            Dragger::PositionChangedCallback* cb)
{
    osg::ref_ptr<SphereDragger> d = new SphereDragger(mapNode);
    d->setColor(_color);
    d->setPickColor(_pickColor);
    // Placed before the callback is added and without events, so setting up a handle doesn't look
    // like a move by the user. The group owns the handle; the returned pointer is only borrowed.
    d->setPosition(position, false);
    d->addPositionChangedCallback(cb);
    addChild(d.get());
    return d.get();
}

SphereDragger* AnnotationEditor::dragger(unsigned i) const
{
    return i < getNumChildren() ? dynamic_cast<SphereDragger*>(const_cast<osg::Node*>(getChild(i))) : nullptr;
}

void AnnotationEditor::traverse(osg::NodeVisitor& nv)
{
    // Handles are moved before the children are traversed, so the same update pass sees their new
    // positions.
    if (nv.getVisitorType() == osg::NodeVisitor::UPDATE_VISITOR)
        updateDraggers();
    osg::Group::traverse(nv);
}

// ------------------------------------------------------------ FeatureEditor
struct FeaturePointMoved : Dragger::PositionChangedCallback
{
    FeaturePointMoved(FeatureEditor* editor, unsigned index) : editor(editor), index(index) {}
    void onPositionChanged(const Dragger*, const GeoPoint& position) override
    {
        osg::ref_ptr<FeatureEditor> e;
        if (editor.lock(e))
            e->movePoint(index, position);
    }
    // The editor owns the dragger, which owns this callback, so a counted reference back would
    // form a cycle and none of them would be freed. The lock fails once the editor is gone, and
    // the move is dropped.
    osg::observer_ptr<FeatureEditor> editor;
    unsigned index;
};

namespace {
// The points of a geometry in handle order: every part, holes too.
std::vector<osg::Vec3d*> pointsOf(Symbology::Geometry* geom)
{
    std::vector<osg::Vec3d*> out;
    if (!geom)
        return out;
    Symbology::GeometryIterator it(geom, true);
    while (it.hasMore()) {
        Symbology::Geometry* part = it.next();
        for (osg::Vec3d& p : *part)
            out.push_back(&p);
    }
    return out;
}

// True for clamped or draped features; without an altitude symbol the points' own heights count.
bool followsTerrain(const FeatureNode* node)
{
    const Symbology::Style style = node->getEffectiveStyle();
    const Symbology::AltitudeSymbol* alt = style.get<Symbology::AltitudeSymbol>();
    return alt && (*alt->clamping() != Symbology::AltitudeSymbol::CLAMP_NONE ||
                   *alt->technique() == Symbology::AltitudeSymbol::TECHNIQUE_DRAPE);
}

// On a feature that follows the terrain the stored z is ignored and the handle sits right on the
// ground.
GeoPoint handlePosition(const FeatureNode* node, const osg::Vec3d& p)
{
    const SpatialReference* srs = node->getFeature()->getSRS();
    return followsTerrain(node) ? GeoPoint(srs, p.x(), p.y(), 0.0, ALTMODE_RELATIVE)
                                : GeoPoint(srs, p.x(), p.y(), p.z(), ALTMODE_ABSOLUTE);
}
} // namespace

FeatureEditor::FeatureEditor(FeatureNode* featureNode) : _featureNode(featureNode)
{
    init();
}

void FeatureEditor::init()
{
    // Dropping the old handles first allows a repeated call, and keeps child i matched to point i.
    removeChildren(0, getNumChildren());
    osg::ref_ptr<FeatureNode> node;
    if (!_featureNode.lock(node) || !node->getFeature() || !node->getFeature()->getSRS())
        return;
    std::vector<osg::Vec3d*> points = pointsOf(node->getFeature()->getGeometry());
    for (unsigned i = 0; i < points.size(); ++i)
        addDragger(node->getMapNode(), handlePosition(node.get(), *points[i]), new FeaturePointMoved(this, i));
}

void FeatureEditor::movePoint(unsigned index, const GeoPoint& position)
{
    osg::ref_ptr<FeatureNode> node;
    if (!_featureNode.lock(node) || !node->getFeature())
        return;
    std::vector<osg::Vec3d*> points = pointsOf(node->getFeature()->getGeometry());
    // The geometry may have lost points since this handle was made.
    if (index >= points.size())
        return;
    GeoPoint p = position;
    if (!p.transformInPlace(node->getFeature()->getSRS()))
        return;
    // Only x and y are written, so the point keeps its stored height wherever it is dragged. The
    // call to init() then rebuilds the node from the changed geometry.
    points[index]->x() = p.x();
    points[index]->y() = p.y();
    node->init();
}

void FeatureEditor::updateDraggers()
{
    osg::ref_ptr<FeatureNode> node;
    if (!_featureNode.lock(node) || !node->getFeature() || !node->getFeature()->getSRS())
        return;
    std::vector<osg::Vec3d*> points = pointsOf(node->getFeature()->getGeometry());
    if (points.size() != getNumChildren())
        return; // emptied, or the geometry changed shape: the caller makes a new editor
    for (unsigned i = 0; i < points.size(); ++i) {
        SphereDragger* d = dragger(i);
        const GeoPoint want = handlePosition(node.get(), *points[i]);
        // A handle being dragged is left to the mouse; after release it settles on the stored
        // point. Comparing first avoids setting an unchanged position at each update.
        if (d && !d->getDragging() && d->getPosition() != want)
            d->setPosition(want, false);
    }
}

// ---------------------------------------------------------- CircleNodeEditor
struct CircleHandleMoved : Dragger::PositionChangedCallback
{
    CircleHandleMoved(CircleNodeEditor* editor, bool centre) : editor(editor), centre(centre) {}
    void onPositionChanged(const Dragger*, const GeoPoint& position) override
    {
        osg::ref_ptr<CircleNodeEditor> e;
        if (editor.lock(e))
            e->moved(centre, position);
    }
    osg::observer_ptr<CircleNodeEditor> editor;
    bool centre;
};

CircleNodeEditor::CircleNodeEditor(CircleNode* circleNode) : _circleNode(circleNode)
{
    // Without a valid centre no handles are made, and updateDraggers() then stops at its count
    // check.
    if (!circleNode || !circleNode->getPosition().isValid())
        return;
    // The order matters: updateDraggers() takes child 0 as the centre and child 1 as the rim.
    addDragger(circleNode->getMapNode(), circleNode->getPosition(), new CircleHandleMoved(this, true));
    addDragger(circleNode->getMapNode(), rimPoint(), new CircleHandleMoved(this, false));
}

void CircleNodeEditor::setBearing(const Angle& bearing)
{
    _bearing = bearing;
    updateDraggers();
}

// Goes from the centre along _bearing by the radius. The position is in degrees with x as
// longitude, while GeoMath takes radians with latitude first, hence the conversions both ways.
// From 0, 0 with a bearing of 90 degrees and a radius of 111 km, the rim lies about one degree to
// the east. If the circle is gone, the result is an invalid point, which updateDraggers() tests
// for.
GeoPoint CircleNodeEditor::rimPoint() const
{
    osg::ref_ptr<CircleNode> circle;
    if (!_circleNode.lock(circle))
        return GeoPoint();
    const GeoPoint c = circle->getPosition().transform(circle->getPosition().getSRS()->getGeographicSRS());
    const double r = circle->getRadius().getUnits().isLinear() ? circle->getRadius().as(Units::METERS)
                                                                : circle->getRadius().getValue();
    double lat, lon;
    GeoMath::destination(osg::DegreesToRadians(c.y()), osg::DegreesToRadians(c.x()), _bearing.as(Units::RADIANS), r,
                         lat, lon);
    return GeoPoint(c.getSRS(), osg::RadiansToDegrees(lon), osg::RadiansToDegrees(lat), 0.0, ALTMODE_RELATIVE);
}

void CircleNodeEditor::moved(bool centre, const GeoPoint& position)
{
    osg::ref_ptr<CircleNode> circle;
    if (!_circleNode.lock(circle))
        return;
    if (centre) {
        GeoPoint c = position;
        const GeoPoint& old = circle->getPosition();
        c.transformInPlace(old.getSRS());
        // Moves the circle sideways only; its height and altitude mode stay. The rim handle
        // follows at the next update, as it isn't the one being dragged.
        circle->setPosition(GeoPoint(old.getSRS(), c.x(), c.y(), old.z(), old.altitudeMode()));
        return;
    }
    const GeoPoint c = circle->getPosition().transform(circle->getPosition().getSRS()->getGeographicSRS());
    const GeoPoint p = position.transform(c.getSRS());
    // Only the distance counts. The bearing is unchanged, so after release updateDraggers() brings
    // the handle back to _bearing at the new radius.
    circle->setRadius(Distance(GeoMath::distance(c.vec3d(), p.vec3d(), c.getSRS()), Units::METERS));
}

void CircleNodeEditor::updateDraggers()
{
    osg::ref_ptr<CircleNode> circle;
    if (!_circleNode.lock(circle) || getNumChildren() != 2)
        return;
    SphereDragger* centre = dragger(0);
    SphereDragger* rim = dragger(1);
    if (centre && !centre->getDragging() && centre->getPosition() != circle->getPosition())
        centre->setPosition(circle->getPosition(), false);
    const GeoPoint r = rimPoint();
    if (rim && !rim->getDragging() && r.isValid() && rim->getPosition() != r)
        rim->setPosition(r, false);
}

} // namespace Annotation
} // namespace earth
