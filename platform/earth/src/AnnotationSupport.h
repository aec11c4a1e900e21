// What the annotations share: heights against the drawn terrain, the depth
// offset that keeps draped geometry in front of the ground it lies on, and
// geometry whose vertices are geographic points placed again when the
// terrain under them gets finer.
#pragma once

#include <earth/GeoData.h>
#include <earth/Style.h>

#include <osg/Geometry>
#include <osg/MatrixTransform>
#include <osg/ref_ptr>

#include <vector>

namespace earth {

class MapNode;

namespace Annotation {
namespace support {

// Height of the drawn terrain at a longitude and latitude; 0 without a
// map node or where no tile is loaded.
double terrainHeight(const MapNode* mapNode, double lon, double lat);

// How a style sets heights: on the ground, above it, or as given, plus
// the style's vertical offset; draped geometry gets a depth offset.
struct Altitude
{
    enum Mode { ABSOLUTE, ON_TERRAIN, ABOVE_TERRAIN };
    Mode mode = ABSOLUTE;
    double offset = 0.0;
    bool depthOffset = false;
    Symbology::DepthOffsetOptions depthOffsetOptions;

    static Altitude fromStyle(const Symbology::Style& style);
    bool followsTerrain() const { return mode != ABSOLUTE; }
    double height(const MapNode* mapNode, double lon, double lat, double z) const;
};

// Pulls geometry towards the eye by a bias growing with its distance (the
// options' ranges), so that what lies on the ground draws over it.
// scale multiplies the biases (what must draw over other draped geometry).
void applyDepthOffset(osg::StateSet* stateSet, const Symbology::DepthOffsetOptions& options, double scale = 1.0);

// Drawables whose vertices are geographic points (degrees, z as the
// altitude wants it), drawn in a local frame below one transform.
class PlacedGeometry
{
public:
    explicit PlacedGeometry(const SpatialReference* geographic) : _srs(geographic) {}
    osg::MatrixTransform* root() const { return _root.get(); }
    void add(osg::Geometry* geometry, const std::vector<osg::Vec3d>& points);
    // Computes every vertex (again) and the transform; the bounding
    // rectangle of the points (degrees) comes back in out (w, s, e, n).
    void place(const MapNode* mapNode, const Altitude& altitude, double out[4] = nullptr);
    bool empty() const { return _parts.empty(); }

private:
    struct Part
    {
        osg::ref_ptr<osg::Geometry> geometry;
        std::vector<osg::Vec3d> points;
    };
    osg::ref_ptr<const SpatialReference> _srs;
    osg::ref_ptr<osg::MatrixTransform> _root = new osg::MatrixTransform();
    std::vector<Part> _parts;
};

// What labels and icons facing the screen share (place and track nodes):
// a quad of an image's pixel size centred on the origin, and the state that
// draws them last over the scene (blended, unlit, depth ignored).
osg::Geometry* iconQuad(osg::Image* image);
void setLabelState(osg::StateSet* stateSet);
// Whether a world point on or above the ground lies behind the globe's
// horizon seen from the eye (labels ignore the depth buffer).
bool behindHorizon(const osg::Vec3d& world, const osg::Vec3d& eye);

// World coordinates of a geographic point of srs.
osg::Vec3d toWorld(const SpatialReference* srs, double lon, double lat, double height);

} // namespace support
} // namespace Annotation
} // namespace earth

namespace earth {
namespace Features {
class Feature;
class GeometryCompilerOptions;
}
namespace Annotation {
namespace support {

// Builds the drawables of a feature in a style: points, lines and filled
// polygons, tessellated to the terrain when they follow it. The points
// come back in out; the altitude the caller places them with.
void compileFeature(const Features::Feature* feature, const Symbology::Style& style, const MapNode* mapNode,
                    const Features::GeometryCompilerOptions& options, PlacedGeometry& out);

// The orientation and scale of a model symbol: scale along the model's
// axes, then roll (about north), pitch (about east) and heading (about up).
osg::Matrixd modelMatrix(const Symbology::ModelSymbol& symbol);

// Longest segment (degrees) of geometry laid on the terrain of a map node.
double terrainGranularity(const MapNode* mapNode);

} // namespace support
} // namespace Annotation
} // namespace earth
