/*
 * Draws polygons from mouse clicks, one after another, in a group that belongs to the current
 * activation. Active makes the group and pushes "drawPolygon"; OnMessage answers by hanging the
 * group under the map node. From then on handle turns clicks and moves into AddPoint, MovePoint
 * and EndDraw, steered by m_state. m_areaPoints holds the corners of the open area, and the
 * geometry is refilled from it at each new corner.
 */
#include "TrackArea.h"

#include <earth/GLUtils.h>
#include <earth/Geometry.h>
#include <earth/MapNode.h>
#include <earth/ObjectIndex.h>
#include <scenehub/Scenehub.h>

#include <osgViewer/View>

#include <QMessageBox>

namespace flightpath {

using namespace earth::Symbology;
using earth::Annotation::FeatureNode;

namespace {

// The returned pointer does not own the node: the local ref_ptr lets go on return, and the group's
// reference keeps the node alive. Null without a map or a group, which the callers check.
FeatureNode* newFeatureNode(Geometry* geometry, const Style& style, osg::Group* group)
{
    earth::MapNode* map = mapNode();
    if (!map || !group)
        return nullptr;
    osg::ref_ptr<earth::Features::Feature> feature =
        new earth::Features::Feature(geometry, map->getMap()->getSRS(), style, 0);
    osg::ref_ptr<FeatureNode> node = new FeatureNode(feature.get(), Style(""));
    node->setMapNode(map);
    group->addChild(node.get());
    return node.get();
}

} // namespace

Cairtrack_area::Cairtrack_area() : FlightTool({"901 draw_track_area", "绘制航域", "绘制无人机航域"}) {}

void Cairtrack_area::newGroup()
{
    m_areaPoints.clear();
    // The plain pointers are reset before the old group is let go, since that may delete the nodes
    // they point to.
    m_pAreaNode = nullptr;
    m_pPreviewNode = nullptr;
    m_pAreaEditor = nullptr;
    m_pAreaGroup = new osg::Group;
    m_pAreaGroup->setName("Trackarea");
}

void Cairtrack_area::Active()
{
    osgCmd("绘制航域");
    setStatbarTip(QString::fromUtf8("绘制航域：鼠标左键添加顶点，右键结束"));
    m_state = m_switchOff ? 2 : 0;
    setButton(!m_switchOff);
    // A switched-off activation stops here, so the earlier group and its areas stay as they are.
    if (m_state == 2)
        return;
    newGroup();
    osgPush("drawPolygon");
}

void Cairtrack_area::Deactive()
{
    // The button must be read before setButton(false) unchecks it; otherwise the next activation
    // would be taken as a switch-off each time.
    m_switchOff = toolButton && !toolButton->isChecked();
    m_state = 2;
    setButton(false);
}

void Cairtrack_area::AddPoint(const osg::Vec3d& point)
{
    m_areaPoints.push_back(point);
    // The old editor loses its handles here; the new one is made at the end, when the geometry
    // already holds the added corner.
    if (m_pAreaEditor.valid()) {
        m_pAreaEditor->removeChildren(0, m_pAreaEditor->getNumChildren());
        m_pAreaEditor = nullptr;
    }
    if (!m_pAreaNode)
        m_pAreaNode = newFeatureNode(new Polygon(), m_polygonStyle, m_pAreaGroup.get());
    if (!m_pAreaNode)
        return;
    Geometry* g = m_pAreaNode->getFeature()->getGeometry();
    g->clear();
    m_pAreaNode->setStyle(m_polygonStyle);
    g->insert(g->end(), m_areaPoints.begin(), m_areaPoints.end());
    m_pAreaNode->init();
    if (m_pPreviewNode)
        m_pPreviewNode->getFeature()->getGeometry()->clear();
    m_pAreaEditor = new earth::Annotation::FeatureEditor(m_pAreaNode);
    m_pAreaGroup->addChild(m_pAreaEditor.get());
    earth::Registry::objectIndex()->tagNode(m_pAreaEditor.get(), m_pAreaEditor.get());
}

void Cairtrack_area::MovePoint(const osg::Vec3d& point)
{
    if (m_areaPoints.empty())
        return;
    if (!m_pPreviewNode)
        m_pPreviewNode = newFeatureNode(new LineString(), m_previewStyle, m_pAreaGroup.get());
    if (!m_pPreviewNode)
        return;
    Geometry* g = m_pPreviewNode->getFeature()->getGeometry();
    g->clear();
    m_pPreviewNode->setStyle(m_previewStyle);
    // First corner, pointer, last corner: with corners A, B, C and the pointer at P the line runs
    // A-P-C, the two edges P would add. With one corner both ends are A.
    g->push_back(m_areaPoints.front());
    g->push_back(point);
    g->push_back(m_areaPoints.back());
    m_pPreviewNode->init();
}

// The finished polygon stays in the group; dropping the pointer makes the next AddPoint create a
// new one. The preview node is kept for reuse, and the finished area's editor keeps its handles
// until the first corner of the next area.
void Cairtrack_area::EndDraw()
{
    m_areaPoints.clear();
    if (m_pPreviewNode)
        m_pPreviewNode->getFeature()->getGeometry()->clear();
    m_pAreaNode = nullptr;
}

bool Cairtrack_area::handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa)
{
    auto* view = dynamic_cast<osgViewer::View*>(&aa);
    if (!view || m_state == 2)
        return false;
    using E = osgGA::GUIEventAdapter;
    osg::Vec3d p;
    switch (ea.getEventType()) {
    case E::PUSH:
        // Recorded for every button, as the right click that ends an area has to pass the same
        // distance test.
        m_click.press(ea.getX(), ea.getY());
        break;
    case E::MOVE:
        if (m_state == 1 && pickMapPoint(view, ea, p))
            MovePoint(p);
        break;
    case E::RELEASE:
        if (!m_click.isClick(ea.getX(), ea.getY()))
            break;
        if (ea.getButton() == E::LEFT_MOUSE_BUTTON && pickMapPoint(view, ea, p)) {
            m_state = 1;
            AddPoint(p);
        } else if (ea.getButton() == E::RIGHT_MOUSE_BUTTON && m_state == 1) {
            m_state = 0;
            EndDraw();
        }
        break;
    default:
        break;
    }
    return false;
}

void Cairtrack_area::OnMessage(std::string text)
{
    earth::MapNode* map = mapNode();
    // A repeated message must not hang the same group twice.
    if (text != "drawPolygon" || !map || !m_pAreaGroup.valid() || map->containsNode(m_pAreaGroup.get()))
        return;
    map->addChild(m_pAreaGroup.get());
    earth::GLUtils::setGlobalDefaults(m_pAreaGroup->getOrCreateStateSet());
}

void Cairtrack_area::showvalue(double d_value1, double*, int)
{
    QMessageBox::warning(nullptr, QString::fromUtf8("确定"), QString::number(d_value1, 'g', 6), QMessageBox::Ok);
}

} // namespace flightpath
