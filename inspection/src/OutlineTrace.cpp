#include "OutlineTrace.h"

#include <climits>
#include <cstdint>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

namespace {

long long key(int c, int r)
{
    return (static_cast<long long>(r) << 32) ^ static_cast<unsigned int>(c);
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
    std::unordered_map<int, std::pair<int, int>> rowSpan, colSpan;  // min, max
    auto widen = [](std::unordered_map<int, std::pair<int, int>>& m, int k, int v) {
        auto it = m.find(k);
        if (it == m.end())
            m.emplace(k, std::make_pair(v, v));
        else {
            it->second.first = std::min(it->second.first, v);
            it->second.second = std::max(it->second.second, v);
        }
    };
    const int dc[4] = {0, 1, 0, 1}, dr[4] = {0, 0, 1, 1};  // NW, NE, SW, SE
    for (const auto& cell : cells)
        for (int k = 0; k < 4; ++k) {
            widen(rowSpan, cell.second + dr[k], cell.first + dc[k]);
            widen(colSpan, cell.first + dc[k], cell.second + dr[k]);
        }
    std::vector<std::pair<int, int>> cand;
    std::unordered_set<long long> seen;
    for (const auto& cell : cells)
        for (int k = 0; k < 4; ++k) {
            const int c = cell.first + dc[k], r = cell.second + dr[k];
            const auto& rs = rowSpan[r];
            const auto& cs = colSpan[c];
            if (c != rs.first && c != rs.second && r != cs.first && r != cs.second)
                continue;
            if (seen.insert(key(c, r)).second)
                cand.emplace_back(c, r);
        }
    size_t start = 0;
    for (size_t i = 1; i < cand.size(); ++i)
        if (cand[i].second > cand[start].second ||
            (cand[i].second == cand[start].second && cand[i].first < cand[start].first))
            start = i;
    const double twoPi = 2 * M_PI;
    std::vector<char> used(cand.size(), 0);
    outline.push_back(cand[start]);
    size_t current = start;
    double previous = twoPi;
    for (;;) {
        size_t best = SIZE_MAX;
        double bestTurn = 0, bestDir = 0;
        for (size_t i = 0; i < cand.size(); ++i) {
            if (i == current || (used[i] && i != start))
                continue;
            const double dx = cand[i].first - cand[current].first;
            const double dy = cand[i].second - cand[current].second;
            const double d = std::sqrt(dx * dx + dy * dy);
            const double dir = dy >= 0 ? std::acos(dx / d) : std::acos(-dx / d) + M_PI;
            double turn = previous - dir;
            if (turn < 0)
                turn += twoPi;
            else if (turn >= twoPi)
                turn -= twoPi;
            if (best == SIZE_MAX || turn < bestTurn) {
                best = i;
                bestTurn = turn;
                bestDir = dir;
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
        previous = bestDir;
    }
    return outline;
}
