/*
 * Turns viewer events into a walk through four states, from no selection to a building, a
 * pulled-out floor and one household. handle is the entry: it advances the slide, then m_state
 * decides which pick or hover runs. pickBuilding fills m_record, whose storey ranges hoverFloor
 * uses to clip the copy and buildHouseholdNodes uses to place the boxes. m_group holds what the
 * tool draws, first the copy and then the boxes in its place. Each step forward also emits a
 * signal whose text fills the tables, and these connections are made in Active.
 */
#include "BuildingInfo.h"

#include "EstateScene.h"

#include <engine/SceneHubLink.h>
#include <globe/CModel.h>
#include <globe/CXViewer.h>
#include <globe/ObjManager.h>

#include <earth/MapNode.h>
#include <earth/ModelNode.h>
#include <earth/Picker.h>
#include <earth/SpatialReference.h>

#include <osgViewer/View>

BuildingInfo::BuildingInfo() : e3d::Gizmo("800 p_BuildingInfo"), m_group(new osg::Group)
{
    name = "房屋信息";
    toolTip = "房屋信息";
    commandType = "不动产";
    icon = QIcon(":/Estateinfo/images/GC.png");
}

QString BuildingInfo::selectionTip() const
{
    if (!m_copy.valid())
        return QString();
    return QStringLiteral("已选中建筑物ID:") + QString::number(static_cast<long long>(m_copy->m_ID)) +
           QStringLiteral("名称：") + QString::fromStdString(m_copy->getModelName()) +
           QStringLiteral(";按C键拉出悬停楼层,右键取消选中");
}

QString BuildingInfo::householdTip() const
{
    // Box names are read as zero-based indexes, so "3" is shown as household 4; a name that is no
    // number gives 1.
    if (!m_hovered)
        return QString();
    return householdText(m_floorNumber, QString::fromStdString(m_hovered->getName()).toInt() + 1);
}

void BuildingInfo::Active()
{
    // The root may not exist at the first activation, so the group is added at the first one that
    // finds it, and only once.
    if (!m_groupAdded && g_pCXviewer && g_pCXviewer->getRoot()) {
        g_pCXviewer->getRoot()->addChild(m_group.get());
        m_groupAdded = true;
    }
    e3d::SceneHubLink::Cmd("房屋信息");
    // 60 is the resting value: activating the tool during a slide leaves the boxes where they have
    // got to.
    m_slideStep = 60;
    switch (m_state) {
    case NoSelection:
        setStatbarTip(QStringLiteral("不动产工具：请单击建筑物以选中该建筑物"));
        break;
    case BuildingSelected:
        setStatbarTip(selectionTip());
        break;
    case FloorPulledOut:
        setStatbarTip(QStringLiteral("已拉出第") + QString::number(m_floorNumber) +
                      QStringLiteral("层，请单击具体户查看信息"));
        break;
    case HouseholdSelected:
        setStatbarTip(householdTip());
        break;
    }
    m_tables.renewDialog();
    // Active can run many times; without UniqueConnection each run would add a connection and the
    // tables would be filled several times per signal.
    connect(this, &BuildingInfo::signalBuilidingProperty, this, &BuildingInfo::showBuilidingProperty,
            Qt::UniqueConnection);
    connect(this, &BuildingInfo::signalFloorInformation, this, &BuildingInfo::showFloorInformation,
            Qt::UniqueConnection);
    connect(this, &BuildingInfo::signalRoomInformation, this, &BuildingInfo::showRoomInformation,
            Qt::UniqueConnection);
}

void BuildingInfo::Deactive()
{
    emit isrun(false);
}

void BuildingInfo::ExitInstance()
{
    // -1 means that nothing has been picked yet. cancel leaves the id as it is, so the last picked
    // building loses its highlight here even after the selection was dropped.
    if (m_buildingId == -1)
        return;
    OBJManage::CObjManager* manager = OBJManage::GetObjManager();
    manager->DelHighLightObj(m_buildingId);
    if (OBJManage::CModel* model = manager->GetObj(m_buildingId))
        model->SetModelHighLight(false);
}

bool insideViewport(osgViewer::View* view, float x, float y)
{
    const osg::Viewport* vp = view && view->getCamera() ? view->getCamera()->getViewport() : nullptr;
    // A view that draws through slave cameras may have no viewport on its main camera; the first
    // slave's size is used then.
    if (!vp && view && view->getNumSlaves() > 0)
        vp = view->getSlave(0)._camera->getViewport();
    return vp && 0 < x && x < vp->width() && 0 < y && y < vp->height();
}

// Moves the boxes one step per handled event, by a growing amount in map units: step 0 moves
// nothing, step 30 moves 3e-6. The 60 steps from 0 to 59 add up to 1770 * 1e-7 = 0.000177, after
// which the counter rests at 60 until pullOut sets it back to 0.
void BuildingInfo::slide()
{
    if (m_slideStep == 60)
        return;
    for (unsigned i = 0; i < m_group->getNumChildren(); ++i)
        if (auto* node = dynamic_cast<earth::Annotation::ModelNode*>(m_group->getChild(i))) {
            earth::GeoPoint p = node->getPosition();
            p.y() -= m_slideStep * 3e-6 / 30;
            node->setPosition(p);
        }
    ++m_slideStep;
}

// Every path returns false, so the event stays available to other handlers.
bool BuildingInfo::handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa)
{
    slide();
    auto* view = dynamic_cast<osgViewer::View*>(&aa);
    if (!view || !g_pCXviewer)
        return false;
    const float x = ea.getX(), y = ea.getY();
    const auto type = ea.getEventType();
    const bool release = type == osgGA::GUIEventAdapter::RELEASE;
    const int button = ea.getButton();

    if (type == osgGA::GUIEventAdapter::KEYDOWN) {
        const int key = ea.getKey();
        if ((key == 'c' || key == 'C') && m_state == BuildingSelected)
            pullOut();
        return false;
    }
    if (release && button == osgGA::GUIEventAdapter::LEFT_MOUSE_BUTTON) {
        if (m_state == NoSelection)
            pickBuilding(view, x, y);
        else if (m_state == FloorPulledOut && m_hovered) {
            pickHousehold();
            return false;
        }
    }
    if (release && button == osgGA::GUIEventAdapter::RIGHT_MOUSE_BUTTON)
        cancel();
    // A release counts as a move, so the click that picks a building also sets the clip range and
    // floor number from the storey under the pointer, without waiting for the mouse to move.
    if (type == osgGA::GUIEventAdapter::MOVE || release) {
        if (m_state == BuildingSelected)
            hoverFloor(view, x, y);
        else if (m_state == FloorPulledOut)
            hoverHousehold(view, x, y);
    }
    return false;
}

bool BuildingInfo::pickBuilding(osgViewer::View* view, float x, float y)
{
    earth::MapNode* mapNode = g_pCXviewer->getMapNode();
    Scenehub::Picker picker(view, g_pCXviewer->getRoot(), 0xffffffffu, 5.0f, Scenehub::Picker::LIMIT_ONE);
    Scenehub::Picker::Hits hits;
    if (!mapNode || !insideViewport(view, x, y) || !picker.pick(x, y, hits))
        return false;
    OBJManage::CModel* model = nullptr;
    for (const auto& hit : hits) {
        // Walks from the hit leaf upwards, so the innermost model wins. The tool's own copy is a
        // CModel too and is passed over, since the id must come from the picked object.
        for (auto it = hit.nodePath.rbegin(); it != hit.nodePath.rend() && !model; ++it)
            if (*it != m_copy.get())
                model = dynamic_cast<OBJManage::CModel*>(*it);
        if (model)
            break;
    }
    if (!model)
        return false;
    m_buildingId = model->m_ID;
    m_copy = new OBJManage::CModel(mapNode, model->getStyle());
    m_copy->SetModelHighLight(true);
    m_copy->m_ID = static_cast<long long>(model->m_ID);
    m_copy->m_name = model->getModelName();
    // The storey ranges must belong to this id before the first hover, which can follow within the
    // same event.
    m_record = makeBuildingRecord(m_buildingId);
    m_buildingPos = model->GetPos();
    m_copy->setPosition(earth::GeoPoint(mapNode->getMapSRS(), m_buildingPos, earth::ALTMODE_ABSOLUTE));
    m_copy->setMapNode(mapNode);
    estate::installClipProgram(m_copy.get());
    // The tip reads the id and name from the copy, so both are set before this call.
    setStatbarTip(selectionTip());
    m_group->addChild(m_copy.get());
    m_state = BuildingSelected;
    emit signalBuilidingProperty(QString::fromStdString(m_copy->getModelName()));
    return true;
}

void BuildingInfo::hoverFloor(osgViewer::View* view, float x, float y)
{
    if (!m_copy.valid() || !insideViewport(view, x, y))
        return;
    earth::IntersectionPicker picker(view, m_copy.get(), 0xffffffffu, 5.0f, earth::IntersectionPicker::LIMIT_NEAREST);
    earth::IntersectionPicker::Hits hits;
    if (!picker.pick(x, y, hits) || hits.empty())
        return;
    // The height is taken in local coordinates, and the record's storey ranges are compared in
    // that frame. A height outside every storey leaves the clip range and floor number as they
    // were.
    const double z = hits.rbegin()->getLocalIntersectPoint().z();
    if (const FloorRange* storey = storeyAt(m_record, z)) {
        estate::setClipRange(m_copy.get(), float(storey->bottom), float(storey->top));
        m_floorNumber = storey->floorIndex + 1;
    }
}

// Uses the floor number left by the last hoverFloor. A building without household data keeps its
// state, so the right button can still cancel it.
void BuildingInfo::pullOut()
{
    if (m_buildingId != kHouseholdBuildingId) {
        setStatbarTip(QStringLiteral("该建筑物无户型信息拉取失败，请右键取消重新选择建筑物"));
        return;
    }
    m_state = FloorPulledOut;
    m_slideStep = 0;
    // Only detached from the scene: m_copy still holds the model, because buildHouseholdNodes
    // requires it and cancel tests it before emptying the group.
    m_group->removeChild(m_copy.get());
    buildHouseholdNodes();
    setStatbarTip(QStringLiteral("已拉出第") + QString::number(m_floorNumber) +
                  QStringLiteral("层，请单击具体户查看信息"));
    emit signalFloorInformation(QString::number(m_floorNumber));
}

void BuildingInfo::buildHouseholdNodes()
{
    earth::MapNode* mapNode = g_pCXviewer->getMapNode();
    const FloorRange* storey = storeyNumbered(m_record, m_floorNumber);
    if (!m_copy.valid() || !mapNode || !storey || storey->top - storey->bottom == 0)
        return;
    const estate::RoomFile rooms = estate::buildHouseholds(m_roomFolder + "/Export_Output_2.shp", storey->bottom,
                                                           storey->top - storey->bottom, m_roomFolder);
    // Without a usable reference system in the room file, the box centres are taken as map
    // coordinates.
    osg::ref_ptr<const earth::SpatialReference> fileSrs =
        rooms.srsWkt.empty() ? nullptr : earth::SpatialReference::create(rooms.srsWkt);
    const earth::SpatialReference* mapSrs = mapNode->getMapSRS();
    for (const estate::HouseholdBox& box : rooms.boxes) {
        earth::GeoPoint at(fileSrs.valid() ? fileSrs.get() : mapSrs, box.centre, earth::ALTMODE_ABSOLUTE);
        earth::GeoPoint onMap;
        if (!at.transform(mapSrs, onMap))
            continue;
        earth::Symbology::Style style;
        style.getOrCreate<earth::Symbology::ModelSymbol>()->setModel(box.model.get());
        osg::ref_ptr<earth::Annotation::ModelNode> node = new earth::Annotation::ModelNode(mapNode, style);
        node->setPosition(onMap);
        m_group->addChild(node.get());
        node->setMapNode(mapNode);
        node->setName(box.name);
    }
}

// If nothing is hit, the last household stays highlighted and hovered, and a click then picks that
// one.
void BuildingInfo::hoverHousehold(osgViewer::View* view, float x, float y)
{
    Scenehub::Picker picker(view, m_group.get(), 0xffffffffu, 5.0f, Scenehub::Picker::LIMIT_ONE);
    Scenehub::Picker::Hits hits;
    if (!insideViewport(view, x, y) || !picker.pick(x, y, hits))
        return;
    for (const auto& hit : hits) {
        earth::Annotation::ModelNode* found = nullptr;
        for (auto it = hit.nodePath.rbegin(); it != hit.nodePath.rend() && !found; ++it)
            found = dynamic_cast<earth::Annotation::ModelNode*>(*it);
        if (!found)
            continue;
        // The old highlight goes first, so hitting the same box again still ends with it lit.
        if (m_hovered)
            estate::setHouseholdHighlight(m_hovered, false, m_householdMaterial);
        estate::setHouseholdHighlight(found, true, m_householdMaterial);
        // A plain pointer: the node is kept alive by m_group, so cancel must reset it whenever it
        // empties the group.
        m_hovered = found;
    }
}

void BuildingInfo::pickHousehold()
{
    const QString text = householdTip();
    setStatbarTip(text);
    // Hovering stops in this state, so the highlight stays on the picked household.
    m_state = HouseholdSelected;
    emit signalRoomInformation(text);
}

// From a household it goes back to the pulled-out floor and keeps the boxes; from either earlier
// selection it drops everything.
void BuildingInfo::cancel()
{
    if (m_state == BuildingSelected || m_state == FloorPulledOut) {
        setStatbarTip(QStringLiteral("取消选中建筑物，请单击建筑物以重新选择"));
        m_state = NoSelection;
        if (m_copy.valid()) {
            m_group->removeChildren(0, m_group->getNumChildren());
            m_copy = nullptr;
        }
        m_hovered = nullptr;
    } else if (m_state == HouseholdSelected) {
        setStatbarTip(QStringLiteral("取消选中户，请单击户以重新选择"));
        m_state = FloorPulledOut;
    }
}
