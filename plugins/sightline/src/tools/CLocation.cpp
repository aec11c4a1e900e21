/*
 * Runs a modal dialog and, once it is confirmed, turns the typed coordinates into a ground point
 * and then a camera viewpoint, all within one Active call, so the tool keeps nothing about the
 * chosen place.
 */
#include "CLocation.h"

#include "CLocationDialog.h"
#include "ToolSupport.h"
#include "core/Location.h"

#include <globe/CXViewer.h>

#include <earth/EarthManipulator.h>
#include <earth/MapNode.h>

#include <osgViewer/View>

#include <memory>

namespace sightline {

CLocation::CLocation() : Gizmo("907 p_Location")
{
    name = "视点定位";
    toolTip = "视点定位";
    commandType = "书签";
    icon = toolIcon("eyeMark.png");
}

void CLocation::Active()
{
    osgCmd("视点定位");
    setStatbarTip(QStringLiteral("请输入经纬度及视点高度，点击确定按钮"));
    auto dialog = std::make_unique<CLocationDialog>();
    dialog->exec();
    if (dialog->accepted())
        locate(dialog->longitude(), dialog->latitude(), dialog->eyeDistance());
}

void CLocation::Deactive()
{
    emit isrun(false);
}

bool CLocation::locate(double lon, double lat, double eyeKm)
{
    if (!validCoordinates(lon, lat))
        return false;
    earth::MapNode* map = mapNode();
    osgViewer::View* view = mainView();
    if (!map || !view)
        return false;
    osg::Vec3d world, geo;
    // A search that reports success but leaves world at the origin counts as no ground found. The
    // hit is turned back into map coordinates so that the viewpoint also gets the ground height.
    if (!findGroundPoint(map, map->getMapSRS(), lon, lat, world) || world == osg::Vec3d())
        return false;
    map->getMapSRS()->transformFromWorld(world, geo);
    auto* manip = dynamic_cast<earth::Util::EarthManipulator*>(view->getCameraManipulator());
    if (!manip)
        return false;
    manip->setViewpoint(locationViewpoint(geo, eyeKm), 5.0);
    return true;
}

} // namespace sightline
