/*
 * Groups points into obstacles and measures them. clusterObstacles drives the rest: thinPoints
 * reduces the input, clusterInPlane grows clusters over what is kept, and convexHull and
 * polygonArea outline the larger ones. Both thinning and growth find neighbours through GridIndex,
 * a hash of cubic cells. Indices from thinPoints refer to the input points, while those in a
 * cluster refer to the retained list, so the two must not be mixed.
 */
#include "Clustering.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cmath>
#include <unordered_map>

namespace gizmo {

namespace {

// Radius search on a uniform grid: exact, neighbours sorted by distance,
// equal distances by index (as a k-d tree's sorted radius search gives).
class GridIndex
{
public:
    // The cell edge equals the search radius, for example 3 for a squared radius of 9. The floor
    // of 1e-6 keeps cellOf from dividing by zero when the radius is 0.
    GridIndex(std::vector<std::array<float, 3>> pts, double radiusSquared)
        : m_pts(std::move(pts)), m_r2(radiusSquared), m_cell(std::max(1e-6, std::sqrt(radiusSquared)))
    {
        for (std::size_t i = 0; i < m_pts.size(); ++i)
            m_cells[key(cellOf(m_pts[i][0]), cellOf(m_pts[i][1]), cellOf(m_pts[i][2]))].push_back(int(i));
    }

    std::vector<int> search(const std::array<float, 3>& q) const
    {
        std::vector<std::pair<float, int>> hits;
        const long cx = cellOf(q[0]), cy = cellOf(q[1]), cz = cellOf(q[2]);
        // Two points closer than one cell edge differ by at most one cell on each axis, so these
        // 27 cells hold every candidate.
        for (long dx = -1; dx <= 1; ++dx)
            for (long dy = -1; dy <= 1; ++dy)
                for (long dz = -1; dz <= 1; ++dz) {
                    auto it = m_cells.find(key(cx + dx, cy + dy, cz + dz));
                    if (it == m_cells.end())
                        continue;
                    for (int i : it->second) {
                        const auto& p = m_pts[std::size_t(i)];
                        const float d = (p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) +
                                        (p[2] - q[2]) * (p[2] - q[2]);
                        // Strictly less: a point exactly at the radius is no neighbour. The query
                        // point, when it is in the index, finds itself at distance 0.
                        if (d < m_r2)
                            hits.push_back({d, i});
                    }
                }
        // Pairs compare by distance first and index second, which makes the result independent of
        // the order in which cells are visited.
        std::sort(hits.begin(), hits.end());
        std::vector<int> out;
        for (const auto& h : hits)
            out.push_back(h.second);
        return out;
    }

    const std::array<float, 3>& point(int i) const { return m_pts[std::size_t(i)]; }

private:
    // floor rather than truncation, so that with edge 3 a value of -0.5 falls in cell -1;
    // truncation would put it in cell 0 and make that cell twice as wide.
    long cellOf(float v) const { return long(std::floor(double(v) / m_cell)); }
    static uint64_t key(long x, long y, long z)
    {
        // Keeps the low 21 bits of each cell number. Cells 2097152 apart on an axis share a key,
        // which costs some extra distance tests but adds no false neighbour, since search checks
        // the real distance.
        return (uint64_t(x & 0x1fffff) << 42) | (uint64_t(y & 0x1fffff) << 21) | uint64_t(z & 0x1fffff);
    }

    std::vector<std::array<float, 3>> m_pts;
    double m_r2;
    double m_cell;
    std::unordered_map<uint64_t, std::vector<int>> m_cells;
};

} // namespace

std::vector<int> thinPoints(const std::vector<Potree::Point>& points)
{
    std::vector<std::array<float, 3>> p3;
    for (const auto& p : points)
        p3.push_back({float(p.position.x), float(p.position.y), float(p.position.z)});
    const GridIndex index(p3, 0.8);
    std::vector<char> visited(points.size(), 0);
    std::vector<int> retained;
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (visited[i])
            continue;
        // The search also returns points visited earlier; visited just decides which points still
        // start a search of their own.
        const std::vector<int> found = index.search(p3[i]);
        for (int f : found)
            visited[std::size_t(f)] = 1;
        // The results are sorted, so the front entry is at distance 0 from the point searched for
        // and stands for the whole clump.
        if (found.size() >= 3)
            retained.push_back(found.front());
        else
            retained.insert(retained.end(), found.begin(), found.end());
    }
    return retained;
}

std::vector<std::vector<int>> clusterInPlane(const std::vector<Potree::Point>& points, double radiusSquared,
                                             const std::atomic<bool>* cancel)
{
    std::vector<std::array<float, 3>> e;
    // With z set to 0 the distance is purely horizontal, so points stacked above each other become
    // neighbours.
    for (const auto& p : points)
        e.push_back({float(p.position.x), float(p.position.y), 0.0f});
    const GridIndex index(e, radiusSquared);
    std::vector<char> visited(points.size(), 0);
    // One queue serves all clusters. cursor catches up with its end after each cluster, so
    // whatever is appended later belongs to the next one.
    std::vector<int> queue;
    std::size_t cursor = 0;
    std::vector<std::vector<int>> clusters;
    for (std::size_t s = 0; s < points.size(); ++s) {
        if (cancel && cancel->load())
            return {};
        // A point already in a cluster adds nothing to the queue; the loop below then does not run
        // and members stays empty.
        if (!visited[s]) {
            queue.push_back(int(s));
            visited[s] = 1;
        }
        std::vector<int> members;
        while (cursor != queue.size()) {
            const std::vector<int> found = index.search(e[std::size_t(queue[cursor])]);
            if (found.size() > 1)
                for (int f : found)
                    if (!visited[std::size_t(f)]) {
                        // Marked when queued, not when processed, so a point reachable from
                        // several members enters the queue once.
                        visited[std::size_t(f)] = 1;
                        queue.push_back(f);
                    }
            members.push_back(queue[cursor]);
            ++cursor;
        }
        if (!members.empty())
            clusters.push_back(std::move(members));
    }
    return clusters;
}

// Sorts by x then y and builds the lower chain left to right, then the upper chain back. Fewer
// than three distinct points are returned as they are, and points on one line reduce to the two
// ends.
std::vector<Vec3> convexHull(std::vector<Vec3> p)
{
    std::sort(p.begin(), p.end(), [](const Vec3& a, const Vec3& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    p.erase(std::unique(p.begin(), p.end(), [](const Vec3& a, const Vec3& b) { return a.x == b.x && a.y == b.y; }),
            p.end());
    if (p.size() < 3)
        return p;
    auto cross = [](const Vec3& o, const Vec3& a, const Vec3& b) {
        return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
    };
    std::vector<Vec3> h(2 * p.size());
    std::size_t k = 0;
    for (std::size_t i = 0; i < p.size(); ++i) {
        // A cross product of zero or less means a right turn or a straight line, so the middle
        // point is dropped.
        while (k >= 2 && cross(h[k - 2], h[k - 1], p[i]) <= 0)
            --k;
        h[k++] = p[i];
    }
    // t keeps the upper chain from popping points of the finished lower chain.
    for (std::size_t i = p.size() - 1, t = k + 1; i > 0; --i) {
        while (k >= t && cross(h[k - 2], h[k - 1], p[i - 1]) <= 0)
            --k;
        h[k++] = p[i - 1];
    }
    // The upper chain ends on the starting point again, so the last entry is dropped.
    h.resize(k - 1);
    return h;
}

// Shoelace formula. For the unit square (0,0), (1,0), (1,1), (0,1) the terms are 0, 0, 1 and 1, so
// the area is 2 / 2 = 1. fabs makes the direction of the outline irrelevant.
double polygonArea(const std::vector<Vec3>& q)
{
    const std::size_t n = q.size();
    if (n <= 2)
        return 0.0;
    double sum = 0.0;
    for (std::size_t i = 0; i < n; ++i)
        sum += q[i].y * (q[(i + n - 1) % n].x - q[(i + 1) % n].x);
    return std::fabs(sum / 2.0);
}

ClusterResult clusterObstacles(const std::vector<Potree::Point>& points,
                               const std::vector<Potree::Point>& surfacePoints,
                               const std::vector<std::string>& surfaceNames, double radiusSquared,
                               const std::atomic<bool>* cancel)
{
    ClusterResult r;
    for (int k : thinPoints(points)) {
        r.retained.push_back(points[std::size_t(k)]);
        // Without a matching surface point the point's own z is used. The three lists grow
        // together, so one index addresses the same point in each.
        r.surfaceHeights.push_back(std::size_t(k) < surfacePoints.size() ? surfacePoints[std::size_t(k)].position.z
                                                                         : points[std::size_t(k)].position.z);
        r.surfaceNames.push_back(std::size_t(k) < surfaceNames.size() ? surfaceNames[std::size_t(k)] : "");
    }
    const std::vector<std::vector<int>> clusters = clusterInPlane(r.retained, radiusSquared, cancel);
    // Tells an empty result caused by cancelling from one caused by having no points. The retained
    // lists are already filled here.
    if (cancel && cancel->load()) {
        r.cancelled = true;
        return r;
    }
    std::vector<int> categories;
    // previous just skips the lookup for runs of equal classification; categories ends up in order
    // of first appearance.
    int previous = 999;
    for (const auto& p : r.retained) {
        if (p.classification != previous &&
            std::find(categories.begin(), categories.end(), int(p.classification)) == categories.end())
            categories.push_back(p.classification);
        previous = p.classification;
    }
    for (const auto& members : clusters) {
        Obstacle o;
        o.members = members;
        double sx = 0, sy = 0, sz = 0, lowestSurface = 0;
        std::vector<Vec3> plane;
        for (std::size_t i = 0; i < members.size(); ++i) {
            const auto& p = r.retained[std::size_t(members[i])].position;
            sx += p.x;
            sy += p.y;
            sz += p.z;
            o.top = i == 0 ? p.z : std::max(o.top, p.z);
            const double s = r.surfaceHeights[std::size_t(members[i])];
            lowestSurface = i == 0 ? s : std::min(lowestSurface, s);
            plane.push_back({p.x, p.y, p.z});
            // Takes the first non-empty surface name in member order.
            if (o.surfaceName.empty())
                o.surfaceName = r.surfaceNames[std::size_t(members[i])];
        }
        const double n = double(members.size());
        o.centre = {sx / n, sy / n, sz / n};
        o.overLimit = o.top - lowestSurface;
        if (members.size() >= 3) {
            o.hull = convexHull(plane);
            o.area = polygonArea(o.hull);
        }
        for (std::size_t v = 0; v < categories.size(); ++v) {
            int count = 0;
            for (int m : members)
                count += r.retained[std::size_t(m)].classification == categories[v];
            const float share = float(count) / float(members.size());
            // Picks the first category in order of appearance with more than a tenth of the
            // members, not the largest: with 15 of 100 in the first and 85 in the second, the
            // first wins. Exactly 2 of 20 is not enough. From position 23 on the category is taken
            // whatever its share.
            if (share - 0.1f > 0 || v >= 23) {
                o.category = categories[v];
                // Positions 0 to 21 are palette entries; later ones keep -1.
                o.colour = v <= 21 ? int(v) : -1;
                break;
            }
        }
        r.obstacles.push_back(std::move(o));
    }
    return r;
}

} // namespace gizmo
