// A sparse grid over one node's box that keeps positions at least the
// node's spacing apart: a position is tested against its own cell and the
// up to 26 cells around it (cells are five spacings wide).
#pragma once

#include "PotreeTypes.h"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace Potree {

class SpacingGrid
{
public:
    SpacingGrid(const BoundingBox& box, float spacing);

    void addWithoutTest(const Vector3& p);
    bool tryAdd(const Vector3& p);
    bool wouldAccept(const Vector3& p);
    bool wouldAccept(const Vector3& p, float squaredSpacing);
    int accepted() const { return m_accepted; }
    int cellCount(int axis) const { return m_count[axis]; }

private:
    struct Cell
    {
        std::vector<Vector3> points;
        std::vector<Cell*> neighbours;
    };
    Cell& cellOf(const Vector3& p);
    static bool farEnough(const Cell& c, const Vector3& q, double squared);

    BoundingBox m_box;
    int m_count[3];
    float m_squared;
    int m_accepted = 0;
    std::unordered_map<int64_t, std::unique_ptr<Cell>> m_cells;
};

} // namespace Potree
