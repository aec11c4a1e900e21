// Geometry types and their GEOS operations through OGR.
#include <earth/Geometry.h>

#include "GdalSupport.h"
#include "OgrGeometry.h"

#include <osg/Notify>

#include <cpl_error.h>
#include <ogr_geometry.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace earth {
namespace Symbology {

// ------------------------------------------------------------------ Bounds
Bounds::Bounds(double xmin, double ymin, double xmax, double ymax)
    : osg::BoundingBoxImpl<osg::Vec3d>(xmin, ymin, 0.0, xmax, ymax, 0.0)
{
}

// Heights are ignored and the edges belong to the box; an unset box contains nothing.
bool Bounds::contains(double x, double y) const
{
    return isValid() && x >= xMin() && x <= xMax() && y >= yMin() && y <= yMax();
}

bool Bounds::intersects2d(const Bounds& rhs) const
{
    return isValid() && rhs.isValid() && xMin() <= rhs.xMax() && rhs.xMin() <= xMax() && yMin() <= rhs.yMax() &&
           rhs.yMin() <= yMax();
}

// ---------------------------------------------------------------- Geometry
Geometry::Geometry(const osg::Vec3dArray* toCopy)
{
    // A null array gives an empty geometry, which cloneAs and create rely on.
    if (toCopy)
        assign(toCopy->begin(), toCopy->end());
}

std::string Geometry::toString(Type t)
{
    switch (t) {
    case TYPE_POINTSET: return "PointSet";
    case TYPE_LINESTRING: return "LineString";
    case TYPE_RING: return "Ring";
    case TYPE_POLYGON: return "Polygon";
    case TYPE_MULTI: return "MultiGeometry";
    default: return "Unknown";
    }
}

// The new object has no owner yet, so the caller must put it in a ref_ptr. Multi and unknown types
// give null.
Geometry* Geometry::create(Type type, const osg::Vec3dArray* toCopy)
{
    switch (type) {
    case TYPE_POINTSET: return new PointSet(toCopy);
    case TYPE_LINESTRING: return new LineString(toCopy);
    case TYPE_RING: return new Ring(toCopy);
    case TYPE_POLYGON: return new Polygon(toCopy);
    default: return nullptr;
    }
}

// Copies all points as one flat list: a polygon of 4 points with a 4-point hole becomes a single
// line of 8. Asking for a multi type gives null.
Geometry* Geometry::cloneAs(Type newType) const
{
    osg::ref_ptr<osg::Vec3dArray> points = createVec3dArray();
    return create(newType, points.get());
}

// Covers the geometry's own points; a polygon's holes are not visited, as they lie inside its
// outer ring. No points give an invalid box.
Bounds Geometry::getBounds() const
{
    Bounds b;
    for (const osg::Vec3d& p : *this)
        b.expandBy(p);
    return b;
}

// The least number of points per type. Rings need only 3 because the closing point is implied, not
// stored. Collections have their own version.
bool Geometry::isValid() const
{
    switch (getType()) {
    case TYPE_POINTSET: return !empty();
    case TYPE_LINESTRING: return size() >= 2;
    case TYPE_RING:
    case TYPE_POLYGON: return size() >= 3;
    default: return false;
    }
}

osg::Vec3dArray* Geometry::createVec3dArray() const
{
    osg::Vec3dArray* out = new osg::Vec3dArray();
    out->reserve(getTotalPointCount());
    // Walks parts and holes alike, so the array matches the reserved total. The cast is needed
    // because the iterator takes a non-const pointer; the parts are only read.
    GeometryIterator parts(const_cast<Geometry*>(this), true);
    while (parts.hasMore()) {
        const Geometry* g = parts.next();
        out->insert(out->end(), g->begin(), g->end());
    }
    return out;
}

// Narrows to float: at earth-sized coordinates of some 6 million metres, neighbouring values are
// half a metre apart, so subtract a local origin first where that matters.
osg::Vec3Array* Geometry::createVec3fArray() const
{
    osg::ref_ptr<osg::Vec3dArray> d = createVec3dArray();
    osg::Vec3Array* out = new osg::Vec3Array();
    out->reserve(d->size());
    for (const osg::Vec3d& p : *d)
        out->push_back(osg::Vec3(p));
    return out;
}

double Geometry::getLength() const
{
    double total = 0.0;
    for (size_t i = 1; i < size(); ++i)
        total += ((*this)[i] - (*this)[i - 1]).length();
    return total;
}

// Points and lines have no winding, so rewind() leaves them alone; Ring overrides this.
Geometry::Orientation Geometry::getOrientation() const
{
    return ORIENTATION_DEGENERATE;
}

void Geometry::rewind(Orientation orientation)
{
    const Orientation current = getOrientation();
    if (current != ORIENTATION_DEGENERATE && orientation != ORIENTATION_DEGENERATE && current != orientation)
        std::reverse(begin(), end());
}

// Drops only neighbours that are exactly equal: A, A, B, A becomes A, B, A. A ring's repeated
// closing point therefore stays; open() removes that.
void Geometry::removeDuplicates()
{
    erase(std::unique(begin(), end()), end());
}

// -------------------------------------------------------------------- Ring
double Ring::getLength() const
{
    if (size() < 2)
        return 0.0;
    // Adds the implied closing segment. If the first point is stored again at the end, that
    // segment has length 0 and nothing is counted twice.
    return Geometry::getLength() + (front() - back()).length();
}

// Shoelace sum over x and y, positive for counter-clockwise. The unit square from (0,0) over (1,0)
// gives 0 + 1 + 1 + 0 = 2, halved to 1. A repeated closing point adds 0.
double Ring::getSignedArea2D() const
{
    double twice = 0.0;
    for (size_t i = 0, n = size(); i < n; ++i) {
        const osg::Vec3d& a = (*this)[i];
        const osg::Vec3d& b = (*this)[(i + 1) % n];
        twice += a.x() * b.y() - b.x() * a.y();
    }
    return twice / 2.0;
}

Geometry::Orientation Ring::getOrientation() const
{
    const double a = getSignedArea2D();
    return a > 0 ? ORIENTATION_CCW : (a < 0 ? ORIENTATION_CW : ORIENTATION_DEGENERATE);
}

// Counts how often a ray towards greater x crosses the ring; an odd count means inside. For an
// empty ring n - 1 wraps round, but the loop does not run.
bool Ring::contains2D(double x, double y) const
{
    bool inside = false;
    for (size_t i = 0, n = size(), j = n - 1; i < n; j = i++) {
        const osg::Vec3d& a = (*this)[i];
        const osg::Vec3d& b = (*this)[j];
        // on the edge counts as inside
        const double cross = (b.x() - a.x()) * (y - a.y()) - (b.y() - a.y()) * (x - a.x());
        // A near-zero cross product only says that the point is on the edge's endless line; the
        // range checks keep it between the end points.
        if (std::fabs(cross) < 1e-12 && x >= std::min(a.x(), b.x()) && x <= std::max(a.x(), b.x()) &&
            y >= std::min(a.y(), b.y()) && y <= std::max(a.y(), b.y()))
            return true;
        // Comparing with > at both ends counts a shared corner once and skips level edges, so the
        // division never meets a zero height difference.
        if ((a.y() > y) != (b.y() > y) && x < (b.x() - a.x()) * (y - a.y()) / (b.y() - a.y()) + a.x())
            inside = !inside;
    }
    return inside;
}

// True when the last point repeats the first, which is the state that open() removes.
bool Ring::isOpen() const
{
    return size() > 1 && front() == back();
}

void Ring::open()
{
    // Loops because the first point may be repeated more than once: A, B, C, A, A becomes A, B, C.
    // One point is left at the least.
    while (isOpen())
        pop_back();
}

// ----------------------------------------------------------------- Polygon
Polygon::Polygon(const Polygon& rhs) : Ring(rhs)
{
    // Holes are copied, not shared, so changing the copy's holes leaves the source as it was.
    for (const auto& hole : rhs._holes)
        _holes.push_back(new Ring(*hole));
}

int Polygon::getTotalPointCount() const
{
    int n = static_cast<int>(size());
    for (const auto& hole : _holes)
        n += hole->getTotalPointCount();
    return n;
}

bool Polygon::isValid() const
{
    if (size() < 3)
        return false;
    for (const auto& hole : _holes)
        if (!hole->isValid())
            return false;
    return true;
}

// The whole boundary: the outer ring plus the ring of every hole.
double Polygon::getLength() const
{
    double total = Ring::getLength();
    for (const auto& hole : _holes)
        total += hole->getLength();
    return total;
}

bool Polygon::contains2D(double x, double y) const
{
    if (!Ring::contains2D(x, y))
        return false;
    // Ring counts its edge as inside, so a point exactly on a hole's edge is outside the polygon,
    // while one on the outer edge is inside.
    for (const auto& hole : _holes)
        if (hole->contains2D(x, y))
            return false;
    return true;
}

void Polygon::rewind(Orientation orientation)
{
    Ring::rewind(orientation);
    // holes run the other way round
    const Orientation holeOrientation = orientation == ORIENTATION_CCW ? ORIENTATION_CW : ORIENTATION_CCW;
    for (auto& hole : _holes)
        hole->rewind(holeOrientation);
}

// ----------------------------------------------------------- MultiGeometry
MultiGeometry::MultiGeometry(const MultiGeometry& rhs) : Geometry(rhs)
{
    // Each part is cloned by its own type, so the two collections share no parts.
    for (const auto& part : rhs._parts)
        _parts.push_back(part->clone());
}

// Looks only at the first part, going down through nested collections. Parts may be mixed, so
// check them all before relying on it, as toOGR does.
Geometry::Type MultiGeometry::getComponentType() const
{
    return _parts.empty() ? TYPE_UNKNOWN : _parts.front()->getComponentType();
}

int MultiGeometry::getTotalPointCount() const
{
    int n = 0;
    for (const auto& part : _parts)
        n += part->getTotalPointCount();
    return n;
}

// Adds up the parts' own counts, so a nested collection counts for what it holds.
unsigned MultiGeometry::getNumGeometries() const
{
    unsigned n = 0;
    for (const auto& part : _parts)
        n += part->getNumGeometries();
    return n;
}

Bounds MultiGeometry::getBounds() const
{
    Bounds b;
    for (const auto& part : _parts)
        b.expandBy(part->getBounds());
    return b;
}

// One bad part makes the whole collection invalid, and buffer, intersects, crop and geometryToWKT
// then refuse it.
bool MultiGeometry::isValid() const
{
    if (_parts.empty())
        return false;
    for (const auto& part : _parts)
        if (!part->isValid())
            return false;
    return true;
}

double MultiGeometry::getLength() const
{
    double total = 0.0;
    for (const auto& part : _parts)
        total += part->getLength();
    return total;
}

void MultiGeometry::rewind(Orientation orientation)
{
    for (auto& part : _parts)
        part->rewind(orientation);
}

// -------------------------------------------------------- GeometryIterator
namespace {
// Lists the parts depth first, each polygon directly followed by its holes when these are wanted.
// Collections themselves are left out. The pointers are not owned, so the geometry must outlive
// the list.
void collectParts(Geometry* g, bool holes, std::vector<Geometry*>& out)
{
    if (!g)
        return;
    if (g->getType() == Geometry::TYPE_MULTI) {
        for (auto& part : static_cast<MultiGeometry*>(g)->getComponents())
            collectParts(part.get(), holes, out);
        return;
    }
    out.push_back(g);
    if (holes && g->getType() == Geometry::TYPE_POLYGON)
        for (auto& hole : static_cast<Polygon*>(g)->getHoles())
            out.push_back(hole.get());
}
} // namespace

// The list is made once, here: parts added to the geometry later are not visited.
GeometryIterator::GeometryIterator(Geometry* geom, bool holes)
{
    collectParts(geom, holes, _parts);
}

// ---------------------------------------------------------- OGR and GEOS
namespace ogr {
OGRGeometryPtr ogrPtr(OGRGeometry* g)
{
    // GDAL's factory does the deleting, so an object goes back to the heap that GDAL took it from.
    return OGRGeometryPtr(g, [](OGRGeometry* p) { OGRGeometryFactory::destroyGeometry(p); });
}
} // namespace ogr

namespace {
using ogr::ogrPtr;
using ogr::OGRGeometryPtr;

using gdal::QuietErrors;

void addPoints(const Geometry& g, OGRSimpleCurve* curve, bool close)
{
    for (const osg::Vec3d& p : g)
        curve->addPoint(p.x(), p.y(), p.z());
    // OGR rings need the first point again at the end, while ours leave it out: 3 corners become 4
    // points. A ring that already repeats it gets no second copy.
    if (close && !g.empty() && g.front() != g.back())
        curve->addPoint(g.front().x(), g.front().y(), g.front().z());
}

} // namespace

// g must not be null. The caller owns the result and usually wraps it with ogrPtr; an unknown type
// gives null.
OGRGeometry* ogr::toOGR(const Geometry* g)
{
    switch (g->getType()) {
    case Geometry::TYPE_POINTSET: {
        if (g->size() == 1)
            return new OGRPoint(g->front().x(), g->front().y(), g->front().z());
        OGRMultiPoint* mp = new OGRMultiPoint();
        for (const osg::Vec3d& p : *g)
            mp->addGeometryDirectly(new OGRPoint(p.x(), p.y(), p.z()));
        return mp;
    }
    case Geometry::TYPE_LINESTRING: {
        OGRLineString* ls = new OGRLineString();
        addPoints(*g, ls, false);
        return ls;
    }
    case Geometry::TYPE_RING: { // a closed line
        OGRLineString* ls = new OGRLineString();
        addPoints(*g, ls, true);
        return ls;
    }
    case Geometry::TYPE_POLYGON: {
        OGRPolygon* poly = new OGRPolygon();
        OGRLinearRing* outer = new OGRLinearRing();
        addPoints(*g, outer, true);
        // The polygon takes ownership of the ring. The first ring added becomes the exterior, so
        // the holes have to follow it.
        poly->addRingDirectly(outer);
        for (const auto& hole : static_cast<const Polygon*>(g)->getHoles()) {
            OGRLinearRing* r = new OGRLinearRing();
            addPoints(*hole, r, true);
            poly->addRingDirectly(r);
        }
        return poly;
    }
    case Geometry::TYPE_MULTI: {
        const GeometryCollection& parts = static_cast<const MultiGeometry*>(g)->getComponents();
        const Geometry::Type t = g->getComponentType();
        bool same = true;
        // A nested collection has type multi while t is the type found inside it, so it makes same
        // false and leads to the general collection.
        for (const auto& p : parts)
            same = same && p->getType() == t;
        OGRGeometryCollection* c = nullptr;
        // The typed collections accept only their own kind of member, so mixed parts, and rings
        // too, go into the general one.
        if (same && t == Geometry::TYPE_POLYGON)
            c = new OGRMultiPolygon();
        else if (same && t == Geometry::TYPE_LINESTRING)
            c = new OGRMultiLineString();
        else
            c = new OGRGeometryCollection();
        for (const auto& p : parts) {
            if (p->getType() == Geometry::TYPE_POINTSET) {
                for (const osg::Vec3d& v : *p) // a point set inside a collection: its points
                    c->addGeometryDirectly(new OGRPoint(v.x(), v.y(), v.z()));
                continue;
            }
            c->addGeometryDirectly(toOGR(p.get()));
        }
        return c;
    }
    default: return nullptr;
    }
}

namespace {
using ogr::toOGR;

// 2D when every height is 0, so WKT and GEOS see plain planar data.
OGRGeometry* toOGRFlat(const Geometry* g)
{
    OGRGeometry* out = toOGR(g);
    if (!out)
        return nullptr;
    osg::ref_ptr<osg::Vec3dArray> all = g->createVec3dArray();
    // OGR points made with a z are 3D even when it is 0. One height other than 0 keeps the whole
    // geometry 3D.
    if (std::all_of(all->begin(), all->end(), [](const osg::Vec3d& p) { return p.z() == 0.0; }))
        out->flattenTo2D();
    return out;
}

void readPoints(const OGRSimpleCurve* c, Geometry& out, bool dropClosing)
{
    const int n = c->getNumPoints();
    out.reserve(out.size() + n);
    for (int i = 0; i < n; ++i)
        out.push_back(osg::Vec3d(c->getX(i), c->getY(i), c->getZ(i)));
    // Turns OGR's closed ring back into ours, the reverse of addPoints. Lines keep their last
    // point, as for them a closed shape has meaning.
    if (dropClosing && out.size() > 1 && out.front() == out.back())
        out.pop_back();
}

} // namespace

// The result has no owner yet. Null stands for null or empty input and for unsupported types, so
// the outcome of a failed OGR call can be passed in directly.
Geometry* ogr::fromOGR(const OGRGeometry* g)
{
    if (!g || g->IsEmpty())
        return nullptr;
    // Arcs are replaced by short straight segments first. The copy must stay owned until the
    // recursive call has read it.
    if (g->hasCurveGeometry()) {
        OGRGeometryPtr linear = ogrPtr(g->getLinearGeometry());
        return fromOGR(linear.get());
    }
    // Flattening the type code removes its Z and M variants, so each case serves 2D and 3D data.
    switch (wkbFlatten(g->getGeometryType())) {
    case wkbPoint: {
        const OGRPoint* p = g->toPoint();
        PointSet* ps = new PointSet();
        ps->push_back(osg::Vec3d(p->getX(), p->getY(), p->getZ()));
        return ps;
    }
    // Becomes one point set, not a collection, which mirrors what toOGR does with several points.
    case wkbMultiPoint: {
        PointSet* ps = new PointSet();
        for (const OGRPoint* p : *g->toMultiPoint())
            ps->push_back(osg::Vec3d(p->getX(), p->getY(), p->getZ()));
        return ps;
    }
    case wkbLineString: {
        LineString* ls = new LineString();
        readPoints(g->toLineString(), *ls, false);
        return ls;
    }
    case wkbPolygon: {
        const OGRPolygon* poly = g->toPolygon();
        if (!poly->getExteriorRing())
            return nullptr;
        Polygon* out = new Polygon();
        readPoints(poly->getExteriorRing(), *out, true);
        for (int i = 0; i < poly->getNumInteriorRings(); ++i) {
            osg::ref_ptr<Ring> hole = new Ring();
            readPoints(poly->getInteriorRing(i), *hole, true);
            out->getHoles().push_back(hole);
        }
        return out;
    }
    case wkbMultiLineString:
    case wkbMultiPolygon:
    case wkbGeometryCollection: {
        MultiGeometry* m = new MultiGeometry();
        for (const OGRGeometry* part : *g->toGeometryCollection())
            m->add(fromOGR(part));
        // Nothing readable inside counts as no geometry; the ref_ptr frees the unused collection
        // on return.
        if (m->getComponents().empty()) {
            osg::ref_ptr<MultiGeometry> drop = m;
            return nullptr;
        }
        return m;
    }
    default: return nullptr;
    }
}

using ogr::fromOGR;

bool Geometry::buffer(double distance, osg::ref_ptr<Geometry>& output, const BufferParameters& bp) const
{
    // Unsupported styles are refused rather than replaced by round ones. Here and on every later
    // failure output stays untouched.
    if ((bp._capStyle != BufferParameters::CAP_DEFAULT && bp._capStyle != BufferParameters::CAP_ROUND) ||
        bp._joinStyle != BufferParameters::JOIN_ROUND || bp._singleSided) {
        OSG_WARN << "earth: buffer: only round caps and joins on both sides are supported" << std::endl;
        return false;
    }
    if (!isValid())
        return false;
    // Must be created before the GDAL calls and live until the message is written, since it clears
    // old errors and keeps new ones.
    QuietErrors errors;
    OGRGeometryPtr in = ogrPtr(toOGRFlat(this));
    if (!in)
        return false;
    // The second argument is the number of segments per quarter circle, so the fallback of 8 draws
    // a full circle with 32. The distance is in the unit of the coordinates.
    OGRGeometryPtr out = ogrPtr(in->Buffer(distance, bp._cornerSegs > 0 ? bp._cornerSegs : 8));
    osg::ref_ptr<Geometry> result = fromOGR(out.get());
    // Also reached when a negative distance shrinks a polygon to nothing, since an empty result
    // reads as null.
    if (!result.valid()) {
        OSG_WARN << "earth: buffer of a " << toString(getType()) << " failed"
                 << (errors.text().empty() ? std::string() : ": " + errors.text()) << std::endl;
        return false;
    }
    output = result;
    return true;
}

// A planar test in x and y; both geometries must use the same coordinates. Merely touching counts
// as intersecting.
bool Geometry::intersects(const Geometry* other) const
{
    if (!other || !isValid() || !other->isValid())
        return false;
    QuietErrors errors;
    OGRGeometryPtr a = ogrPtr(toOGRFlat(this));
    OGRGeometryPtr b = ogrPtr(toOGRFlat(other));
    return a && b && a->Intersects(b.get());
}

bool Geometry::crop(const Bounds& bounds, osg::ref_ptr<Geometry>& output) const
{
    if (!isValid() || !bounds.isValid())
        return false;
    QuietErrors errors;
    // Uses toOGR, not the flat variant, so the heights of the input are not dropped beforehand.
    OGRGeometryPtr in = ogrPtr(toOGR(this));
    OGRLinearRing* ring = new OGRLinearRing();
    ring->addPoint(bounds.xMin(), bounds.yMin());
    ring->addPoint(bounds.xMax(), bounds.yMin());
    ring->addPoint(bounds.xMax(), bounds.yMax());
    ring->addPoint(bounds.xMin(), bounds.yMax());
    ring->addPoint(bounds.xMin(), bounds.yMin());
    OGRPolygon box;
    // The box on the stack now owns the ring and frees it, so the ring must not be deleted here.
    box.addRingDirectly(ring);
    if (!in || !in->Intersects(&box))
        return false;
    OGRGeometryPtr out = ogrPtr(in->Intersection(&box));
    // Dimensions are 2 for areas, 1 for lines and 0 for points: a polygon that shares only an edge
    // with the rectangle yields a line, 1 < 2, and is refused.
    if (!out || out->IsEmpty() || out->getDimension() < in->getDimension())
        return false; // an area or a line that only touches the rectangle's edge
    osg::ref_ptr<Geometry> result = fromOGR(out.get());
    if (!result.valid() || !result->isValid())
        return false;
    output = result;
    return true;
}

// The caller takes ownership. Null means unreadable text, which is logged, or an empty geometry
// such as "POINT EMPTY", which is not.
Geometry* GeometryUtils::geometryFromWKT(const std::string& wkt)
{
    QuietErrors errors;
    OGRGeometry* g = nullptr;
    const char* text = wkt.c_str();
    if (OGRGeometryFactory::createFromWkt(text, nullptr, &g) != OGRERR_NONE || !g) {
        OSG_WARN << "earth: not readable as WKT: \"" << wkt.substr(0, 80) << "\"" << std::endl;
        return nullptr;
    }
    // The factory hands over ownership of g; the wrapper frees it once fromOGR has copied the
    // points.
    OGRGeometryPtr owned = ogrPtr(g);
    return fromOGR(g);
}

std::string GeometryUtils::geometryToWKT(const Geometry* geometry)
{
    if (!geometry || !geometry->isValid())
        return std::string();
    QuietErrors errors;
    OGRGeometryPtr g = ogrPtr(toOGRFlat(geometry));
    char* text = nullptr;
    // The ISO variant marks 3D data with a Z after the type name; geometry with all heights 0 was
    // flattened and is written without it.
    if (!g || g->exportToWkt(&text, wkbVariantIso) != OGRERR_NONE || !text)
        return std::string();
    std::string out(text);
    // GDAL allocated the text, so its own free function must release it, after the copy is made.
    CPLFree(text);
    return out;
}

} // namespace Symbology
} // namespace earth
