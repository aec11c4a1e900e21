#include "OutlineTrace.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <algorithm>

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
    std::vector<int> rowMin(size_t(h), INT_MAX), rowMax(size_t(h), INT_MIN);
    std::vector<int> colMin(size_t(w), INT_MAX), colMax(size_t(w), INT_MIN);
    const int dc[4] = {0, 1, 0, 1}, dr[4] = {0, 0, 1, 1};  // NW, NE, SW, SE
    for (const auto& cell : cells)
        for (int k = 0; k < 4; ++k) {
            const int c = cell.first + dc[k] - c0, r = cell.second + dr[k] - r0;
            rowMin[size_t(r)] = std::min(rowMin[size_t(r)], c);
            rowMax[size_t(r)] = std::max(rowMax[size_t(r)], c);
            colMin[size_t(c)] = std::min(colMin[size_t(c)], r);
            colMax[size_t(c)] = std::max(colMax[size_t(c)], r);
        }
    std::vector<std::pair<int, int>> cand;
    std::vector<char> seen(size_t(w) * size_t(h), 0);
    for (const auto& cell : cells)
        for (int k = 0; k < 4; ++k) {
            const int c = cell.first + dc[k] - c0, r = cell.second + dr[k] - r0;
            if (c != rowMin[size_t(r)] && c != rowMax[size_t(r)] && r != colMin[size_t(c)] && r != colMax[size_t(c)])
                continue;
            char& s = seen[size_t(r) * size_t(w) + size_t(c)];
            if (!s) {
                s = 1;
                cand.emplace_back(c + c0, r + r0);
            }
        }
    size_t start = 0;
    for (size_t i = 1; i < cand.size(); ++i)
        if (cand[i].second > cand[start].second ||
            (cand[i].second == cand[start].second && cand[i].first < cand[start].first))
            start = i;
    // Turns are compared exactly on the integer corner vectors: the turn
    // from the previous direction p to v is 0 when v points along p, else
    // 2 pi less the angle from p to v (counted towards increasing rows), so
    // the smallest turn is the largest such angle. Equal turns keep the
    // earlier candidate.
    long long px = 1, py = 0;  // the first previous direction is the column axis
    auto along = [&](long long vx, long long vy) { return px * vy - py * vx == 0 && px * vx + py * vy > 0; };
    auto half = [&](long long vx, long long vy) {
        const long long c = px * vy - py * vx;
        return (c > 0 || (c == 0 && px * vx + py * vy > 0)) ? 0 : 1;
    };
    auto smallerTurn = [&](long long ax, long long ay, long long bx, long long by) {
        const bool za = along(ax, ay), zb = along(bx, by);
        if (za || zb)
            return za && !zb;
        const int ha = half(ax, ay), hb = half(bx, by);
        if (ha != hb)
            return ha > hb;
        return ax * by - ay * bx < 0;
    };
    std::vector<char> used(cand.size(), 0);
    outline.push_back(cand[start]);
    size_t current = start;
    for (;;) {
        size_t best = SIZE_MAX;
        long long bx = 0, by = 0;
        for (size_t i = 0; i < cand.size(); ++i) {
            if (i == current || (used[i] && i != start))
                continue;
            const long long vx = cand[i].first - cand[current].first;
            const long long vy = cand[i].second - cand[current].second;
            if (best == SIZE_MAX || smallerTurn(vx, vy, bx, by)) {
                best = i;
                bx = vx;
                by = vy;
            }
        }
        if (best == SIZE_MAX) {  // nothing else to go to
            outline.push_back(cand[start]);
            break;
        }
        const bool done = best == start || outline.size() >= 300;
        outline.push_back(cand[best]);
        if (done)
            break;
        used[best] = 1;
        current = best;
        px = bx;
        py = by;
    }
    return outline;
}
