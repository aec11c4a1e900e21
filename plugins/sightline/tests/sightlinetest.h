// Shared pieces of Sightline's tests: Debian's python3 as the peer, the
// test DEMs (make_dem.py) and a map over one of them.
#pragma once

#include <earth/MapNode.h>
#include <earth/SpatialReference.h>

#include <QString>
#include <QStringList>

#include <osg/Node>
#include <osg/Vec3d>

#include <vector>

#include <string>

namespace sightlinetest {

// The test's private folder (SUITE_TEST_TMP).
QString tmpDir();
// Runs a program; its standard output, ok false when it fails.
std::string run(const QString& program, const QStringList& args, bool* ok = nullptr);
// Runs python code with /usr/bin/python3.
std::string python(const std::string& code, bool* ok = nullptr);
// The DEM of a kind ("plane", "hole", "ridge"), made once per run.
QString dem(const QString& kind);
// A map node whose one elevation layer is that DEM.
osg::ref_ptr<earth::MapNode> demMap(const QString& kind);

// The plane of the "plane" DEM at a geographic point.
double plane(double lon, double lat);
// UTM zone 50 N (EPSG:32650) and WGS 84.
const earth::SpatialReference* wgs84();
const earth::SpatialReference* utm50();
// (lon, lat, h) of a UTM point of zone 50 N at an offset (metres) from
// 116.40 E 39.90 N.
osg::Vec3d geoAtOffset(double east, double north, double h = 0);
// A WGS 84 (lon, lat, h) point in world (geocentric) coordinates.
osg::Vec3d world(const osg::Vec3d& geo);
// A DEM's cell centres (lon, lat, h), rows of `cols`, meshed on the globe as
// the terrain meshes a grid (two triangles a cell, split from the cell's
// upper right to its lower left corner), vertices about `origin` (world).
osg::ref_ptr<osg::Node> cellMesh(const std::vector<osg::Vec3d>& geo, int cols, int rows, const osg::Vec3d& origin);

} // namespace sightlinetest
