/*
 * Turns a point in a view into the scene objects found there. pickHits does the geometry for both
 * pickers: it converts event coordinates with toWindow, sends a ray and a small pixel box down
 * each root, and merges both kinds of hits into one set ordered along the ray. IntersectionPicker
 * hands those hits on, thinned by its limit, and getObjectIDs looks up their objects. RTTPicker
 * instead considers the hits within a depth tolerance of the first and reports a single object, or
 * a miss, to a callback. No image is rendered for a pick.
 */
#include <earth/ObjectIndex.h>
#include <earth/Picker.h>
#include <earth/RTTPicker.h>
#include <earth/Style.h>

#include "PickSupport.h"

#include <osgUtil/IntersectionVisitor>
#include <osgUtil/PolytopeIntersector>
#include <osgViewer/View>

#include <algorithm>
#include <map>

namespace earth {

namespace {

// Local-to-world of a node from its first parental path.
osg::Matrixd worldOf(osg::Node* node, osg::NodePath* pathAbove)
{
    // A node with several parents has several paths; using the first means a shared subgraph is
    // picked at one of its places only. A node without parents has a path of just itself, which
    // leaves an empty path and an identity matrix.
    osg::NodePathList paths = node->getParentalNodePaths();
    if (paths.empty())
        return osg::Matrixd::identity();
    osg::NodePath path = paths.front();
    path.pop_back(); // the node's own transform is applied by the traversal
    if (pathAbove)
        *pathAbove = path;
    return osg::computeLocalToWorld(path);
}

// An intersection visitor that starts below a camera, in a node's frame,
// as the visitor does when it meets the camera itself.
struct CameraIntersectionVisitor : osgUtil::IntersectionVisitor
{
    CameraIntersectionVisitor(osgUtil::Intersector* i, const osg::Camera* camera, const osg::Matrixd& model,
                              unsigned mask)
        : osgUtil::IntersectionVisitor(i)
    {
        setTraversalMask(mask);
        // The clone at the end carries the window coordinates back through the whole stack, so the
        // window, projection, view and model matrices must all be pushed before it.
        if (camera->getViewport())
            pushWindowMatrix(const_cast<osg::Viewport*>(camera->getViewport()));
        pushProjectionMatrix(new osg::RefMatrix(camera->getProjectionMatrix()));
        pushViewMatrix(new osg::RefMatrix(camera->getViewMatrix()));
        pushModelMatrix(new osg::RefMatrix(model));
        push_clone(); // the intersector in the node's frame
    }
};

} // namespace

// Interpolates from the smallest to the largest default bias as the range goes from minRange to
// maxRange, and holds the end values outside. The cap at half the range matters close up: at 10 m
// the tolerance is at most 5 m, however large the bias.
double pickDepthTolerance(double range)
{
    // the default depth offset of draped features at that range
    const Symbology::DepthOffsetOptions o;
    const double minBias = o.minBias()->as(Units::METERS), maxBias = o.maxBias()->as(Units::METERS);
    const double minRange = o.minRange()->as(Units::METERS), maxRange = o.maxRange()->as(Units::METERS);
    // The divisor is at least 1, so equal range limits don't divide by zero.
    const double t = std::min(std::max((range - minRange) / std::max(maxRange - minRange, 1.0), 0.0), 1.0);
    return std::min(minBias + (maxBias - minBias) * t, range * 0.5);
}

// Scales event coordinates to window pixels with y upwards. With an input range of -1 to 1 and a
// window 800 wide, x = 0.5 becomes 1.5 / 2 * 800 = 600. Without a viewport it returns false and
// leaves wx and wy alone.
bool toWindow(osgViewer::View* view, float x, float y, float& wx, float& wy)
{
    const osg::Camera* camera = view->getCamera();
    const osg::Viewport* vp = camera ? camera->getViewport() : nullptr;
    if (!vp)
        return false;
    // event coordinates span the event state's input range; the window
    // is the camera's graphics context (or its viewport)
    const osgGA::GUIEventAdapter* es = view->getEventQueue()->getCurrentEventState();
    double w = vp->x() + vp->width(), h = vp->y() + vp->height();
    if (const osg::GraphicsContext* gc = camera->getGraphicsContext())
        if (gc->getTraits()) {
            w = gc->getTraits()->width;
            h = gc->getTraits()->height;
        }
    double nx = x, ny = y;
    // An empty input range would divide by zero; the coordinates are then taken as pixels already.
    if (es->getXmax() > es->getXmin() && es->getYmax() > es->getYmin()) {
        nx = (x - es->getXmin()) / (es->getXmax() - es->getXmin()) * w;
        ny = (y - es->getYmin()) / (es->getYmax() - es->getYmin()) * h;
    }
    // Flipped after scaling, when ny and h are both in pixels: in a window 600 high, 100 from the
    // top becomes 500 from the bottom.
    if (es->getMouseYOrientation() == osgGA::GUIEventAdapter::Y_INCREASING_DOWNWARDS)
        ny = h - ny;
    wx = float(nx);
    wy = float(ny);
    return true;
}

// Adds to out without clearing it, and the result tells whether out holds anything at all, so
// callers pass an empty set.
bool pickHits(osgViewer::View* view, const std::vector<osg::Node*>& roots, float x, float y, float buffer,
              unsigned mask, IntersectionPicker::Hits& out)
{
    if (!view)
        return false;
    float lx = 0, ly = 0;
    const osg::Camera* camera = view->getCamera();
    if (!camera || !camera->getViewport() || !toWindow(view, x, y, lx, ly))
        return false;
    // the ray in world space, for ordering hits of both kinds
    const osg::Matrixd vpw = camera->getViewMatrix() * camera->getProjectionMatrix() *
                             camera->getViewport()->computeWindowMatrix();
    const osg::Matrixd inv = osg::Matrixd::inverse(vpw);
    // Window depths 0 and 1 unproject to the near and far ends of the ray, the same segment the
    // line intersector measures its ratios along.
    const osg::Vec3d start = osg::Vec3d(lx, ly, 0.0) * inv, end = osg::Vec3d(lx, ly, 1.0) * inv;
    const osg::Vec3d dir = end - start;
    const double len2 = dir.length2();

    for (osg::Node* root : roots) {
        if (!root)
            continue;
        osg::NodePath above;
        const osg::Matrixd model = worldOf(root, &above);

        osg::ref_ptr<osgUtil::LineSegmentIntersector> lsi =
            new osgUtil::LineSegmentIntersector(osgUtil::Intersector::WINDOW, lx, ly);
        CameraIntersectionVisitor iv(lsi.get(), camera, model, mask);
        root->accept(iv);
        // Copied, because elements of the set are const and the path has to change.
        for (auto hit : lsi->getIntersections()) {
            hit.nodePath.insert(hit.nodePath.begin(), above.begin(), above.end());
            out.insert(hit);
        }

        // A ray hardly ever meets a line or point exactly, so these are tested against a box
        // reaching buffer pixels each way: a buffer of 5 gives a square of 10 by 10. The mask
        // leaves surfaces out, since the ray has found those.
        osg::ref_ptr<osgUtil::PolytopeIntersector> pti = new osgUtil::PolytopeIntersector(
            osgUtil::Intersector::WINDOW, lx - buffer, ly - buffer, lx + buffer, ly + buffer);
        pti->setPrimitiveMask(osgUtil::PolytopeIntersector::POINT_PRIMITIVES |
                              osgUtil::PolytopeIntersector::LINE_PRIMITIVES);
        CameraIntersectionVisitor piv(pti.get(), camera, model, mask);
        root->accept(piv);
        for (const auto& p : pti->getIntersections()) {
            IntersectionPicker::Hit hit;
            hit.nodePath = above;
            hit.nodePath.insert(hit.nodePath.end(), p.nodePath.begin(), p.nodePath.end());
            hit.drawable = p.drawable;
            hit.matrix = p.matrix;
            hit.localIntersectionPoint = p.localIntersectionPoint;
            hit.primitiveIndex = p.primitiveIndex;
            const osg::Vec3d world = p.matrix.valid() ? p.localIntersectionPoint * (*p.matrix) : p.localIntersectionPoint;
            // Projects the hit onto the ray, as it may lie beside it. On a segment 1000 m long, a
            // point 250 m along gets 0.25, which sorts properly among the surface hits.
            hit.ratio = len2 > 0 ? ((world - start) * dir) / len2 : 0.0;
            out.insert(hit);
        }
    }
    return !out.empty();
}

IntersectionPicker::IntersectionPicker(osgViewer::View* view, osg::Node* root, unsigned traversalMask, float buffer,
                                       Limit limit)
    : _view(view), _root(root), _mask(traversalMask), _buffer(buffer), _limit(limit)
{
}

bool IntersectionPicker::pick(float x, float y, Hits& results) const
{
    // Resolved at each pick, so without a root of its own the picker follows the view's current
    // scene data. A null root ends up as no hits.
    osg::Node* root = _root.valid() ? _root.get() : (_view ? _view->getSceneData() : nullptr);
    Hits all;
    if (!pickHits(_view, {root}, x, y, _buffer, _mask, all))
        return false;
    switch (_limit) {
    case NO_LIMIT: results.insert(all.begin(), all.end()); break;
    // The hits come nearest first, so the first one seen of a drawable is its nearest.
    case LIMIT_ONE_PER_DRAWABLE: {
        std::set<const osg::Drawable*> seen;
        for (const Hit& h : all)
            if (seen.insert(h.drawable.get()).second)
                results.insert(h);
        break;
    }
    default: results.insert(*all.begin()); // the nearest
    }
    return true;
}

// An ID of zero counts as no object and is skipped; several hits on one object give one ID.
bool IntersectionPicker::getObjectIDs(const Hits& hits, std::set<ObjectID>& out) const
{
    for (const Hit& h : hits)
        if (ObjectID id = Registry::objectIndex()->getObjectID(h.nodePath))
            out.insert(id);
    return !out.empty();
}

namespace Util {

RTTPicker::RTTPicker(int cameraSize) : _cameraSize(cameraSize) {}

// Refuses null and nodes already held; a node listed twice would be traversed twice in each pick.
bool RTTPicker::addChild(osg::Node* node)
{
    if (!node || std::find(_children.begin(), _children.end(), node) != _children.end())
        return false;
    _children.push_back(node);
    return true;
}

bool RTTPicker::removeChild(osg::Node* node)
{
    auto it = std::find(_children.begin(), _children.end(), node);
    if (it == _children.end())
        return false;
    _children.erase(it);
    return true;
}

// Given a callback, passed in or default, the call ends in exactly one onHit or onMiss. A miss is
// also reported when there are hits but none within reach has an object the callback counts.
bool RTTPicker::pick(osgViewer::View* view, float x, float y, Callback* callback)
{
    if (!callback)
        callback = _defaultCallback.get();
    if (!callback)
        return false;
    std::vector<osg::Node*> roots;
    for (const auto& c : _children)
        roots.push_back(c.get());
    IntersectionPicker::Hits hits;
    if (pickHits(view, roots, x, y, _buffer, ~0u, hits)) {
        // Only what the ray meets first counts: the ground or a hill hides
        // what lies behind it. A draped feature sits on the ground, not
        // always above the tile's triangles; it counts within the depth
        // offset it is drawn with.
        const osg::Vec3d eye = osg::Matrixd::inverse(view->getCamera()->getViewMatrix()).getTrans();
        const double first = (hits.begin()->getWorldIntersectPoint() - eye).length();
        const double reach = first + pickDepthTolerance(first);
        for (const IntersectionPicker::Hit& hit : hits) {
            // Not a break: the set is ordered along the ray, while this measures straight from the
            // eye, and line hits can lie off the ray. A later hit may still be within reach.
            if ((hit.getWorldIntersectPoint() - eye).length() > reach)
                continue;
            ObjectID id = Registry::objectIndex()->getObjectID(hit.nodePath);
            if (id && callback->counts(id)) {
                callback->onHit(id);
                return true;
            }
        }
    }
    callback->onMiss();
    return false;
}

// Returns false even after a hit, so other handlers still get the event. Frame events are dropped
// before the callback's accept is asked.
bool RTTPicker::handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa)
{
    if (ea.getEventType() == osgGA::GUIEventAdapter::FRAME || !_defaultCallback.valid() ||
        !_defaultCallback->accept(ea, aa))
        return false;
    if (osgViewer::View* view = dynamic_cast<osgViewer::View*>(&aa))
        pick(view, ea.getX(), ea.getY(), _defaultCallback.get());
    return false;
}

} // namespace Util
} // namespace earth
