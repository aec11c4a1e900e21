/*
 * Draws a new area on the globe and stores it under the selected tree item. Active checks the
 * database and the selection, opens the style window and prepares an empty group, which OnMessage
 * adds to or removes from the map. While m_drawState is 1 and m_drawOpen is set, handle turns
 * mouse events into vertices and a guide line until FinishDrawing stops it. SlotOK then reads the
 * outline back from the polygon node and stores it, first in the station, then in the dataset and
 * object index. The group owns the nodes, while m_areaNode and m_guideNode are plain pointers into
 * it.
 */
#include "Clonglinedrawpolygon.h"

#include "LateIcon.h"
#include "LineworksScene.h"

#include <engine/SceneHubLink.h>

#include <patrolcore/KoRecords.h>
#include <patrolcore/OsgDataSet.h>
#include <patrolcore/PipelineDataSet.h>
#include <patrolcore/StationWindow.h>

#include <earth/Feature.h>
#include <earth/FeatureNode.h>
#include <earth/GLUtils.h>
#include <earth/GeoData.h>
#include <earth/Geometry.h>
#include <earth/MapNode.h>
#include <earth/ObjectIndex.h>
#include <earth/PlaceNode.h>

#include <osgDB/ReadFile>
#include <osgViewer/View>

#include <QLineEdit>
#include <QToolButton>

#include <iostream>

using namespace earth;
using earth::Annotation::FeatureNode;
using earth::Annotation::PlaceNode;

namespace {

const char* const kHubName = "添加高后果区";

// The returned node has no owner yet; the caller must put it into a group. Without a map the
// feature gets a null reference system.
FeatureNode* newFeatureNode(Symbology::Geometry* geometry, const Symbology::Style& style)
{
    MapNode* map = lineworks::mapNode();
    auto* node = new FeatureNode(new Features::Feature(geometry, map ? map->getMap()->getSRS() : nullptr, style),
                                 Symbology::Style(), Features::GeometryCompilerOptions());
    node->setMapNode(map);
    return node;
}

// Refills the node's own geometry in place. The points must come from another container, because
// the geometry is emptied before they are copied in. The node is rebuilt by init, so it has to
// come after the insertion.
void rebuild(FeatureNode* node, const Symbology::Style& style, const std::vector<osg::Vec3d>& points)
{
    Symbology::Geometry* geometry = node->getFeature()->getGeometry();
    geometry->clear();
    node->setStyle(style);
    geometry->insert(geometry->end(), points.begin(), points.end());
    node->init();
}

} // namespace

Clonglinedrawpolygon::Clonglinedrawpolygon() : Gizmo("203 draw polygon ")
{
    name = "添加高后果区";
    toolTip = name;
    commandType = "长输管线巡检";
    cursor = QCursor(Qt::PointingHandCursor);
    icon = lineworks::lateIcon(":/Patroltools/images/dangerous.png");
    connect(this, &Clonglinedrawpolygon::msg_waring, this, &Clonglinedrawpolygon::OnWaring);
}

Clonglinedrawpolygon::~Clonglinedrawpolygon()
{
    delete m_styleDlg.data();
}

void Clonglinedrawpolygon::setChecked(bool on)
{
    m_checked = on;
    if (toolButton)
        toolButton->setChecked(on);
}

bool Clonglinedrawpolygon::buttonUnchecked() const
{
    // Without a tool button, the state last passed to setChecked answers instead.
    return toolButton ? !toolButton->isChecked() : !m_checked;
}

void Clonglinedrawpolygon::Active()
{
    e3d::SceneHubLink::Cmd(kHubName);
    setStatbarTip(QString::fromUtf8(kHubName));
    // A drawing that is still open turns this activation into a stop: the state becomes 2, the
    // button is released and no new window opens.
    if (m_drawOpen) {
        m_drawState = 2;
        setChecked(false);
        return;
    }
    m_drawState = 1;
    setChecked(true);
    lineworks::log("draw Polygon start");
    PipelineDataSet* db = lineworks::pipelineData();
    lineworks::log("error");
    if (!db) {
        lineworks::log("draw polygon: data can not be finded");
        m_drawOpen = false;
        return;
    }
    if (!db->GetConncetDBState(0)) {
        lineworks::log("draw polygon :can not connect DB");
        return;
    }
    lineworks::log("draw polygon :can connect DB");
    lineworks::log("draw polygon: _PipelineSet can be finded");
    Ko_BasicNode pipeline;
    // Only the success of the query counts; the record it fills is not used afterwards.
    if (!db->QueryNode("", 1, pipeline)) {
        m_drawOpen = false;
        return;
    }
    StationWindow* station = lineworks::stationWindow();
    // A missing station window gives no item, so it ends in the same warning as a wrong selection.
    QTreeWidgetItem* item = station ? station->currentItem() : nullptr;
    if (!item || item->type() != KindHcaSet) {
        emit msg_waring(QStringLiteral("请选择一个指定的高后果区集！"));
        m_drawOpen = buttonUnchecked();
        setChecked(false);
        return;
    }
    lineworks::log("draw polygon: select ");
    if (m_styleDlg)
        delete m_styleDlg.data();
    else
        lineworks::log("draw polygon: select one");
    // A new window per drawing, with the previous one deleted above, so its buttons cannot reach
    // the slots any more.
    m_styleDlg = new longline_drawPolygondl(lineworks::mainWidget());
    m_styleDlg->InitAddMode(4);
    m_styleDlg->show();
    lineworks::log("draw polygon: dlg show");
    connect(m_styleDlg.data(), &longline_drawPolygondl::SignalLongClose, this, &Clonglinedrawpolygon::SlotClose);
    connect(m_styleDlg.data(), &longline_drawPolygondl::SignalLongOK, this, &Clonglinedrawpolygon::SlotOK);

    m_points.clear();
    // Both nodes belong to the group of the previous drawing, which is released when m_areaGroup
    // is replaced below. Keeping the pointers would leave them dangling.
    m_areaNode = nullptr;
    m_guideNode = nullptr;
    m_areaStyle.getOrCreate<Symbology::RenderSymbol>()->depthTest() = false;
    // Starts from an empty style because the right button's release of an earlier drawing left the
    // line colour red.
    m_guideStyle = Symbology::Style();
    m_guideStyle.getOrCreate<Symbology::LineSymbol>()->stroke()->color() = Symbology::Color(1, 1, 1, 0.55f);
    m_guideStyle.getOrCreate<Symbology::LineSymbol>()->stroke()->width() = 2.0f;
    Symbology::AltitudeSymbol* alt = m_guideStyle.getOrCreate<Symbology::AltitudeSymbol>();
    // Clamping with draping lays the guide line over the terrain, so it does not cut through hills
    // between its points.
    alt->clamping() = Symbology::AltitudeSymbol::CLAMP_TO_TERRAIN;
    alt->technique() = Symbology::AltitudeSymbol::TECHNIQUE_DRAPE;
    alt->verticalOffset() = 0.1;
    m_areaGroup = new osg::Group;
    earth::GLUtils::setGlobalDefaults(m_areaGroup->getOrCreateStateSet());
    // Cedit_Polygon::isArea recognises an area by exactly this name.
    m_areaGroup->setName("ROIPolygon");
    e3d::SceneHubLink::Push("drawStationPolygon");
    // Set only at the end: handle needs this flag as well as state 1, so a start that returned
    // earlier draws nothing.
    m_drawOpen = true;
    m_areaKept = false;
}

void Clonglinedrawpolygon::Deactive()
{
    m_drawState = 2;
    setChecked(false);
    // An unfinished or unconfirmed area leaves the map with the tool; one that SlotOK stored
    // stays.
    if (!m_areaKept)
        e3d::SceneHubLink::Push("removeStationPolygon");
    if (m_styleDlg)
        m_styleDlg->hide();
    m_drawOpen = false;
}

bool Clonglinedrawpolygon::handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa)
{
    auto* view = dynamic_cast<osgViewer::View*>(&aa);
    if (!view || m_drawState != 1 || !m_drawOpen)
        return false;
    using E = osgGA::GUIEventAdapter;
    // Nothing under the pointer (the sky) gives no vertex and no guide.
    auto pick = [&](osg::Vec3d& p) {
        p = lineworks::pickWorld(view, ea);
        // The miss is tested first, as toGeographic converts the point in place and a miss holds
        // no position to convert.
        return !lineworks::isMiss(p) && lineworks::toGeographic(p);
    };
    osg::Vec3d p;
    if (ea.getEventType() == E::PUSH && ea.getButton() == E::LEFT_MOUSE_BUTTON) {
        if (pick(p))
            AddAreaPoint(p);
    } else if (ea.getEventType() == E::RELEASE && ea.getButton() == E::RIGHT_MOUSE_BUTTON) {
        m_guideStyle.getOrCreate<Symbology::LineSymbol>()->stroke()->color() = Symbology::Color(1, 0, 0, 1);
        if (pick(p))
            AddAreaPoint(p);
        // The guide node exists only after a vertex and a later pointer move. A right release
        // before that may add a vertex but does not end the drawing.
        if (m_guideNode) {
            rebuild(m_guideNode, m_guideStyle, {});
            FinishDrawing();
        }
    } else if (ea.getEventType() == E::MOVE) {
        if (pick(p))
            UpdateGuideLine(p);
    }
    return false;
}

// Adds one vertex and rebuilds the polygon from all of m_points. The style is read from the window
// each time, so a colour changed there shows with the next vertex. Without the window no vertex is
// taken.
void Clonglinedrawpolygon::AddAreaPoint(const osg::Vec3d& p)
{
    if (!m_styleDlg)
        return;
    m_areaStyle = lineworks::areaStyle(m_styleDlg->m_fillColor, m_styleDlg->m_fillOpacity, m_styleDlg->m_borderColor,
                                       m_styleDlg->m_borderWidth, true);
    m_points.push_back(p);
    if (!m_areaNode) {
        m_areaNode = newFeatureNode(new Symbology::Polygon(), m_areaStyle);
        m_areaNode->setName("ROIPolygon");
        // Index 0 is kept for the polygon; the guide line and later the label come behind it, and
        // Cedit_Polygon::SlotOK looks for them in that order.
        m_areaGroup->insertChild(0, m_areaNode);
    }
    rebuild(m_areaNode, m_areaStyle, m_points);
    if (m_guideNode)
        m_guideNode->getFeature()->getGeometry()->clear();
}

void Clonglinedrawpolygon::UpdateGuideLine(const osg::Vec3d& p)
{
    if (m_points.empty())
        return;
    if (!m_guideNode) {
        m_guideNode = newFeatureNode(new Symbology::LineString(), m_guideStyle);
        m_areaGroup->addChild(m_guideNode);
    }
    // Runs from the first vertex over the pointer to the last one, previewing the two edges a
    // click would add. With vertices A, B, C and the pointer at P it is A-P-C; with A alone it
    // goes out to P and back.
    rebuild(m_guideNode, m_guideStyle, {m_points.front(), p, m_points.back()});
}

void Clonglinedrawpolygon::FinishDrawing()
{
    lineworks::log("draw polygon: end");
    // Only the working list is emptied. The polygon node keeps its geometry, from which SlotOK
    // later takes the vertices.
    m_points.clear();
    if (m_guideNode)
        m_guideNode->getFeature()->getGeometry()->clear();
    // The button has to be read before setChecked(false) releases it. If it was still checked,
    // m_drawOpen becomes false and the next activation starts a new drawing.
    m_drawOpen = buttonUnchecked();
    m_drawState = 2;
    setChecked(false);
}

void Clonglinedrawpolygon::OnMessage(std::string text)
{
    MapNode* map = lineworks::mapNode();
    if (!map || !m_areaGroup)
        return;
    // The containsNode test keeps a repeated message from adding the group to the map twice.
    if (text == "drawStationPolygon" && !map->containsNode(m_areaGroup.get()))
        map->addChild(m_areaGroup.get());
    else if (text == "removeStationPolygon")
        map->removeChild(m_areaGroup.get());
}

void Clonglinedrawpolygon::SlotClose()
{
    e3d::SceneHubLink::Push("removeStationPolygon");
    m_drawOpen = buttonUnchecked();
    m_drawState = 2;
    setChecked(false);
}

// Checks the drawing, the name and the vertex count, each with its own message, then builds the
// record and restyles the polygon. The group is labelled and registered only once the station has
// stored the record. The returns for a bad name or too few vertices keep m_areaNode, so the user
// can correct the input and confirm again.
void Clonglinedrawpolygon::SlotOK()
{
    StationWindow* station = lineworks::stationWindow();
    if (!m_styleDlg || !m_areaNode) {
        lineworks::message(nullptr, QStringLiteral("请先绘制高后果区"), false);
        m_areaNode = nullptr;
        m_areaKept = true;
        return;
    }
    const QString name = m_styleDlg->lineEdittitle->text();
    if (name.isEmpty()) {
        lineworks::message(nullptr, QStringLiteral("请输出高后果区名称"), false);
        return;
    }
    const std::vector<osg::Vec3d> vertices = lineworks::verticesOf(m_areaNode->getFeature()->getGeometry());
    // An area needs an outline: fewer than three vertices enclose nothing.
    if (vertices.size() < 3) {
        lineworks::message(nullptr, QStringLiteral("高后果区至少需要三个顶点！"), false);
        return;
    }
    Special_Polygon record(name.toStdString(), lineworks::boundsCentre(vertices));
    record.type = 4;
    record.polygon = vertices;
    const QColor fill = m_styleDlg->m_fillColor, border = m_styleDlg->m_borderColor;
    record.fillcolor = osg::Vec3f(fill.red() / 255.0f, fill.green() / 255.0f, fill.blue() / 255.0f);
    record.bordercolor = osg::Vec3f(border.red() / 255.0f, border.green() / 255.0f, border.blue() / 255.0f);
    record.borderwith = m_styleDlg->m_borderWidth;
    record.fillopacity = m_styleDlg->m_fillOpacity;
    record.attri = m_styleDlg->m_attri.toStdString();
    record.m_level = m_styleDlg->m_areaLevel;

    const Symbology::Style stored =
        lineworks::areaStyle(fill, record.fillopacity, border, record.borderwith, false);
    MapNode* map = lineworks::mapNode();
    m_areaNode->setFeature(new Features::Feature(m_areaNode->getFeature()->getGeometry(),
                                                 map ? map->getMap()->getSRS() : nullptr, stored));
    m_areaNode->setMapNode(map);
    m_areaNode->setStyle(stored);
    m_areaNode->setName("ROIPolygon");
    m_areaNode->init();

    // A name the tree cannot hold, or holds already, is said; the window
    // stays open for another.
    if (!station || !KoTreeWindow::IsStorableName(name) || station->isReiterated_node(name))
        return;
    if (station->AddPolygonNode(record)) {
        // The label sits at the centre of the outline's bounds, the same coordinate the record
        // stores.
        GeoPoint position(map ? map->getMapSRS() : nullptr, record.coor, ALTMODE_ABSOLUTE);
        osg::ref_ptr<osg::Image> icon = osgDB::readImageFile("icon/Placemark_32.png");
        osg::ref_ptr<PlaceNode> label = new PlaceNode(position, record.name, lineworks::labelStyle(), icon.get());
        label->setMapNode(map);
        label->setName("ROIPolygon");
        // Child 1 is the guide line if one was drawn. Removing it frees that node and lets the
        // label take index 1, where the edit tool expects it; m_guideNode is not used again before
        // it is set to null below.
        if (m_areaGroup->getNumChildren() > 1)
            m_areaGroup->removeChild(1, 1);
        m_areaGroup->addChild(label.get());
        m_areaGroup->setName("ROIPolygon");
        // The dataset entry is keyed by the group, which is how Cedit_Polygon::FindPolygon finds
        // the record. The tag below gives the group the id that the hover picker resolves.
        if (OsgDataSet* scene = lineworks::sceneData())
            scene->addPipePolygons(m_areaGroup, record);
        Registry::objectIndex()->tagNode(m_areaGroup.get(), m_areaGroup.get());
        m_drawState = 2;
        m_areaKept = true;
    } else {
        // Not stored: nothing of it stays in the scene either.
        e3d::SceneHubLink::Push("removeStationPolygon");
        m_areaKept = false;
        m_drawState = 2;
        setChecked(false);
    }
    m_guideNode = nullptr;
    m_styleDlg->hide();
    // The polygon now belongs to the group alone. With the pointer null, confirming again without
    // a new drawing ends in the first check of this method.
    m_areaNode = nullptr;
}

// Receives msg_waring through the connection made in the constructor and writes the text to
// standard output; no message window opens.
void Clonglinedrawpolygon::OnWaring(QString text)
{
    std::cout << text.toStdString() << std::endl;
}
