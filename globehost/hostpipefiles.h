// Pipe lines opened from files: two actions under the pipe analyses' menu
// that hand a chosen line file to the pipe control registered with the hub
// as "Ductnet" ("OpenLine:" with a depth asked for; "OpenKml:" with the
// file's points on the ground, in scene coordinates). Without that control
// the console says so.
#pragma once

#include <earth/SpatialReference.h>

#include <osg/Vec3d>
#include <osg/ref_ptr>

#include <string>
#include <vector>

class QMenu;

void addPipeFileActions(QMenu* menu);

// The first line of a KML (or other vector) file as "OpenKml:" takes it: its
// points in the file's reference system, which `srs` receives. False, with
// no points and no `srs`, when the file does not read or holds no line of
// two points.
bool readKmlLine(const std::string& path, std::vector<osg::Vec3d>& points,
                 osg::ref_ptr<const earth::SpatialReference>& srs);
