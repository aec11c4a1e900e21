// Cleaning of a drawn outline before it is triangulated: near-repeated
// points are dropped and the segments renumbered onto the points kept.
//
// P is any point type with x(), y() and z() accessors (osg::Vec3f, ...).
#pragma once

#include <cmath>
#include <cstddef>
#include <map>
#include <utility>
#include <vector>

namespace triangulate {

// Two points whose x and whose y each differ by less than this (taken in
// single precision) are the same point; z takes no part.
constexpr float kSamePointTolerance = 1e-5f;

// Cleans `points` and `segments` (two point indices a segment) in place:
// - each point is compared, in order, with the points kept so far; one that
//   matches a kept point is dropped and stands for that point from now on;
// - every segment end is renumbered to the index, among the kept points, of
//   the point it named (ends naming no point are left as they are, a lone
//   last entry of an odd-length list too);
// - a segment (a, b) is dropped when the first segment built so far that
//   holds a has b as its other end.
// A non-finite x, y or z stops the cleaning and returns false: `points` then
// holds the points kept before it and `segments` is left as it was.
namespace detail {

// The kept points by cells twice the tolerance wide: two points within the
// tolerance on both axes lie in the same or neighbouring cells. Cells too
// far out for a 64-bit number share one bucket, searched whole.
class KeptPointCells
{
public:
    using Key = std::pair<long long, long long>;

    static bool cellOf(double x, double y, Key& key)
    {
        const double w = 2.0 * double(kSamePointTolerance);
        const double cx = std::floor(double(float(x)) / w), cy = std::floor(double(float(y)) / w);
        if (!(std::fabs(cx) < 4e18 && std::fabs(cy) < 4e18))
            return false;
        key = Key(static_cast<long long>(cx), static_cast<long long>(cy));
        return true;
    }
    // Indices of the kept points that may match a point in `key`'s cell (or
    // the far bucket when `near` is false).
    template <class Visit>
    void candidates(bool near, const Key& key, Visit visit) const
    {
        if (!near) {
            for (int j : m_far)
                visit(j);
            return;
        }
        for (long long dx = -1; dx <= 1; ++dx)
            for (long long dy = -1; dy <= 1; ++dy) {
                const auto it = m_cells.find(Key(key.first + dx, key.second + dy));
                if (it != m_cells.end())
                    for (int j : it->second)
                        visit(j);
            }
        for (int j : m_far)
            visit(j);
    }
    void add(bool near, const Key& key, int index)
    {
        if (near)
            m_cells[key].push_back(index);
        else
            m_far.push_back(index);
    }

private:
    std::map<Key, std::vector<int>> m_cells;
    std::vector<int> m_far;
};

} // namespace detail

template <class P>
bool cleanOutline(std::vector<P>& points, std::vector<int>& segments)
{
    const std::vector<P> given = points;
    points.clear();
    std::vector<int> newIndex(given.size(), -1);
    detail::KeptPointCells cells;
    for (std::size_t k = 0; k < given.size(); ++k) {
        const P& p = given[k];
        if (!std::isfinite(p.x()) || !std::isfinite(p.y()) || !std::isfinite(p.z()))
            return false;
        // The first kept point (lowest index) that matches.
        detail::KeptPointCells::Key key;
        const bool near = detail::KeptPointCells::cellOf(p.x(), p.y(), key);
        int found = -1;
        cells.candidates(near, key, [&](int j) {
            const float dx = std::fabs(float(points[std::size_t(j)].x()) - float(p.x()));
            const float dy = std::fabs(float(points[std::size_t(j)].y()) - float(p.y()));
            if (dx < kSamePointTolerance && dy < kSamePointTolerance && (found < 0 || j < found))
                found = j;
        });
        if (found < 0) {
            found = int(points.size());
            points.push_back(p);
            cells.add(near, key, found);
        }
        newIndex[k] = found;
    }
    for (int& s : segments)
        if (s >= 0 && std::size_t(s) < newIndex.size())
            s = newIndex[std::size_t(s)];

    const std::vector<int> renumbered = segments;
    segments.clear();
    const std::size_t whole = renumbered.size() / 2 * 2;
    for (std::size_t i = 0; i < whole; i += 2) {
        const int a = renumbered[i];
        const int b = renumbered[i + 1];
        bool repeat = false;
        for (std::size_t j = 0; j < segments.size(); ++j) {
            if (segments[j] == a) {
                repeat = segments[j % 2 == 0 ? j + 1 : j - 1] == b;
                break;
            }
        }
        if (!repeat) {
            segments.push_back(a);
            segments.push_back(b);
        }
    }
    if (whole < renumbered.size())
        segments.push_back(renumbered.back());
    return true;
}

} // namespace triangulate
