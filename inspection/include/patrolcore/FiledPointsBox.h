// Bounding box of the grids and anomaly patches (z is 0 unless a difference
// step widens it).
#pragma once

struct FiledPointsBox
{
    double xmin = 0;
    double ymin = 0;
    double zmin = 0;
    double xmax = 0;
    double ymax = 0;
    double zmax = 0;
};
