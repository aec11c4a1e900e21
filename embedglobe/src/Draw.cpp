// Area and flight-line drawing: one event table, the two shapes' own
// results and editing.
#include "Geodesy.h"
#include "Handlers.h"

#include <globe/CXViewer.h>

#include <earth/GLUtils.h>
#include <earth/Geometry.h>

#include <osgViewer/View>

#include <cmath>

using namespace earth::Symbology;
using earth::Annotation::FeatureEditor;
using earth::Annotation::FeatureNode;
using earth::Features::Feature;
using terrastage::Notice;

namespace {

constexpr unsigned kLeft = osgGA::GUIEventAdapter::LEFT_MOUSE_BUTTON;
constexpr unsigned kRight = osgGA::GUIEventAdapter::RIGHT_MOUSE_BUTTON;
const osg::Vec4f kGreen(0, 1, 0, 1);

// Swaps the feature's geometry contents in place, then calls init() so the node is rebuilt from
// them. An empty list blanks the shape while its node stays in the scene, which is how the rubber
// band is hidden.
void setPoints(FeatureNode* node, const std::vector<osg::Vec3d>& points)
{
    Geometry* g = node->getFeature()->getGeometry();
    g->clear();
    g->insert(g->end(), points.begin(), points.end());
    node->init();
}

// Flattens the points to lon, lat, lon, lat and drops the heights, so three points give six
// numbers.
std::vector<double> lonLatList(const std::vector<osg::Vec3d>& points)
{
    std::vector<double> out;
    for (const osg::Vec3d& p : points) {
        out.push_back(p.x());
        out.push_back(p.y());
    }
    return out;
}

// Window position of a map point in the main view.
osg::Vec3d toWindow(const osg::Vec3d& mapPoint)
{
    earth::MapNode* map = terrastage::mapNode();
    osgViewer::View* view = g_pCXviewer ? g_pCXviewer->getViewer() : nullptr;
    osg::Vec3d world;
    if (!map || !view || !map->getMapSRS()->transformToWorld(mapPoint, world))
        return osg::Vec3d(-1e9, -1e9, 0);
    const osg::Camera* cam = view->getCamera();
    // OSG multiplies row vectors from the left, so the matrices must stand in the order view,
    // projection, window.
    return world * (cam->getViewMatrix() * cam->getProjectionMatrix() * cam->getViewport()->computeWindowMatrix());
}

// True when one of `points` lies within 2 pixels of `p` on the screen: the
// pick under a released dragger is not the dragged point to the last bit.
bool onAPoint(const std::vector<osg::Vec3d>& points, const osg::Vec3d& p)
{
    const osg::Vec3d at = toWindow(p);
    for (const osg::Vec3d& c : points) {
        const osg::Vec3d w = toWindow(c);
        // The test is made per axis and is strict: an offset of (1.5, 1.5) pixels passes, (2, 0)
        // does not.
        if (std::fabs(w.x() - at.x()) < 2 && std::fabs(w.y() - at.y()) < 2)
            return true;
    }
    return false;
}

// The tool's own feature node under the pointer (hover pick), or null.
FeatureNode* ownPicked(const terrastage::PickCallback<FeatureNode>* pick, const osg::Group* group)
{
    if (!pick || pick->m_pickedId == -999)
        return nullptr;
    // The returned raw pointer holds no reference; the node lives on because a parent below the
    // tool's group still owns it.
    osg::ref_ptr<FeatureNode> node = earth::Registry::objectIndex()->get<FeatureNode>(pick->m_pickedId);
    // Only this tool's drawings are edited, not every feature of the globe.
    return node.valid() && terrastage::isBelow(node.get(), group) ? node.get() : nullptr;
}

} // namespace

// ------------------------------------------------------------ DrawHandler
void DrawHandler::init(const char* groupName, const char* pickerName)
{
    // The group has to exist before the callback is made, because the callback keeps it as its
    // owner filter; with a null owner, hits on any feature node would count.
    m_group = new osg::Group();
    if (groupName)
        m_group->setName(groupName);
    m_pick = new terrastage::PickCallback<FeatureNode>(m_group.get());
    m_picker = terrastage::makePicker(m_pick.get(), pickerName);
    if (g_pCXviewer)
        terrastage::post("addchild", m_group.get());
}

bool DrawHandler::handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa)
{
    // Declared outside the locked block so that it can be sent after the lock is gone. The mutex
    // is not recursive, so a receiver that calls back into the host interface during send() would
    // otherwise deadlock.
    Notice notice;
    {
        std::lock_guard<std::mutex> lock(terrastage::stateMutex());
        auto* view = dynamic_cast<osgViewer::View*>(&aa);
        if (!m_modeOn || !view)
            return false;
        const auto type = ea.getEventType();
        const unsigned button = ea.getButton();
        const float x = ea.getX(), y = ea.getY();
        // A click is a release within 3 pixels, per axis, of the stored position: pressed at (100,
        // 100), a release at (103, 98) counts and one at (104, 100) is a drag that places nothing.
        const bool click = std::fabs(x - float(m_pushX)) <= 3 && std::fabs(y - float(m_pushY)) <= 3;
        osg::Vec3d p;
        using GEA = osgGA::GUIEventAdapter;
        if (type == GEA::MOVE) {
            if (m_drawing && !m_finished) {
                // The stored position follows the pointer while drawing, because a double click is
                // tested against it without passing through the PUSH branch.
                m_pushX = int(x);
                m_pushY = int(y);
                if (terrastage::pickMap(view, ea, p))
                    updateRubberBand(p);
            }
        } else if (type == GEA::PUSH && button == kLeft) {
            if (!m_finished) {
                m_pushX = int(x);
                m_pushY = int(y);
            }
        } else if (type == GEA::RELEASE && button == kLeft) {
            if (!m_finished) {
                if (terrastage::pickMap(view, ea, p) && click) {
                    m_drawing = true;
                    addVertex(p);
                }
            } else if (m_ended) {
                // Reached only once finishResult() has accepted the drawing; a rejected one stays
                // finished but cannot be edited until reset().
                edit(view, ea, notice);
            }
        } else if (type == GEA::RELEASE && button == kRight) {
            if (m_drawing && !m_finished)
                undoVertex();
        } else if (type == GEA::DOUBLECLICK && button == kLeft && click && !m_finished) {
            // Must be set before addVertex() below, which pops the point it has just pushed when
            // the drawing is finished. With vertices A, B, C the list briefly holds a fourth entry
            // and ends as A, B, C again, so the value of p does not matter even when the pick
            // misses.
            m_finished = true;
            if (m_drawing) {
                m_drawing = false;
                // rebuilds the shape with a fresh editor; the point itself is
                // dropped again (the double click's first click placed it)
                terrastage::pickMap(view, ea, p);
                addVertex(p);
                if (m_rubberBandNode.valid())
                    m_rubberBandNode->setStyle(rubberStyle());
                if (finishResult()) {
                    notify(notice);
                    m_ended = true;
                    if (m_rubberBandNode.valid())
                        setPoints(m_rubberBandNode.get(), {});
                }
            }
        }
    }
    notice.send();
    // The event is reported as not handled, so navigation and the other handlers still receive it.
    return false;
}

// Lets go of the current drawing without removing anything from m_group, so finished shapes stay
// in the scene. With m_shapeNode null, the next vertex opens a new group. m_modeOn is not changed
// here.
void DrawHandler::reset()
{
    m_modeToken.reset();
    m_shapeNode = nullptr;
    m_editor = nullptr;
    m_rubberBandNode = nullptr;
    m_drawing = m_finished = m_ended = false;
    m_vertices.clear();
}

// A null window is stored but does not switch the mode on; nor does it end a mode that is already
// running, which is left to stopMode().
void DrawHandler::startMode(HWND notify)
{
    m_notifyWindow = notify;
    if (!notify)
        return;
    m_modeOn = true;
    m_modeToken.reset(new char(0));
}

// Adds an empty group when there is none, so callers can use the result without a null test.
osg::Group* DrawHandler::lastGroup() const
{
    if (m_group->getNumChildren() == 0)
        m_group->addChild(new osg::Group());
    return m_group->getChild(m_group->getNumChildren() - 1)->asGroup();
}

void DrawHandler::newShapeNode(osg::Group* into)
{
    earth::MapNode* map = terrastage::mapNode();
    osg::ref_ptr<Feature> feature = new Feature(newGeometry(), map->getMapSRS(), shapeStyle());
    m_shapeNode = new FeatureNode(map, feature.get(), Style());
    into->addChild(m_shapeNode.get());
    // ownPicked() finds shapes through the object index, so an untagged shape could not be picked
    // for editing.
    terrastage::tag(m_shapeNode.get());
}

void DrawHandler::dropEditor()
{
    // The parent group still holds the editor after m_editor lets go of it, so its children are
    // removed to take the handles off the screen.
    if (m_editor.valid())
        m_editor->removeChildren(0, m_editor->getNumChildren());
    m_editor = nullptr;
}

// Clears the previous editor first, so that only one set of handles is shown at a time. The new
// editor goes into the last drawing's group even when node belongs to an earlier drawing.
void DrawHandler::putEditor(FeatureNode* node, bool named, bool coloured, bool tagged)
{
    dropEditor();
    m_editor = new FeatureEditor(node);
    if (named)
        m_editor->setName("EditPolygon");
    if (coloured)
        m_editor->setColor(kGreen);
    lastGroup()->addChild(m_editor.get());
    if (tagged)
        terrastage::tag(m_editor.get());
}

void DrawHandler::addVertex(const osg::Vec3d& p)
{
    m_vertices.push_back(p);
    if (m_finished)
        m_vertices.pop_back();
    dropEditor();
    // The first vertex of a drawing opens its own group at the end of m_group; lastGroup() and
    // undoVertex() rely on that position.
    if (!m_shapeNode.valid()) {
        osg::ref_ptr<osg::Group> group = new osg::Group();
        m_group->addChild(group.get());
        newShapeNode(group.get());
    }
    setPoints(m_shapeNode.get(), m_vertices);
    if (m_rubberBandNode.valid())
        setPoints(m_rubberBandNode.get(), {});
    // Comes after setPoints() because the editor is built on the node's current geometry.
    putEditor(m_shapeNode.get(), editorNamed(), true, editorNamed());
}

void DrawHandler::updateRubberBand(const osg::Vec3d& p)
{
    // rubberPoints() reads the first or last vertex, which must not happen on an empty list.
    if (m_vertices.empty())
        return;
    if (!m_rubberBandNode.valid()) {
        earth::MapNode* map = terrastage::mapNode();
        osg::ref_ptr<Feature> feature = new Feature(new LineString(), map->getMapSRS(), rubberStyle());
        m_rubberBandNode = new FeatureNode(map, feature.get(), Style());
        // The band shares the group of the drawing, so it disappears with that group when the last
        // vertex is undone.
        osg::Group* last = lastGroup();
        last->addChild(m_rubberBandNode.get());
        earth::GLUtils::setGlobalDefaults(last->getOrCreateStateSet());
    }
    setPoints(m_rubberBandNode.get(), rubberPoints(p));
}

// Takes back the newest vertex. From A, B the shape is redrawn with A alone and gets a plain
// editor; from A alone the whole drawing is discarded and the next click starts over.
void DrawHandler::undoVertex()
{
    if (!m_vertices.empty())
        m_vertices.pop_back();
    dropEditor();
    if (!m_shapeNode.valid())
        newShapeNode(lastGroup());
    setPoints(m_shapeNode.get(), m_vertices);
    if (m_rubberBandNode.valid())
        setPoints(m_rubberBandNode.get(), {});
    if (!m_vertices.empty()) {
        putEditor(m_shapeNode.get(), false, false, false);
        return;
    }
    // nothing left: the drawing's group gives way to an empty one
    m_group->removeChild(m_group->getNumChildren() - 1);
    m_group->addChild(new osg::Group());
    // These nodes belonged to the removed group; if they were kept, the next vertex would go into
    // a shape that is no longer in the scene.
    m_rubberBandNode = nullptr;
    m_editor = nullptr;
    m_shapeNode = nullptr;
    m_drawing = false;
}

// Returns a copy, which is empty when the node, its feature or its geometry is null.
std::vector<osg::Vec3d> DrawHandler::pointsOf(const FeatureNode* node)
{
    const Geometry* g = node && node->getFeature() ? node->getFeature()->getGeometry() : nullptr;
    return g ? std::vector<osg::Vec3d>(g->begin(), g->end()) : std::vector<osg::Vec3d>();
}

// ----------------------------------------------------------- Cmodify_area
Cmodify_area::Cmodify_area()
{
    m_outlineStyle = terrastage::lineStyle(osg::Vec4f(1, 1, 0, 1), 5.0f, 0.1);
    // Pixel units keep the outline equally wide on the screen at any zoom.
    m_outlineStyle.get<LineSymbol>()->stroke()->widthUnits() = earth::Units::PIXELS;
    // Alpha 0 leaves the interior see-through, so only the outline shows.
    m_outlineStyle.getOrCreate<PolygonSymbol>()->fill()->color() = Color(1, 1, 0, 0);
    m_rubberBandStyle = terrastage::lineStyle(osg::Vec4f(1, 1, 0, 0.35f), 5.0f, 0.1);
    init("TrackManagerarea", "Picker");
}

Geometry* Cmodify_area::newGeometry() const { return new earth::Symbology::Polygon(); }

// Running from the first vertex over the pointer to the last previews the two sides that a corner
// at the pointer would add.
std::vector<osg::Vec3d> Cmodify_area::rubberPoints(const osg::Vec3d& p) const
{
    return {m_vertices.front(), p, m_vertices.back()};
}

bool Cmodify_area::finishResult()
{
    m_reportedPositions.insert(m_reportedPositions.end(), m_vertices.begin(), m_vertices.end());
    // Two corners enclose no area. Returning false means that no notice is sent and m_ended stays
    // false.
    if (m_vertices.size() <= 2)
        return false;
    const std::vector<osg::Vec3d> corners = pointsOf(m_shapeNode.get());
    m_areaPoints = lonLatList(corners);
    m_area = terrastage::outlineArea(corners);
    return true;
}

void Cmodify_area::notify(Notice& notice) const { notice.set(m_notifyWindow, 2024, 1, "绘制航域"); }

void Cmodify_area::edit(osgViewer::View* view, const osgGA::GUIEventAdapter& ea, Notice& notice)
{
    FeatureNode* node = ownPicked(m_pick.get(), m_group.get());
    if (!node)
        return;
    // The handles appear on any release over one of the tool's shapes; the results below change
    // only when the release is on a corner.
    putEditor(node, true, true, true);
    const std::vector<osg::Vec3d> corners = pointsOf(node);
    osg::Vec3d p;
    if (!terrastage::pickMap(view, ea, p))
        return;
    if (!onAPoint(corners, p))
        return;
    m_areaPoints = lonLatList(corners);
    m_area = terrastage::outlineArea(corners);
    // The area and points are already updated here, so a second release at exactly the same
    // position refreshes them but sends no further notice.
    for (const osg::Vec3d& r : m_reportedPositions)
        if (r == p)
            return;
    m_reportedPositions.push_back(p);
    notify(notice);
}

// m_reportedPositions outlives a reset and is emptied only by removeAll().
void Cmodify_area::reset()
{
    DrawHandler::reset();
    m_areaPoints.clear();
    m_area = 0.0;
}

void Cmodify_area::removeAll()
{
    m_reportedPositions.clear();
    // The host's thread only asks for the removal; the scene itself is changed by the frame loop.
    terrastage::post("remove_area");
}

// ----------------------------------------------------------- Cmodify_line
Cmodify_line::Cmodify_line()
{
    m_lineStyle = terrastage::lineStyle(osg::Vec4f(1, 1, 0, 0.75f), 3.5f, 0.1);
    init(nullptr, "LinePicker");
}

Geometry* Cmodify_line::newGeometry() const { return new LineString(); }

std::vector<osg::Vec3d> Cmodify_line::rubberPoints(const osg::Vec3d& p) const { return {m_vertices.back(), p}; }

// Accepts every line: a single vertex has no segment and is reported with length 0, as is any line
// when there is no map node.
bool Cmodify_line::finishResult()
{
    m_editedVertices = pointsOf(m_shapeNode.get());
    m_linePoints = lonLatList(m_editedVertices);
    earth::MapNode* map = terrastage::mapNode();
    m_length = terrastage::chordLength(m_editedVertices, map ? map->getMapSRS() : nullptr);
    return true;
}

void Cmodify_line::notify(Notice& notice) const { notice.set(m_notifyWindow, 2025, 2, "绘制航迹"); }

void Cmodify_line::edit(osgViewer::View* view, const osgGA::GUIEventAdapter& ea, Notice& notice)
{
    if (m_pick->m_pickedId == -999)
        return;
    m_editedVertices.clear();
    m_linePoints.clear();
    FeatureNode* node = ownPicked(m_pick.get(), m_group.get());
    if (!node)
        return;
    putEditor(node, false, true, true);
    m_editedVertices = pointsOf(node);
    osg::Vec3d p;
    if (!terrastage::pickMap(view, ea, p))
        return;
    if (!onAPoint(m_editedVertices, p))
        return;
    m_linePoints = lonLatList(m_editedVertices);
    earth::MapNode* map = terrastage::mapNode();
    m_length = terrastage::chordLength(m_editedVertices, map ? map->getMapSRS() : nullptr);
    bool changed = false;
    // The size test comes first, so m_vertices is never read past its end: with three old and four
    // new vertices, index 3 counts as a change at once. Heights are not compared.
    for (size_t i = 0; i < m_editedVertices.size(); ++i)
        if (i >= m_vertices.size() || m_vertices[i].x() != m_editedVertices[i].x() ||
            m_vertices[i].y() != m_editedVertices[i].y())
            changed = true;
    if (changed) {
        notify(notice);
        // The edited line becomes the new baseline, so another release without movement sends
        // nothing.
        m_vertices = m_editedVertices;
    }
}

void Cmodify_line::reset()
{
    DrawHandler::reset();
    m_editedVertices.clear();
    m_linePoints.clear();
}

void Cmodify_line::removeAll() { terrastage::post("remove_Line"); }
