// The host's point clouds: addLiDARFile(path) reads a point-cloud node file
// with the scene-file reader and shows it as a layer of the viewer's LiDAR
// group, and files it in the point-cloud tables kept behind the main window
// (e3d::PointCloudTables), which the clearance tools read and write.
//
// A layer is a group named by the file's name ("cloud.osgb") whose first
// child is a group holding the point node; the tables take the path as key.
// A new cloud gets a zero offset and the map's reference system unless the
// tables already hold them. Loading the same path again replaces the point
// node in its layer. An octree cloud (its folder or its "cloud.js",
// hostoctreecloud.h) is read whole, its layer named by the folder, and
// files the origin and reference system its cloud.js gives.
#pragma once

#include <engine/PointCloudTables.h>

#include <osg/Group>
#include <osg/observer_ptr>

#include <QString>

class QObject;

class HostPointClouds
{
public:
    // Files the tables behind `mainWindow` for as long as this object lives.
    explicit HostPointClouds(QObject* mainWindow);
    ~HostPointClouds();
    HostPointClouds(const HostPointClouds&) = delete;
    HostPointClouds& operator=(const HostPointClouds&) = delete;

    // The group layers go into (the viewer's getLiDAR()); none: nothing loads.
    void setLidarGroup(osg::Group* group) { m_lidar = group; }
    // False, with a console line, when the file is missing or unreadable or
    // there is no LiDAR group; then nothing changes.
    bool addLiDARFile(const QString& path);

    e3d::PointCloudTables& tables() { return m_tables; }

private:
    QObject* m_mainWindow;
    e3d::PointCloudTables m_tables;
    osg::observer_ptr<osg::Group> m_lidar;
};
