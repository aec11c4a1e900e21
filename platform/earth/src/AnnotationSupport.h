// What the annotations share: heights against the drawn terrain, the depth
// offset that keeps draped geometry in front of the ground it lies on, and
// geometry whose vertices are geographic points placed again when the
// terrain under them gets finer.
#pragma once

#include <earth/GeoData.h>
#include <earth/GeoMath.h>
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
    // Adds points at the end of a placed part drawn as one strip or set of
    // points: its arrays grow, in the frame it was placed in; out (w, s, e,
    // n) grows by them. Costs what the points added cost.
    void append(size_t part, const std::vector<osg::Vec3d>& points, const MapNode* mapNode, const Altitude& altitude,
                double out[4]);
    bool empty() const { return _parts.empty(); }
    size_t size() const { return _parts.size(); }

private:
    struct Part
    {
        osg::ref_ptr<osg::Geometry> geometry;
        std::vector<osg::Vec3d> points;
    };
    osg::ref_ptr<const SpatialReference> _srs;
    osg::ref_ptr<osg::MatrixTransform> _root = new osg::MatrixTransform();
    osg::Vec3d _centre; // of the local frame, in world coordinates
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
namespace Symbology {
class Geometry;
}
namespace Annotation {
namespace support {

// How the one line of a feature was drawn, so that points added at its end
// are drawn as a whole rebuild would draw them: tessellated alike and put
// at the end of the same strip.
struct GrowableLine
{
    bool grows = false;                            // the feature is one open line, drawn as one strip
    const Symbology::Geometry* source = nullptr;   // the feature's geometry drawn
    osg::ref_ptr<const SpatialReference> from, to; // the feature's system, the one drawn in
    GeoInterpolation interp = GEOINTERP_GREAT_CIRCLE;
    unsigned parts = 0;
    double maxMetres = 0.0;
    Altitude altitude;      // placed with
    size_t part = 0;        // of the placed geometry
    size_t points = 0;      // of the feature drawn
    osg::Vec3d last;        // the last of them, as the feature gave it
    double extent[4] = {0}; // w, s, e, n of what is drawn (degrees)

    // What to draw for the feature's points `run`, the last one drawn
    // followed by the new ones: in the system drawn in, tessellated,
    // without the point already drawn. False for a point outside the system.
    bool tessellate(std::vector<osg::Vec3d> run, std::vector<osg::Vec3d>& out) const;
};

// Builds the drawables of a feature in a style: points, lines and filled
// polygons, tessellated to the terrain when they follow it. The points
// come back in out; the altitude the caller places them with. How a
// feature that is one open line was drawn comes back in `line` (when given).
void compileFeature(const Features::Feature* feature, const Symbology::Style& style, const MapNode* mapNode,
                    const Features::GeometryCompilerOptions& options, PlacedGeometry& out,
                    GrowableLine* line = nullptr);

// The orientation and scale of a model symbol: scale along the model's
// axes, then roll (about north), pitch (about east) and heading (about up).
osg::Matrixd modelMatrix(const Symbology::ModelSymbol& symbol);

// Longest segment (degrees) of geometry laid on the terrain of a map node.
double terrainGranularity(const MapNode* mapNode);

} // namespace support
} // namespace Annotation
} // namespace earth
