// Records the matching stages pass around: a feature's keypoint as loaded
// from a .GPU file, one matched point pair, and the small matrix helpers of
// the least-squares code.
#pragma once

#include "fastpair/FastpairExport.h"

#include "compat/cstring.h"

// A feature of a .GPU file: position in the (reduced) image the features
// were extracted from, the feature's number in its file, and a value
// nothing reads.
struct FASTPAIR_EXPORT GpuKeypoint
{
    float x = 0.0f;
    float y = 0.0f;
    float index = 0.0f;   // exact up to 2^24 features
    float unused = 0.0f;
};

// One matched point pair: (x1, y1) in image A, (x2, y2) in image B (column
// and row), the two feature numbers, and ground coordinates.
struct FASTPAIR_EXPORT DoubCpoint
{
    struct IntPoint
    {
        int x = 0;
        int y = 0;
    };

    IntPoint pt1;   // not used by the matching stages
    IntPoint pt2;
    double x1 = 0.0, y1 = 0.0;
    double x2 = 0.0, y2 = 0.0;
    CString label;
    int key1 = 0;   // feature number in image A's feature file
    int key2 = 0;   // feature number in image B's feature file
    double X1 = 0.0, Y1 = 0.0, X2 = 0.0, Y2 = 0.0;
};

// Row-major double matrices; the operations depend on their arguments only.
class FASTPAIR_EXPORT CMatchUtil
{
public:
    // dst (cols x rows) = transpose of src (rows x cols).
    void MatTranspose(const double* src, double* dst, int rows, int cols);
    // P (rows x cols) = L (rows x inner) * R (inner x cols); returns 0.
    int MatMultiply(const double* L, const double* R, double* P, int rows, int inner, int cols);
};
