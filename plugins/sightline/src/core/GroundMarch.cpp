/*
 * Finds where rays first meet the ground by comparing heights in the ground's own coordinates.
 * walkGround cuts the rays into knots, converts them in one call and gives each ray's knots to
 * firstHit, which compares ground and ray along the spans. Heights come from the terrain engine or
 * from a grid in memory. Where both ends of a span share a lattice, the ray is tested at its
 * crossings with the triangle edges; elsewhere it is stepped and the hit narrowed by halving. The
 * last functions find the terrain node and cast rays past a chosen node.
 */
#include "GroundMarch.h"

#include <earth/Map.h>
#include <earth/SpatialReference.h>
#include <earth/TerrainEngineNode.h>

#include <scenehub/CommandHandler.h>

#include <osg/CoordinateSystemNode>
#include <osg/Math>
#include <osgUtil/IntersectionVisitor>

#include <algorithm>
#include <cmath>

namespace sightline {

namespace {

class TerrainField : public GroundField
{
public:
    // A tile side with n samples has n - 1 cells, and at least 1 is kept for a single sample. The
    // engine must have a map with a spatial reference, which terrainField checks beforehand.
    explicit TerrainField(const earth::TerrainEngineNode* engine)
        : m_engine(engine), m_ellipsoid(engine->getMap()->getSRS()->getEllipsoid()),
          m_cells(std::max(1u, engine->getSamples() - 1))
    {
    }

    bool toFrame(std::vector<osg::Vec3d>& points) const override
    {
        for (size_t i = 0; i < points.size(); ++i) {
            // The frame is longitude and latitude in degrees and height above the ellipsoid. After
            // a point at 179.9, a longitude of -179.9 becomes 180.1, so interpolating between the
            // two does not run round the globe.
            osg::Vec3d& p = points[i];
            double lat, lon, h;
            m_ellipsoid->convertXYZToLatLongHeight(p.x(), p.y(), p.z(), lat, lon, h);
            p.set(osg::RadiansToDegrees(lon), osg::RadiansToDegrees(lat), h);
            // longitudes kept continuous along the ray (getHeight wraps them)
            if (i > 0)
                p.x() += 360.0 * std::round((points[i - 1].x() - p.x()) / 360.0);
        }
        return true;
    }

    bool height(double lon, double lat, double& h) const override { return m_engine->getHeight(lon, lat, h); }

    double spacing(double lon, double lat) const override
    {
        double h;
        unsigned lod = 0;
        if (!m_engine->getHeight(lon, lat, h, &lod))
            return kKnotSpacing;
        // a cell's narrower side: degrees of longitude shrink with latitude
        const double degrees = 180.0 / double(1u << lod) / m_cells;
        // Latitude is capped at 89.9 to keep the cosine off zero at the poles.
        const double metres = degrees * (osg::PI / 180.0) * m_ellipsoid->getRadiusEquator() *
                              std::cos(osg::DegreesToRadians(std::min(std::fabs(lat), 89.9)));
        // The floor bounds the number of steps firstHit takes in a span.
        return std::max(metres, 0.05);
    }

    bool lattice(double lon, double lat, Lattice& out) const override
    {
        double h;
        unsigned lod = 0;
        if (!m_engine->getHeight(lon, lat, h, &lod))
            return false;
        // the tiles' rows and columns run from 180 W and 90 S; each cell is
        // split where its u and v fractions are equal
        const double degrees = 180.0 / double(1u << lod) / m_cells;
        // At level 3 with 17 samples a cell is 180 / 8 / 16 = 1.40625 degrees. The diagonal -1
        // makes u - v whole along the split.
        out = Lattice{-180.0, -90.0, degrees, degrees, -1};
        return true;
    }

    unsigned revision() const override { return m_engine->getNumTilesCreated(); }

private:
    osg::ref_ptr<const earth::TerrainEngineNode> m_engine;
    const osg::EllipsoidModel* m_ellipsoid;
    unsigned m_cells;
};

} // namespace

osg::ref_ptr<GroundField> terrainField(const earth::TerrainEngineNode* engine)
{
    if (!engine || !engine->getMap() || !engine->getMap()->getSRS())
        return nullptr;
    return new TerrainField(engine);
}

// The heights are stored row by row from the north, cols * rows of them; at least two columns and
// two rows are needed to form a cell.
GridField::GridField(std::vector<float> heights, int cols, int rows, double west, double north, double cell,
                     const earth::SpatialReference* system, const earth::SpatialReference* geo)
    : m_z(std::move(heights)), m_cols(cols), m_rows(rows), m_west(west), m_north(north), m_cell(cell),
      m_system(system), m_geo(geo)
{
}

GridField::~GridField() = default;

bool GridField::toFrame(std::vector<osg::Vec3d>& points) const
{
    // A failure part way leaves the points half converted, so the caller must discard them.
    for (osg::Vec3d& p : points) {
        osg::Vec3d geo;
        if (!m_geo->transformFromWorld(p, geo))
            return false;
        p = geo;
    }
    return m_geo->transform(points, m_system.get());
}

bool GridField::height(double x, double y, double& h) const
{
    // vertices at the cell centres
    const double u = (x - m_west) / m_cell - 0.5, v = (m_north - y) / m_cell - 0.5;
    // The outer half cell beyond the vertices has no height, and a NaN coordinate fails here as
    // well.
    if (!(u >= 0 && v >= 0 && u <= m_cols - 1 && v <= m_rows - 1))
        return false;
    // On the last vertex the cell before it is used: with 5 columns, u = 4 gives c = 3 and fu = 1,
    // so the read stays inside the grid.
    const int c = std::min(int(u), m_cols - 2), r = std::min(int(v), m_rows - 2);
    const double fu = u - c, fv = v - r;
    const float* row = &m_z[size_t(r) * m_cols + c];
    // North-west, north-east, south-west and south-east. With heights 0, 10, 20 and 40, fractions
    // of 0.5 each give 15 in the first triangle, and 0.75 each give 40 - 5 - 7.5 = 27.5 in the
    // second.
    const double a = row[0], b = row[1], d = row[m_cols], e = row[m_cols + 1];
    // triangles (a, d, b) and (b, d, e): split from b (north-east) to d (south-west)
    h = fu + fv <= 1.0 ? a + fu * (b - a) + fv * (d - a) : e + (1.0 - fu) * (d - e) + (1.0 - fv) * (b - e);
    return true;
}

bool GridField::lattice(double x, double y, Lattice& out) const
{
    double h;
    if (!height(x, y, h))
        return false;
    // vertices at the cell centres, rows southwards; the split b-d is where
    // the fractions of u and v add up to one
    out = Lattice{m_west + 0.5 * m_cell, m_north - 0.5 * m_cell, m_cell, -m_cell, 1};
    return true;
}

namespace {

// The parameters t in (0, 1) where q = qa + t (qb - qa) is whole.
void wholeCrossings(double qa, double qb, std::vector<double>& out)
{
    // From 1.5 to 3.5 the whole numbers 2 and 3 give t = 0.25 and 0.75. The ends are left out, and
    // equal values give nothing, which avoids a division by zero.
    if (qb > qa)
        for (double m = std::floor(qa) + 1; m < qb; ++m)
            out.push_back((m - qa) / (qb - qa));
    else if (qb < qa)
        for (double m = std::ceil(qa) - 1; m > qb; --m)
            out.push_back((m - qa) / (qb - qa));
}

// The first hit along one ray from its knots in the frame (distances at,
// points knots, count of them n >= 2).
double firstHit(const GroundField& field, const double* at, const osg::Vec3d* knots, size_t n, double* clear)
{
    const double from = at[0], to = at[n - 1];
    // The ray's height above the ellipsoid in knot span i: the parabola
    // through three knots (the ray rises as the earth curves away).
    auto rayHeight = [&](size_t i, double d) {
        if (n < 3) {
            const double t = (d - at[0]) / (at[1] - at[0]);
            return knots[0].z() * (1.0 - t) + knots[1].z() * t;
        }
        // The last span borrows the knot before it: with 4 knots, span 2 uses knots 1, 2 and 3.
        const size_t j = i + 2 < n ? i : i - 1;
        const double a = at[j], b = at[j + 1], c = at[j + 2];
        return knots[j].z() * (d - b) * (d - c) / ((a - b) * (a - c)) +
               knots[j + 1].z() * (d - a) * (d - c) / ((b - a) * (b - c)) +
               knots[j + 2].z() * (d - a) * (d - b) / ((c - a) * (c - b));
    };

    Lattice la, lb;
    bool haveA = field.lattice(knots[0].x(), knots[0].y(), la);
    std::vector<double> ts;
    for (size_t i = 0; i + 1 < n; ++i) {
        const osg::Vec3d& k0 = knots[i];
        const osg::Vec3d& k1 = knots[i + 1];
        const double d0 = at[i], length = at[i + 1] - d0;
        // The ground's height over the ray's at t of this span (negative:
        // below the ray); false without data there.
        auto rise = [&](double t, double& f) {
            double g;
            if (!field.height(k0.x() + (k1.x() - k0.x()) * t, k0.y() + (k1.y() - k0.y()) * t, g))
                return false;
            f = g - rayHeight(i, d0 + length * t);
            return true;
        };
        ts.clear();
        const bool haveB = field.lattice(k1.x(), k1.y(), lb);
        // Where the ends differ in lattice, as when the terrain's level changes, or one has none,
        // the span is stepped instead.
        const bool exact = haveA && haveB && la == lb;
        if (exact) {
            const double ua = (k0.x() - la.x0) / la.dx, ub = (k1.x() - la.x0) / la.dx;
            const double va = (k0.y() - la.y0) / la.dy, vb = (k1.y() - la.y0) / la.dy;
            wholeCrossings(ua, ub, ts);
            wholeCrossings(va, vb, ts);
            // The third family of lines is the cells' diagonals. Sorted together, the crossings
            // cut the span into pieces that each lie in one triangle, where the ground is
            // straight.
            wholeCrossings(ua + la.diagonal * va, ub + la.diagonal * vb, ts);
            std::sort(ts.begin(), ts.end());
        } else {
            // A quarter of the narrower spacing: a 100 m span with a step of 7.5 m is cut into 14
            // parts.
            const double step = std::min(field.spacing(k0.x(), k0.y()), field.spacing(k1.x(), k1.y())) / 4.0;
            const int steps = std::max(1, int(std::ceil(length / step)));
            for (int j = 1; j < steps; ++j)
                ts.push_back(double(j) / steps);
        }
        // The span's end is tested too, and the next span starts from there.
        ts.push_back(1.0);
        // The end's lattice serves as the next span's start, sparing a second lookup.
        la = lb;
        haveA = haveB;

        double f = 0;
        if (i == 0 && rise(0.0, f) && f >= 0) // the ground at or above the start
            return from;
        double lo = 0;
        for (double hi : ts) {
            // A point without ground data counts as free, so the ray goes on past gaps.
            if (!rise(hi, f) || f < 0) {
                lo = hi;
                continue;
            }
            // The ground's height over the ray at both ends of the bracket. With -2 at lo and 6 at
            // hi, they meet a quarter of the way along.
            double fHi = f, fLo = 0;
            if (!exact) // narrowed to a millimetre
                while ((hi - lo) * length > 1e-3) {
                    // hi stays where the ground reaches the ray, and lo where it is below or
                    // unknown.
                    const double mid = 0.5 * (lo + hi);
                    double fm;
                    if (rise(mid, fm) && fm >= 0) {
                        hi = mid;
                        fHi = fm;
                    } else {
                        lo = mid;
                    }
                }
            if (clear)
                *clear = d0 + length * lo;
            // ground and ray are straight between lo and hi: where they meet
            if (rise(lo, fLo) && fLo < 0 && fHi > fLo)
                return d0 + length * (lo + (hi - lo) * (-fLo) / (fHi - fLo));
            // Taken when there is no ground height at lo to interpolate from.
            return d0 + length * hi;
        }
    }
    if (clear)
        *clear = to;
    return -1;
}

} // namespace

// Rays with no length, and all rays if the conversion fails, come back with hit -1 and clear equal
// to from.
void walkGround(const GroundField& field, const osg::Vec3d& eye, std::vector<GroundRay>& rays)
{
    // every ray's knots, kKnotSpacing apart, carried over at once
    std::vector<size_t> first(rays.size() + 1, 0);
    std::vector<double> at;
    std::vector<osg::Vec3d> knots;
    for (size_t r = 0; r < rays.size(); ++r) {
        GroundRay& ray = rays[r];
        ray.hit = -1;
        ray.clear = ray.from;
        // Ray r owns the knots from first[r] up to first[r + 1]; equal offsets mark a ray without
        // length.
        first[r] = at.size();
        if (ray.to > ray.from) {
            // A ray 2.5 spacings long gets 3 segments and 4 knots. There are at least two knots,
            // as firstHit requires.
            const int segments = std::max(1, int(std::ceil((ray.to - ray.from) / kKnotSpacing)));
            for (int i = 0; i <= segments; ++i) {
                // The last knot takes ray.to itself, so rounding cannot move the end.
                at.push_back(i == segments ? ray.to : ray.from + (ray.to - ray.from) * double(i) / segments);
                knots.push_back(eye + ray.direction * at.back());
            }
        }
    }
    first[rays.size()] = at.size();
    std::vector<osg::Vec3d> unknown;
    unknown.reserve(knots.size());
    // A start already known in the frame is left out of the conversion.
    for (size_t r = 0; r < rays.size(); ++r)
        for (size_t k = first[r]; k < first[r + 1]; ++k)
            if (k != first[r] || !rays[r].fromKnown)
                unknown.push_back(knots[k]);
    if (unknown.empty() || !field.toFrame(unknown))
        return;
    // Must visit the knots in the same order as the collecting loop, since u simply counts through
    // the converted points.
    for (size_t r = 0, u = 0; r < rays.size(); ++r)
        for (size_t k = first[r]; k < first[r + 1]; ++k)
            knots[k] = k == first[r] && rays[r].fromKnown ? rays[r].fromFrame : unknown[u++];
    for (size_t r = 0; r < rays.size(); ++r)
        if (first[r + 1] > first[r]) {
            rays[r].hit = firstHit(field, &at[first[r]], &knots[first[r]], first[r + 1] - first[r], &rays[r].clear);
            // The ray's end in the field's frame, the form fromFrame takes.
            rays[r].toFrame = knots[first[r + 1] - 1];
        }
}

namespace {

class FindTerrain : public osg::NodeVisitor
{
public:
    FindTerrain() : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN) {}
    void apply(osg::Group& group) override
    {
        if (found)
            return;
        // The first engine met ends the search; its own subtree is not entered.
        if (auto* engine = dynamic_cast<earth::TerrainEngineNode*>(&group))
            found = engine;
        else
            traverse(group);
    }
    earth::TerrainEngineNode* found = nullptr;
};

class RaysBesides : public osgUtil::IntersectionVisitor
{
public:
    RaysBesides(osgUtil::Intersector* rays, const osg::Node* skipped)
        : osgUtil::IntersectionVisitor(rays), m_skipped(skipped)
    {
        // Nodes whose mask shares no bit with kRayMask are passed over with their subtrees.
        setTraversalMask(Scenehub::kRayMask);
    }
    void apply(osg::Group& group) override
    {
        // Leaves out the node with everything below it. Transforms and level-of-detail nodes have
        // their own apply in IntersectionVisitor and do not come through here.
        if (&group != m_skipped)
            osgUtil::IntersectionVisitor::apply(group);
    }

private:
    const osg::Node* m_skipped;
};

} // namespace

earth::TerrainEngineNode* findTerrain(osg::Node* scene)
{
    if (!scene)
        return nullptr;
    // Gives null when the scene holds no terrain; the pointer returned carries no reference.
    FindTerrain find;
    scene->accept(find);
    return find.found;
}

void castRays(osg::Node* scene, osgUtil::Intersector* rays, const osg::Node* skipped)
{
    // The hits are left in the intersector passed in; the scene must not be null here.
    RaysBesides visitor(rays, skipped);
    scene->accept(visitor);
}

} // namespace sightline
