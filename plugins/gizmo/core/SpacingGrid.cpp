/*
 * Keeps points apart by hashing them into coarse cells and comparing squared distances only within
 * a cell and its linked neighbours. cellOf creates cells on demand and links them in both
 * directions, so the acceptance tests need no further map lookups for the surroundings. tryAdd
 * stores a point only after that test, while addWithoutTest stores it regardless and so restricts
 * later ones.
 */
#include "SpacingGrid.h"

#include <algorithm>
#include <cmath>

namespace Potree {

namespace {
// Packs three indices into 20-bit fields, so they must stay below 2^20 to remain distinct. Indices
// (1, 2, 0) give 1 + 2 * 1048576 = 2097153.
int64_t keyOf(int64_t i, int64_t j, int64_t k)
{
    return int64_t(uint64_t(i) | (uint64_t(j) << 20) | (uint64_t(k) << 40));
}
} // namespace

SpacingGrid::SpacingGrid(const BoundingBox& box, float spacing) : m_box(box), m_squared(spacing * spacing)
{
    const double sizes[3] = {box.size.x, box.size.y, box.size.z};
    // Truncation can only widen the cells: a size of 11 with spacing 0.5 gives 4 cells of 2.75,
    // not 2.5.
    for (int a = 0; a < 3; ++a)
        m_count[a] = int(std::trunc(sizes[a] / (double(spacing) * 5.0)));
}

SpacingGrid::Cell& SpacingGrid::cellOf(const Vector3& p)
{
    const double v[3] = {p.x - m_box.min.x, p.y - m_box.min.y, p.z - m_box.min.z};
    const double sizes[3] = {m_box.size.x, m_box.size.y, m_box.size.z};
    int64_t idx[3];
    // A point on the box's upper face would get index m_count, so it is clamped into the last
    // cell.
    for (int a = 0; a < 3; ++a)
        idx[a] = std::min<int64_t>(int64_t(std::trunc(v[a] * m_count[a] / sizes[a])), m_count[a] - 1);
    const int64_t key = keyOf(idx[0], idx[1], idx[2]);
    auto it = m_cells.find(key);
    if (it != m_cells.end())
        return *it->second;
    auto cell = std::make_unique<Cell>();
    cell->neighbours.reserve(26);
    for (int64_t i = std::max<int64_t>(idx[0] - 1, 0); i <= std::min<int64_t>(idx[0] + 1, m_count[0] - 1); ++i)
        for (int64_t j = std::max<int64_t>(idx[1] - 1, 0); j <= std::min<int64_t>(idx[1] + 1, m_count[1] - 1); ++j)
            for (int64_t k = std::max<int64_t>(idx[2] - 1, 0); k <= std::min<int64_t>(idx[2] + 1, m_count[2] - 1);
                 ++k) {
                auto n = m_cells.find(keyOf(i, j, k));
                // The new cell is not in the map yet, so it cannot become its own neighbour.
                if (n == m_cells.end())
                    continue;
                cell->neighbours.push_back(n->second.get());
                n->second->neighbours.push_back(cell.get());
            }
    // The cell lives on the heap, so this reference and the neighbour pointers survive a rehash of
    // the map.
    Cell& made = *cell;
    m_cells[key] = std::move(cell);
    return made;
}

bool SpacingGrid::farEnough(const Cell& c, const Vector3& q, double squared)
{
    for (const Vector3& p : c.points) {
        const double d = (q.x - p.x) * (q.x - p.x) + (q.y - p.y) * (q.y - p.y) + (q.z - p.z) * (q.z - p.z);
        // A point at exactly the spacing is still far enough.
        if (squared > d)
            return false;
    }
    return true;
}

void SpacingGrid::addWithoutTest(const Vector3& p)
{
    // m_accepted is not raised here; it counts the successes of tryAdd alone.
    cellOf(p).points.push_back(p);
}

bool SpacingGrid::wouldAccept(const Vector3& p, float squaredSpacing)
{
    Cell& c = cellOf(p);
    if (!farEnough(c, p, squaredSpacing))
        return false;
    for (const Cell* n : c.neighbours)
        if (!farEnough(*n, p, squaredSpacing))
            return false;
    return true;
}

bool SpacingGrid::wouldAccept(const Vector3& p)
{
    return wouldAccept(p, m_squared);
}

bool SpacingGrid::tryAdd(const Vector3& p)
{
    if (!wouldAccept(p))
        return false;
    cellOf(p).points.push_back(p);
    ++m_accepted;
    return true;
}

} // namespace Potree
