/*
 * Ties coordinates to the spatial reference they are measured in, as a single position with an
 * altitude mode or as a box of west, south, east and north edges. The projection work itself is
 * left to SpatialReference, and a result is stored only after that call succeeds. Extent tests
 * against another SRS reproject first and then compare edges as plain numbers. Failure shows as
 * false, 0.0 or an invalid object, so callers have to check before using a result.
 */
#include <earth/GeoData.h>

#include <osg/Matrixd>

#include <algorithm>
#include <sstream>

namespace earth {

const GeoPoint GeoPoint::INVALID;
const GeoExtent GeoExtent::INVALID;

GeoPoint::GeoPoint() = default;

GeoPoint::GeoPoint(const SpatialReference* srs, double x, double y, double z, const AltitudeMode& mode)
    : _srs(srs), _p(x, y, z), _mode(mode)
{
}

// Without a mode the height counts as relative, so this is a point at height 0 above the ground,
// not at absolute height 0.
GeoPoint::GeoPoint(const SpatialReference* srs, double x, double y)
    : _srs(srs), _p(x, y, 0.0), _mode(ALTMODE_RELATIVE)
{
}

GeoPoint::GeoPoint(const SpatialReference* srs, const osg::Vec3d& xyz, const AltitudeMode& mode)
    : _srs(srs), _p(xyz), _mode(mode)
{
}

GeoPoint::GeoPoint(const SpatialReference* srs, const osg::Vec3d& xyz)
    : _srs(srs), _p(xyz), _mode(ALTMODE_RELATIVE)
{
}

void GeoPoint::set(const SpatialReference* srs, double x, double y, double z, const AltitudeMode& mode)
{
    _srs = srs;
    _p.set(x, y, z);
    _mode = mode;
}

void GeoPoint::set(const SpatialReference* srs, const osg::Vec3d& xyz, const AltitudeMode& mode)
{
    set(srs, xyz.x(), xyz.y(), xyz.z(), mode);
}

// A failed transform returns the default-constructed point; use the bool overload to tell failure
// apart directly.
GeoPoint GeoPoint::transform(const SpatialReference* outSRS) const
{
    GeoPoint out;
    transform(outSRS, out);
    return out;
}

bool GeoPoint::transform(const SpatialReference* outSRS, GeoPoint& output) const
{
    if (!isValid() || !outSRS)
        return false;
    // The result goes to a local first: transformInPlace passes this very point as output, and a
    // failure must leave it unchanged.
    osg::Vec3d p;
    if (!_srs->transform(_p, outSRS, p))
        return false;
    output.set(outSRS, p, _mode);
    return true;
}

bool GeoPoint::transformInPlace(const SpatialReference* outSRS)
{
    return transform(outSRS, *this);
}

// World positions carry no ground reference, so the result is marked absolute. On failure the
// point keeps its old value.
bool GeoPoint::fromWorld(const SpatialReference* srs, const osg::Vec3d& world)
{
    if (!srs)
        return false;
    osg::Vec3d p;
    if (!srs->transformFromWorld(world, p))
        return false;
    set(srs, p, ALTMODE_ABSOLUTE);
    return true;
}

// The altitude mode plays no part here: z goes to the SRS as stored, whether it is absolute or
// relative.
bool GeoPoint::toWorld(osg::Vec3d& out_world) const
{
    return isValid() && _srs->transformToWorld(_p, out_world);
}

bool GeoPoint::createLocalToWorld(osg::Matrixd& out) const
{
    return isValid() && _srs->createLocalToWorld(_p, out);
}

bool GeoPoint::createWorldToLocal(osg::Matrixd& out) const
{
    return isValid() && _srs->createWorldToLocal(_p, out);
}

double GeoPoint::distanceTo(const GeoPoint& rhs) const
{
    osg::Vec3d a, b;
    if (!toWorld(a) || !rhs.toWorld(b))
        return 0.0;
    return (a - b).length();
}

// Two invalid points are equal, whatever they hold. Valid ones need exactly equal coordinates,
// with no tolerance, and the same mode.
bool GeoPoint::operator==(const GeoPoint& rhs) const
{
    if (!isValid() || !rhs.isValid())
        return isValid() == rhs.isValid();
    return _p == rhs._p && _mode == rhs._mode && _srs->isEquivalentTo(rhs._srs.get());
}

std::string GeoPoint::toString() const
{
    std::ostringstream s;
    s.precision(12);
    s << "x=" << x() << ", y=" << y() << ", z=" << z() << ", srs=" << (_srs ? _srs->getName() : std::string("none"));
    return s.str();
}

GeoExtent::GeoExtent() = default;

GeoExtent::GeoExtent(const SpatialReference* srs) : _srs(srs) {}

GeoExtent::GeoExtent(const SpatialReference* srs, double west, double south, double east, double north)
    : _srs(srs), _west(west), _south(south), _east(east), _north(north), _empty(false)
{
}

// Equal edges are allowed, so a single point is a valid extent. East below west is not: a box from
// 170 to -170 across the date line counts as invalid.
bool GeoExtent::isValid() const
{
    return _srs.valid() && !_empty && _east >= _west && _north >= _south;
}

bool GeoExtent::getCentroid(double& x, double& y) const
{
    if (!isValid())
        return false;
    x = 0.5 * (_west + _east);
    y = 0.5 * (_south + _north);
    return true;
}

GeoPoint GeoExtent::getCentroid() const
{
    double x = 0, y = 0;
    if (!getCentroid(x, y))
        return GeoPoint::INVALID;
    return GeoPoint(_srs.get(), x, y, 0.0, ALTMODE_ABSOLUTE);
}

// A null srs means that x and y are already in the extent's own SRS. Points on an edge are inside.
bool GeoExtent::contains(double x, double y, const SpatialReference* srs) const
{
    if (!isValid())
        return false;
    if (srs && !srs->isEquivalentTo(_srs.get())) {
        osg::Vec3d p;
        if (!srs->transform(osg::Vec3d(x, y, 0.0), _srs.get(), p))
            return false;
        x = p.x();
        y = p.y();
    }
    return x >= _west && x <= _east && y >= _south && y <= _north;
}

bool GeoExtent::contains(const GeoExtent& rhs) const
{
    if (!isValid() || !rhs.isValid())
        return false;
    GeoExtent r = rhs.getSRS()->isEquivalentTo(_srs.get()) ? rhs : rhs.transform(_srs.get());
    return r.isValid() && r._west >= _west && r._east <= _east && r._south >= _south && r._north <= _north;
}

bool GeoExtent::intersects(const GeoExtent& rhs) const
{
    if (!isValid() || !rhs.isValid())
        return false;
    GeoExtent r = rhs.getSRS()->isEquivalentTo(_srs.get()) ? rhs : rhs.transform(_srs.get());
    if (!r.isValid())
        return false;
    // Touching boxes intersect: 0..10 and 10..20 share the edge 10, and intersectionSameSRS then
    // gives a valid extent of zero width.
    return !(r._west > _east || r._east < _west || r._south > _north || r._north < _south);
}

// The caller must pass an extent in this SRS: intersects() reprojects, but the edges below are
// mixed as they stand.
GeoExtent GeoExtent::intersectionSameSRS(const GeoExtent& rhs) const
{
    if (!intersects(rhs))
        return INVALID;
    return GeoExtent(_srs.get(), std::max(_west, rhs._west), std::max(_south, rhs._south),
                     std::min(_east, rhs._east), std::min(_north, rhs._north));
}

void GeoExtent::expandToInclude(double x, double y)
{
    // The first point replaces the edges; taking min and max with the edges of an empty box would
    // drag those in.
    if (_empty) {
        _west = _east = x;
        _south = _north = y;
        _empty = false;
        return;
    }
    _west = std::min(_west, x);
    _east = std::max(_east, x);
    _south = std::min(_south, y);
    _north = std::max(_north, y);
}

void GeoExtent::expandToInclude(const GeoExtent& rhs)
{
    if (!rhs.isValid())
        return;
    GeoExtent r = (!_srs || rhs.getSRS()->isEquivalentTo(_srs.get())) ? rhs : rhs.transform(_srs.get());
    if (!r.isValid())
        return;
    // An extent without an SRS adopts that of the first extent added; without one it would stay
    // invalid.
    if (!_srs)
        _srs = rhs._srs;
    expandToInclude(r._west, r._south);
    expandToInclude(r._east, r._north);
}

// dx and dy are the total growth, half on each side: 0..10 with dx 2 becomes -1..11. Negative
// values shrink, and shrinking past zero size makes the extent invalid.
void GeoExtent::expand(double dx, double dy)
{
    _west -= dx / 2;
    _east += dx / 2;
    _south -= dy / 2;
    _north += dy / 2;
}

GeoExtent GeoExtent::transform(const SpatialReference* to) const
{
    if (!isValid() || !to)
        return INVALID;
    // Equivalent systems keep the exact edges and only take over the new SRS pointer, which avoids
    // rounding.
    if (to->isEquivalentTo(_srs.get()))
        return GeoExtent(to, _west, _south, _east, _north);
    double x0 = _west, y0 = _south, x1 = _east, y1 = _north;
    if (!_srs->transformExtentToMBR(to, x0, y0, x1, y1))
        return INVALID;
    return GeoExtent(to, x0, y0, x1, y1);
}

bool GeoExtent::operator==(const GeoExtent& rhs) const
{
    if (!isValid() && !rhs.isValid())
        return true;
    if (!isValid() || !rhs.isValid())
        return false;
    return _west == rhs._west && _south == rhs._south && _east == rhs._east && _north == rhs._north &&
           _srs->isEquivalentTo(rhs._srs.get());
}

std::string GeoExtent::toString() const
{
    std::ostringstream s;
    s.precision(12);
    s << "SW=" << _west << "," << _south << " NE=" << _east << "," << _north;
    return s.str();
}

} // namespace earth
