/*
 * Draws a circle, an arc or a pie slice around a geographic centre by computing its outline on the
 * globe and compiling it as a feature. The setters store a value and call rebuild, which discards
 * the drawing and makes it anew. Terrain changes take a cheaper path: onTerrainChanged only
 * computes the heights of the existing vertices again, with the style that rebuild kept.
 */
#include <earth/CircleNode.h>
#include <earth/FeatureNode.h>
#include <earth/GeoMath.h>
#include <earth/MapNode.h>

#include "AnnotationSupport.h"

#include <algorithm>
#include <cmath>

namespace earth {
namespace Annotation {

CircleNode::CircleNode() = default;

CircleNode::CircleNode(const GeoPoint& center, const Distance& radius, const Symbology::Style& style,
                       const Angle& arcStart, const Angle& arcEnd, bool pie)
{
    set(center, radius, style, arcStart, arcEnd, pie);
}

CircleNode::CircleNode(MapNode* mapNode, const GeoPoint& center, const Distance& radius, const Symbology::Style& style)
{
    // The map node is set first, so that the rebuild in set already has its terrain and reference
    // system.
    AnnotationNode::setMapNode(mapNode);
    set(center, radius, style);
}

CircleNode::~CircleNode() = default;

void CircleNode::set(const GeoPoint& center, const Distance& radius, const Symbology::Style& style,
                     const Angle& arcStart, const Angle& arcEnd, bool pie)
{
    _position = center;
    _radius = radius;
    _style = style;
    _arcStart = arcStart;
    _arcEnd = arcEnd;
    _pie = pie;
    rebuild();
}

void CircleNode::setRadius(const Distance& radius)
{
    _radius = radius;
    rebuild();
}

void CircleNode::setNumSegments(unsigned n)
{
    _numSegments = n;
    rebuild();
}

void CircleNode::setArcStart(const Angle& a)
{
    _arcStart = a;
    rebuild();
}

void CircleNode::setArcEnd(const Angle& a)
{
    _arcEnd = a;
    rebuild();
}

void CircleNode::setPie(bool pie)
{
    _pie = pie;
    rebuild();
}

void CircleNode::setPosition(const GeoPoint& center)
{
    _position = center;
    rebuild();
}

void CircleNode::rebuild()
{
    setDrawn(nullptr);
    _outline.clear();
    clearTerrainExtent();
    // Also gives a terrain-following node the one-point extent of its centre, which the outline's
    // rectangle replaces below.
    updateTransform(); // the centre's frame, for children and the position
    if (!_position.isValid())
        return;
    const SpatialReference* geo = geographicSRS();
    osg::Vec3d c;
    if (!_position.getSRS()->transform(_position.vec3d(), geo, c))
        return;
    // pixels and other non-lengths count as metres
    const double r = _radius.getUnits().isLinear() ? _radius.as(Units::METERS) : _radius.getValue();
    double a0 = _arcStart.as(Units::RADIANS), a1 = _arcEnd.as(Units::RADIANS);
    if (a1 < a0)
        std::swap(a0, a1);
    // The tolerance absorbs rounding in the conversion to radians, so that 0 to 360 degrees counts
    // as a full circle.
    const bool full = a1 - a0 >= 2.0 * M_PI - 1e-9;
    unsigned n = _numSegments;
    if (n == 0) // about one point every 2 degrees of arc, more for big circles
        n = static_cast<unsigned>(std::min(1024.0, std::max(24.0, 180.0 + r / 5000.0)));
    // The segment number is for a whole circle, and an arc gets its share: 180 segments and 91
    // degrees give 45.5, rounded up to 46 steps. At least two keep a tiny arc bent.
    const unsigned steps = std::max(2u, static_cast<unsigned>(std::ceil(n * (a1 - a0) / (2.0 * M_PI))));
    const double lat = osg::DegreesToRadians(c.y()), lon = osg::DegreesToRadians(c.x());
    // With the centre as first point, closing the polygon draws both straight sides of the slice.
    if (_pie && !full)
        _outline.push_back(c);
    // An arc needs its end point, hence one more than the steps; on a full circle that point would
    // repeat the first.
    for (unsigned i = 0; i < (full ? steps : steps + 1); ++i) {
        const double bearing = a0 + (a1 - a0) * i / steps;
        double la, lo;
        GeoMath::destination(lat, lon, bearing, r, la, lo);
        _outline.emplace_back(osg::RadiansToDegrees(lo), osg::RadiansToDegrees(la), c.z());
    }
    // a circle in a style with a line but no fill is an open arc unless closed
    osg::ref_ptr<Symbology::Geometry> geom;
    if (full || _pie)
        geom = new Symbology::Polygon();
    else
        geom = new Symbology::LineString();
    geom->insert(geom->end(), _outline.begin(), _outline.end());
    osg::ref_ptr<Features::Feature> feature = new Features::Feature(geom.get(), geo);
    Symbology::Style style = _style;
    support::Altitude altitude = support::Altitude::fromStyle(style);
    if (altitude.mode == support::Altitude::ABSOLUTE && _position.isRelative()) {
        // Changed on the local copy: _style stays as the user gave it, and a later rebuild decides
        // again from the position of that time.
        style.getOrCreate<Symbology::AltitudeSymbol>()->clamping() =
            Symbology::AltitudeSymbol::CLAMP_RELATIVE_TO_TERRAIN;
        altitude = support::Altitude::fromStyle(style);
    }
    // Kept for onTerrainChanged, which would get absolute heights from _style for a relative
    // position.
    _placedStyle = style;
    _placed.reset(new support::PlacedGeometry(geo));
    support::compileFeature(feature.get(), style, getMapNode(), Features::GeometryCompilerOptions(), *_placed);
    if (_placed->empty())
        return;
    double extent[4];
    _placed->place(getMapNode(), altitude, extent);
    if (altitude.followsTerrain())
        setTerrainExtent(extent[0], extent[1], extent[2], extent[3]);
    setDrawn(_placed->root());
}

// The outline's longitudes and latitudes do not change here, so the extent set by rebuild still
// holds.
void CircleNode::onTerrainChanged()
{
    if (_placed && !_placed->empty())
        _placed->place(getMapNode(), support::Altitude::fromStyle(_placedStyle));
}

} // namespace Annotation
} // namespace earth
