/*
 * Draws buffer zones around a point, line or polygon clicked on the globe. Active() runs the
 * dialog, copies its answers and builds one group with three child groups, which OnMessage puts
 * into the map or takes out. handle() collects world points from left clicks and previews them; a
 * right click computes the zone and the next one clears it. For a zone, addBuffer converts the
 * points to map coordinates, has bufferShape build the outline, and clamps its vertices to the
 * terrain.
 */
#include "CBuffer.h"

#include "ToolSupport.h"

#include <framekit/titleBar.h>

#include <earth/FeatureNode.h>
#include <earth/GLUtils.h>
#include <earth/Geometry.h>
#include <earth/MapNode.h>
#include <earth/SpatialReference.h>

#include <osgUtil/IntersectionVisitor>
#include <osgUtil/LineSegmentIntersector>
#include <osgViewer/View>

#include <QColorDialog>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include <cmath>

namespace sightline {

using namespace earth::Symbology;

CBufferDialog::CBufferDialog(QWidget* parent) : BaseDialog(parent)
{
    setObjectName("bufferDialog");
    setWindowTitle(QStringLiteral("缓冲区分析"));
    resize(348, 252);
    auto* grid5 = new QGridLayout(this);
    grid5->setSpacing(6);
    grid5->setContentsMargins(11, 11, 11, 11);
    auto* box = new QGroupBox(QStringLiteral("缓冲类型"), this);
    box->setObjectName("groupBox");
    auto* grid = new QGridLayout(box);
    grid->setSpacing(6);
    grid->setContentsMargins(11, 11, 11, 11);
    rbt_point = new QRadioButton(QStringLiteral("点"), box);
    rbt_point->setObjectName("rbt_point");
    // Checked before the toggled signals are connected, so this does not run slotPoint.
    rbt_point->setChecked(true);
    rbt_line = new QRadioButton(QStringLiteral("线"), box);
    rbt_line->setObjectName("rbt_line");
    rbt_polygon = new QRadioButton(QStringLiteral("面"), box);
    rbt_polygon->setObjectName("rbt_polygon");
    grid->addWidget(rbt_point, 0, 0);
    grid->addWidget(rbt_line, 1, 0);
    grid->addWidget(rbt_polygon, 2, 0);
    grid5->addWidget(box, 0, 0);
    auto* box2 = new QGroupBox(QStringLiteral("缓冲区属性设置"), this);
    box2->setObjectName("groupBox_2");
    auto* grid2 = new QGridLayout(box2);
    grid2->setSpacing(6);
    grid2->setContentsMargins(11, 11, 11, 11);
    grid2->addWidget(new QLabel(QStringLiteral("缓冲区半径："), box2), 0, 0);
    dsb_radius = new QDoubleSpinBox(box2);
    dsb_radius->setObjectName("dsb_radius");
    // Kilometres. A QDoubleSpinBox stops at 99.99 unless given another maximum.
    dsb_radius->setMaximum(7000);
    grid2->addWidget(dsb_radius, 0, 1);
    auto* km = new QLabel(QStringLiteral("公里"), box2);
    km->setMaximumWidth(40);
    grid2->addWidget(km, 0, 2);
    grid2->addWidget(new QLabel(QStringLiteral("缓冲区颜色："), box2), 1, 0);
    auto* colour = new QPushButton(QStringLiteral("选择颜色"), box2);
    colour->setObjectName("bt_color");
    grid2->addWidget(colour, 1, 1, 1, 2);
    grid5->addWidget(box2, 0, 1, 1, 2);
    grid5->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 1, 0, 1, 2);
    auto* ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setObjectName("bt_ok");
    ok->setMaximumWidth(80);
    grid5->addWidget(ok, 1, 2);

    m_titleBar->setTitleContent(QStringLiteral("缓冲区分析"), 10);
    m_titleBar->setButtonType(TitleCloseOnly);
    m_titleBar->setTitleWidth(width());
    updateLayout();
    connect(ok, &QPushButton::clicked, this, &CBufferDialog::slotStartBuffer);
    connect(colour, &QPushButton::clicked, this, &CBufferDialog::slotGetColor);
    connect(rbt_point, &QRadioButton::toggled, this, &CBufferDialog::slotPoint);
    connect(rbt_line, &QRadioButton::toggled, this, &CBufferDialog::slotLine);
    connect(rbt_polygon, &QRadioButton::toggled, this, &CBufferDialog::slotPolygon);
    dsb_radius->setValue(1);
}

void CBufferDialog::slotStartBuffer()
{
    m_dBufferRadius = dsb_radius->value();
    // Active() tests this flag once exec() returns; close() is what ends that modal loop.
    m_bAccepted = true;
    close();
}

void CBufferDialog::slotGetColor()
{
    // The picker opens on red each time, not on the colour in use.
    const QColor chosen = QColorDialog::getColor(Qt::red, this, QStringLiteral("颜色对话框"));
    // A cancelled dialog keeps the colour chosen before.
    if (chosen.isValid())
        m_bufferColor = chosen;
}

void CBufferDialog::slotPoint()
{
    // toggled fires for the button going off as well as the one going on, so the check lets only
    // the newly chosen button set the type: 1 point, 2 line, 3 polygon. The two slots below work
    // the same way.
    if (rbt_point->isChecked())
        m_nGeometryType = 1;
}

void CBufferDialog::slotLine()
{
    if (rbt_line->isChecked())
        m_nGeometryType = 2;
}

void CBufferDialog::slotPolygon()
{
    if (rbt_polygon->isChecked())
        m_nGeometryType = 3;
}

CBuffer::CBuffer() : Gizmo("878 p_BUFFER")
{
    name = "缓冲区分析";
    toolTip = "缓冲区分析";
    commandType = "地形分析";
    icon = toolIcon("buffer.png");
}

CBuffer::~CBuffer()
{
    detach(m_bufferGroup.get());
}

void CBuffer::Active()
{
    osgCmd("缓冲区分析");
    setStatbarTip(QStringLiteral("选择几何形状及缓冲区属性，点击确认按钮"));
    CBufferDialog dialog;
    dialog.exec();
    // Leaving here keeps the state and shapes of an earlier run, since nothing has been changed
    // yet.
    if (!dialog.m_bAccepted)
        return;
    // Points and stages left from an earlier run would otherwise be taken for clicks of this one.
    m_bPointPlaced = m_nLineStage = m_bComputed = 0;
    m_polyPoints.clear();
    m_dRadius = dialog.m_dBufferRadius;
    m_color = dialog.m_bufferColor;
    m_nMode = dialog.m_nGeometryType;
    osg::ref_ptr<osg::Group> group = new osg::Group;
    group->setName("buffer");
    // Shapes in this group are drawn without a depth test unless their own state sets one, so
    // terrain at the same height does not cut into them.
    group->getOrCreateStateSet()->setMode(GL_DEPTH_TEST, osg::StateAttribute::OFF);
    m_lineShapeGroup = new osg::Group;
    m_polygonShapeGroup = new osg::Group;
    m_pointShapeGroup = new osg::Group;
    group->addChild(m_lineShapeGroup.get());
    group->addChild(m_polygonShapeGroup.get());
    group->addChild(m_pointShapeGroup.get());
    m_bufferStyle = Style();
    m_bufferStyle.getOrCreate<PolygonSymbol>()->fill() =
        Fill(Color(m_color.redF(), m_color.greenF(), m_color.blueF(), m_color.alphaF()));
    m_bufferStyle.getOrCreate<AltitudeSymbol>()->clamping() = AltitudeSymbol::CLAMP_TO_TERRAIN;
    m_bufferStyle.getOrCreate<AltitudeSymbol>()->technique() = AltitudeSymbol::TECHNIQUE_DRAPE;
    // Must be set before the message is pushed: OnMessage ignores "addGroup" while there is no
    // group.
    m_bufferGroup = group;
    osgPush("addGroup");
    m_bActive = true;
    static const char* const tips[] = {
        "左键创建几何点，点击鼠标右键计算缓冲区，再次点击鼠标右键清除计算结果",
        "第一次点击左键确定起始点，第二次点击左键确定终点，点击鼠标右键计算缓冲区，再次点击鼠标右键清除计算结果",
        "多次点击鼠标左键绘制多边形，点击鼠标右键计算缓冲区，再次点击鼠标右键清除计算结果"};
    // Types count from 1 and the array from 0: type 2, a line, shows tips[1].
    if (m_nMode >= 1 && m_nMode <= 3)
        setStatbarTip(QString::fromUtf8(tips[m_nMode - 1]));
}

void CBuffer::Deactive()
{
    emit isrun(false);
    // handle() ignores events from here on. The group leaves the map through the message, but
    // m_bufferGroup still holds it.
    m_bActive = false;
    osgPush("removeGroup");
}

void CBuffer::OnMessage(std::string text)
{
    if (text == "addGroup" && m_bufferGroup.valid()) {
        earth::GLUtils::setGlobalDefaults(m_bufferGroup->getOrCreateStateSet());
        // A group accepts the same child twice and would then draw it twice, hence the
        // containsNode test.
        if (earth::MapNode* map = mapNode())
            if (!map->containsNode(m_bufferGroup.get()))
                map->addChild(m_bufferGroup.get());
    } else if (text == "removeGroup" && m_bufferGroup.valid()) {
        if (earth::MapNode* map = mapNode())
            map->removeChild(m_bufferGroup.get());
    }
}

bool CBuffer::pickWorldPoint(osgViewer::View* view, const osgGA::GUIEventAdapter& ea, osg::Vec3d& out)
{
    return pickPoint(view, ea, out);
}

// Finds the ground at a map position by intersecting the map with a vertical segment from height
// -10000 to 10000. When there is no map, a transform fails or nothing is hit, the point comes back
// with the height it had, so callers always get a usable vertex.
osg::Vec3d CBuffer::clampToTerrain(const osg::Vec3d& geo)
{
    const earth::SpatialReference* srs = mapSRS();
    earth::MapNode* map = mapNode();
    if (!srs || !map)
        return geo;
    osg::Vec3d low, high;
    if (!srs->transformToWorld(osg::Vec3d(geo.x(), geo.y(), -10000), low) ||
        !srs->transformToWorld(osg::Vec3d(geo.x(), geo.y(), 10000), high))
        return geo;
    // The segment starts at the bottom, and the first intersection is the one nearest its start,
    // so the lowest surface hit supplies the height.
    osg::ref_ptr<osgUtil::LineSegmentIntersector> ray = new osgUtil::LineSegmentIntersector(low, high);
    osgUtil::IntersectionVisitor visitor(ray.get());
    // Nodes whose mask shares no bit with kRayMask are passed over.
    visitor.setTraversalMask(Scenehub::kRayMask);
    map->accept(visitor);
    if (!ray->containsIntersections())
        return geo;
    osg::Vec3d out;
    if (!srs->transformFromWorld(ray->getFirstIntersection().getWorldIntersectPoint(), out))
        return geo;
    return out;
}

// Shared last step of the three shapes: computes the zone and adds it to the given group without
// clearing that group, which the callers do beforehand.
void CBuffer::addBuffer(BufferKind kind, const std::vector<osg::Vec3d>& worldPoints, osg::Group* group)
{
    std::vector<osg::Vec3d> geo;
    for (const osg::Vec3d& w : worldPoints)
        geo.push_back(worldToGeo(w));
    BufferResult zone;
    // The radius is kept in kilometres, so 2.5 is passed as 2500. If no zone can be built, the
    // group gets nothing.
    if (!bufferShape(kind, geo, mapSRS(), m_dRadius * 1000.0, zone))
        return;
    // Every vertex of the zone clamped to the terrain, in order: one
    // polygon feature (with its holes) per part.
    GeometryIterator parts(zone.geographic.get(), false);
    // The iterator is told not to visit holes; they would otherwise arrive as parts of their own
    // and be filled. They are copied below together with their outer ring.
    while (Geometry* part = parts.next()) {
        osg::ref_ptr<Polygon> polygon = new Polygon;
        for (const osg::Vec3d& p : *part)
            polygon->push_back(clampToTerrain(p));
        if (auto* withHoles = dynamic_cast<Polygon*>(part))
            for (const auto& hole : withHoles->getHoles()) {
                // A new ring takes the clamped points, so the geometry in zone stays unchanged.
                osg::ref_ptr<Ring> ring = new Ring;
                for (const osg::Vec3d& p : *hole)
                    ring->push_back(clampToTerrain(p));
                polygon->getHoles().push_back(ring);
            }
        group->addChild(makeFeature(polygon.get(), m_bufferStyle).get());
    }
}

void CBuffer::drawPointMarker(const osg::Vec3d& point)
{
    // Emptying the group first keeps a single marker, however often this is called.
    m_pointShapeGroup->removeChildren(0, m_pointShapeGroup->getNumChildren());
    Style style;
    style.getOrCreate<PointSymbol>()->fill() = Fill(Color(1, 0, 0, 1));
    style.getOrCreate<PointSymbol>()->size() = 10;
    osg::ref_ptr<PointSet> shape = new PointSet;
    shape->push_back(worldToGeo(point));
    m_pointShapeGroup->addChild(makeFeature(shape.get(), style).get());
}

// Redraws the line from scratch, so it can run on every mouse move. With final set it also adds
// the zone; the polygon tool uses it without final while it has just one or two points.
void CBuffer::bufferLine(const osg::Vec3d& a, const osg::Vec3d& b, bool final)
{
    m_lineShapeGroup->removeChildren(0, m_lineShapeGroup->getNumChildren());
    Style style;
    style.getOrCreate<LineSymbol>()->stroke() = Stroke(Color(1, 0, 0, 1));
    style.getOrCreate<LineSymbol>()->stroke()->width() = 1.0f;
    style.getOrCreate<AltitudeSymbol>()->technique() = AltitudeSymbol::TECHNIQUE_SCENE;
    style.getOrCreate<AltitudeSymbol>()->clamping() = AltitudeSymbol::CLAMP_TO_TERRAIN;
    // The zone goes in after the group has been emptied and before the line, so both end up in the
    // same group.
    if (final)
        addBuffer(BufferKind::Line, {a, b}, m_lineShapeGroup.get());
    osg::ref_ptr<LineString> shape = new LineString;
    shape->push_back(worldToGeo(a));
    shape->push_back(worldToGeo(b));
    m_lineShapeGroup->addChild(makeFeature(shape.get(), style).get());
}

// Redraws the polygon from scratch, as a preview or, with final set, together with its zone. The
// points are world coordinates in click order, and the first is not repeated at the end.
void CBuffer::bufferPolygon(const std::vector<osg::Vec3d>& points, bool final)
{
    m_polygonShapeGroup->removeChildren(0, m_polygonShapeGroup->getNumChildren());
    Style style;
    style.getOrCreate<PolygonSymbol>()->fill() = Fill(Color(1, 0, 0, 0.5f));
    style.getOrCreate<AltitudeSymbol>()->clamping() = AltitudeSymbol::CLAMP_TO_TERRAIN;
    style.getOrCreate<AltitudeSymbol>()->technique() = AltitudeSymbol::TECHNIQUE_DRAPE;
    if (final)
        addBuffer(BufferKind::Polygon, points, m_polygonShapeGroup.get());
    osg::ref_ptr<Polygon> shape = new Polygon;
    for (const osg::Vec3d& p : points)
        shape->push_back(worldToGeo(p));
    m_polygonShapeGroup->addChild(makeFeature(shape.get(), style).get());
    // The first two points were shown as a line; it is removed now that the polygon replaces it.
    m_lineShapeGroup->removeChildren(0, m_lineShapeGroup->getNumChildren());
}

// The zone goes into the polygon group, so the red marker in the point group stays visible with
// it.
void CBuffer::bufferPoint(const osg::Vec3d& centre)
{
    m_polygonShapeGroup->removeChildren(0, m_polygonShapeGroup->getNumChildren());
    addBuffer(BufferKind::Point, {centre}, m_polygonShapeGroup.get());
}

// Empties the child groups but keeps the groups themselves, because the drawing methods go on
// using them through their members.
void CBuffer::clearBuffers()
{
    if (!m_bufferGroup.valid())
        return;
    for (unsigned i = 0; i < m_bufferGroup->getNumChildren(); ++i)
        if (osg::Group* child = m_bufferGroup->getChild(i)->asGroup())
            child->removeChildren(0, child->getNumChildren());
}

// Runs the clicks as a small state machine. For a line, m_nLineStage is 0 with no point, 1 with
// the start and 2 with both ends; m_bComputed is 1 while a zone is shown. It returns false on
// every path, so other handlers, such as the camera's, still see the events.
bool CBuffer::handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa)
{
    if (!m_bActive)
        return false;
    osgViewer::View* view = viewOf(aa);
    switch (ea.getEventType()) {
    case osgGA::GUIEventAdapter::PUSH:
        if (ea.getButton() == osgGA::GUIEventAdapter::LEFT_MOUSE_BUTTON) {
            // Remembered so that the release can tell a click from a drag of the globe.
            m_dPressX = ea.getX();
            m_dPressY = ea.getY();
        }
        break;
    case osgGA::GUIEventAdapter::RELEASE:
        if (ea.getButton() == osgGA::GUIEventAdapter::LEFT_MOUSE_BUTTON) {
            // A press at (100, 100) released at (102, 101) is a click; released at (103, 100) it
            // is a drag and places nothing.
            if (std::fabs(ea.getX() - m_dPressX) >= 3 || std::fabs(ea.getY() - m_dPressY) >= 3)
                break;
            osg::Vec3d hit;
            if (!pickWorldPoint(view, ea, hit))
                break;
            // Once a point is placed, more left clicks are ignored until a right click has cleared
            // the result.
            if (m_nMode == 1 && m_bPointPlaced == 0) {
                m_centre = hit;
                drawPointMarker(m_centre);
                m_bPointPlaced = 1;
                m_polygonShapeGroup->removeChildren(0, m_polygonShapeGroup->getNumChildren());
            } else if (m_nMode == 2 && m_nLineStage == 0) {
                // The end starts out equal to the start; the preview then follows the mouse until
                // the second click fixes it.
                m_lineStart = m_lineEnd = hit;
                m_nLineStage = 1;
            } else if (m_nMode == 2 && m_nLineStage == 1) {
                m_lineEnd = hit;
                m_nLineStage = 2;
                bufferLine(m_lineStart, m_lineEnd, false);
            } else if (m_nMode == 3 && m_bComputed == 0) {
                // The first point is only stored. The second draws a line, and from the third on
                // the polygon is drawn.
                m_polyPoints.push_back(hit);
                if (m_polyPoints.size() == 2)
                    bufferLine(m_polyPoints[0], m_polyPoints[1], false);
                else if (m_polyPoints.size() > 2)
                    bufferPolygon(m_polyPoints, false);
            }
        } else if (ea.getButton() == osgGA::GUIEventAdapter::RIGHT_MOUSE_BUTTON) {
            // A right click with too few points, such as two in polygon mode, matches no branch
            // and leaves everything as it is.
            if (m_bComputed == 0) {
                if (m_nMode == 1 && m_bPointPlaced == 1) {
                    bufferPoint(m_centre);
                    m_bComputed = 1;
                } else if (m_nMode == 2 && m_nLineStage == 2) {
                    bufferLine(m_lineStart, m_lineEnd, true);
                    m_bComputed = 1;
                } else if (m_nMode == 3 && m_polyPoints.size() > 2) {
                    bufferPolygon(m_polyPoints, true);
                    // With the list empty, mouse moves draw no preview over the result, and the
                    // next polygon starts fresh after clearing.
                    m_polyPoints.clear();
                    m_bComputed = 1;
                }
            } else {
                m_bComputed = 0;
                clearBuffers();
                // Clearing the shapes is not enough: without these resets, left clicks would go on
                // being ignored in point and line mode.
                m_bPointPlaced = 0;
                m_nLineStage = 0;
            }
        }
        break;
    case osgGA::GUIEventAdapter::MOVE: {
        // A preview needs a fixed point to start from: never in point mode, in line mode only
        // between the two clicks, in polygon mode from the first click on.
        if (m_nMode == 1 || (m_nMode == 2 && m_nLineStage != 1) || (m_nMode == 3 && m_polyPoints.empty()))
            break;
        if (m_nMode == 3 && m_bComputed)
            break;
        osg::Vec3d hit;
        if (!pickWorldPoint(view, ea, hit))
            break;
        if (m_nMode == 2) {
            bufferLine(m_lineStart, hit, false);
        } else if (m_polyPoints.size() == 1) {
            bufferLine(m_polyPoints[0], hit, false);
        } else {
            // The cursor becomes a temporary last corner in a copy, so two placed points preview a
            // triangle while m_polyPoints still holds two.
            std::vector<osg::Vec3d> points = m_polyPoints;
            points.push_back(hit);
            bufferPolygon(points, false);
        }
        break;
    }
    default:
        break;
    }
    return false;
}

} // namespace sightline
