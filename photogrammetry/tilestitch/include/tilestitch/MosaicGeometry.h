// Geometry routines of the mosaics.
#pragma once

#include "tilestitch/TilestitchExport.h"

// Inverts the n x n row-major matrix in place by Gauss-Jordan elimination
// without pivot search; false (matrix partly transformed) at a zero pivot.
TILESTITCH_EXPORT bool Fun_InvertMatrix(double* m, int n);
