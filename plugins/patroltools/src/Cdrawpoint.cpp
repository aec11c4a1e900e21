/*
 * Lets the user place one special point on the globe with a left click and store it through the
 * dialog. Active makes a fresh dialog and group and pushes a text; OnMessage answers it by adding
 * the group to the map. Clicks then put a placemark into that group, and SlotOK hands the point to
 * the station window and, once accepted, to the scene data. m_state steers this: 0 takes clicks, 1
 * holds them off during setup and storing, 2 means finished, when closing no longer removes the
 * point.
 */
#include "Cdrawpoint.h"

#include "CDrawPointDlg.h"

#include <patrolcore/KoRecords.h>
#include <patrolcore/OsgDataSet.h>
#include <patrolcore/StationWindow.h>

#include <earth/GLUtils.h>
#include <earth/ObjectIndex.h>

#include <osgViewer/View>

#include <QCursor>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>

using namespace patroltools;

Cdrawpoint::Cdrawpoint() : Gizmo("3082 draw point "), m_key("3082 draw point "), m_menu(new QMenu())
{
    name = "添加特殊点";
    toolTip = "添加特殊点";
    commandType = "巡检工具";
    cursor = QCursor(Qt::PointingHandCursor);
    icon = QIcon(":/Patroltools/images/spt.png");
    connect(this, &Cdrawpoint::msg_waring, this, &Cdrawpoint::OnWaring);
    connect(this, &Cdrawpoint::signal_eidtpt, this, &Cdrawpoint::eidtPt);
    m_menu->addAction(tr("删除"));
}

Cdrawpoint::~Cdrawpoint()
{
    // Neither the menu nor the dialog has a Qt parent that would delete it.
    delete m_menu;
    delete m_dlg.data();
}

void Cdrawpoint::Active()
{
    osgCmd("添加特殊点");
    setStatbarTip("添加特殊点");
    if (m_active) {
        m_state = 2;
        setChecked(toolButton, false);
        return;
    }
    m_state = 1;
    setChecked(toolButton, true);
    // Nothing to draw on before a project with a pipeline is open.
    if (!projectReady()) {
        m_active = false;
        return;
    }
    // A new dialog each time, since LoadAttriList appends to the lists it finds.
    delete m_dlg.data();
    m_dlg = new CDrawPointDlg(nullptr);
    m_dlg->LoadAttriList(16);
    connect(m_dlg, &CDrawPointDlg::SignalClose, this, &Cdrawpoint::SlotClose);
    connect(m_dlg, &CDrawPointDlg::SignalOK, this, &Cdrawpoint::SlotOK);
    showBeside(m_dlg);
    // A new group for each point: the previous one stays in the map with the point stored in it.
    m_group = new osg::Group;
    m_group->setName("ROIPoint");
    m_placeNode = nullptr;
    m_hasPoint = false;
    // The group has to exist before this push, because OnMessage adds whatever m_group holds when
    // the text arrives.
    m_texts.push("drawStationPoint");
    m_state = 0;
    m_active = true;
}

void Cdrawpoint::Deactive()
{
    m_state = 2;
    setChecked(toolButton, false);
    if (m_dlg)
        m_dlg->hide();
    m_active = false;
}

bool Cdrawpoint::handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa)
{
    auto* view = dynamic_cast<osgViewer::View*>(&aa);
    if (!view || !m_active)
        return false;
    // The press is only remembered; the point is placed on release, and only if isClick accepts
    // the distance, so dragging the globe places nothing. The event is never claimed (false on
    // every path), so other handlers still see it.
    if (ea.getEventType() == osgGA::GUIEventAdapter::PUSH && ea.getButton() == osgGA::GUIEventAdapter::LEFT_MOUSE_BUTTON) {
        m_pressX = int(ea.getX());
        m_pressY = int(ea.getY());
    } else if (ea.getEventType() == osgGA::GUIEventAdapter::RELEASE &&
               ea.getButton() == osgGA::GUIEventAdapter::LEFT_MOUSE_BUTTON &&
               isClick(ea.getX(), ea.getY(), m_pressX, m_pressY)) {
        osg::Vec3d map;
        // The pick stays in double precision; a click on the sky places nothing.
        if (toMap(Scenehub::pick(view, ea), map) && m_state == 0)
            DrawPoint(map);
    }
    return false;
}

// Keeps one placemark at most: another click replaces the last one. Its label is the title at the
// time of the click; later typing shows only when SlotOK rebuilds it.
void Cdrawpoint::DrawPoint(osg::Vec3d point)
{
    if (m_state == 1 || !m_group)
        return;
    const std::string text = m_dlg ? m_dlg->lineEditTitle->text().toStdString() : std::string();
    osg::ref_ptr<earth::Annotation::PlaceNode> place = makePlacemark(point, text);
    if (m_placeNode)
        m_group->removeChild(m_placeNode.get());
    m_placeNode = place;
    m_placeNode->setName("ROIPoint");
    m_group->addChild(m_placeNode.get());
    m_lastPoint = point;
    m_hasPoint = true;
}

void Cdrawpoint::OnMessage(std::string text)
{
    earth::MapNode* map = mapNode();
    if (!map || !m_group)
        return;
    if (text == "drawStationPoint" && m_texts.take(text)) {
        map->addChild(m_group.get());
        earth::GLUtils::setGlobalDefaults(m_group->getOrCreateStateSet());
    } else if (text == "removeStationPoint" && m_texts.take(text)) {
        map->removeChild(m_group.get());
        earth::GLUtils::setGlobalDefaults(m_group->getOrCreateStateSet());
    }
}

void Cdrawpoint::SlotOK()
{
    // Blocks new points while the input is checked. Only the branch without a point returns to 0;
    // after an empty name the point keeps its place and OK can be pressed again.
    m_state = 1;
    if (!m_dlg || !m_placeNode || !m_hasPoint) {
        emit msg_waring("请先绘制特殊点");
        m_state = 0;
        return;
    }
    Special_Point record(m_dlg->m_name.toStdString(), m_lastPoint);
    record.attri = m_dlg->m_attri.toStdString();
    record.type = 16;
    if (m_dlg->m_name.isEmpty()) {
        emit msg_waring("请输入名称");
        return;
    }
    StationWindow* window = stationWindow();
    if (!window || window->isReiterated_node(m_dlg->m_name))
        return;
    if (!window->AddPointNode(record)) {
        m_group->removeChild(m_placeNode.get());
        return;
    }
    if (OsgDataSet* scene = sceneData())
        scene->addPipePoints(m_group, record);
    m_group->removeChild(m_placeNode.get());
    m_placeNode = makePlacemark(m_lastPoint, record.name);
    m_placeNode->setDynamic(true);
    m_placeNode->setName("ROIPoint");
    m_group->addChild(m_placeNode.get());
    // Tags the group with itself, so that its object id leads back to the group.
    earth::Registry::objectIndex()->tagNode(m_group.get(), m_group.get());
    // Hidden, not closed: m_state is still 1 here, so a close event would make SlotClose remove
    // the point just stored.
    m_dlg->hide();
    // The group still holds the placemark; clearing the pointer makes another OK stop at the check
    // for a drawn point.
    m_placeNode = nullptr;
    m_active = !isChecked(toolButton);
    m_state = 2;
    setChecked(toolButton, false);
}

void Cdrawpoint::SlotClose()
{
    // Cancel arrives here twice. The first call removes the unstored point and sets 2, so the
    // second pushes nothing.
    if (m_state != 2)
        m_texts.push("removeStationPoint");
    m_active = !isChecked(toolButton);
    m_state = 2;
    setChecked(toolButton, false);
}

void Cdrawpoint::eidtPt()
{
    m_menu->exec(QCursor::pos());
}

void Cdrawpoint::OnWaring(QString text)
{
    warn(text);
}
