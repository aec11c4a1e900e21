// Moves a copy of the clearance model into a point cloud's frame: every
// vertex of a geode's single-precision geometries, plus the model's
// earth-centred origin, is transformed from the earth-centred system of the
// cloud's reference system into that system and taken relative to the
// cloud's origin. Both come from the host's point-cloud tables under the
// cloud's name. One visitor per geode; it does not descend below geodes and
// leaves marking bounds dirty to the caller. Visiting twice moves twice.
#pragma once

#include <osg/Geode>
#include <osg/NodeVisitor>
#include <osg/Vec3d>

#include <string>

namespace e3d {
class PointCloudTables;
}

class GetVerVistor : public osg::NodeVisitor
{
public:
    // Takes the tables the host keeps behind its main window (none outside
    // a host: then nothing is moved).
    GetVerVistor();

    void apply(osg::Geode& geode) override;

    std::string m_dataName;  // the point cloud's name
    osg::Vec3d m_offset;     // the model's origin, earth-centred
    std::string m_tag;       // the model's name prefix; not read here
    e3d::PointCloudTables* m_tables = nullptr;
};
