// Least-squares matching of one point pair between two small 8-bit windows
// (one byte per pixel, rows padded to 4 bytes, first stored row first):
// an affine geometric and a linear radiometric model, eight parameters
// solved by normal equations, iterated while the correlation of the patches
// rises. Also the two window preparations of the matching operations.
#pragma once

#include "fastpair/FastpairExport.h"

class FASTPAIR_EXPORT CLSMatchKernel
{
public:
    void SetInput(double leftX, double leftY, const unsigned char* leftWindow, int leftRows, int leftCols,
                  double rightX, double rightY, const unsigned char* rightWindow, int rightRows, int rightCols,
                  int patchRows, int patchCols);

    // start: left x, y, right x, y (window pixels; working storage). result:
    // left x, y, refined right x, y, correlation; five zeros when the best
    // correlation is 0.5 or less; untouched when a start point lies too near
    // a border (then false). True when the iterations ended because the
    // correlation stopped rising before `maxIterations`; false after
    // `maxIterations`, a patch leaving the right window or a singular normal
    // matrix.
    bool Match(double start[4], double result[5], int maxIterations);

    // Normalised cross-correlation of the interiors (cols x rows) of two
    // patches of (cols + 2) x (rows + 2) pixels; 0 when either is flat.
    static double PatchCorrelation(const unsigned char* left, const unsigned char* right, int cols, int rows);
    // C (m x n) = A (m x k) * B (k x n), row-major; returns 0.
    static int MatMultiply(const double* A, const double* B, double* C, int m, int k, int n);

    // 3 x 3 Gaussian smoothing, then WallisFilter with blocks of 21 every
    // 10 pixels, target deviation 55 (in strip) or 75 (between strips).
    static void PrepareWindowInStrip(unsigned char* window, int cols, int rows);
    static void PrepareWindowBetStrip(unsigned char* window, int cols, int rows);

    double leftX = 0.0, leftY = 0.0;
    const unsigned char* leftWindow = nullptr;
    int leftRows = 0, leftCols = 0;
    double rightX = 0.0, rightY = 0.0;
    const unsigned char* rightWindow = nullptr;
    int rightRows = 0, rightCols = 0;
    int patchRows = 11, patchCols = 11;
};

// Inverts a row-major n x n matrix in place by Gauss-Jordan elimination with
// partial pivoting. A singular matrix (no pivot larger than 1e-12 times the
// largest element) gives false and leaves the matrix unchanged.
FASTPAIR_EXPORT bool MatInvert(double* M, int n);
