/*
 * Simulates water rising inside a polygon drawn on the terrain. handle() collects the points while
 * m_nState runs from 0 (none) through 1 (one) and 2 (two or more) to 3 (finished), and
 * computeFromGeo() builds the surface, fills the dialog and enables its start button. The dialog's
 * timer then raises the level step by step; slotOnEleChange() computes the flooded area for it and
 * pushes the message "water", on which OnMessage() rebuilds the water body. The button's text
 * tells whether a run is on, and both classes read it. Closing the dialog stops the timer and
 * clears the result through slotclose().
 */
#include "WaterCoverHandler.h"

#include "ToolSupport.h"
#include "core/TerrainVolumes.h"

#include <framekit/titleBar.h>

#include <earth/ElevationQuery.h>
#include <earth/FeatureNode.h>
#include <earth/Geometry.h>
#include <earth/MapNode.h>

#include <osgViewer/View>

#include <QCloseEvent>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace sightline {

using namespace earth::Symbology;

waterCoverDlg::waterCoverDlg(QWidget* parent) : BaseWindow(parent)
{
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint | Qt::FramelessWindowHint);
    setWindowTitle(QStringLiteral("水淹计算"));
    resize(380, 428);
    auto* outer = new QGridLayout(this);
    outer->setObjectName("gridLayout_3");
    auto* box2 = new QGroupBox(QStringLiteral("属性"), this);
    box2->setObjectName("groupBox_2");
    auto* grid = new QGridLayout(box2);
    auto field = [&](QGridLayout* g, QWidget* parentBox, const char* label, const char* objectName, int row) {
        g->addWidget(new QLabel(QString::fromUtf8(label), parentBox), row, 0);
        auto* edit = new QLineEdit(parentBox);
        edit->setObjectName(objectName);
        edit->setEnabled(false);
        g->addWidget(edit, row, 1);
        return edit;
    };
    lineMinEle = field(grid, box2, "最小高程：", "lineMinEle", 0);
    lineEditMaxEle = field(grid, box2, "最大高程：", "lineEditMaxEle", 1);
    lineEditCoverArea = field(grid, box2, "淹没面积：", "lineEditCoverArea", 2);
    lineEditTotalArea = field(grid, box2, "总 面 积：", "lineEditTotalArea", 3);
    outer->addWidget(box2, 0, 0, 1, 2);
    auto* box = new QGroupBox(QStringLiteral("选项"), this);
    box->setObjectName("groupBox");
    auto* grid2 = new QGridLayout(box);
    auto spin = [&](const char* label, const char* objectName, int row) {
        grid2->addWidget(new QLabel(QString::fromUtf8(label), box), row, 0);
        auto* s = new QDoubleSpinBox(box);
        s->setObjectName(objectName);
        grid2->addWidget(s, row, 1);
        return s;
    };
    dsb_interval = spin("播 放 帧 率 ：", "dsb_interval", 0);
    dsb_interval->setMinimumSize(200, 0);
    // At least 0.1 steps a second: 0 would divide the second by nothing.
    dsb_interval->setMinimum(0.1);
    dsb_interval->setValue(20);
    dsb_singleHeight = spin("单次变化高度：", "dsb_singleHeight", 1);
    // With a step of 0 the level would never reach m_maxLevel and the timer would run on.
    dsb_singleHeight->setMinimum(0.01);
    dsb_singleHeight->setValue(0.2);
    dsb_height = spin("水 面 高 度 ：", "dsb_height", 2);
    dsb_height->setReadOnly(true);
    // Levels below sea level are levels too.
    dsb_height->setMinimum(-99999);
    // A QDoubleSpinBox ends at 99.99 by default and would cut off higher levels, including the
    // starting level that startAnalysis() reads back from it.
    dsb_height->setMaximum(1e9);
    outer->addWidget(box, 1, 0, 1, 2);
    outer->addItem(new QSpacerItem(270, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 2, 0);
    bt_Start = new QPushButton(QStringLiteral("开始模拟"), this);
    bt_Start->setObjectName("bt_Start");
    outer->addWidget(bt_Start, 2, 1);
    m_titleBar->setTitleContent(QStringLiteral("水淹分析"), 10);
    m_titleBar->setButtonType(TitleCloseOnly);
    m_titleBar->setTitleWidth(width());
    updateLayout();
    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, &waterCoverDlg::emitChangeHeight);
    connect(bt_Start, &QPushButton::clicked, this, &waterCoverDlg::startAnalysis);
}

// The button's text is the state of the run. It is compared here and in
// WaterCoverHandler::handle() and set again in emitChangeHeight(), so a new wording must be
// changed in all of them. A start begins at m_minLevel; a stopped run is not resumed.
void waterCoverDlg::startAnalysis()
{
    if (bt_Start->text() == QStringLiteral("开始模拟")) {
        bt_Start->setText(QStringLiteral("停止模拟"));
        // Rate and step are read once at the start, so their boxes stay locked until the run ends.
        dsb_interval->setEnabled(false);
        dsb_singleHeight->setEnabled(false);
        m_frameRate = dsb_interval->value();
        m_step = dsb_singleHeight->value();
        dsb_height->setValue(m_minLevel);
        // Read back from the box, which rounds to two decimals: a minimum of 12.3456 starts the
        // run at 12.35.
        m_level = dsb_height->value();
        // Turns steps per second into milliseconds: 20 gives 50 ms, and the lowest rate of 0.1
        // gives 10000 ms.
        m_timer->setInterval(static_cast<int>(1000.0 / m_frameRate));
        m_timer->start();
    } else if (bt_Start->text() == QStringLiteral("停止模拟")) {
        bt_Start->setText(QStringLiteral("开始模拟"));
        dsb_interval->setEnabled(true);
        dsb_singleHeight->setEnabled(true);
        m_timer->stop();
    }
}

// Raises the level by one step and, once the maximum is reached or passed, sets exactly the
// maximum and ends the run. From 10 to 10.5 in steps of 0.2 it sends 10.2, 10.4 and 10.5; the
// starting level itself is not sent.
void waterCoverDlg::emitChangeHeight()
{
    m_level += m_step;
    if (m_level < m_maxLevel) {
        dsb_height->setValue(m_level);
    } else {
        bt_Start->setText(QStringLiteral("开始模拟"));
        m_timer->stop();
        m_level = m_maxLevel;
        dsb_height->setValue(m_level);
        dsb_interval->setEnabled(true);
        dsb_singleHeight->setEnabled(true);
    }
    emit heightChanged(m_level);
}

void waterCoverDlg::closeEvent(QCloseEvent* event)
{
    // Stopped first, so that no later tick sends a level while the window is going away.
    m_timer->stop();
    emit closeDialog();
    event->accept();
}

WaterCoverHandler::WaterCoverHandler() : Gizmo("657 WATERCOVERHANDLER")
{
    name = "水淹计算";
    toolTip = "水淹计算";
    commandType = "地形分析";
    icon = toolIcon("subMerge.png");
}

WaterCoverHandler::~WaterCoverHandler()
{
    // The dialog was created without a parent widget that would delete it.
    delete m_pDialog.data();
    m_sketch.detachGroups();
    // The map node holds a reference to the group and would keep the water in the scene after the
    // tool is gone.
    detach(m_waterGroup.get());
}

void WaterCoverHandler::Active()
{
    osgCmd("水淹计算");
    // A repeated activation keeps the open window; connecting its signals again would run each
    // slot twice.
    if (!m_pDialog) {
        m_pDialog = new waterCoverDlg;
        m_pDialog->show();
        m_bDialogShown = true;
        // Stays off until computeFromGeo() has a surface, because before that there are no levels
        // to run between.
        m_pDialog->bt_Start->setEnabled(false);
        connect(m_pDialog.data(), &waterCoverDlg::heightChanged, this, &WaterCoverHandler::slotOnEleChange);
        connect(m_pDialog.data(), &waterCoverDlg::closeDialog, this, &WaterCoverHandler::slotclose);
        m_lastLevel = -9999999;
    }
    setStatbarTip(QStringLiteral("多次点击鼠标左键绘制多边形区域，点击鼠标右键完成绘制；点击开始模拟进行水淹模拟，"
                                 "再次点击鼠标右键清除计算结果"));
}

void WaterCoverHandler::Deactive()
{
    emit isrun(false);
    // The QPointer turns null by itself here, so the next Active() creates a new dialog.
    delete m_pDialog.data();
    m_lastLevel = -9999999;
    m_bDialogShown = false;
}

void WaterCoverHandler::InitInstance()
{
    m_nState = 0;
    m_firstPoint.x() = -9999999;
    const Color dark(0, 0.12f, 0.22f, 0.6f);
    Style polygon;
    polygon.getOrCreate<PolygonSymbol>()->fill() = Fill(dark);
    polygon.getOrCreate<AltitudeSymbol>()->clamping() = AltitudeSymbol::CLAMP_TO_TERRAIN;
    polygon.getOrCreate<AltitudeSymbol>()->technique() = AltitudeSymbol::TECHNIQUE_DRAPE;
    Style line;
    line.getOrCreate<LineSymbol>()->stroke() = Stroke(dark);
    line.getOrCreate<LineSymbol>()->stroke()->width() = 2.0f;
    line.getOrCreate<AltitudeSymbol>()->verticalOffset() = NumericExpression(0.1);
    line.getOrCreate<AltitudeSymbol>()->clamping() = AltitudeSymbol::CLAMP_TO_TERRAIN;
    line.getOrCreate<AltitudeSymbol>()->technique() = AltitudeSymbol::TECHNIQUE_SCENE;
    m_sketch.attach(polygon, line);
    m_waterStyle = Style();
    m_waterStyle.getOrCreate<PolygonSymbol>()->fill() = Fill(Color(0, 0.2f, 0.8f, 0.5f));
    m_wallStyle = m_waterStyle;
    // A group from an earlier InitInstance() would otherwise stay under the map node beside the
    // new one.
    detach(m_waterGroup.get());
    m_waterGroup = new osg::Group;
    attachToMap(m_waterGroup.get());
}

void WaterCoverHandler::ExitInstance()
{
    clearDrawings();
    clearData();
}

// Removes the drawn nodes but leaves the water group attached, ready for the next polygon.
void WaterCoverHandler::clearDrawings()
{
    m_sketch.clear();
    if (m_waterGroup.valid())
        m_waterGroup->removeChildren(0, m_waterGroup->getNumChildren());
}

// Leaves m_nState to the caller. An x of -9999999 means that there is no first point, so handle()
// skips pointer moves. With m_geoPoints empty, showWater() returns early, and a "water" message
// that arrives late draws nothing.
void WaterCoverHandler::clearData()
{
    m_firstPoint.x() = -9999999;
    m_points.clear();
    m_geoPoints.clear();
    m_surface = TerrainSurface();
}

// Stores the level and its flooded area and leaves the drawing to OnMessage(). showWater() reads
// these members, so it draws the latest level even if several messages are waiting. Levels that
// differ by less than 1e-6 from the last one are skipped, as are levels that come while there is
// no surface.
void WaterCoverHandler::slotOnEleChange(double val)
{
    if (m_nState != 3 || std::fabs(m_lastLevel - val) < 1e-6 || m_surface.triangles.empty())
        return;
    m_lastLevel = val;
    m_floodedArea = computeAreas(m_surface.triangles, m_surface.vertices, val).flooded;
    m_waterLevel = val;
    osgPush("water");
}

void WaterCoverHandler::OnMessage(std::string text)
{
    if (text == "water")
        showWater();
}

// Builds a closed body from scratch for each level: one wall per polygon edge, a base at the
// lowest terrain elevation and the water surface at m_waterLevel. Four vertices give 4 walls and 2
// faces, six features in all. The vertices' own altitudes are not used.
void WaterCoverHandler::showWater()
{
    if (!m_waterGroup.valid() || m_geoPoints.size() < 3)
        return;
    m_waterGroup->removeChildren(0, m_waterGroup->getNumChildren());
    osg::ref_ptr<Polygon> surface = new Polygon, base = new Polygon;
    const double low = m_surface.minElevation;
    for (size_t k = 0; k < m_geoPoints.size(); ++k) {
        const osg::Vec3d& g = m_geoPoints[k];
        // The modulo joins the last vertex to the first: with 4 points, k = 3 takes point 0 as its
        // neighbour.
        const osg::Vec3d& h = m_geoPoints[(k + 1) % m_geoPoints.size()];
        surface->push_back(osg::Vec3d(g.x(), g.y(), m_waterLevel));
        base->push_back(osg::Vec3d(g.x(), g.y(), low));
        osg::ref_ptr<Polygon> wall = new Polygon;
        // The corners run around the wall, down at g and up at h; swapping two neighbours would
        // make the outline cross itself.
        wall->push_back(osg::Vec3d(g.x(), g.y(), m_waterLevel));
        wall->push_back(osg::Vec3d(g.x(), g.y(), low));
        wall->push_back(osg::Vec3d(h.x(), h.y(), low));
        wall->push_back(osg::Vec3d(h.x(), h.y(), m_waterLevel));
        m_waterGroup->addChild(makeFeature(wall.get(), m_wallStyle).get());
    }
    m_waterGroup->addChild(makeFeature(base.get(), m_wallStyle).get());
    m_waterGroup->addChild(makeFeature(surface.get(), m_waterStyle).get());
    if (m_pDialog)
        m_pDialog->lineEditCoverArea->setText(QString::number(m_floodedArea, 'g', 6));
}

// The close() below leads to closeEvent(), whose closeDialog signal calls this slot again;
// m_bClosing ends that inner call. The dialog is usually still inside its own closeEvent() here,
// so it may only be deleted later, from the event loop.
void WaterCoverHandler::slotclose()
{
    if (m_bClosing)
        return;
    m_bClosing = true;
    clearDrawings();
    clearData();
    if (m_pDialog) {
        m_pDialog->close();
        m_pDialog->deleteLater();
    }
    m_pDialog = nullptr;
    m_bDialogShown = false;
    m_bClosing = false;
}

bool WaterCoverHandler::computeFromGeo(const std::vector<osg::Vec3d>& vertices)
{
    // Set before anything can fail, so that a refused polygon too can be cleared with a right
    // click.
    m_nState = 3;
    m_geoPoints = vertices;
    earth::MapNode* map = mapNode();
    if (!map || !map->getMap())
        return false;
    earth::ElevationQuery query(map->getMap());
    std::string why;
    if (!buildTerrainSurface(vertices, map->getMapSRS(), query, m_samplesPerEdge, GridKind::InteriorSquare, m_surface,
                             why)) {
        // An empty surface makes slotOnEleChange() reject levels after a failed build.
        m_surface = TerrainSurface();
        tellUser(QString::fromUtf8(why.c_str()));
        return false;
    }
    // The total is the flooded part plus the dry part at one level, here the lowest elevation.
    const Areas areas = computeAreas(m_surface.triangles, m_surface.vertices, m_surface.minElevation);
    m_totalArea = areas.flooded + areas.dry;
    if (m_pDialog) {
        m_pDialog->bt_Start->setEnabled(true);
        m_pDialog->lineEditMaxEle->setText(QString::number(m_surface.maxElevation, 'f', 2));
        m_pDialog->lineMinEle->setText(QString::number(m_surface.minElevation, 'f', 2));
        m_pDialog->lineEditTotalArea->setText(QString::number(m_totalArea, 'g', 6));
        // The limits of the run: startAnalysis() begins at the first and emitChangeHeight() stops
        // at the second.
        m_pDialog->m_minLevel = m_surface.minElevation;
        m_pDialog->m_maxLevel = m_surface.maxElevation;
    }
    return true;
}

void WaterCoverHandler::compute()
{
    m_nState = 3;
    // Redraws the polygon from the clicked points alone, without the pointer position that the
    // last move had added.
    m_sketch.drawPolygon(m_points);
    std::vector<osg::Vec3d> geo;
    for (const osg::Vec3d& p : m_points)
        geo.push_back(worldToGeo(p));
    computeFromGeo(geo);
}

// Returns false on every path, so the events stay available to other handlers such as the
// camera's.
bool WaterCoverHandler::handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa)
{
    if (!m_bDialogShown)
        return false;
    osgViewer::View* view = viewOf(aa);
    switch (ea.getEventType()) {
    case osgGA::GUIEventAdapter::PUSH:
        m_pressX = int(ea.getX());
        m_pressY = int(ea.getY());
        break;
    case osgGA::GUIEventAdapter::RELEASE:
        if (ea.getButton() == osgGA::GUIEventAdapter::LEFT_MOUSE_BUTTON) {
            osg::Vec3d hit;
            if (!pickPoint(view, ea, hit))
                break;
            // A release away from the press is a drag and adds no vertex.
            if (m_pressX != ea.getX() || m_pressY != ea.getY())
                break;
            if (m_nState == 0) {
                m_firstPoint = hit;
                m_points.push_back(hit);
                m_nState = 1;
            } else if (m_nState == 1) {
                m_points.push_back(hit);
                m_nState = 2;
            } else if (m_nState == 2) {
                m_points.push_back(hit);
                m_sketch.drawPolygon(m_points);
            }
        } else if (ea.getButton() == osgGA::GUIEventAdapter::RIGHT_MOUSE_BUTTON) {
            if (m_nState == 2) {
                compute();
            } else if (m_nState == 3 && m_pDialog &&
                       m_pDialog->bt_Start->text() == QStringLiteral("开始模拟")) {
                // Reached only while the button offers a start. During a run right clicks are
                // ignored, so the surface is not emptied while the timer still sends levels.
                m_nState = 0;
                clearDrawings();
                clearData();
                m_pDialog->bt_Start->setEnabled(false);
                m_pDialog->m_level = m_surface.minElevation;
                m_pDialog->dsb_height->setValue(0);
            }
        }
        break;
    case osgGA::GUIEventAdapter::MOVE: {
        // Without a first point there is nothing to stretch towards the pointer, and the pick is
        // spared.
        if (m_firstPoint.x() == -9999999)
            break;
        osg::Vec3d hit;
        if (!pickPoint(view, ea, hit))
            break;
        m_cursorPoint = hit;
        if (m_nState == 1) {
            m_sketch.drawLine(m_firstPoint, m_cursorPoint);
        } else if (m_nState == 2) {
            // The pointer is added to a copy, so that m_points keeps only what was clicked.
            std::vector<osg::Vec3d> points = m_points;
            points.push_back(m_cursorPoint);
            m_sketch.drawPolygon(points);
        }
        break;
    }
    default:
        break;
    }
    return false;
}

} // namespace sightline
