/*
 * Places a labelled marker for each position entered in a dialog. The dialog's signals put
 * positions in a pending list and push "find_point"; OnMessage takes the list and adds the markers
 * to a group under the map node. The pending list and the group pointer are exchanged under
 * m_pendingLock. The group's name is the one the clearing tool looks for.
 */
#include "FindPoint.h"

#include <earth/GLUtils.h>
#include <earth/GeoData.h>
#include <earth/MapNode.h>
#include <earth/Style.h>
#include <scenehub/Scenehub.h>

#include <osgDB/ReadFile>

namespace flightpath {

Cfind_airpoint::Cfind_airpoint() : FlightTool({"907 find_airpoint", "定位点", "输入点，连接成线"}) {}

Cfind_airpoint::~Cfind_airpoint()
{
    if (m_findDialog)
        m_findDialog->deleteLater();
}

void Cfind_airpoint::Active()
{
    osgCmd("定位点");
    setStatbarTip(QString::fromUtf8("绘制输入的点"));
    m_findState = m_switchOff ? 2 : 1;
    setButton(!m_switchOff);
    if (m_findState == 2)
        return;
    if (m_findDialog)
        m_findDialog->deleteLater();
    // Each switching on gets a new dialog, so the signals are connected again; the old one is left
    // to the event loop to delete.
    m_findDialog = new find_airpoint_dlg();
    m_findDialog->show();
    connect(m_findDialog, &find_airpoint_dlg::SignalFind_pointClose, this, &Cfind_airpoint::SlotFind_pointClose);
    connect(m_findDialog, &find_airpoint_dlg::SignalFind_pointOk, this, &Cfind_airpoint::SlotFind_pointOk);
    connect(m_findDialog, &find_airpoint_dlg::SignalFind_pointIn, this, &Cfind_airpoint::SlotFind_pointIn);
    {
        std::lock_guard<std::mutex> lock(m_pendingLock);
        m_pending.clear();
        // Marks from an earlier activation stay in their old group, which the map node still
        // holds.
        m_pointGroup = new osg::Group;
        m_pointGroup->setName("find_point");
    }
    // Nothing is pending yet; this message only gets the new group attached to the map.
    osgPush("find_point");
}

void Cfind_airpoint::Deactive()
{
    SlotFind_pointClose();
    m_points.clear();
}

void Cfind_airpoint::SlotFind_pointClose()
{
    // Read before setButton(false), as the next Active decides from it whether to switch on.
    m_switchOff = toolButton && !toolButton->isChecked();
    m_findState = 2;
    setButton(false);
    if (m_findDialog)
        m_findDialog->hide();
}

// Adds a point and leaves the dialog open for the next one, whereas SlotFind_pointOk also hides
// it.
void Cfind_airpoint::SlotFind_pointIn()
{
    const osg::Vec3d position(m_findDialog->m_longitude, m_findDialog->m_latitude, 0);
    m_points.push_back(position);
    queueMark(position);
}

void Cfind_airpoint::SlotFind_pointOk()
{
    const osg::Vec3d position(m_findDialog->m_longitude, m_findDialog->m_latitude, 0);
    m_points.push_back(position);
    m_findDialog->hide();
    queueMark(position);
}

void Cfind_airpoint::queueMark(const osg::Vec3d& position)
{
    {
        std::lock_guard<std::mutex> lock(m_pendingLock);
        m_pending.push_back(position);
    }
    osgPush("find_point");
}

void Cfind_airpoint::OnMessage(std::string text)
{
    // Without a map the pending positions stay queued for a later message.
    earth::MapNode* map = mapNode();
    if (text != "find_point" || !map)
        return;
    std::vector<osg::Vec3d> pending;
    osg::ref_ptr<osg::Group> group;
    {
        std::lock_guard<std::mutex> lock(m_pendingLock);
        // Swapping empties the shared list in one step and lets the markers be built outside the
        // lock. If two points are queued before the first message is handled, that message places
        // both and the second finds none.
        pending.swap(m_pending);
        group = m_pointGroup;
    }
    if (!group.valid())
        return;
    // True for a new group and also after the clearing tool has taken the group off the map.
    if (!map->containsNode(group.get())) {
        map->addChild(group.get());
        earth::GLUtils::setGlobalDefaults(group->getOrCreateStateSet());
    }
    for (const osg::Vec3d& p : pending)
        placeMark(p);
}

void Cfind_airpoint::placeMark(const osg::Vec3d& position)
{
    earth::MapNode* map = mapNode();
    using namespace earth::Symbology;
    Style style;
    TextSymbol* text = style.getOrCreate<TextSymbol>();
    text->size() = 15;
    text->font() = "simhei.ttf";
    text->encoding() = TextSymbol::ENCODING_UTF8;
    osg::ref_ptr<osg::Image> icon = osgDB::readImageFile("icon/Placemark_32.png");
    m_lastMarker = new earth::Annotation::PlaceNode(
        earth::GeoPoint(map->getMapSRS(), position, earth::ALTMODE_ABSOLUTE), "标记点", style, icon.get());
    m_lastMarker->setName("ROIPoint");
    m_pointGroup->addChild(m_lastMarker.get());
}

} // namespace flightpath
