/*
 * Builds a polygon from mouse events and, once confirmed, turns it into a stored record and a
 * labelled group in the scene. Active() opens a new dialog and an empty group, then handle() feeds
 * clicks to addVertex() and pointer moves to rubberBandTo() while the state is 1. The group joins
 * or leaves the map through texts that are pushed to m_texts and answered in OnMessage(). SlotOK()
 * reads the vertices from the polygon node, because the closing right click empties m_vertices.
 * Both slots drop m_areaNode at the end, so a null node means that no drawing is waiting for an
 * answer.
 */
#include "Cdrawspeicalarea.h"

#include "CdrawPolygonDlg.h"

#include <patrolcore/KoRecords.h>
#include <patrolcore/OsgDataSet.h>
#include <patrolcore/StationWindow.h>

#include <earth/GLUtils.h>
#include <earth/Geometry.h>
#include <earth/ObjectIndex.h>

#include <osgViewer/View>

#include <QLineEdit>
#include <QToolButton>

using namespace patroltools;
using namespace earth::Symbology;

Cdrawspeicalarea::Cdrawspeicalarea() : Gizmo("3081 draw special area")
{
    name = "添加特殊面";
    toolTip = "添加特殊面";
    commandType = "巡检工具";
    cursor = QCursor(Qt::PointingHandCursor);
    icon = QIcon(":/Patroltools/images/addarea.png");
    connect(this, &Cdrawspeicalarea::msg_waring, this, &Cdrawspeicalarea::OnWaring);
}

Cdrawspeicalarea::~Cdrawspeicalarea()
{
    delete m_dialog.data();
}

// Counts the ring of the node, not m_vertices, so the figure survives the closing right click. It
// is 0 before the first vertex and again after SlotOK() or SlotClose() has dropped the node.
size_t Cdrawspeicalarea::vertexCount() const
{
    return m_areaNode && m_areaNode->getFeature() && m_areaNode->getFeature()->getGeometry()
               ? m_areaNode->getFeature()->getGeometry()->size()
               : 0;
}

void Cdrawspeicalarea::Active()
{
    osgCmd("添加特殊面");
    setStatbarTip("添加特殊面");
    // An activation that arrives while the flag is set only switches the button off; dialog, group
    // and styles stay as they were.
    if (m_toggledOff) {
        m_state = 2;
        setChecked(toolButton, false);
        return;
    }
    m_state = 1;
    setChecked(toolButton, true);
    if (!projectReady()) {
        m_toggledOff = false;
        return;
    }
    // Deleting the old dialog also ends its signal connections, so the connects below never leave
    // one dialog wired twice.
    delete m_dialog.data();
    m_dialog = new CdrawPolygonDlg(mainWidget());
    // 17 is also the value SlotOK() writes to record.type; the two have to agree.
    m_dialog->LoadAttriList(17);
    showBeside(m_dialog);
    connect(m_dialog, &CdrawPolygonDlg::SignalClose, this, &Cdrawspeicalarea::SlotClose);
    connect(m_dialog, &CdrawPolygonDlg::SignalOK, this, &Cdrawspeicalarea::SlotOK);
    m_vertices.clear();
    m_areaNode = nullptr;
    m_rubberNode = nullptr;
    // Built anew because the closing right click turns this style red; the next band has to start
    // white again.
    m_lineStyle = Style();
    LineSymbol* line = m_lineStyle.getOrCreate<LineSymbol>();
    line->stroke()->color() = Color(1, 1, 1, 0.55f);
    line->stroke()->width() = 2.0f;
    AltitudeSymbol* altitude = m_lineStyle.getOrCreate<AltitudeSymbol>();
    altitude->verticalOffset() = NumericExpression(0.1);
    altitude->technique() = AltitudeSymbol::TECHNIQUE_DRAPE;
    altitude->clamping() = AltitudeSymbol::CLAMP_TO_TERRAIN;
    // A new group, not the old one emptied: the last group may hold a stored area that stays on
    // the map.
    m_areaGroup = new osg::Group;
    earth::GLUtils::setGlobalDefaults(m_areaGroup->getOrCreateStateSet());
    m_areaGroup->setName("ROIArea");
    m_texts.push("drawspecialarea");
}

void Cdrawspeicalarea::Deactive()
{
    // Read before the button is unchecked below; in the other order the flag would come out true
    // after every deactivation.
    m_toggledOff = !isChecked(toolButton);
    clearSoon(this, m_toggledOff);
    m_state = 2;
    setChecked(toolButton, false);
    if (m_dialog)
        m_dialog->hide();
}

void Cdrawspeicalarea::OnMessage(std::string text)
{
    earth::MapNode* map = mapNode();
    if (!map || !m_areaGroup)
        return;
    if (text == "drawspecialarea" && m_texts.take(text))
        map->addChild(m_areaGroup.get());
    else if (text == "removespecialarea" && m_texts.take(text))
        map->removeChild(m_areaGroup.get());
}

// Returns false on every path, so the event stays unhandled and other handlers can still act on
// it.
bool Cdrawspeicalarea::handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa)
{
    auto* view = dynamic_cast<osgViewer::View*>(&aa);
    if (!view || m_state != 1)
        return false;
    osg::Vec3d map;
    switch (ea.getEventType()) {
    case osgGA::GUIEventAdapter::PUSH:
        if (ea.getButton() == osgGA::GUIEventAdapter::LEFT_MOUSE_BUTTON) {
            m_pressX = int(ea.getX());
            m_pressY = int(ea.getY());
            if (toMap(Scenehub::pick(view, ea), map))
                addVertex(map);
        }
        break;
    case osgGA::GUIEventAdapter::MOVE:
        // The position is kept on moves as well because PUSH records only the left button. A right
        // click is therefore measured from the last place the pointer moved to before the press.
        m_pressX = int(ea.getX());
        m_pressY = int(ea.getY());
        if (toMap(Scenehub::pick(view, ea), map))
            rubberBandTo(map);
        break;
    case osgGA::GUIEventAdapter::RELEASE:
        if (ea.getButton() == osgGA::GUIEventAdapter::RIGHT_MOUSE_BUTTON &&
            isClick(ea.getX(), ea.getY(), m_pressX, m_pressY)) {
            m_lineStyle.getOrCreate<LineSymbol>()->stroke()->color() = Color(1, 0, 0, 1);
            // The last vertex goes in before m_vertices is emptied, since addVertex() rebuilds the
            // ring from that list. Three left clicks and a right click on the ground leave a ring
            // of 4; with the right click on the sky it stays at 3.
            if (toMap(Scenehub::pick(view, ea), map))
                addVertex(map);
            if (m_rubberNode) {
                m_rubberNode->setStyle(m_lineStyle);
                if (m_rubberNode->getFeature()->getGeometry())
                    m_rubberNode->getFeature()->getGeometry()->clear();
                m_rubberNode->init();
            }
            m_vertices.clear();
            m_toggledOff = !isChecked(toolButton);
            clearSoon(this, m_toggledOff);
            m_state = 2;
            setChecked(toolButton, false);
        }
        break;
    default:
        break;
    }
    return false;
}

// Turns the dialog's 0 to 255 channels into 0 to 1, so 51 becomes 0.2. The opacity applies to the
// fill alone; the border keeps a fixed alpha of 0.65. Without a dialog the style is empty.
Style Cdrawspeicalarea::areaStyle() const
{
    Style style;
    if (!m_dialog)
        return style;
    const QColor fill = m_dialog->m_fillColor, border = m_dialog->m_borderColor;
    style.getOrCreate<PolygonSymbol>()->fill()->color() =
        Color(fill.red() / 255.0f, fill.green() / 255.0f, fill.blue() / 255.0f, m_dialog->m_opacity);
    AltitudeSymbol* altitude = style.getOrCreate<AltitudeSymbol>();
    altitude->clamping() = AltitudeSymbol::CLAMP_TO_TERRAIN;
    altitude->technique() = AltitudeSymbol::TECHNIQUE_GPU;
    altitude->verticalOffset() = NumericExpression(0.1);
    // The bias draws the polygon as if nearer to the eye, so that the terrain it lies on does not
    // hide it.
    style.getOrCreate<RenderSymbol>()->depthOffset()->minBias() = earth::Distance(100.0, earth::Units::METERS);
    LineSymbol* line = style.getOrCreate<LineSymbol>();
    line->stroke()->color() = Color(border.red() / 255.0f, border.green() / 255.0f, border.blue() / 255.0f, 0.65f);
    line->stroke()->width() = float(m_dialog->m_borderWidth);
    line->stroke()->widthUnits() = earth::Units::PIXELS;
    return style;
}

void Cdrawspeicalarea::addVertex(const osg::Vec3d& vertex)
{
    earth::MapNode* map = mapNode();
    if (!m_dialog || !map || !m_areaGroup)
        return;
    // The style is read again for each vertex, so a colour changed in the dialog shows from the
    // next click on.
    m_areaStyle = areaStyle();
    m_vertices.push_back(vertex);
    if (!m_areaNode) {
        osg::ref_ptr<earth::Features::Feature> feature =
            new earth::Features::Feature(new Polygon(), map->getMapSRS(), m_areaStyle);
        m_areaNode = new earth::Annotation::FeatureNode(feature.get());
        m_areaNode->setMapNode(map);
        m_areaNode->setName("ROIArea");
        m_areaGroup->insertChild(0, m_areaNode.get());
    }
    Geometry* ring = m_areaNode->getFeature()->getGeometry();
    ring->clear();
    for (const osg::Vec3d& v : m_vertices)
        ring->push_back(v);
    m_areaNode->setStyle(m_areaStyle);
    m_areaNode->init();
    // The band still ends at the previous last vertex; it is emptied here and drawn again by the
    // next move.
    if (m_rubberNode && m_rubberNode->getFeature()->getGeometry()) {
        m_rubberNode->getFeature()->getGeometry()->clear();
        m_rubberNode->init();
    }
}

void Cdrawspeicalarea::rubberBandTo(const osg::Vec3d& point)
{
    earth::MapNode* map = mapNode();
    if (m_vertices.size() < 2 || !map || !m_areaGroup)
        return;
    if (!m_rubberNode) {
        osg::ref_ptr<earth::Features::Feature> feature =
            new earth::Features::Feature(new LineString(), map->getMapSRS(), m_lineStyle);
        m_rubberNode = new earth::Annotation::FeatureNode(feature.get());
        m_rubberNode->setMapNode(map);
        m_areaGroup->addChild(m_rubberNode.get());
    }
    Geometry* line = m_rubberNode->getFeature()->getGeometry();
    line->clear();
    // With vertices A, B, C and the pointer at P the band runs A, P, C: the two edges that P would
    // add to the ring.
    line->push_back(m_vertices.front());
    line->push_back(point);
    line->push_back(m_vertices.back());
    m_rubberNode->setStyle(m_lineStyle);
    m_rubberNode->init();
}

void Cdrawspeicalarea::SlotOK()
{
    earth::MapNode* map = mapNode();
    if (!m_dialog || !m_areaNode || !map) {
        emit msg_waring("请先绘制特殊面！");
        m_areaNode = nullptr;
        return;
    }
    const QString name = m_dialog->lineEditTitle->text();
    if (name.isEmpty()) {
        emit msg_waring("请输入特殊面名称！");
        return;
    }
    Geometry* ring = m_areaNode->getFeature()->getGeometry();
    if (!ring || ring->size() < 3) {
        emit msg_waring("特殊面至少需要3个顶点！");
        return;
    }
    StationWindow* window = stationWindow();
    if (!window || window->isReiterated_node(name))
        return;
    // This is the middle of the bounding box, not the centroid: (0,0), (10,0), (0,4) give (5,2).
    // The record and the label share it.
    const Bounds bounds = ring->getBounds();
    const osg::Vec3d centre = bounds.center();
    Special_Polygon record(name.toStdString(), centre);
    record.polygon.assign(ring->begin(), ring->end());
    const QColor fill = m_dialog->m_fillColor, border = m_dialog->m_borderColor;
    record.fillcolor = osg::Vec3f(fill.red() / 255.0f, fill.green() / 255.0f, fill.blue() / 255.0f);
    record.bordercolor = osg::Vec3f(border.red() / 255.0f, border.green() / 255.0f, border.blue() / 255.0f);
    record.borderwith = m_dialog->m_borderWidth;
    record.fillopacity = m_dialog->m_opacity;
    record.m_level = m_dialog->m_level;
    record.attri = m_dialog->m_attri.toStdString();
    record.type = 17;

    const Style style = areaStyle();
    // The new feature takes hold of the ring before setFeature() releases the old one, which may
    // be its only other owner. The style is read once more to catch changes made after the last
    // click.
    osg::ref_ptr<earth::Features::Feature> feature = new earth::Features::Feature(ring, map->getMapSRS(), style);
    m_areaNode->setFeature(feature.get());
    m_areaNode->setMapNode(map);
    m_areaNode->setStyle(style);
    m_areaNode->setName("ROIArea");
    m_areaNode->init();

    Special_Area area = record;
    if (window->AddAreaNode(area)) {
        osg::ref_ptr<earth::Annotation::PlaceNode> label = makePlacemark(centre, record.name);
        label->setName("ROIArea");
        // The band leaves first, so the label becomes child 1 behind the polygon.
        if (m_rubberNode)
            m_areaGroup->removeChild(m_rubberNode.get());
        m_areaGroup->addChild(label.get());
        m_areaGroup->setName("ROIArea");
        if (OsgDataSet* scene = sceneData())
            scene->addPipeAreas(m_areaGroup, area);
        earth::Registry::objectIndex()->tagNode(m_areaGroup.get(), m_areaGroup.get());
        earth::GLUtils::setGlobalDefaults(m_areaGroup->getOrCreateStateSet());
        // Confirmed without the closing right click: the button, still
        // checked, must not read as a tool that draws (its next click
        // would only switch it off).
        m_state = 2;
        setChecked(toolButton, false);
    } else {
        // Nothing stored: the drawing goes too.
        m_texts.push("removespecialarea");
    }
    m_dialog->hide();
    // Only the tool's own references go; the group still holds the polygon. A later SlotClose()
    // finds no node and leaves the area alone.
    m_areaNode = nullptr;
    m_rubberNode = nullptr;
}

// Withdraws a drawing in progress, even one without vertices (state 1), and one already finished
// by the right click, where the state is 2 but m_areaNode is still set.
void Cdrawspeicalarea::SlotClose()
{
    // Cancel signals twice; a confirmed area stays.
    if (m_areaNode || m_state == 1)
        m_texts.push("removespecialarea");
    m_areaNode = nullptr;
    m_toggledOff = !isChecked(toolButton);
    clearSoon(this, m_toggledOff);
    m_state = 2;
    setChecked(toolButton, false);
}

void Cdrawspeicalarea::OnWaring(QString text)
{
    warn(text);
}
