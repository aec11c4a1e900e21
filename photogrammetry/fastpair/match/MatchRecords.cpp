/*
 * Row-major matrix transpose and product, used by the least-squares matching; the output array
 * must not overlap an input, because it is written while the inputs are still being read.
 */
#include "fastpair/MatchRecords.h"

void CMatchUtil::MatTranspose(const double* src, double* dst, int rows, int cols)
{
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j)
            dst[j * rows + i] = src[i * cols + j];
}

int CMatchUtil::MatMultiply(const double* L, const double* R, double* P, int rows, int inner, int cols)
{
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) {
            double s = 0.0;
            for (int k = 0; k < inner; ++k)
                s += L[i * inner + k] * R[k * cols + j];
            P[i * cols + j] = s;
        }
    return 0;
}
