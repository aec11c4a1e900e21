/*
 * Edits or deletes an area that already stands in the scene. Active pushes "addpick", on which
 * OnMessage installs a hover picker whose callback keeps the id under the pointer. On a right
 * release or the Delete key, handle resolves that id to m_pickedGroup, and the menu, the style
 * window and the deletion work on that group. FindPolygon loads the group's record into m_polygon
 * before it is deleted or edited, and SlotOK replaces it only after the station has accepted the
 * change.
 */
#include "Cedit_Polygon.h"

#include "LateIcon.h"
#include "LineworksScene.h"

#include <engine/SceneHubLink.h>

#include <patrolcore/OsgDataSet.h>
#include <patrolcore/StationWindow.h>

#include <earth/Feature.h>
#include <earth/FeatureNode.h>
#include <earth/MapNode.h>
#include <earth/ObjectIndex.h>
#include <earth/PlaceNode.h>
#include <earth/RTTPicker.h>

#include <globe/CXViewer.h>

#include <osgViewer/View>

#include <QCursor>
#include <QLineEdit>
#include <QMenu>
#include <QMetaObject>
#include <QToolButton>

#include <cstdlib>

using namespace earth;
using earth::Annotation::FeatureNode;
using earth::Annotation::PlaceNode;

namespace {

const char* const kHubName = "编辑高后果区";

osg::ref_ptr<osg::Group> groupOf(int id)
{
    // -999 is the value onMiss stores, meaning nothing is under the pointer, so it is answered
    // without asking the index.
    return id == -999 ? nullptr : Registry::objectIndex()->get<osg::Group>(ObjectID(id));
}

osgViewer::View* mainView()
{
    return g_pCXviewer ? g_pCXviewer->getViewer() : nullptr;
}

// Does nothing without a viewer or a handler, so OnMessage may call it before the first picker
// exists.
void removeHandler(osgGA::GUIEventHandler* handler)
{
    osgViewer::View* view = mainView();
    if (!view || !handler)
        return;
    auto& handlers = view->getEventHandlers();
    handlers.remove(handler);
}

} // namespace

void PickCallback_longline::onHit(ObjectID id)
{
    // Only an id that resolves to a group replaces m_pickedId.
    if (groupOf(int(id)))
        m_pickedId = int(id);
}

bool PickCallback_longline::accept(const osgGA::GUIEventAdapter& ea, const osgGA::GUIActionAdapter&)
{
    // Picking runs on pointer moves alone, so a click or key press uses the id found by the hover
    // before it.
    return ea.getEventType() == osgGA::GUIEventAdapter::MOVE;
}

Cedit_Polygon::Cedit_Polygon() : Gizmo("204 edit polygon ")
{
    name = "编辑高后果区";
    toolTip = name;
    commandType = "长输管线巡检";
    cursor = QCursor(Qt::ArrowCursor);
    icon = lineworks::lateIcon(":/Patroltools/images/editpolgon.png");
    m_menu = new QMenu();
    m_deleteAction = new QAction(QStringLiteral("删除"), m_menu);
    m_editAction = new QAction(QStringLiteral("编辑"), m_menu);
    m_menu->addAction(m_deleteAction);
    m_menu->addAction(m_editAction);
    connect(m_editAction, &QAction::triggered, this, &Cedit_Polygon::SLOTEditPolygon);
    connect(m_deleteAction, &QAction::triggered, this, &Cedit_Polygon::SLOTDeletFeature_All);
    // The menu opens after the scene event that asked for it is done.
    connect(this, &Cedit_Polygon::signal_eidtPolygon, this, &Cedit_Polygon::eidtPolygon, Qt::QueuedConnection);
}

Cedit_Polygon::~Cedit_Polygon()
{
    // The QPointer is null once the window has been destroyed elsewhere, and deleting null does
    // nothing.
    delete m_dialog.data();
    // The menu is the parent of both actions, so they go with it.
    delete m_menu;
}

void Cedit_Polygon::setChecked(bool on)
{
    m_checked = on;
    if (toolButton)
        toolButton->setChecked(on);
}

bool Cedit_Polygon::isArea(osg::Group* group) const
{
    return group && group->getName() == "ROIPolygon";
}

// A first activation finds m_uncheckedAtDeactive false, so it listens (state 1) and checks the
// button. After a Deactive that found the button unchecked, the state becomes 2 instead and handle
// ignores events.
void Cedit_Polygon::Active()
{
    e3d::SceneHubLink::Cmd(kHubName);
    setStatbarTip(QString::fromUtf8(kHubName));
    e3d::SceneHubLink::Push("addpick");
    m_state = m_uncheckedAtDeactive ? 2 : 1;
    setChecked(!m_uncheckedAtDeactive);
}

void Cedit_Polygon::Deactive()
{
    if (m_picker)
        e3d::SceneHubLink::Push("removePick");
    if (m_dialog)
        m_dialog->hide();
    // Must be read before setChecked(false) below, which would make the answer true every time.
    // Without a button, m_checked stands in for it.
    m_uncheckedAtDeactive = toolButton ? !toolButton->isChecked() : !m_checked;
    m_state = 2;
    setChecked(false);
}

void Cedit_Polygon::OnMessage(std::string text)
{
    if (text == "removePick") {
        removeHandler(m_picker.get());
    } else if (text == "deletedrawable") {
        if (MapNode* map = lineworks::mapNode())
            map->removeChild(m_pickedGroup.get());
    } else if (text == "addpick") {
        // One picker at a time: the one before leaves the view.
        removeHandler(m_picker.get());
        m_picker = new Util::RTTPicker(256);
        if (MapNode* map = lineworks::mapNode())
            m_picker->addChild(map);
        m_pickCallback = new PickCallback_longline();
        m_picker->setDefaultCallback(m_pickCallback.get());
        // Nothing counts as picked until the new picker reports its first hit.
        m_pickCallback->m_pickedId = -999;
        if (osgViewer::View* view = mainView())
            view->addEventHandler(m_picker.get());
    }
}

bool Cedit_Polygon::handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa)
{
    if (!dynamic_cast<osgViewer::View*>(&aa) || m_state != 1)
        return false;
    using E = osgGA::GUIEventAdapter;
    const bool picked = m_pickCallback && m_pickCallback->m_pickedId != -999;
    switch (ea.getEventType()) {
    case E::MOVE:
        // Moves with a button held arrive as DRAG, not MOVE, so these coordinates stay at the last
        // position before the press.
        m_lastX = int(ea.getX());
        m_lastY = int(ea.getY());
        break;
    case E::RELEASE:
        if (ea.getButton() == E::RIGHT_MOUSE_BUTTON && picked) {
            // The group is fixed now because the menu opens later, when the pointer may already
            // hover over something else.
            m_pickedGroup = groupOf(m_pickCallback->m_pickedId);
            // Tells a click from a camera drag: with the last move at (100, 100), a release at
            // (103, 98) opens the menu and one at (104, 100) does not.
            if (std::abs(int(ea.getX()) - m_lastX) <= 3 && std::abs(int(ea.getY()) - m_lastY) <= 3) {
                m_lastX = int(ea.getX());
                m_lastY = int(ea.getY());
                emit signal_eidtPolygon();
            }
        }
        break;
    case E::KEYDOWN:
        // One deletion (and one question) per press of Delete: the
        // repeats of a held key and other keys meanwhile do nothing.
        if (ea.getKey() == E::KEY_Delete && !m_deleteDown) {
            m_deleteDown = true;
            if (picked) {
                m_pickedGroup = groupOf(m_pickCallback->m_pickedId);
                // Unlike the right click, which opens the menu for whatever group was picked, the
                // key goes on only for an area. The call is queued so that the question appears
                // after this handler has returned.
                if (isArea(m_pickedGroup.get()))
                    QMetaObject::invokeMethod(this, &Cedit_Polygon::SLOTDeletFeature_All, Qt::QueuedConnection);
            }
        }
        break;
    case E::KEYUP:
        if (ea.getKey() == E::KEY_Delete)
            m_deleteDown = false;
        break;
    default:
        break;
    }
    // Every path returns false, so the event stays available to the other handlers, such as the
    // camera's.
    return false;
}

// The menu does not check what kind of group was picked. The slots do: deletion through isArea,
// editing through FindPolygon.
void Cedit_Polygon::eidtPolygon()
{
    if (m_pickedGroup)
        m_menu->exec(QCursor::pos());
}

bool Cedit_Polygon::FindPolygon(osg::Group* group, Special_Polygon& record)
{
    OsgDataSet* scene = lineworks::sceneData();
    if (!scene || !group)
        return false;
    // Entries are matched by node pointer, not by name, so a renamed area is still found. The
    // record is handed out as a copy, and changing it leaves the dataset as it is.
    for (auto& entry : scene->getPipePolygons())
        if (entry.first.get() == group) {
            record = entry.second;
            return true;
        }
    return false;
}

void Cedit_Polygon::SLOTDeletFeature_All()
{
    if (isArea(m_pickedGroup.get()))
        DeletePolygon();
}

void Cedit_Polygon::DeletePolygon()
{
    // This reference keeps the group alive while the question is open and through the removals
    // below, even if m_pickedGroup changes meanwhile.
    osg::ref_ptr<osg::Group> group = m_pickedGroup;
    StationWindow* station = lineworks::stationWindow();
    if (!station || !FindPolygon(group.get(), m_polygon))
        return;
    // An answer of 0 is the consent; every other value leaves the area alone.
    if (lineworks::message(lineworks::mainWidget(),
                           QString::fromStdString(m_polygon.name) + QStringLiteral("：是否删除该高后果区?"), true) != 0)
        return;
    // The station goes first: if it refuses, the scene still shows the area and the dataset still
    // lists it. After that the dataset entry, the map child and the index tag are removed, so that
    // no hover can resolve to the group again.
    if (!station->DeleteNode(QString::fromStdString(m_polygon.name), m_polygon.type))
        return;
    if (OsgDataSet* scene = lineworks::sceneData())
        scene->removePipePolygons(group);
    if (MapNode* map = lineworks::mapNode())
        map->removeChild(group.get());
    Registry::objectIndex()->removeTag(group.get());
}

void Cedit_Polygon::SLOTEditPolygon()
{
    if (!FindPolygon(m_pickedGroup.get(), m_polygon))
        return;
    // Each edit gets a fresh window. Deleting the old one also drops its connections, so one press
    // of a button reaches the slots once.
    delete m_dialog.data();
    m_dialog = new longline_drawPolygondl(lineworks::mainWidget());
    m_dialog->InitAddMode(4);
    m_dialog->InitEditMode(m_polygon);
    m_dialog->show();
    connect(m_dialog.data(), &longline_drawPolygondl::SignalLongClose, this, &Cedit_Polygon::SlotClose);
    connect(m_dialog.data(), &longline_drawPolygondl::SignalLongOK, this, &Cedit_Polygon::SlotOK);
}

// Closing the window discards the edit, since m_polygon and the scene change only in SlotOK, and
// puts the tool back to listening.
void Cedit_Polygon::SlotClose()
{
    if (m_dialog)
        m_dialog->hide();
    m_state = 1;
}

void Cedit_Polygon::SlotOK()
{
    if (!isArea(m_pickedGroup.get()) || !m_dialog)
        return;
    const std::string newName = m_dialog->lineEdittitle->text().toStdString();
    const std::string oldName = m_polygon.name;
    // Relies on the child order Clonglinedrawpolygon builds: the polygon at index 0, the label at
    // index 1.
    m_featureNode = m_pickedGroup->getNumChildren() > 0 ? dynamic_cast<FeatureNode*>(m_pickedGroup->getChild(0)) : nullptr;
    if (!m_featureNode || !m_featureNode->getFeature())
        return;
    Symbology::Geometry* geometry = m_featureNode->getFeature()->getGeometry();
    m_vertexCount = geometry ? int(geometry->size()) : 0;
    const std::vector<osg::Vec3d> vertices = lineworks::verticesOf(geometry);
    StationWindow* station = lineworks::stationWindow();
    // The name is checked for repetition only when it changed, because the area's own name is
    // already in the tree and would count as taken.
    if (!station || (newName != oldName && station->isReiterated_node(QString::fromStdString(newName))))
        return;
    // Works on a copy so that m_polygon keeps matching the stored record until the station accepts
    // the change. Fields not set below, such as type, carry over.
    Special_Polygon edited = m_polygon;
    edited.name = newName;
    edited.coor = lineworks::boundsCentre(vertices);
    edited.polygon = vertices;
    const QColor fill = m_dialog->m_fillColor, border = m_dialog->m_borderColor;
    // Scales the 0 to 255 channels to 0 to 1; a red of 51 becomes 0.2.
    edited.fillcolor = osg::Vec3f(fill.red() / 255.0f, fill.green() / 255.0f, fill.blue() / 255.0f);
    edited.bordercolor = osg::Vec3f(border.red() / 255.0f, border.green() / 255.0f, border.blue() / 255.0f);
    edited.borderwith = m_dialog->m_borderWidth;
    edited.fillopacity = m_dialog->m_fillOpacity;
    edited.m_level = m_dialog->m_areaLevel;
    edited.attri = m_dialog->m_attri.toStdString();
    // A name the tree cannot hold is refused before anything is stored.
    if (newName != oldName && !KoTreeWindow::IsStorableName(QString::fromStdString(newName)))
        return;
    // The old name goes along because the edited record already carries the new one. The dataset,
    // the shape and the label follow only on success.
    if (station->UpdataNode(edited, oldName)) {
        m_polygon = edited;
        if (OsgDataSet* scene = lineworks::sceneData())
            scene->UpdataPipePolygon(m_pickedGroup, m_polygon);
        const Symbology::Style style = lineworks::areaStyle(fill, edited.fillopacity, border, edited.borderwith, true);
        MapNode* map = lineworks::mapNode();
        // The new feature is built on the same geometry, so the outline stays and only the style
        // changes; init then rebuilds the drawable.
        m_featureNode->setFeature(new Features::Feature(geometry, map ? map->getMap()->getSRS() : nullptr, style, 0));
        m_featureNode->setStyle(style);
        m_featureNode->init();
        m_placeNode = m_pickedGroup->getNumChildren() > 1 ? dynamic_cast<PlaceNode*>(m_pickedGroup->getChild(1)) : nullptr;
        if (m_placeNode)
            m_placeNode->setText(m_polygon.name);
    }
    // Reached whether or not the station took the update. The early returns above skip it, which
    // leaves the window open for another try.
    m_state = 1;
    m_dialog->hide();
}
