#include "OutlineTrace.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <algorithm>

namespace {

// The working arrays of the trace, kept per thread from patch to patch: a
// large change map has tens of thousands of patches, and fresh allocations
// for each cost more than the trace.
struct Scratch
{
    std::vector<size_t> order, hull;
    std::vector<int> tables;
    std::vector<std::pair<int, int>> cand;
    std::vector<char> seen;
    std::vector<std::pair<long long, size_t>> on;
    std::vector<size_t> earliest;
};

// Fills `h` with the corners of the convex hull of `points` (none on a
// straight stretch), as indices, starting at `start` and going first towards
// larger columns along its row. `start` is the corner with the largest row
// and, among those, the smallest column, so it is always a hull corner.
// `order` is working space.
void convexHull(const std::vector<std::pair<int, int>>& points, size_t start, std::vector<size_t>& order,
                std::vector<size_t>& h)
{
    order.resize(points.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return points[a] < points[b]; });
    auto cross = [&](size_t o, size_t a, size_t b) {
        return (long long)(points[a].first - points[o].first) * (points[b].second - points[o].second) -
               (long long)(points[a].second - points[o].second) * (points[b].first - points[o].first);
    };
    // Monotone chain, counter-clockwise with rows as y.
    h.resize(2 * order.size());
    size_t k = 0;
    for (size_t i : order) {
        while (k >= 2 && cross(h[k - 2], h[k - 1], i) <= 0)
            --k;
        h[k++] = i;
    }
    for (size_t j = order.size() - 1, lower = k + 1; j-- > 0;) {
        const size_t i = order[j];
        while (k >= lower && cross(h[k - 2], h[k - 1], i) <= 0)
            --k;
        h[k++] = i;
    }
    h.resize(k - 1);
    const size_t at = size_t(std::find(h.begin(), h.end(), start) - h.begin());
    std::rotate(h.begin(), h.begin() + long(at), h.end());
    // The corner after the start lies on its row (larger column); else the
    // chain runs the other way.
    if (h.size() > 1 && points[h[1]].second != points[start].second)
        std::reverse(h.begin() + 1, h.end());
}

} // namespace

std::vector<std::pair<int, int>> TraceCellOutline(const std::vector<std::pair<int, int>>& cells)
{
    std::vector<std::pair<int, int>> outline;
    if (cells.empty())
        return outline;
    // Only corners that are the first or last of their row or column can lie
    // on the hull (also on its straight edges), so the others are left out:
    // the trace then costs a few hundred candidates, not the whole patch.
    int c0 = INT_MAX, c1 = INT_MIN, r0 = INT_MAX, r1 = INT_MIN;
    for (const auto& cell : cells) {
        c0 = std::min(c0, cell.first);
        c1 = std::max(c1, cell.first + 1);
        r0 = std::min(r0, cell.second);
        r1 = std::max(r1, cell.second + 1);
    }
    const int w = c1 - c0 + 1, h = r1 - r0 + 1;  // corner grid
    // First and last cell of every cell row and column; a corner row (or
    // column) spans the cells of the rows (columns) on both of its sides.
    // One allocation for the eight tables below (a patch is traced in a few
    // microseconds, so allocations count).
    thread_local Scratch scratch;
    std::vector<int>& tables = scratch.tables;
    tables.resize(4 * (size_t(w) + size_t(h)));
    int* const cellRowMin = tables.data();
    int* const cellRowMax = cellRowMin + h;
    int* const rowMin = cellRowMax + h;
    int* const rowMax = rowMin + h;
    int* const cellColMin = rowMax + h;
    int* const cellColMax = cellColMin + w;
    int* const colMin = cellColMax + w;
    int* const colMax = colMin + w;
    for (int* t : {cellRowMin, rowMin})
        std::fill(t, t + h, INT_MAX);
    for (int* t : {cellRowMax, rowMax})
        std::fill(t, t + h, INT_MIN);
    for (int* t : {cellColMin, colMin})
        std::fill(t, t + w, INT_MAX);
    for (int* t : {cellColMax, colMax})
        std::fill(t, t + w, INT_MIN);
    for (const auto& cell : cells) {
        const size_t c = size_t(cell.first - c0), r = size_t(cell.second - r0);
        cellRowMin[r] = std::min(cellRowMin[r], int(c));
        cellRowMax[r] = std::max(cellRowMax[r], int(c));
        cellColMin[c] = std::min(cellColMin[c], int(r));
        cellColMax[c] = std::max(cellColMax[c], int(r));
    }
    for (int r = 0; r < h; ++r)
        for (int side : {r - 1, r})
            if (side >= 0 && cellRowMax[size_t(side)] != INT_MIN) {
                rowMin[size_t(r)] = std::min(rowMin[size_t(r)], cellRowMin[size_t(side)]);
                rowMax[size_t(r)] = std::max(rowMax[size_t(r)], cellRowMax[size_t(side)] + 1);
            }
    for (int c = 0; c < w; ++c)
        for (int side : {c - 1, c})
            if (side >= 0 && cellColMax[size_t(side)] != INT_MIN) {
                colMin[size_t(c)] = std::min(colMin[size_t(c)], cellColMin[size_t(side)]);
                colMax[size_t(c)] = std::max(colMax[size_t(c)], cellColMax[size_t(side)] + 1);
            }
    const int dc[4] = {0, 1, 0, 1}, dr[4] = {0, 0, 1, 1};  // NW, NE, SW, SE
    std::vector<std::pair<int, int>>& cand = scratch.cand;
    cand.clear();
    std::vector<char>& seen = scratch.seen;
    seen.assign(size_t(w) * size_t(h), 0);
    for (const auto& cell : cells) {
        // Only a cell first or last in its row or column has such corners.
        const int cc = cell.first - c0, cr = cell.second - r0;
        if (cc != cellRowMin[size_t(cr)] && cc != cellRowMax[size_t(cr)] && cr != cellColMin[size_t(cc)] &&
            cr != cellColMax[size_t(cc)])
            continue;
        for (int k = 0; k < 4; ++k) {
            const int c = cc + dc[k], r = cr + dr[k];
            if (c != rowMin[size_t(r)] && c != rowMax[size_t(r)] && r != colMin[size_t(c)] && r != colMax[size_t(c)])
                continue;
            char& s = seen[size_t(r) * size_t(w) + size_t(c)];
            if (!s) {
                s = 1;
                cand.emplace_back(c + c0, r + r0);
            }
        }
    }
    size_t start = 0;
    for (size_t i = 1; i < cand.size(); ++i)
        if (cand[i].second > cand[start].second ||
            (cand[i].second == cand[start].second && cand[i].first < cand[start].first))
            start = i;
    outline.push_back(cand[start]);
    if (cand.size() == 1) {  // nothing else to go to
        outline.push_back(cand[start]);
        return outline;
    }
    // Gift wrapping with the smallest turn from the previous direction
    // (first the column axis), equal turns to the earlier candidate, walks
    // the convex hull from the start: first along the start's row towards
    // larger columns, then on round. Along one hull edge every corner on it
    // has the same direction, so from each corner the next is the earliest
    // candidate still ahead on that edge. Walking the edges directly gives
    // the same points without comparing every candidate at every step.
    std::vector<size_t>& hull = scratch.hull;
    convexHull(cand, start, scratch.order, hull);
    std::vector<std::pair<long long, size_t>>& on = scratch.on;
    std::vector<size_t>& earliest = scratch.earliest;
    for (size_t e = 0; e < hull.size(); ++e) {
        const auto& a = cand[hull[e]];
        const size_t endIndex = hull[(e + 1) % hull.size()];
        const auto& b = cand[endIndex];
        const long long ex = b.first - a.first, ey = b.second - a.second;
        // Candidates on the edge past a, up to and with b, by distance from a.
        on.clear();
        for (size_t i = 0; i < cand.size(); ++i) {
            const long long vx = cand[i].first - a.first, vy = cand[i].second - a.second;
            const long long t = vx * ex + vy * ey;
            if (vx * ey - vy * ex == 0 && t > 0 && t <= ex * ex + ey * ey)
                on.emplace_back(t, i);
        }
        std::sort(on.begin(), on.end());
        // From each corner the earliest candidate ahead: suffix minima of
        // the candidate index.
        earliest.resize(on.size());
        for (size_t k = on.size(); k-- > 0;)
            earliest[k] = k + 1 < on.size() ? std::min(on[k].second, earliest[k + 1]) : on[k].second;
        size_t k = 0;
        for (;;) {
            const size_t best = earliest[k];
            const bool done = best == start || outline.size() >= 300;
            outline.push_back(cand[best]);
            if (done)
                return outline;
            if (best == endIndex)
                break;
            while (on[k].second != best)
                ++k;
            ++k;
        }
    }
    return outline;
}
