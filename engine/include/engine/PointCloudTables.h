// The host main window's tables of loaded point clouds. The host keeps one
// set behind its main window (e3d::IEngineContext::GetMainWindow); tools
// reach it with PointCloudTables::Of(mainWindow):
//
//   layers      point-cloud file path -> its layer node, a child of the
//               viewer's LiDAR group (walked in key order)
//   offsets     path or name -> the origin the cloud's coordinates are
//               relative to, in its reference system (a missing key reads
//               as (0, 0, 0) and is inserted so)
//   references  path or name -> the cloud's spatial reference (a missing
//               key reads as null and is inserted so)
//   octrees     name -> the cloud's point octree store. The store's type
//               belongs to the tool that reads it; the table only keeps it
//               alive.
//   read        the host's reader of a filed cloud (its `layers` key): the
//               point node the host shows for it, or null when it cannot be
//               read; unset, tools fall back on the scene-file reader.
//
// Everything here is used on the GUI thread or in the hub's frame loop,
// which in the host runs on the same thread; nothing locks.
#pragma once

#include <engine/EngineExport.h>

#include <osg/Node>
#include <osg/Vec3d>
#include <osg/ref_ptr>

#include <functional>
#include <map>
#include <memory>
#include <string>

class QObject;

namespace earth {
class SpatialReference;
}

namespace e3d {

class ENGINE_EXPORT PointCloudTables
{
public:
    std::map<std::string, osg::ref_ptr<osg::Node>> layers;
    std::map<std::string, osg::Vec3d> offsets;
    std::map<std::string, osg::ref_ptr<earth::SpatialReference>> references;
    std::map<std::string, std::shared_ptr<void>> octrees;
    std::function<osg::ref_ptr<osg::Node>(const std::string& path)> read;

    // The tables kept behind `mainWindow`, or null when it keeps none.
    static PointCloudTables* Of(const QObject* mainWindow);
    // Files `tables` behind `mainWindow` (null takes them away); the caller
    // keeps ownership and removes them before they go.
    static void Attach(QObject* mainWindow, PointCloudTables* tables);
};

} // namespace e3d
