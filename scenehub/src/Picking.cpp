// Picking for the tools: the ground point, the building point, the polytope
// picker; and the text splitter the tools read their texts with.
#include <scenehub/CommandHandler.h>

#include <globe/CXViewer.h>

#include <earth/MapNode.h>
#include <earth/Picker.h>
#include <earth/TerrainEngineNode.h>

#include <osgUtil/IntersectionVisitor>
#include <osgViewer/View>

namespace {

// An intersection visitor that starts below the view's camera, in a node's
// frame, as the visitor does when it meets the camera itself.
class BelowCamera : public osgUtil::IntersectionVisitor
{
public:
    // Traversal starts at a node under the camera, so the camera's own matrices are never pushed
    // along the way; they are put on the stacks here by hand. Nothing is popped again, so a
    // visitor serves one traversal.
    BelowCamera(osgUtil::Intersector* intersector, const osg::Camera* camera, const osg::Matrixd& model, unsigned mask)
        : osgUtil::IntersectionVisitor(intersector)
    {
        setTraversalMask(mask);
        pushWindowMatrix(const_cast<osg::Viewport*>(camera->getViewport()));
        pushProjectionMatrix(new osg::RefMatrix(camera->getProjectionMatrix()));
        pushViewMatrix(new osg::RefMatrix(camera->getViewMatrix()));
        pushModelMatrix(new osg::RefMatrix(model));
        // Must come last: it clones the intersector into local coordinates using the four matrices
        // pushed above.
        push_clone();
    }
};

// The local-to-world matrix of the node's parents (its first path).
osg::Matrixd aboveOf(osg::Node* node)
{
    osg::NodePathList paths = node->getParentalNodePaths();
    if (paths.empty())
        return osg::Matrixd::identity();
    osg::NodePath path = paths.front();
    // The path ends with the node itself. Its own transform is left out because accepting the
    // visitor at that node applies it; keeping it here would count it twice.
    path.pop_back();
    return osg::computeLocalToWorld(path);
}

osg::Vec3d missed()
{
    return osg::Vec3d(Scenehub::kNoPick, Scenehub::kNoPick, Scenehub::kNoPick);
}

} // namespace

namespace Scenehub {

void markOverlay(osg::Node* node)
{
    // Replaces the whole mask instead of adding a bit: any other bit left set would still match
    // kRayMask.
    if (node)
        node->setNodeMask(kOverlayMask);
}

bool isMiss(const osg::Vec3d& world)
{
    // Exact comparison works because a miss is built from this same constant, never computed.
    return world.x() == kNoPick && world.y() == kNoPick && world.z() == kNoPick;
}

osg::Vec3d pick(osgViewer::View* view, const osgGA::GUIEventAdapter& event)
{
    if (!view)
        return missed();
    // The terrain only: what is drawn on it (handles, labels, lines) must
    // not lift the picked point off the ground.
    earth::MapNode* mapNode = g_pCXviewer ? g_pCXviewer->getMapNode() : nullptr;
    osg::Node* root = mapNode && mapNode->getTerrainEngine() ? static_cast<osg::Node*>(mapNode->getTerrainEngine()) : nullptr;
    earth::IntersectionPicker picker(view, root, kRayMask, 0.0f);
    earth::IntersectionPicker::Hits hits;
    if (!picker.pick(event.getX(), event.getY(), hits) || hits.empty())
        return missed();
    return hits.begin()->getWorldIntersectPoint();
}

osg::Vec3d buildPick(osgViewer::View* view, const osgGA::GUIEventAdapter& event)
{
    if (!view || !g_pCXviewer)
        return missed();
    // Every group is picked along the same ray, so the ratios compare.
    const earth::IntersectionPicker::Hit* nearest = nullptr;
    // Declared outside the loop because nearest points into these sets after the iteration that
    // filled them.
    earth::IntersectionPicker::Hits hits[4];
    osg::Node* groups[4] = {g_pCXviewer->getBuilding(), g_pCXviewer->getOSGBData(), g_pCXviewer->getSimpleModel(),
                            g_pCXviewer->GetModels()};
    for (int i = 0; i < 4; ++i) {
        // A group without a parent hangs in no scene, so it is not picked.
        if (!groups[i] || groups[i]->getNumParents() == 0)
            continue;
        earth::IntersectionPicker picker(view, groups[i], kRayMask, 0.0f);
        // The strict comparison keeps the earlier group on a tie; ratios 0.4, then 0.3, move
        // nearest to the second.
        if (picker.pick(event.getX(), event.getY(), hits[i]) && !hits[i].empty() &&
            (!nearest || hits[i].begin()->ratio < nearest->ratio))
            nearest = &*hits[i].begin();
    }
    return nearest ? nearest->getWorldIntersectPoint() : missed();
}

std::vector<std::string> splitStr(const std::string& text, const std::string& separator)
{
    // Searching for an empty separator succeeds without advancing, so the loop below would never
    // end.
    if (separator.empty())
        return {text};
    std::vector<std::string> pieces;
    size_t from = 0;
    for (size_t at = text.find(separator); at != std::string::npos; at = text.find(separator, from)) {
        pieces.push_back(text.substr(from, at - from));
        from = at + separator.size();
    }
    // The rest after the last separator. For "a," from is 2, the text's length, and substr gives
    // the empty last piece.
    pieces.push_back(text.substr(from));
    return pieces;
}

Picker::Picker(osgViewer::View* view, osg::Node* root, unsigned mask, float buffer, Limit limit)
    : m_view(view), m_root(root), m_mask(mask), m_buffer(buffer), m_limit(limit)
{
}

Picker::~Picker() = default;

bool Picker::pick(float x, float y, Hits& hits) const
{
    if (!m_view)
        return false;
    osg::Node* root = m_root.valid() ? m_root.get() : m_view->getSceneData();
    const osg::Camera* camera = m_view->getCamera();
    float wx = 0, wy = 0;
    if (!root || !camera || !camera->getViewport() || !earth::toWindow(m_view, x, y, wx, wy))
        return false;
    // With the default buffer of 5, a pointer at window x 100 spans 95 to 105.
    osg::ref_ptr<osgUtil::PolytopeIntersector> polytope = new osgUtil::PolytopeIntersector(
        osgUtil::Intersector::WINDOW, wx - m_buffer, wy - m_buffer, wx + m_buffer, wy + m_buffer);
    BelowCamera visitor(polytope.get(), camera, aboveOf(root), m_mask);
    root->accept(visitor);
    // The clones made during traversal report their hits to this original intersector.
    const Hits& found = polytope->getIntersections();
    if (found.empty())
        return false;
    // Hits are added to the caller's set, which is not cleared first.
    switch (m_limit) {
    case NO_LIMIT: hits.insert(found.begin(), found.end()); break;
    case LIMIT_ONE_PER_DRAWABLE: {
        std::set<const osg::Drawable*> seen;
        // Found runs nearest first, so the first hit seen of a drawable is its nearest: A at 3, A
        // at 4, B at 7 keeps 3 and 7.
        for (const Hit& hit : found)
            if (seen.insert(hit.drawable.get()).second)
                hits.insert(hit);
        break;
    }
    default: hits.insert(*found.begin()); // the nearest
    }
    return true;
}

} // namespace Scenehub
