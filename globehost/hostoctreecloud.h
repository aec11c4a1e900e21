// An octree point cloud folder ("cloud.js", hierarchy files and node point
// files under "data/") read for display: the points of every node file as
// one point drawable on the globe, shaded by the globe's point program
// (their colour, class, height or intensity by the LiDAR group's draw mode;
// points whose flags equal a layer's "flag" in its "flagColor"). The cloud's coordinates are relative to
// its origin ("offset" of cloud.js, [x, y, z], else 0) in its reference
// system ("projection" of cloud.js, else the map's).
#pragma once

#include <earth/SpatialReference.h>

#include <osg/Node>
#include <osg/Vec3d>
#include <osg/ref_ptr>

#include <QString>

struct HostOctreeCloud
{
    QString name;                              // the folder's name
    osg::ref_ptr<osg::Node> node;              // the points, placed on the globe
    osg::Vec3d offset;
    osg::ref_ptr<earth::SpatialReference> srs;
    int pointCount = 0;
};

// Whether `path` names an octree cloud: a folder, or a file named "cloud.js".
bool isOctreeCloudPath(const QString& path);

// Reads the cloud of a folder or of its "cloud.js". False with the reason,
// `cloud` untouched, when the description does not parse, names LAS/LAZ or
// unknown attributes or a reference system that does not exist, or a node
// file is not its header plus its points.
bool readOctreeCloud(const QString& path, const earth::SpatialReference* mapSrs, HostOctreeCloud& cloud,
                     QString& error);
