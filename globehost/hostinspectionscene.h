// What the globe shows for the inspection windows. The windows' msg_*
// signals reach the host's up-call table (HostInspection relays them, the
// argument array as the object); this class answers them on the map node:
//
//   msg_ShowStationItem(obs, layer)       "dsm" the surface model coloured by
//                                         height, "dom" the orthophoto, "diff"
//                                         the anomaly patches, "all" the three
//   msg_CloseStationItem(obs, layer, m)   mode 0 hides, 1 removes
//   msg_ItemLocation(obs)                 flies to the observation's layers
//   msg_nodeLocation(node)                flies to the node's coordinate
//   msg_SpolygonLocation(area)            flies to the area's outline
//   msg_ShowSpoint / msg_CloseSpoint      special points (a labelled place)
//   msg_ShowSArea / msg_CloseSArea        special areas (a draped polygon)
//   msg_ShowSpolygon / msg_CloseSpolygon  high-consequence areas (the same)
//   msg_ShowKMZ / msg_CloseKMZ            a pipeline's or station's line file
//   msg_KMZLocation(node)                 flies to the line
//   msg_SetKMZ(node)                      asks how the line is drawn (its
//                                         colour and width) and draws it so,
//                                         now and when it is shown again
//   msg_SetProj(station)                  asks for the station's projection
//                                         text and stores it in its row
//   msg_ClaerAllOsgData()                 takes every shown object away
//   msg_MaskDiff(patches, obs, state)     the anomaly table: 1 shows, 0 hides
//                                         the patches' overlays and labels
//   msg_DeleteDiff(patches, obs)          removes them from the shown group
//   msg_DiffLocation(patch, obs)          flies to the patch
//
// The observation's files are in the projected system of its station's
// projection text (read from the station row, the long-pipeline table
// first, then the oilfield one). A file that is missing or unreadable, or a
// station without a usable projection, is told on the console and nothing
// of that layer is drawn.
//
// Anomaly patches hang as in the scene dataset's register (OsgDataSet):
// a group "diffImageOverlay" directly under the map node, whose child 0
// holds one ImageOverlay per patch (named by the patch's number, tagged in
// the object index, hidden when the patch is not to be shown), child 1 one
// label per patch (switched by the parameter set's label switch), child 2
// nothing; the group is registered with OsgDataSet::addDiffMap so the
// anomaly table finds it, and later replaced there by that table. Special
// points, areas and high-consequence areas are registered in the same
// dataset. Closing with mode 0 hides a group, mode 1 removes it from the
// scene and from the register.
//
// Without a map node (no globe) every request is told on the console.
// Threads: the GUI thread.
#pragma once

#include <earth/MapNode.h>

#include <osg/Group>
#include <osg/observer_ptr>

#include "hostlinelook.h"

#include <QString>

#include <array>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

class Ko_StationItem;
class Ko_BasicNode;
class Special_Area;
struct DrapedImage;
namespace earth {
class SpatialReference;
namespace Util {
class EarthManipulator;
}
} // namespace earth

class HostInspectionScene
{
public:
    // Answers the projection text asked for a station (its current text
    // given); false when the user cancels.
    using ProjectionAsker = std::function<bool(const QString& station, QString& projection)>;

    HostInspectionScene(earth::MapNode* mapNode, earth::Util::EarthManipulator* manipulator);
    // Takes its rows out of the up-call table and its objects out of the scene.
    ~HostInspectionScene();
    HostInspectionScene(const HostInspectionScene&) = delete;
    HostInspectionScene& operator=(const HostInspectionScene&) = delete;

    ProjectionAsker setProjectionAsker(ProjectionAsker asker);

    // The look the user gave a line (table code and id); the file's own
    // colours and width 2 until then.
    LineLook lineLook(int type, int id) const;
    void setLineLook(Ko_BasicNode& node);

    // The group that holds the observation's layer ("dsm", "dom", "diff"),
    // shown or hidden; null when there is none.
    osg::Group* layer(int observation, const std::string& name) const;
    // The duration of flights, in seconds (tests set 0).
    void setFlightSeconds(double seconds) { m_flightSeconds = seconds; }

    void showStationItem(Ko_StationItem& obs, const std::string& layer);
    void closeStationItem(Ko_StationItem& obs, const std::string& layer, int mode);
    void locateItem(Ko_StationItem& obs);
    void locateNode(Ko_BasicNode& node);
    void locateArea(Special_Area& area);
    void setProjection(Ko_BasicNode& station);
    void clearAll();
    // The layer window's raster files (local layers and mosaic images): an
    // image layer of the map named by the file's path, shown or hidden by
    // its tick, removed with its node, flown to by a double click. False
    // (with a console line) for a file GDAL cannot place on the globe.
    bool showRaster(const QString& path, bool shown);
    // The buffer analysis of a pipeline's or station's line: the area within
    // the parameters' buffer radius of it, draped on the globe (shown) or
    // taken away.
    void showBuffer(Ko_BasicNode& node, bool shown);
    void removeRaster(const QString& path);
    void locateRaster(const QString& path);

private:
    void addRows();
    bool showLayer(Ko_StationItem& obs, const std::string& layer);
    osg::ref_ptr<osg::Group> buildDiff(Ko_StationItem& obs, const earth::SpatialReference* station);
    void flyTo(double west, double south, double east, double north);
    void keepExtent(int observation, const DrapedImage& image);

    osg::observer_ptr<earth::MapNode> m_mapNode;
    osg::observer_ptr<earth::Util::EarthManipulator> m_manipulator;
    // the surface models and orthophotos by (observation, layer)
    std::map<std::pair<int, std::string>, osg::ref_ptr<osg::Group>> m_layers;
    // west, south, east, north of the observations' drawn layers
    std::map<int, std::array<double, 4>> m_extents;
    // the line files by (table code, id)
    std::map<std::pair<int, int>, osg::ref_ptr<osg::Group>> m_lines;
    std::map<std::pair<int, int>, osg::ref_ptr<osg::Group>> m_buffers;
    std::map<std::pair<int, int>, LineLook> m_lineLooks;
    ProjectionAsker m_askProjection;
    double m_flightSeconds = 2.0;
    std::vector<std::string> m_rows;
};
