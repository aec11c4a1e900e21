/*
 * Measures how far points and outlines lie from lines and polygons, tests whether they overlap,
 * and reduces images to 64-bit hashes that can be compared. For great-circle distances x is the
 * longitude and y the latitude, in degrees. Mode 0 measures in plain coordinate units, mode 1 in
 * metres. GeoPolyline gives the mode 1 answer with the per-vertex and per-segment work done once,
 * for a line that is asked about many points. The outline and polygon distances ask the overlap
 * tests first and measure only when those find nothing.
 */
#include "patrolcore/KoGeometry.h"

#include <QPolygonF>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <bitset>
#include <cmath>

double DegToRad(double degrees)
{
    return degrees * 3.141592653589793 / 180.0;
}

// Haversine formula on a sphere of radius 6378.137 km. Latitude comes before longitude, so callers
// pass y before x. Out of range input returns false and leaves metres unset. One degree of
// latitude along a meridian gives about 111319 m.
bool GreatCircleDistance(double lat1, double lon1, double lat2, double lon2, double& metres)
{
    if (std::fabs(lat1) > 90 || std::fabs(lat2) > 90 || std::fabs(lon1) > 180 || std::fabs(lon2) > 180)
        return false;
    const double a = DegToRad(lat1), b = DegToRad(lat2);
    const double dLat = (a - b) / 2, dLon = (DegToRad(lon1) - DegToRad(lon2)) / 2;
    const double h = std::sin(dLat) * std::sin(dLat) + std::cos(a) * std::cos(b) * std::sin(dLon) * std::sin(dLon);
    metres = 2 * std::asin(std::sqrt(h)) * 6378.137 * 1000;
    return true;
}

// Projects the point onto the segment and clamps the foot to its ends. For a (0,0), b (10,0) and
// the point (13,4), t is 1.3, clamped to 1, and the distance is hypot(3,4) = 5. A segment of zero
// length keeps t at 0 and measures to a.
static double planarSegmentDistance(const osg::Vec3d& a, const osg::Vec3d& b, double x, double y)
{
    const double dx = b.x() - a.x(), dy = b.y() - a.y();
    const double len2 = dx * dx + dy * dy;
    double t = 0;
    if (len2 > 0)
        t = std::clamp(((x - a.x()) * dx + (y - a.y()) * dy) / len2, 0.0, 1.0);
    return std::hypot(x - (a.x() + t * dx), y - (a.y() + t * dy));
}

// Works from the three side lengths of the triangle point, a, b, treated as flat. False, with out
// untouched, when a coordinate is out of range.
static bool geoSegmentDistance(const osg::Vec3d& a, const osg::Vec3d& b, double x, double y, double& out)
{
    double pa, pb, ab;
    if (!GreatCircleDistance(y, x, a.y(), a.x(), pa) || !GreatCircleDistance(y, x, b.y(), b.x(), pb) ||
        !GreatCircleDistance(a.y(), a.x(), b.y(), b.x(), ab))
        return false;
    // A negative sum means the angle at that end is obtuse: the foot of the perpendicular lies
    // beyond it, and the end itself is nearest.
    if (ab <= 0)
        out = pa;
    else if (ab * ab + pb * pb - pa * pa < 0)
        out = pb;
    else if (pa * pa + ab * ab - pb * pb < 0)
        out = pa;
    else {
        // Heron's formula gives the area, and the height over ab is the distance. Sides 5, 5 and
        // ab = 6 give s = 8, area 12 and distance 4. The max keeps rounding on a nearly flat
        // triangle from handing sqrt a negative number.
        const double s = (pa + pb + ab) / 2;
        const double area = std::sqrt(std::max(0.0, s * (s - pa) * (s - pb) * (s - ab)));
        out = 2 * area / ab;
    }
    return true;
}

// With fewer than two points mode 0 returns -1, while mode 1 returns its start value 99999999, as
// it also does when no segment can be measured. Other modes return 0.
double PointToPolylineDistance(const std::vector<osg::Vec3d>& line, double x, double y, int mode)
{
    if (mode == 0) {
        if (line.size() < 2)
            return -1;
        double best = 99999999;
        for (size_t i = 0; i + 1 < line.size(); ++i)
            best = std::min(best, planarSegmentDistance(line[i], line[i + 1], x, y));
        return best;
    }
    if (mode == 1) {
        double best = 99999999;
        for (size_t i = 0; i + 1 < line.size(); ++i) {
            double d;
            if (geoSegmentDistance(line[i], line[i + 1], x, y, d))
                best = std::min(best, d);
        }
        return best;
    }
    return 0;
}

// Keeps one cosine per vertex and one length per segment. A length of -1 marks a segment with an
// end out of range, so that indexes still match m_line.
GeoPolyline::GeoPolyline(std::vector<osg::Vec3d> line) : m_line(std::move(line))
{
    for (const osg::Vec3d& v : m_line)
        m_cosLat.push_back(std::cos(DegToRad(v.y())));
    for (size_t i = 0; i + 1 < m_line.size(); ++i) {
        double ab;
        m_segment.push_back(GreatCircleDistance(m_line[i].y(), m_line[i].x(), m_line[i + 1].y(), m_line[i + 1].x(), ab)
                                ? ab
                                : -1);
    }
}

// Follows the same steps as geoSegmentDistance; a change to one formula must be made in the other
// too. The distance to a segment's end is reused as the start of the next, so each vertex is
// measured once.
double GeoPolyline::DistanceTo(double x, double y) const
{
    double best = 99999999;
    if (m_line.size() < 2 || std::fabs(y) > 90 || std::fabs(x) > 180)
        return best;
    // GreatCircleDistance(y, x, vertex) step by step, the vertex's cosine
    // taken from the table; a vertex out of range has no measurable segment.
    const double a = DegToRad(y), cosA = std::cos(a), lon = DegToRad(x);
    auto toVertex = [&](size_t i) {
        const osg::Vec3d& v = m_line[i];
        const double dLat = (a - DegToRad(v.y())) / 2, dLon = (lon - DegToRad(v.x())) / 2;
        const double h = std::sin(dLat) * std::sin(dLat) + cosA * m_cosLat[i] * std::sin(dLon) * std::sin(dLon);
        return 2 * std::asin(std::sqrt(h)) * 6378.137 * 1000;
    };
    double pa = toVertex(0);
    for (size_t i = 0; i + 1 < m_line.size(); ++i) {
        const double pb = toVertex(i + 1), ab = m_segment[i];
        if (ab >= 0) {
            double d;
            if (ab <= 0)
                d = pa;
            else if (ab * ab + pb * pb - pa * pa < 0)
                d = pb;
            else if (pa * pa + ab * ab - pb * pb < 0)
                d = pa;
            else {
                const double s = (pa + pb + ab) / 2;
                d = 2 * std::sqrt(std::max(0.0, s * (s - pa) * (s - pb) * (s - ab))) / ab;
            }
            best = std::min(best, d);
        }
        // Done for skipped segments as well, or the next segment would start from the wrong
        // vertex.
        pa = pb;
    }
    return best;
}

// Returns -1 when either list is empty and 0 when they touch or overlap. Otherwise it is the
// smallest distance from an outline vertex to the line, at most 999999.
double OutlineToPolylineDistance(std::vector<osg::Vec3d> line, std::vector<osg::Vec3d> outline, int mode)
{
    if (line.empty() || outline.empty())
        return -1;
    if (PolygonIntersectsLine(line, outline))
        return 0;
    double best = 999999;
    for (const osg::Vec3d& p : outline)
        best = std::min(best, PointToPolylineDistance(line, p.x(), p.y(), mode));
    return best;
}

// Returns -1 for an empty polygon and 0 for a point inside. Otherwise it measures to the vertices;
// the start value 999999 remains when none can be measured.
double PointToPolygonDistance(osg::Vec3d point, std::vector<osg::Vec3d> polygon, int mode)
{
    if (polygon.empty())
        return -1;
    if (PolygonContainsPoint(point, polygon))
        return 0;
    double best = 999999;
    for (const osg::Vec3d& v : polygon) {
        if (mode == 0)
            best = std::min(best, std::hypot(point.x() - v.x(), point.y() - v.y()));
        else if (mode == 1) {
            double d;
            if (GreatCircleDistance(point.y(), point.x(), v.y(), v.x(), d))
                best = std::min(best, d);
        }
    }
    return best;
}

// Twice the signed area of the triangle o, a, b: positive when b lies to the left of the direction
// from o to a, 0 when the three are in line.
static double cross(const osg::Vec3d& o, const osg::Vec3d& a, const osg::Vec3d& b)
{
    return (a.x() - o.x()) * (b.y() - o.y()) - (a.y() - o.y()) * (b.x() - o.x());
}

// Only a bounding box test, so p must already be known to lie on the line through a and b.
static bool onSegment(const osg::Vec3d& a, const osg::Vec3d& b, const osg::Vec3d& p)
{
    return std::min(a.x(), b.x()) <= p.x() && p.x() <= std::max(a.x(), b.x()) && std::min(a.y(), b.y()) <= p.y() &&
           p.y() <= std::max(a.y(), b.y());
}

// A true crossing has the ends of each segment on opposite sides of the other. The zero cases add
// touching ends and overlapping collinear segments.
static bool segmentsMeet(const osg::Vec3d& a, const osg::Vec3d& b, const osg::Vec3d& c, const osg::Vec3d& d)
{
    const double d1 = cross(c, d, a), d2 = cross(c, d, b), d3 = cross(a, b, c), d4 = cross(a, b, d);
    if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0)))
        return true;
    return (d1 == 0 && onSegment(c, d, a)) || (d2 == 0 && onSegment(c, d, b)) || (d3 == 0 && onSegment(a, b, c)) ||
           (d4 == 0 && onSegment(a, b, d));
}

// The modulo adds the closing edge from the last vertex to the first. A line wholly inside crosses
// no edge, and a single point has no segment, so the vertices are tested afterwards.
bool PolygonIntersectsLine(const std::vector<osg::Vec3d>& line, const std::vector<osg::Vec3d>& outline)
{
    if (line.empty() || outline.empty())
        return false;
    const size_t n = outline.size();
    for (size_t i = 0; i + 1 < line.size(); ++i)
        for (size_t k = 0; k < n; ++k)
            if (segmentsMeet(line[i], line[i + 1], outline[k], outline[(k + 1) % n]))
                return true;
    for (const osg::Vec3d& p : line)
        if (PolygonContainsPoint(p, outline))
            return true;
    return false;
}

// With the winding rule, areas that a self-crossing outline covers twice in the same direction
// still count as inside.
bool PolygonContainsPoint(const osg::Vec3d& point, const std::vector<osg::Vec3d>& polygon)
{
    QPolygonF poly;
    poly.reserve(int(polygon.size()));
    for (const osg::Vec3d& p : polygon)
        poly << QPointF(p.x(), p.y());
    return poly.containsPoint(QPointF(point.x(), point.y()), Qt::WindingFill);
}

// Average hash: a bit is 1 where the shrunken grey pixel is no brighter than the mean. Bits go
// column by column, the top left pixel ending up in the highest bit. An empty image gives 0.
// Changing the order would make stored hashes incomparable.
uint64_t ImageAverageHash(const cv::Mat& image)
{
    if (image.empty())
        return 0;
    cv::Mat small, grey;
    cv::resize(image, small, cv::Size(8, 8), 0, 0, cv::INTER_LINEAR);
    if (small.channels() == 3)
        cv::cvtColor(small, grey, cv::COLOR_RGB2GRAY);
    else if (small.channels() == 4)
        cv::cvtColor(small, grey, cv::COLOR_RGBA2GRAY);
    else
        grey = small;
    // The loops read the pixels as float, whatever depth the image came in.
    grey.convertTo(grey, CV_32F);
    float sum = 0;
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c)
            sum += grey.at<float>(r, c);
    const float mean = sum / 64;
    uint64_t hash = 0;
    for (int c = 0; c < 8; ++c)
        for (int r = 0; r < 8; ++r)
            hash = (hash << 1) | (grey.at<float>(r, c) <= mean ? 1u : 0u);
    return hash;
}

// The share of equal bits: 16 differing bits give 48 / 64 = 0.75.
float HashSimilarity(uint64_t h1, uint64_t h2)
{
    const int n = int(std::bitset<64>(h1 ^ h2).count());
    return float(64 - n) / 64.0f;
}
