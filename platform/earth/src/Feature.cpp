/*
 * Holds a map feature, a geometry with its spatial reference, style and typed attributes, and
 * divides lines into shorter pieces. Setters tag an attribute with one type, and getters convert
 * on reading. Coordinates are read as being in _srs, so geometry and reference must change
 * together. tessellateLine stands apart and works on plain point lists.
 */
#include <earth/Feature.h>

#include <osg/CoordinateSystemNode>
#include <osg/Math>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <sstream>

namespace earth {
namespace Features {

using Symbology::Geometry;

// ---------------------------------------------------------- AttributeValue
std::string AttributeValue::getString() const
{
    // The classic locale fixes the decimal point as a dot, which from_chars in getDouble expects.
    // Fifteen digits print 0.1 as 0.1, without the tail that 17 would show.
    std::ostringstream s;
    s.imbue(std::locale::classic());
    switch (type) {
    case ATTRTYPE_STRING: return stringValue;
    case ATTRTYPE_DOUBLE: s.precision(15); s << doubleValue; return s.str();
    case ATTRTYPE_INT: s << intValue; return s.str();
    case ATTRTYPE_BOOL: return boolValue ? "true" : "false";
    default: return std::string();
    }
}

// Text is parsed from its first character: "12.5 m" gives 12.5, while a leading space, a plus sign
// or an out-of-range number gives the fallback.
double AttributeValue::getDouble(double fallback) const
{
    switch (type) {
    case ATTRTYPE_DOUBLE: return doubleValue;
    case ATTRTYPE_INT: return static_cast<double>(intValue);
    case ATTRTYPE_BOOL: return boolValue ? 1.0 : 0.0;
    case ATTRTYPE_STRING: {
        double v = fallback;
        const auto r = std::from_chars(stringValue.data(), stringValue.data() + stringValue.size(), v);
        return r.ec == std::errc() ? v : fallback;
    }
    default: return fallback;
    }
}

// Doubles are cut toward zero, so -2.7 gives -2. Text is read up to the first non-digit, so "3.9"
// gives 3.
long long AttributeValue::getInt(long long fallback) const
{
    switch (type) {
    case ATTRTYPE_INT: return intValue;
    case ATTRTYPE_DOUBLE: return static_cast<long long>(doubleValue);
    case ATTRTYPE_BOOL: return boolValue ? 1 : 0;
    case ATTRTYPE_STRING: {
        long long v = fallback;
        const auto r = std::from_chars(stringValue.data(), stringValue.data() + stringValue.size(), v);
        return r.ec == std::errc() ? v : fallback;
    }
    default: return fallback;
    }
}

// Text must match exactly, in lower case: "TRUE" gives the fallback.
bool AttributeValue::getBool(bool fallback) const
{
    switch (type) {
    case ATTRTYPE_BOOL: return boolValue;
    case ATTRTYPE_INT: return intValue != 0;
    case ATTRTYPE_DOUBLE: return doubleValue != 0.0;
    case ATTRTYPE_STRING:
        if (stringValue == "true" || stringValue == "1" || stringValue == "yes")
            return true;
        if (stringValue == "false" || stringValue == "0" || stringValue == "no")
            return false;
        return fallback;
    default: return fallback;
    }
}

// ----------------------------------------------------------------- Feature
Feature::Feature(Geometry* geom, const SpatialReference* srs, const Symbology::Style& style, FeatureID fid)
    : _fid(fid), _geom(geom), _srs(srs)
{
    if (!style.empty() || !style.getName().empty())
        _style = style;
}

// The geometry is cloned, so editing the copy leaves rhs alone, while the spatial reference is
// shared. The fresh osg::Referenced gives the copy its own reference count.
Feature::Feature(const Feature& rhs)
    : osg::Referenced(), _fid(rhs._fid), _geom(rhs._geom.valid() ? rhs._geom->clone() : nullptr), _srs(rhs._srs),
      _style(rhs._style), _geoInterp(rhs._geoInterp), _attrs(rhs._attrs)
{
}

// Creates the attribute or wipes the old one, so a change of type leaves no earlier value behind.
// The caller fills the field that matches type.
AttributeValue& Feature::reset(const std::string& name, AttributeType type)
{
    AttributeValue& a = _attrs[name];
    a = AttributeValue();
    a.type = type;
    return a;
}

void Feature::set(const std::string& name, const std::string& value)
{
    reset(name, ATTRTYPE_STRING).stringValue = value;
}

void Feature::set(const std::string& name, double value)
{
    reset(name, ATTRTYPE_DOUBLE).doubleValue = value;
}

void Feature::set(const std::string& name, long long value)
{
    reset(name, ATTRTYPE_INT).intValue = value;
}

void Feature::set(const std::string& name, bool value)
{
    reset(name, ATTRTYPE_BOOL).boolValue = value;
}

std::string Feature::getString(const std::string& name) const
{
    auto it = _attrs.find(name);
    return it == _attrs.end() ? std::string() : it->second.getString();
}

// The fallback serves both a missing name and a value that doesn't convert.
double Feature::getDouble(const std::string& name, double fallback) const
{
    auto it = _attrs.find(name);
    return it == _attrs.end() ? fallback : it->second.getDouble(fallback);
}

long long Feature::getInt(const std::string& name, long long fallback) const
{
    auto it = _attrs.find(name);
    return it == _attrs.end() ? fallback : it->second.getInt(fallback);
}

bool Feature::getBool(const std::string& name, bool fallback) const
{
    auto it = _attrs.find(name);
    return it == _attrs.end() ? fallback : it->second.getBool(fallback);
}

GeoExtent Feature::getExtent() const
{
    if (!_geom.valid() || !_srs.valid() || _geom->getTotalPointCount() == 0)
        return GeoExtent::INVALID;
    const Symbology::Bounds b = _geom->getBounds();
    return GeoExtent(_srs.get(), b.xMin(), b.yMin(), b.xMax(), b.yMax());
}

// One point that can't be transformed fails the call and leaves out untouched. A geometry without
// points writes an invalid sphere and returns false.
bool Feature::getWorldBound(osg::BoundingSphered& out) const
{
    if (!_geom.valid() || !_srs.valid())
        return false;
    osg::ref_ptr<osg::Vec3dArray> points = _geom->createVec3dArray();
    osg::BoundingSphered bs;
    for (const osg::Vec3d& p : *points) {
        osg::Vec3d world;
        if (!_srs->transformToWorld(p, world))
            return false;
        bs.expandBy(world);
    }
    out = bs;
    return bs.valid();
}

// Converts a clone and swaps it in only after all its parts succeed, so a failure leaves geometry
// and reference as they were, still matching.
bool Feature::transform(const SpatialReference* toSRS)
{
    if (!toSRS || !_srs.valid())
        return false;
    // No coordinates need to change in these cases, only the reference.
    if (!_geom.valid() || _srs->isEquivalentTo(toSRS)) {
        _srs = toSRS;
        return true;
    }
    osg::ref_ptr<Geometry> copy = _geom->clone();
    Symbology::GeometryIterator parts(copy.get(), true);
    while (parts.hasMore()) {
        Geometry* part = parts.next();
        std::vector<osg::Vec3d> points(part->begin(), part->end());
        if (!_srs->transform(points, toSRS))
            return false;
        std::copy(points.begin(), points.end(), part->begin());
    }
    _geom = copy;
    _srs = toSRS;
    return true;
}

// ------------------------------------------------------------ tessellation
void tessellateLine(const std::vector<osg::Vec3d>& points, bool closed, const SpatialReference* srs,
                    GeoInterpolation interp, unsigned parts, double maxSegmentMetres, std::vector<osg::Vec3d>& out)
{
    // points and out must be different vectors, since out is emptied before points is read.
    out.clear();
    if (points.empty())
        return;
    const bool geographic = srs && srs->isGeographic();
    const double radius = srs && srs->getEllipsoid() ? srs->getEllipsoid()->getRadiusEquator()
                                                     : GeoMath::WGS84_RADIUS_EQUATOR;
    const size_t n = points.size();
    // Three points give 3 segments closed and 2 open. Two points count as open, since closing them
    // would only retrace the line.
    const size_t segments = closed && n > 2 ? n : n - 1;
    out.reserve(n * std::max(1u, parts));
    for (size_t i = 0; i < segments; ++i) {
        const osg::Vec3d& a = points[i];
        const osg::Vec3d& b = points[(i + 1) % n];
        const double lat1 = osg::DegreesToRadians(a.y()), lon1 = osg::DegreesToRadians(a.x());
        const double lat2 = osg::DegreesToRadians(b.y()), lon2 = osg::DegreesToRadians(b.x());
        double length = 0.0;
        if (geographic)
            length = interp == GEOINTERP_RHUMB_LINE ? GeoMath::rhumbDistance(lat1, lon1, lat2, lon2, radius)
                                                    : GeoMath::distance(lat1, lon1, lat2, lon2, radius);
        else
            length = (b - a).length() * (srs ? Units::convert(srs->getUnits(), Units::METERS, 1.0) : 1.0);
        unsigned pieces = std::max(1u, parts);
        // parts is a minimum: 2500 m with a limit of 1000 needs 3 pieces, but parts = 5 keeps 5.
        if (maxSegmentMetres > 0.0)
            pieces = std::max(pieces, static_cast<unsigned>(std::ceil(length / maxSegmentMetres)));
        for (unsigned k = 0; k < pieces; ++k) {
            const double t = double(k) / pieces;
            osg::Vec3d p = a * (1.0 - t) + b * t;
            // Piece 0 keeps the input vertex exactly. Later points take x and y from the chosen
            // interpolation, while z stays linear between the ends.
            if (geographic && k > 0) {
                double lat, lon;
                if (interp == GEOINTERP_RHUMB_LINE)
                    GeoMath::rhumbInterpolate(lat1, lon1, lat2, lon2, t, lat, lon);
                else
                    GeoMath::interpolate(lat1, lon1, lat2, lon2, t, lat, lon);
                p.x() = osg::RadiansToDegrees(lon);
                p.y() = osg::RadiansToDegrees(lat);
            }
            out.push_back(p);
        }
    }
    // Segments write their start but not their end, so joints appear once and the last point is
    // added here. A single input point comes out as itself.
    out.push_back(closed && n > 2 ? points.front() : points.back());
}

} // namespace Features
} // namespace earth
