// The flat frame the pipes, tunnels and digs are built in, and its place on
// the geocentric globe.
//
// The frame is the hub's height system (the pipe database's planar system:
// x east, y north, z height in metres); the ground under (x, y) is the
// hub's getHeight. A part built in it hangs under a MatrixTransform from
// mapToWorld, affine and exact at one point, as the pipe leaves do:
// centimetres off a kilometre away (the earth curves away from the plane).
// The texts of the tunnel and the digs carry the frame's x, y.
//
// Without a planar height system (none, or geographic) the scene's own
// coordinates serve as the frame, z up and the ground at height 0: the
// parts are placed as on a flat world.
#pragma once

#include <earth/SpatialReference.h>

#include <osg/Array>
#include <osg/Matrixd>
#include <osg/ref_ptr>

#include <vector>

namespace ductnet {

// Planar (x, y, z) of `srs` to geocentric, affine and exact at `at`: the
// planar axes' images (derivatives at `at`, by differences 100 m either
// side) and up square to east and north.
osg::Matrixd mapToWorld(const earth::SpatialReference* srs, const osg::Vec3d& at);
// The same for many points at once (one conversion call for all).
std::vector<osg::Matrixd> mapToWorld(const earth::SpatialReference* srs, const std::vector<osg::Vec3d>& at);

class MapFrame
{
public:
    // The hub's height system as it is now.
    MapFrame();
    explicit MapFrame(const earth::SpatialReference* srs);
    bool planar() const { return m_srs.valid(); }
    // A world point (picked on the scene) in the frame.
    osg::Vec3d toMap(const osg::Vec3d& world) const;
    osg::ref_ptr<osg::Vec3dArray> toMap(const osg::Vec3dArray* world) const;
    // The ground height under a point of the frame.
    double ground(double x, double y) const;
    // The transform of a part built in the frame around `at`.
    osg::Matrixd placing(const osg::Vec3d& at) const;
    // The middle of the points' bounding box, where a part's placing is exact.
    static osg::Vec3d middle(const osg::Vec3dArray* points);

private:
    osg::ref_ptr<const earth::SpatialReference> m_srs;
};

} // namespace ductnet
