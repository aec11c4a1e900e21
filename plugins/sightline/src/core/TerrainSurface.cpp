/*
 * Turns a drawn polygon into a triangulated height surface, or refuses it with a message. The
 * vertices are projected to UTM, then heights are sampled along the edges and on a grid, and the
 * points are triangulated with the boundary as fixed segments. Point order ties the steps
 * together: boundary samples come first in triInput, so their positions serve as segment indices,
 * and the triangulated points get their heights back by index. The Sampler gathers resolutions
 * during both sampling passes, so holes can be judged only after them.
 */
#include "TerrainSurface.h"

#include "PolygonTriangulator.h"

#include <earth/ElevationQuery.h>
#include <earth/GeoData.h>
#include <earth/Layer.h>
#include <earth/SpatialReference.h>

#include <algorithm>
#include <cmath>

namespace sightline {

const char* const kNoDataMessage = "多边形内有无高程数据的地方，无法计算";
const char* const kBadPolygonMessage = "多边形无效（顶点太少、没有宽度或边相交），无法计算";

namespace {

bool noData(float z)
{
    // NaN and infinity count as no data as well. The marker is tested as a range, so a value
    // somewhat off it is still caught.
    return !std::isfinite(z) || z <= earth::NO_DATA_VALUE * 0.5f;
}

// The elevation query fills a hole of the finest data from coarser levels;
// a sample that only such a level could give lies in a hole of the DEM.
// The resolutions of the samples are kept to find those afterwards.
struct Sampler
{
    earth::ElevationQuery& query;
    std::vector<double> resolutions;

    float operator()(const earth::GeoPoint& p, bool check)
    {
        double resolution = 0;
        const float z = query.getElevation(p, 0.0, &resolution);
        // Grid nodes outside the polygon pass check as false, so coarse data there cannot cause a
        // refusal.
        if (check && !noData(z))
            resolutions.push_back(resolution);
        return z;
    }
    bool anyHole() const
    {
        if (resolutions.empty())
            return false;
        // The smallest value is the finest. With samples at 10 and 20, 20 exceeds 15 and reveals a
        // hole; 10 and 14 would pass.
        const double finest = *std::min_element(resolutions.begin(), resolutions.end());
        for (double r : resolutions)
            if (r > finest * 1.5)
                return true;
        return false;
    }
};

} // namespace

bool isInsidePolygon(const osg::Vec3d& p, const std::vector<osg::Vec3d>& ring)
{
    bool inside = false;
    const size_t n = ring.size();
    for (size_t i = 0; i < n; ++i) {
        const osg::Vec3d& a = ring[i];
        const osg::Vec3d& b = ring[(i + 1) % n];
        // Twice the signed area of p, a, b: positive when p lies left of the direction from a to
        // b, zero when the three are collinear.
        const double det = (a.x() - p.x()) * (b.y() - p.y()) - (b.x() - p.x()) * (a.y() - p.y());
        // On the edge: collinear and between its ends.
        if (det == 0.0 && std::min(a.x(), b.x()) <= p.x() && p.x() <= std::max(a.x(), b.x()) &&
            std::min(a.y(), b.y()) <= p.y() && p.y() <= std::max(a.y(), b.y()))
            return false;
        // The strict comparison on both ends counts a shared vertex once. For p at y = 5, an edge
        // from 0 to 5 does not count and the next from 5 to 10 does. Horizontal edges never count.
        if ((a.y() > p.y()) != (b.y() > p.y())) {
            // The edge pointing upwards; the point on its left means a +x ray crosses it.
            const bool upwards = b.y() > a.y();
            if ((upwards && det > 0) || (!upwards && det < 0))
                inside = !inside;
        }
    }
    return inside;
}

bool buildTerrainSurface(const std::vector<osg::Vec3d>& vertices, const earth::SpatialReference* mapSRS,
                         earth::ElevationQuery& query, int samplesPerEdge, GridKind grid, TerrainSurface& out,
                         std::string& why)
{
    out = TerrainSurface();
    if (vertices.size() < 3 || !mapSRS || samplesPerEdge < 1) {
        why = kBadPolygonMessage;
        return false;
    }
    // The first vertex picks the zone for the whole polygon, so all points share one plane.
    out.utm = mapSRS->createUTMFromLonLat(vertices[0].x(), vertices[0].y());
    if (!out.utm.valid()) {
        why = kBadPolygonMessage;
        return false;
    }
    std::vector<osg::Vec3d> ring(vertices.size());
    double altitudes = 0;
    for (size_t k = 0; k < vertices.size(); ++k) {
        if (!mapSRS->transform(vertices[k], out.utm.get(), ring[k])) {
            why = kBadPolygonMessage;
            return false;
        }
        altitudes += ring[k].z();
    }
    out.meanVertexAltitude = altitudes / vertices.size();

    Sampler sample{query, {}};
    // Boundary: samplesPerEdge samples per edge, the closing edge included.
    std::vector<osg::Vec3d> boundary;
    for (size_t k = 0; k < ring.size(); ++k) {
        const osg::Vec3d& a = ring[k];
        const osg::Vec3d& b = ring[(k + 1) % ring.size()];
        for (int i = 0; i < samplesPerEdge; ++i) {
            // i stops short of the edge's end, which is the first sample of the next edge, so no
            // corner appears twice. Four edges with 10 samples each give 40 points.
            osg::Vec3d s = a + (b - a) * (double(i) / samplesPerEdge);
            const float z = sample(earth::GeoPoint(out.utm.get(), s, earth::ALTMODE_ABSOLUTE), true);
            if (noData(z)) {
                why = kNoDataMessage;
                return false;
            }
            s.z() = z;
            boundary.push_back(s);
        }
    }
    // The origin is subtracted before narrowing to float: at a northing of 4,000,000 m
    // neighbouring floats are 0.25 m apart. Its z is 0, so heights stay absolute.
    out.origin = osg::Vec3d(boundary[0].x(), boundary[0].y(), 0);
    std::vector<int> segments;
    for (size_t j = 0; j < boundary.size(); ++j) {
        const osg::Vec3f local(float(boundary[j].x() - out.origin.x()), float(boundary[j].y() - out.origin.y()),
                               float(boundary[j].z()));
        out.boundaryLocal.push_back(local);
        out.triInput.push_back(local);
        segments.push_back(int(j));
        // The last segment leads back to the first sample: with 40 points it is 39 to 0.
        segments.push_back(int((j + 1) % boundary.size()));
    }

    // Grid over the extent in degrees.
    double xMin = vertices[0].x(), xMax = xMin, yMin = vertices[0].y(), yMax = yMin;
    for (const osg::Vec3d& v : vertices) {
        xMin = std::min(xMin, v.x());
        xMax = std::max(xMax, v.x());
        yMin = std::min(yMin, v.y());
        yMax = std::max(yMax, v.y());
    }
    const double w = xMax - xMin, h = yMax - yMin;
    // Also keeps the division by the cell width below from dividing by zero. Written this way, the
    // test refuses NaN too.
    if (!(w > 0.0)) {
        why = kBadPolygonMessage;
        return false;
    }
    int columns = 10, rows = 10;
    if (grid == GridKind::InteriorSquare) {
        columns = 100;
        // For an extent 0.02 wide and 0.0105 high the cell is 0.0002, and 52.5 is cut to 52 rows.
        // The cap applies before the conversion to int. An extent lower than one cell gets no
        // rows, only the boundary samples.
        rows = static_cast<int>(std::min<double>(h / (w / columns), kMaxGridRows));
    }
    for (int i = 0; i < columns; ++i)
        for (int j = 0; j < rows; ++j) {
            // Nodes start at the minimum and stop one step before the maximum.
            const double x = xMin + i * w / columns, y = yMin + j * h / rows;
            osg::Vec3d u;
            if (!mapSRS->transform(osg::Vec3d(x, y, 0.0), out.utm.get(), u))
                continue;
            // Tested in UTM, where the ring's edges are straight; the node itself is laid out in
            // degrees.
            const bool inside = isInsidePolygon(u, ring);
            if (grid == GridKind::InteriorSquare && !inside)
                continue;
            float z = sample(earth::GeoPoint(mapSRS, x, y, 0, earth::ALTMODE_ABSOLUTE), inside);
            if (noData(z)) {
                if (inside) {
                    why = kNoDataMessage;
                    return false;
                }
                z = 0.0f; // outside the polygon: in no triangle
            }
            // Both lists grow together: grid point g is triInput[boundaryLocal.size() + g].
            out.gridPoints.emplace_back(x, y, z);
            out.triInput.emplace_back(float(u.x() - out.origin.x()), float(u.y() - out.origin.y()), z);
        }

    if (sample.anyHole()) {
        why = kNoDataMessage;
        return false;
    }

    CPolygonTriangulator triangulator("pzAevnQ", out.triInput, segments);
    triangulator.run();
    std::vector<int> neighbours;
    triangulator.getResult(neighbours, out.triangles, out.vertices);
    triangulator.release();
    // A crossing adds a point that has no sampled height, so the counts differ. Equal counts are
    // what allows the copy by index below.
    if (out.vertices.size() != out.triInput.size() || out.triangles.empty()) {
        why = kBadPolygonMessage;
        return false;
    }
    out.minElevation = 99999999;
    out.maxElevation = -99999999;
    for (size_t k = 0; k < out.vertices.size(); ++k) {
        out.vertices[k].z() = out.triInput[k].z();
        out.minElevation = std::min<double>(out.minElevation, out.triInput[k].z());
        out.maxElevation = std::max<double>(out.maxElevation, out.triInput[k].z());
    }
    return true;
}

} // namespace sightline
