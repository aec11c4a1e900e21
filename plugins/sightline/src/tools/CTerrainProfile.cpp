/*
 * Lets the user draw a line between two terrain points and charts the elevations along it. Active
 * builds a fresh group, line style and chart window and connects the two objects by signals. From
 * then on handle drives m_state: 0 waits for the start click, 1 has the line follow the pointer,
 * and a right click returns to 0 and calls finishProfile. That hands pointers to the sampled
 * arrays to the chart's getProfile, while the chart's close signal comes back to slotFinish and
 * stops the tool until Active runs again.
 */
#include "CTerrainProfile.h"

#include "ToolSupport.h"
#include "core/ProfileSampler.h"

#include <engine/IEngineContext.h>
#include <framekit/titleBar.h>

#include <earth/Feature.h>
#include <earth/FeatureNode.h>
#include <earth/GLUtils.h>
#include <earth/Geometry.h>
#include <earth/MapNode.h>

#include <osgViewer/View>

#include <QCloseEvent>
#include <QGridLayout>

#include <qcustomplot.h>

#include <cmath>
#include <cstdlib>

namespace sightline {

using namespace earth::Symbology;

terrainProfilePlot::terrainProfilePlot(QWidget* parent) : BaseWindow(parent)
{
    setObjectName("terrainProfilePlot");
    resize(400, 300);
    m_layout = new QGridLayout(this);
    m_layout->setSpacing(6);
    m_layout->setContentsMargins(11, 11, 11, 11);
    m_plot = new QCustomPlot(this);
    m_plot->setObjectName("widget");
    m_layout->addWidget(m_plot, 0, 0);
    m_titleBar->setTitleContent(QStringLiteral("剖面线"), 10);
    m_titleBar->setButtonType(TitleCloseOnly);
    m_titleBar->setTitleWidth(width());
    updateLayout();
}

void terrainProfilePlot::closeEvent(QCloseEvent* event)
{
    emit sendClose();
    event->accept();
}

// Redraws the chart from the two arrays, which stay owned by the sender and are only read here.
// The top margin grows by one pixel on the first call and shrinks back on the next, so the layout
// changes even when there is no data. Empty distances then return early and leave the previous
// curve and the window's visibility as they were.
void terrainProfilePlot::getProfile(QVector<double>* distances, QVector<double>* elevations)
{
    QMargins margins = m_layout->contentsMargins();
    margins.setTop(margins.top() + (m_flag ? 1 : -1));
    m_layout->setContentsMargins(margins);
    m_flag = !m_flag;
    if (!distances || !elevations || distances->isEmpty())
        return;
    m_plot->clearGraphs();
    m_plot->legend->setVisible(true);
    m_plot->legend->setFont(QFont("Helvetica", 9));
    QCPGraph* graph = m_plot->addGraph();
    QPen pen(QBrush(Qt::red), 2, Qt::DashDotDotLine, Qt::RoundCap, Qt::RoundJoin);
    graph->setPen(pen);
    graph->setBrush(QBrush(QColor(0, 255, 0, 120)));
    graph->setData(*distances, *elevations, false);
    graph->setName(QStringLiteral("剖面线"));
    m_plot->xAxis->setLabel(QStringLiteral("相对距离"));
    m_plot->yAxis->setLabel(QStringLiteral("海拔"));
    // The x axis runs from the first to the last distance, so the distances must arrive in
    // ascending order, even though setData is told not to assume sorted input.
    m_plot->xAxis->setRange(distances->first(), distances->last());
    double lower = 0, upper = 0;
    profileRange(*elevations, lower, upper);
    m_plot->yAxis->setRange(lower, upper);
    m_plot->axisRect()->setupFullAxesBox(false);
    m_plot->updateGeometry();
    m_plot->replot();
    // The window first appears here: Active only creates and places it, so no empty chart is shown
    // before a profile exists.
    show();
}

CTerrainProfile::CTerrainProfile() : Gizmo("879 p_CTerrainProfile")
{
    name = "剖面线";
    toolTip = "地形剖面线";
    commandType = "地形分析";
    icon = toolIcon("poumian.png");
}

CTerrainProfile::~CTerrainProfile()
{
    // Deleting through the QPointer does nothing when the window is already gone, and it sends no
    // close event, so slotFinish is not triggered from here.
    delete m_chart.data();
    removeLine();
    detach(m_group.get());
}

void CTerrainProfile::removeLine()
{
    if (m_lineNode.valid() && m_group.valid())
        m_group->removeChild(m_lineNode.get());
    m_lineNode = nullptr;
}

void CTerrainProfile::Active()
{
    osgCmd("剖面线分析");
    setStatbarTip(QStringLiteral("剖面线绘制：鼠标左键开始绘制，右键弹出剖面线，关闭窗口后结束操作"));
    m_active = true;
    removeLine();
    m_points.clear();
    detach(m_group.get());
    m_group = new osg::Group;
    m_group->setName("terrainProfile");
    // The new group has to exist before this push, because OnMessage attaches whatever m_group
    // holds when the text "profile" arrives.
    osgPush("profile");
    m_lineStyle = Style();
    m_lineStyle.getOrCreate<LineSymbol>()->stroke() = Stroke(Color::Yellow);
    m_lineStyle.getOrCreate<LineSymbol>()->stroke()->width() = 3.0f;
    m_lineStyle.getOrCreate<LineSymbol>()->tessellation() = 20u;
    m_lineStyle.getOrCreate<AltitudeSymbol>()->clamping() = AltitudeSymbol::CLAMP_TO_TERRAIN;
    m_lineStyle.getOrCreate<AltitudeSymbol>()->technique() = AltitudeSymbol::TECHNIQUE_SCENE;
    m_state = 0;
    delete m_chart.data();
    m_chart = new terrainProfilePlot;
    // Connected anew for each chart. Deleting the old chart above dropped its connections, so
    // repeated activations do not make the slots run twice.
    connect(this, &CTerrainProfile::sendProfile, m_chart.data(), &terrainProfilePlot::getProfile);
    connect(m_chart.data(), &terrainProfilePlot::sendClose, this, &CTerrainProfile::slotFinish);
    if (e3d::IEngineContext* context = e3d::IEngineContext::Instance())
        if (QWidget* main = context->GetMainWindow())
            m_chart->move(main->width() - m_chart->width(), main->height() - m_chart->height() - 20);
    m_chart->setWindowTitle(QStringLiteral("剖面曲线"));
}

void CTerrainProfile::Deactive()
{
    delete m_chart.data();
    removeLine();
    emit isrun(false);
}

void CTerrainProfile::OnMessage(std::string text)
{
    if (text == "profile")
        attachToMap(m_group.get());
}

void CTerrainProfile::slotFinish()
{
    // This runs from inside the chart's own closeEvent, so the window is destroyed later by the
    // event loop. An immediate delete would free the object while its handler still has to accept
    // the event.
    if (m_chart)
        m_chart->deleteLater();
    m_chart = nullptr;
    removeLine();
    m_state = 2;
    m_active = false;
}

void CTerrainProfile::addPoint(const osg::Vec3d& point)
{
    m_points.push_back(point);
}

// Redraws the line from the last stored point to the pointer without storing the pointer, so
// m_points still holds only the start. The node is created on the first move and reused
// afterwards, also by the next profile, which is why a finished line stays visible until a new one
// is drawn.
void CTerrainProfile::movePoint(const osg::Vec3d& point)
{
    if (m_points.empty() || !m_group.valid())
        return;
    if (!m_lineNode.valid()) {
        osg::ref_ptr<LineString> line = new LineString;
        m_lineNode = makeFeature(line.get(), m_lineStyle);
        m_lineNode->getFeature()->geoInterp() = earth::GEOINTERP_GREAT_CIRCLE;
        m_group->addChild(m_lineNode.get());
    }
    Geometry* geometry = m_lineNode->getFeature()->getGeometry();
    geometry->clear();
    geometry->push_back(m_points.back());
    geometry->push_back(point);
    // The feature node does not follow edits to its geometry by itself; init rebuilds what is
    // drawn from the two new points.
    m_lineNode->init();
}

// Samples between the first two points and emits the result. With fewer than two it emits empty
// arrays, which getProfile ignores. The points are cleared so that the next left click becomes
// index 0 again, while the arrays are members and outlive the signal.
void CTerrainProfile::finishProfile()
{
    if (m_points.size() >= 2)
        computeProfile(mapNode(), m_points[0].x(), m_points[0].y(), m_points[1].x(), m_points[1].y(), m_distances,
                       m_elevations);
    else {
        m_distances.clear();
        m_elevations.clear();
    }
    emit sendProfile(&m_distances, &m_elevations);
    m_points.clear();
}

bool CTerrainProfile::pickGeo(osgViewer::View* view, const osgGA::GUIEventAdapter& ea, osg::Vec3d& out)
{
    const osg::Vec3d p = Scenehub::pick(view, ea);
    // Over the sky there is nothing to measure.
    if (Scenehub::isMiss(p) || p == osg::Vec3d())
        return false;
    const osg::Vec3d geo = worldToGeo(osg::Vec3d(osg::Vec3f(p)));
    out = osg::Vec3d(osg::Vec3f(geo));
    return true;
}

bool CTerrainProfile::handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa)
{
    osgViewer::View* view = viewOf(aa);
    if (!view || !m_active)
        return false;
    const int x = int(ea.getX()), y = int(ea.getY());
    switch (ea.getEventType()) {
    case osgGA::GUIEventAdapter::PUSH:
        if (ea.getButton() == osgGA::GUIEventAdapter::LEFT_MOUSE_BUTTON) {
            m_pressX = x;
            m_pressY = y;
        }
        break;
    case osgGA::GUIEventAdapter::RELEASE: {
        // A release more than 3 pixels from the stored position on either axis counts as a drag
        // and sets no point, so the globe can be turned while the tool is active.
        if (std::abs(x - m_pressX) > 3 || std::abs(y - m_pressY) > 3)
            break;
        osg::Vec3d geo;
        if (ea.getButton() == osgGA::GUIEventAdapter::LEFT_MOUSE_BUTTON) {
            // A left click counts only in state 0; further left clicks while the line follows the
            // pointer change nothing.
            if (pickGeo(view, ea, geo) && m_state == 0) {
                m_state = 1;
                addPoint(geo);
            }
        } else if (ea.getButton() == osgGA::GUIEventAdapter::RIGHT_MOUSE_BUTTON) {
            if (m_state == 1) {
                m_state = 0;
                if (pickGeo(view, ea, geo)) {
                    m_points.push_back(geo);
                    finishProfile();
                } else {
                    // An end click that misses the globe abandons the line. The start must go too,
                    // or it would remain m_points[0] and the next profile would begin there.
                    m_points.clear();
                }
            } else {
                m_state = 0;
            }
        }
        break;
    }
    case osgGA::GUIEventAdapter::MOVE:
        if (m_state == 1) {
            // PUSH stores left presses only, so the stored position follows the pointer while the
            // line is drawn. Otherwise a right click at 400, 300 after a start at 100, 100 would
            // be taken for a drag and never end the line.
            m_pressX = x;
            m_pressY = y;
            osg::Vec3d geo;
            if (pickGeo(view, ea, geo))
                movePoint(geo);
        }
        break;
    default:
        break;
    }
    return false;
}

} // namespace sightline
