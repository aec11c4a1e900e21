/*
 * Plays a short demonstration track and then lets left clicks mark track points. Active calls
 * confirm for each record before sending it to the embedded globe; only after the last one does it
 * take the view's events, make a fresh group and push "drawtrackpoint", on which OnMessage hangs
 * that group under the map node. handle passes accepted clicks to addTrackPoint, which adds a
 * circle, replaces the icon and refills the line. The lists of points and names live as long as
 * the group and are emptied with it by newGroup.
 */
#include "TrackPoint.h"

#include "EmbeddedGlobe.h"

#include <earth/GLUtils.h>
#include <earth/GeoData.h>
#include <earth/Geometry.h>
#include <earth/MapNode.h>
#include <earth/ObjectIndex.h>
#include <earth/ShaderUtils.h>
#include <scenehub/Scenehub.h>

#include <osgDB/ReadFile>
#include <osgViewer/View>

#include <QMessageBox>

namespace flightpath {

using namespace earth::Symbology;

Cairtrack_point::Cairtrack_point() : FlightTool({"905 draw_track_point", "航迹点显示", "标记航迹点"})
{
    // A replaceable function, so the steps can run without a box. The default box is modal: Active
    // stands still until it is closed.
    confirm = [](const QString& record) {
        QMessageBox::warning(nullptr, QString::fromUtf8("提示"), record, QMessageBox::Ok);
    };
}

std::vector<std::string> Cairtrack_point::demoRecords()
{
    std::vector<std::string> records;
    for (int i = 0; i < 5; ++i) {
        // Both values grow by half a degree a step: the records run from "100,35,01" over
        // "100.5,35.5,01" to "102,37,01".
        const double lon = 100 + 0.5 * i, lat = 35 + 0.5 * i;
        records.push_back(
            (QString::number(lon, 'g', 6) + "," + QString::number(lat, 'g', 6) + ",01").toStdString());
    }
    return records;
}

void Cairtrack_point::newGroup()
{
    m_trackPoints.clear();
    m_markNames.clear();
    m_pendingNames.clear();
    m_pMark = nullptr;
    m_pTrackFeature = nullptr;
    // With this null, the next addTrackPoint builds a line node in the new group instead of
    // refilling the one in the old group.
    m_pTrackNode = nullptr;
    m_pTrackGroup = new osg::Group;
    m_pTrackGroup->setName("Trackpoint");
}

void Cairtrack_point::Active()
{
    const std::string folder = dataFolder().toLocal8Bit().toStdString();
    for (const std::string& record : demoRecords()) {
        confirm(QString::fromStdString(record));
        embeddedGlobe().drawMapPoint("00001", record, folder);
    }
    // The mouse marks: this handler takes the view's events from now on.
    osgCmd("航迹点显示");
    newGroup();
    osgPush("drawtrackpoint");
}

void Cairtrack_point::Deactive()
{
    setButton(false);
}

bool Cairtrack_point::handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa)
{
    auto* view = dynamic_cast<osgViewer::View*>(&aa);
    if (!view)
        return false;
    using E = osgGA::GUIEventAdapter;
    osg::Vec3d p;
    // The order of the conditions matters: the pick comes last, so it runs only for a real click,
    // and it fills p for addTrackPoint.
    if (ea.getEventType() == E::PUSH && ea.getButton() == E::LEFT_MOUSE_BUTTON)
        m_click.press(ea.getX(), ea.getY());
    else if (ea.getEventType() == E::RELEASE && ea.getButton() == E::LEFT_MOUSE_BUTTON &&
             m_click.isClick(ea.getX(), ea.getY()) && pickMapPoint(view, ea, p))
        addTrackPoint(p);
    return false;
}

// Needs a map and a group, but the group need not hang under the map node yet; without either the
// click is dropped and no list changes.
void Cairtrack_point::addTrackPoint(const osg::Vec3d& p)
{
    earth::MapNode* map = mapNode();
    if (!map || !m_pTrackGroup.valid())
        return;
    // Two names go in and one comes out, so the names alternate. The first point leaves "02" of
    // "01", "02" and takes "01"; the second finds "02", "01", "02" and takes "02"; the third takes
    // "01" again. The newest icon therefore never shares its name with the one it replaces.
    m_pendingNames.push_back("01");
    m_pendingNames.push_back("02");
    const std::string name = m_pendingNames.front();
    m_pendingNames.erase(m_pendingNames.begin());
    m_trackPoints.push_back(p);
    m_markNames.push_back(name);

    m_pCircle = new earth::Annotation::CircleNode();
    m_pCircle->setMapNode(map);
    m_pCircle->setPosition(earth::GeoPoint(map->getMap()->getSRS(), p, earth::ALTMODE_RELATIVE));
    m_pCircle->setRadius(earth::Distance(5000, earth::Units::PIXELS));
    m_pCircle->setStyle(m_circleStyle);
    m_pCircle->setArcStart(earth::Angle(0));
    m_pCircle->setArcEnd(earth::Angle(360));
    m_pCircle->setPie(false);
    m_pCircle->setName("");
    // The point editor (编辑航迹点) paints a tagged track point's third
    // child. A circle holds its frame transform and then its drawn disc,
    // which it always adds last when it draws itself again: an empty group
    // between the two makes the disc the third child.
    m_pCircle->insertChild(1, new osg::Group);
    m_pTrackGroup->addChild(m_pCircle.get());
    earth::GLUtils::setGlobalDefaults(m_pTrackGroup->getOrCreateStateSet());
    earth::Registry::objectIndex()->tagNode(m_pCircle.get(), m_pCircle.get());
    // The group holds the circle from here on; the member served only while it was being set up.
    m_pCircle = nullptr;

    Style markStyle("");
    markStyle.getOrCreate<TextSymbol>();
    // The result is null when osgDB cannot find or read the file, and it is passed on as it is.
    osg::ref_ptr<osg::Image> icon = osgDB::readImageFile("icon/UAV.png");
    m_pMark = new earth::Annotation::PlaceNode(earth::GeoPoint(map->getMapSRS(), p, earth::ALTMODE_ABSOLUTE), "123",
                                               markStyle, icon.get());
    m_pMark->setName(name);
    m_pTrackGroup->addChild(m_pMark.get());
    // The list holds two names from the second point on: with "01", "02" the icon "01" goes and
    // "02" is left for the next round.
    if (m_markNames.size() > 1) {
        // Only the newest icon stays; the circles and the line stay.
        const std::string oldest = m_markNames.front();
        for (unsigned i = 0; i < m_pTrackGroup->getNumChildren();) {
            osg::Node* child = m_pTrackGroup->getChild(i);
            // The type test keeps circles and the line out of the removal whatever their names;
            // the index stays put after a removal because the later children move down.
            if (child != m_pMark.get() && child->getName() == oldest && dynamic_cast<earth::Annotation::PlaceNode*>(child))
                m_pTrackGroup->removeChild(i);
            else
                ++i;
        }
        m_markNames.erase(m_markNames.begin());
    }

    // The line node is made once per group, at its first point; later points only refill its
    // geometry.
    if (!m_pTrackNode.valid()) {
        m_pTrackFeature = new earth::Features::Feature(new LineString(), map->getMapSRS(), m_trackStyle, 0);
        m_pTrackFeature->geoInterp() = earth::GEOINTERP_GREAT_CIRCLE;
        m_pTrackNode = new earth::Annotation::FeatureNode(m_pTrackFeature.get(), Style(""));
        m_pTrackNode->setMapNode(map);
        m_pTrackNode->addCullCallback(new earth::InstallViewportSizeUniform());
        m_pTrackNode->setName("");
        m_pTrackGroup->addChild(m_pTrackNode.get());
    }
    Geometry* g = m_pTrackFeature->getGeometry();
    g->clear();
    m_pTrackNode->setStyle(m_trackStyle);
    // All points go in again in the order of the clicks, and init() follows once the geometry is
    // complete.
    g->insert(g->end(), m_trackPoints.begin(), m_trackPoints.end());
    m_pTrackNode->init();
}

void Cairtrack_point::OnMessage(std::string text)
{
    earth::MapNode* map = mapNode();
    // The group is hung only once, even if the message comes again.
    if (text != "drawtrackpoint" || !map || !m_pTrackGroup.valid() || map->containsNode(m_pTrackGroup.get()))
        return;
    map->addChild(m_pTrackGroup.get());
    earth::GLUtils::setGlobalDefaults(m_pTrackGroup->getOrCreateStateSet());
}

} // namespace flightpath
