/*
 * Turns hover picks on the globe into deletions and edits of special features, whose data sits in
 * three places: the station window, the scene dataset's maps keyed by scene group, and the group's
 * own nodes. Mouse and key events set m_pickedGroup and emit a signal; the slots behind it find
 * the group's record and either delete it or open a dialog on a copy. The dialog's OK comes back
 * through SlotOK or SlotPointOK, which work on m_editedGroup instead. The station window is asked
 * first, and its refusal leaves dataset and nodes as they were. Events are ignored unless m_state
 * is 1.
 */
#include "CeditPolygon.h"

#include "CDrawPointDlg.h"
#include "CdrawPolygonDlg.h"

#include <patrolcore/OsgDataSet.h>
#include <patrolcore/StationWindow.h>

#include <earth/FeatureNode.h>
#include <earth/Geometry.h>

#include <osgViewer/View>

#include <QAction>
#include <QCursor>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>

using namespace patroltools;
using namespace earth::Symbology;

namespace {

// Filter for the hover picker: an id counts only if the object index holds an osg::Group under it,
// which is also the type hoveredGroup later asks for.
bool isGroup(earth::ObjectID id)
{
    return earth::Registry::objectIndex()->get<osg::Group>(id).valid();
}

// Walks the whole map comparing raw pointers, so a plain osg::Group* is enough to search with. The
// match is copied into record; without one, record keeps its old content and the result is false.
template <typename Record>
bool findRecord(std::map<GroupRef, Record>& map, osg::Group* group, Record& record)
{
    for (auto& entry : map)
        if (entry.first.get() == group) {
            record = entry.second;
            return true;
        }
    return false;
}

// Takes the area type, which Special_Polygon derives from, so one function styles both kinds. The
// colour parts must already lie in 0 to 1. Fill opacity comes from the record, while the border's
// alpha is fixed at 0.65.
Style featureStyle(const Special_Area& a)
{
    Style style;
    style.getOrCreate<PolygonSymbol>()->fill()->color() =
        Color(a.fillcolor.x(), a.fillcolor.y(), a.fillcolor.z(), a.fillopacity);
    AltitudeSymbol* altitude = style.getOrCreate<AltitudeSymbol>();
    altitude->clamping() = AltitudeSymbol::CLAMP_TO_TERRAIN;
    altitude->technique() = AltitudeSymbol::TECHNIQUE_GPU;
    // The offset lifts the shape slightly off the terrain it is clamped to, so that the two
    // surfaces do not coincide.
    altitude->verticalOffset() = NumericExpression(0.1);
    LineSymbol* line = style.getOrCreate<LineSymbol>();
    line->stroke()->color() = Color(a.bordercolor.x(), a.bordercolor.y(), a.bordercolor.z(), 0.65f);
    line->stroke()->width() = float(a.borderwith);
    line->stroke()->widthUnits() = earth::Units::PIXELS;
    return style;
}

} // namespace

CeditPolygon::CeditPolygon()
    : Gizmo("309 edit polygon"), m_key("309 edit polygon"), m_picker(&isGroup, true), m_menu(new QMenu())
{
    name = "编辑特殊区域";
    toolTip = "编辑特殊面、特殊点";
    commandType = "巡检工具";
    icon = QIcon(":/Patroltools/images/editpolgon.png");
    // handle emits these signals instead of calling the slots itself. With Qt's default
    // connection, an emission from another thread is queued to the thread this object lives in,
    // where menus and dialogs may be used.
    connect(this, &CeditPolygon::signal_eidtPolygon, this, &CeditPolygon::eidtPolygon);
    connect(this, &CeditPolygon::signal_deleteFeature, this, &CeditPolygon::SLOTDeletFeature_All);
    m_deleteAction = m_menu->addAction(tr("删除"));
    m_editAction = m_menu->addAction(tr("编辑"));
    connect(m_deleteAction, &QAction::triggered, this, &CeditPolygon::SLOTDeletFeature_All);
    connect(m_editAction, &QAction::triggered, this, &CeditPolygon::SLOTEditPolygon);
}

CeditPolygon::~CeditPolygon()
{
    // The menu has no parent, so it is released here, and its actions go with it. The dialogs are
    // held by QPointer, which turns null if their parent widget has already destroyed them, so the
    // deletes below cannot hit them twice.
    delete m_menu;
    delete m_polygonDlg.data();
    delete m_pointDlg.data();
}

void CeditPolygon::Active()
{
    osgCmd("编辑特殊区域");
    setStatbarTip("编辑高后果区、特殊面、特殊点");
    m_texts.push("addpick");
    // Set by Deactive when the button was already unchecked at that moment. The activation then
    // leaves the tool off, with m_state 2 and the button unchecked, instead of starting picking
    // again.
    if (m_toggledOff) {
        m_state = 2;
        setChecked(toolButton, false);
    } else {
        m_state = 1;
        setChecked(toolButton, true);
    }
}

void CeditPolygon::Deactive()
{
    m_texts.push("removePick");
    if (m_pointDlg)
        m_pointDlg->hide();
    if (m_polygonDlg)
        m_polygonDlg->hide();
    // Must be read before the button is unchecked below, or it would be true after every
    // deactivation. A button still checked here gives false, so the next Active starts picking.
    m_toggledOff = !isChecked(toolButton);
    clearSoon(this, m_toggledOff);
    m_state = 2;
    setChecked(toolButton, false);
}

// The picker is installed and removed here, when the text pushed by Active or Deactive arrives,
// not in those methods themselves. The text is compared first, so take is asked only about texts
// that have a branch here.
void CeditPolygon::OnMessage(std::string text)
{
    if (text == "addpick" && m_texts.take(text)) {
        m_picker.install();
    } else if (text == "removePick" && m_texts.take(text)) {
        m_picker.remove();
    } else if (text == "deletedrawable" && m_texts.take(text)) {
        detachPicked();
    }
}

osg::ref_ptr<osg::Group> CeditPolygon::hoveredGroup() const
{
    const int id = m_picker.hoverId();
    if (id == HoverPick::kNone)
        return nullptr;
    return earth::Registry::objectIndex()->get<osg::Group>(id);
}

// Returns false on every path, so the event stays available to other handlers, even when it opened
// the menu or deleted a feature.
bool CeditPolygon::handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa)
{
    if (!dynamic_cast<osgViewer::View*>(&aa) || m_state != 1)
        return false;
    switch (ea.getEventType()) {
    // While a button is held, osgGA reports DRAG rather than MOVE, so these values keep the
    // position from before the press. The release compares itself with them: a right-button drag
    // that ends far away is not taken for a click and opens no menu.
    case osgGA::GUIEventAdapter::MOVE:
        m_lastX = int(ea.getX());
        m_lastY = int(ea.getY());
        break;
    case osgGA::GUIEventAdapter::RELEASE:
        if (ea.getButton() == osgGA::GUIEventAdapter::RIGHT_MOUSE_BUTTON && m_picker.hoverId() != HoverPick::kNone) {
            m_pickedGroup = hoveredGroup();
            if (isClick(ea.getX(), ea.getY(), m_lastX, m_lastY)) {
                m_lastX = int(ea.getX());
                m_lastY = int(ea.getY());
                emit signal_eidtPolygon();
            }
        }
        break;
    case osgGA::GUIEventAdapter::KEYDOWN:
        // One deletion per press: the key's repeats while held delete nothing more.
        if (ea.getKey() == osgGA::GUIEventAdapter::KEY_Delete && !m_deleteKeyDown) {
            // Set even when nothing is hovered, so moving onto a feature with the key still held
            // does not delete it.
            m_deleteKeyDown = true;
            if (m_picker.hoverId() != HoverPick::kNone) {
                m_pickedGroup = hoveredGroup();
                emit signal_deleteFeature();
            }
        }
        break;
    case osgGA::GUIEventAdapter::KEYUP:
        if (ea.getKey() == osgGA::GUIEventAdapter::KEY_Delete)
            m_deleteKeyDown = false;
        break;
    default:
        break;
    }
    return false;
}

void CeditPolygon::eidtPolygon()
{
    // The group can be null although an id was hovered, if the object index no longer has a group
    // under that id. exec blocks until the menu closes, and a chosen action runs its slot on
    // m_pickedGroup.
    if (m_pickedGroup)
        m_menu->exec(QCursor::pos());
}

// Fills record with a copy, so changes to it reach the dataset only through an update call such as
// the one in SlotOK. Without a dataset, a group or a matching entry it returns false and leaves
// record alone.
bool CeditPolygon::GetPolygonRecord(osg::Group* group, Special_Polygon& record)
{
    OsgDataSet* scene = sceneData();
    return scene && group && findRecord(scene->getPipePolygons(), group, record);
}

bool CeditPolygon::GetAreaRecord(osg::Group* group, Special_Area& record)
{
    OsgDataSet* scene = sceneData();
    return scene && group && findRecord(scene->getPipeAreas(), group, record);
}

bool CeditPolygon::GetPointRecord(osg::Group* group, Special_Point& record)
{
    OsgDataSet* scene = sceneData();
    return scene && group && findRecord(scene->getPipePoints(), group, record);
}

void CeditPolygon::SLOTDeletFeature_All()
{
    if (!m_pickedGroup)
        return;
    // The node name selects the kind of record to delete; a group with another name is left
    // untouched.
    const std::string kind = m_pickedGroup->getName();
    if (kind == "ROIPolygon")
        DeletePolygon();
    else if (kind == "ROIPoint")
        DeletePoint();
    else if (kind == "ROIArea")
        DeleteArea();
}

// Removes the group from the map node only. m_pickedGroup still holds a reference, so the group
// itself stays alive until another one is picked.
void CeditPolygon::detachPicked()
{
    if (earth::MapNode* map = mapNode())
        if (m_pickedGroup)
            map->removeChild(m_pickedGroup.get());
}

void CeditPolygon::DeletePolygon()
{
    // The record is loaded first because the station window deletes by record, not by scene group.
    // A group without a record is not deleted.
    if (!GetPolygonRecord(m_pickedGroup.get(), m_polygon))
        return;
    StationWindow* window = stationWindow();
    // A refusal stops here, before dataset and globe are touched, so the feature stays visible and
    // listed. With no station window, the dataset and scene steps still run.
    if (window && !window->DeleteSpecialNode(m_polygon))
        return;
    if (OsgDataSet* scene = sceneData())
        scene->removePipePolygons(m_pickedGroup);
    detachPicked();
}

void CeditPolygon::DeleteArea()
{
    if (!GetAreaRecord(m_pickedGroup.get(), m_area))
        return;
    StationWindow* window = stationWindow();
    if (window && !window->DeleteSpecialNode(m_area))
        return;
    if (OsgDataSet* scene = sceneData())
        scene->removePipeAreas(m_pickedGroup);
    detachPicked();
}

void CeditPolygon::DeletePoint()
{
    if (!GetPointRecord(m_pickedGroup.get(), m_point))
        return;
    StationWindow* window = stationWindow();
    if (window && !window->DeleteSpecialNode(m_point))
        return;
    if (OsgDataSet* scene = sceneData())
        scene->removePipePoints(m_pickedGroup);
    detachPicked();
}

void CeditPolygon::SLOTEditPolygon()
{
    osg::Group* group = m_pickedGroup.get();
    // The three lookups exclude each other: areas are searched only if no polygon matched, and
    // points only if neither did. At most one flag is true, and at most one member record is
    // overwritten.
    const bool polygon = GetPolygonRecord(group, m_polygon);
    const bool area = !polygon && GetAreaRecord(group, m_area);
    const bool point = !polygon && !area && GetPointRecord(group, m_point);
    if (!polygon && !area && !point)
        return;
    // The dialog works on this group, whatever is hovered or picked later.
    m_editedGroup = group;
    if (polygon || area) {
        // Deleting the previous dialog also drops its connections, so an OK can come only from the
        // new one.
        delete m_polygonDlg.data();
        m_polygonDlg = new CdrawPolygonDlg(mainWidget());
        if (polygon) {
            m_polygonDlg->LoadAttriList(4);
            m_polygonDlg->SetEditNode(m_polygon);
        } else {
            m_polygonDlg->LoadAttriList(17);
            m_polygonDlg->SetEditNode(m_area);
        }
        showBeside(m_polygonDlg);
        connect(m_polygonDlg, &CdrawPolygonDlg::SignalClose, this, &CeditPolygon::SlotClose);
        connect(m_polygonDlg, &CdrawPolygonDlg::SignalOK, this, &CeditPolygon::SlotOK);
    } else {
        delete m_pointDlg.data();
        m_pointDlg = new CDrawPointDlg(mainWidget());
        m_pointDlg->LoadAttriList(16);
        m_pointDlg->SetEditNode(m_point);
        showBeside(m_pointDlg);
        connect(m_pointDlg, &CDrawPointDlg::SignalClose, this, &CeditPolygon::SlotPointClose);
        connect(m_pointDlg, &CDrawPointDlg::SignalOK, this, &CeditPolygon::SlotPointOK);
    }
}

void CeditPolygon::SlotClose()
{
    if (m_polygonDlg)
        m_polygonDlg->hide();
    m_state = 1;
}

void CeditPolygon::SlotOK()
{
    osg::ref_ptr<osg::Group> group = m_editedGroup;
    if (!group || !m_polygonDlg)
        return;
    const bool polygon = group->getName() == "ROIPolygon";
    if (!polygon && group->getName() != "ROIArea")
        return;
    StationWindow* window = stationWindow();
    // The outline must be the group's first child and have a geometry, since the shape is read
    // back from it. Otherwise nothing is stored and the dialog stays open.
    auto* outline = group->getNumChildren() > 0 ? dynamic_cast<earth::Annotation::FeatureNode*>(group->getChild(0)) : nullptr;
    if (!window || !outline || !outline->getFeature() || !outline->getFeature()->getGeometry())
        return;
    Special_Area& record = polygon ? m_polygon : m_area;
    const QString newName = m_polygonDlg->lineEditTitle->text();
    const std::string previous = record.name;
    // An unchanged name skips the duplicate check, as the feature's own stored name could count as
    // taken. Renaming "A" to "B" does run it.
    if (newName.toStdString() != previous && window->isReiterated_node(newName))
        return;  // the record keeps its stored name; the dialog stays open

    // Both kinds are edited in a Special_Polygon. For an area only the shared base part is filled
    // from m_area, and m_level keeps its default.
    Special_Polygon edited = polygon ? m_polygon : Special_Polygon();
    if (!polygon)
        static_cast<Special_Area&>(edited) = m_area;
    Geometry* geometry = outline->getFeature()->getGeometry();
    edited.name = newName.toStdString();
    // This is the middle of the bounding box, not the centroid: an outline spanning x 100 to 102
    // and y 30 to 31 gives 101, 30.5, whatever its shape.
    edited.coor = geometry->getBounds().center();
    edited.polygon.assign(geometry->begin(), geometry->end());
    const QColor fill = m_polygonDlg->m_fillColor, border = m_polygonDlg->m_borderColor;
    // QColor channels run from 0 to 255 and the record's from 0 to 1, so 51 becomes 0.2. Opacity
    // is kept in its own field.
    edited.fillcolor = osg::Vec3f(fill.red() / 255.0f, fill.green() / 255.0f, fill.blue() / 255.0f);
    edited.bordercolor = osg::Vec3f(border.red() / 255.0f, border.green() / 255.0f, border.blue() / 255.0f);
    edited.borderwith = m_polygonDlg->m_borderWidth;
    edited.fillopacity = m_polygonDlg->m_opacity;
    edited.attri = m_polygonDlg->m_attri.toStdString();
    if (polygon)
        edited.m_level = m_polygonDlg->m_level;

    bool stored;
    if (polygon) {
        stored = window->EditSpecialNode(edited, previous);
    } else {
        // The area part is copied out so that the call receives a Special_Area and not a polygon.
        // Copying it back on success carries over any change the call made to it.
        Special_Area area = edited;
        stored = window->EditSpecialNode(area, previous);
        if (stored)
            static_cast<Special_Area&>(edited) = area;
    }
    // Member record, dataset and nodes change only after the row is stored, so a failed write
    // leaves all three at the old values.
    if (stored) {
        OsgDataSet* scene = sceneData();
        if (polygon) {
            m_polygon = edited;
            if (scene)
                scene->UpdataPipePolygon(group, m_polygon);
        } else {
            m_area = edited;
            if (scene)
                scene->UpdataPipeArea(group, m_area);
        }
        const Style style = featureStyle(edited);
        earth::MapNode* map = mapNode();
        // The geometry is reused, so only the look changes, not the shape. init comes after both
        // setters so that the node is built from the new feature and style.
        osg::ref_ptr<earth::Features::Feature> feature =
            new earth::Features::Feature(geometry, map ? map->getMapSRS() : nullptr, style);
        outline->setFeature(feature.get());
        outline->setStyle(style);
        outline->init();
        // The label is optional: a group with one child, or whose second child is not a PlaceNode,
        // is left without a text change.
        if (group->getNumChildren() > 1)
            if (auto* label = dynamic_cast<earth::Annotation::PlaceNode*>(group->getChild(1)))
                label->setText(edited.name);
    }
    m_state = 1;
    m_polygonDlg->hide();
}

void CeditPolygon::SlotPointClose()
{
    if (m_pointDlg)
        m_pointDlg->hide();
}

void CeditPolygon::SlotPointOK()
{
    osg::ref_ptr<osg::Group> group = m_editedGroup;
    StationWindow* window = stationWindow();
    if (!group || !m_pointDlg || !window || group->getNumChildren() == 0 || group->getName() != "ROIPoint")
        return;
    osg::ref_ptr<osg::Node> pointNode = group->getChild(0);
    const QString newName = m_pointDlg->lineEditTitle->text();
    // Taken before the name is replaced, because the station window receives both: after renaming
    // "A" to "B", edited carries "B" and previous "A".
    const std::string previous = m_point.name;
    if (newName.toStdString() != previous && window->isReiterated_node(newName))
        return;
    Special_Point edited = m_point;
    edited.name = newName.toStdString();
    edited.attri = m_pointDlg->m_attri.toStdString();
    if (window->EditSpecialNode(edited, previous)) {
        m_point = edited;
        if (OsgDataSet* scene = sceneData())
            scene->UpdataPipePoint(group, m_point);
        // The placemark is rebuilt, not renamed. Its position comes from the record's coor, which
        // this dialog does not change, so the point stays where it was.
        group->removeChild(pointNode.get());
        osg::ref_ptr<earth::Annotation::PlaceNode> place = makePlacemark(m_point.coor, m_point.name);
        place->setName("ROIPoint");
        place->setDynamic(true);
        group->addChild(place.get());
    }
    m_state = 1;
    m_pointDlg->hide();
}
