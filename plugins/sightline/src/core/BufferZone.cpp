/*
 * Grows a point, line or polygon by a distance in metres. The shape is carried from the map's
 * system into the UTM zone of its first vertex, buffered there, and the result carried back by a
 * recursive copy that covers parts and holes. Both versions are handed out together once every
 * step has worked. Plan area is computed separately, by cross products over the rings.
 */
#include "BufferZone.h"

#include <earth/SpatialReference.h>

#include <cmath>

namespace sightline {

using earth::Symbology::Geometry;

namespace {

// A copy of a geometry with every point (holes and parts too) transformed.
Geometry* transformed(const Geometry* g, const earth::SpatialReference* from, const earth::SpatialReference* to)
{
    if (g->getType() == Geometry::TYPE_MULTI) {
        auto* multi = new earth::Symbology::MultiGeometry();
        for (const auto& part : static_cast<const earth::Symbology::MultiGeometry*>(g)->getComponents()) {
            Geometry* t = transformed(part.get(), from, to);
            if (!t) {
                // Taking a reference and letting it go frees the collection and the parts already
                // added.
                osg::ref_ptr<Geometry> drop = multi;
                return nullptr;
            }
            multi->add(t);
        }
        return multi;
    }
    osg::ref_ptr<Geometry> copy = g->clone();
    // The point is passed as a temporary copy because p is also the output.
    for (osg::Vec3d& p : *copy)
        if (!from->transform(osg::Vec3d(p), to, p))
            return nullptr;
    if (copy->getType() == Geometry::TYPE_POLYGON)
        for (auto& hole : static_cast<earth::Symbology::Polygon*>(copy.get())->getHoles())
            for (osg::Vec3d& p : *hole)
                if (!from->transform(osg::Vec3d(p), to, p))
                    return nullptr;
    // Handed over without a reference held; the caller must put it in a ref_ptr or add it to a
    // parent.
    return copy.release();
}

double ringArea(const Geometry& ring)
{
    double twice = 0;
    for (size_t i = 0; i < ring.size(); ++i) {
        const osg::Vec3d& a = ring[i];
        const osg::Vec3d& b = ring[(i + 1) % ring.size()];
        // Twice the signed area: the square (0,0), (2,0), (2,2), (0,2) adds 0, 4, 4 and 0, so the
        // area is 4. The sign follows the winding, hence fabs at the end. A repeated closing point
        // adds nothing.
        twice += a.x() * b.y() - b.x() * a.y();
    }
    return std::fabs(twice) / 2.0;
}

} // namespace

double polygonArea(const Geometry* g)
{
    if (!g)
        return 0;
    if (g->getType() == Geometry::TYPE_MULTI) {
        double sum = 0;
        for (const auto& part : static_cast<const earth::Symbology::MultiGeometry*>(g)->getComponents())
            sum += polygonArea(part.get());
        return sum;
    }
    if (g->getType() != Geometry::TYPE_POLYGON && g->getType() != Geometry::TYPE_RING)
        return 0;
    // The polygon's own points are its outer ring; holes are kept apart.
    double area = ringArea(*g);
    if (g->getType() == Geometry::TYPE_POLYGON)
        for (const auto& hole : static_cast<const earth::Symbology::Polygon*>(g)->getHoles())
            area -= ringArea(*hole);
    return area;
}

bool bufferShape(BufferKind kind, const std::vector<osg::Vec3d>& shape, const earth::SpatialReference* mapSRS,
                 double distance, BufferResult& out)
{
    // Emptied first, so a failed call leaves no earlier result behind.
    out = BufferResult();
    const size_t need = kind == BufferKind::Point ? 1 : kind == BufferKind::Line ? 2 : 3;
    // Written as a negation so that a NaN distance is refused too.
    if (!mapSRS || shape.size() < need || !(distance > 0.0))
        return false;
    osg::ref_ptr<const earth::SpatialReference> utm = mapSRS->createUTMFromLonLat(shape[0].x(), shape[0].y());
    if (!utm.valid())
        return false;
    osg::ref_ptr<Geometry> input;
    if (kind == BufferKind::Point)
        input = new earth::Symbology::PointSet();
    else if (kind == BufferKind::Line)
        input = new earth::Symbology::LineString();
    else
        input = new earth::Symbology::Polygon();
    const size_t count = kind == BufferKind::Point ? 1 : shape.size();
    for (size_t i = 0; i < count; ++i) {
        osg::Vec3d p;
        if (!mapSRS->transform(shape[i], utm.get(), p))
            return false;
        input->push_back(p);
    }
    osg::ref_ptr<Geometry> zone;
    if (!input->buffer(distance, zone, earth::Symbology::BufferParameters()) || !zone.valid())
        return false;
    osg::ref_ptr<Geometry> geographic = transformed(zone.get(), utm.get(), mapSRS);
    if (!geographic.valid())
        return false;
    out.utm = zone;
    out.geographic = geographic;
    return true;
}

} // namespace sightline
