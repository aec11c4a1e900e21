// Outline of a patch of grid cells: gift wrapping over the corners of its
// cells, so that the outline covers the cells' full extent.
#pragma once

#include <utility>
#include <vector>

// `cells` are (column, row) in the order the region growing reached them.
// Returns corner points (column, row) of the corner grid: corner (c, r) is
// the north-west corner of cell (c, r). Starts at the corner with the
// largest row and, among those, the smallest column; each step takes the
// corner with the smallest turn from the previous direction (the earlier
// one on equal turns), and the trace ends when it comes back to the start
// (closed: first point repeated) or once it holds 301 points.
std::vector<std::pair<int, int>> TraceCellOutline(const std::vector<std::pair<int, int>>& cells);
