// Least-squares matching kernel, its patch correlation and matrix inversion.
#include "fastpair/LSMatchKernel.h"

#include "fastpair/MatchRecords.h"
#include "fastpair/Wallis.h"

#include "CorectWindows.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Bytes per row of an 8-bit image whose rows are padded to a multiple of four: 21 columns give 199
// / 32 = 6 words, so 24 bytes.
int stride(int cols) { return ((cols * 8 + 31) / 32) * 4; }

constexpr int kParams = 8;

// Maps the right window onto the left patch: grey value h0 + h1 * g, sampled at column a0 + a1 * x
// + a2 * y and row b0 + b1 * x + b2 * y relative to the rounded right start point. Match
// initialises it by position, so the field order matters.
struct Transform
{
    double h0 = 0, h1 = 0, a0 = 0, a1 = 0, a2 = 0, b0 = 0, b1 = 0, b2 = 0;
};

} // namespace

// Inverts the row-major n x n matrix M in place. The work is done on a copy, so M is unchanged
// when the result is false.
bool MatInvert(double* M, int n)
{
    if (!M || n <= 0)
        return false;
    std::vector<double> a(M, M + size_t(n) * size_t(n));
    double largest = 0.0;
    for (double v : a)
        largest = std::max(largest, std::fabs(v));
    const double tiny = largest * 1e-12;
    // Gauss-Jordan in place with row exchanges; the exchanges become column
    // exchanges of the inverse, undone at the end.
    std::vector<int> perm(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        perm[size_t(i)] = i;
    for (int k = 0; k < n; ++k) {
        int pivot = k;
        for (int i = k + 1; i < n; ++i)
            if (std::fabs(a[size_t(i * n + k)]) > std::fabs(a[size_t(pivot * n + k)]))
                pivot = i;
        const double p = a[size_t(pivot * n + k)];
        // The limit scales with the largest element. The negated test also rejects NaN and an
        // all-zero matrix, where both sides are 0.
        if (!(std::fabs(p) > tiny))
            return false;
        if (pivot != k) {
            for (int j = 0; j < n; ++j)
                std::swap(a[size_t(k * n + j)], a[size_t(pivot * n + j)]);
            // For the rows (0, 2) and (4, 0), perm becomes 1, 0 and the reduced diagonal 0.25, 0.5
            // is written back as the rows (0, 0.25) and (0.5, 0).
            std::swap(perm[size_t(k)], perm[size_t(pivot)]);
        }
        for (int i = 0; i < n; ++i)
            if (i != k)
                a[size_t(i * n + k)] = -a[size_t(i * n + k)] / p;
        a[size_t(k * n + k)] = 1.0 / p;
        // Row k must still be unscaled here, since column k already holds factors divided by p;
        // scaling the row first would divide by p twice.
        for (int i = 0; i < n; ++i)
            if (i != k)
                for (int j = 0; j < n; ++j)
                    if (j != k)
                        a[size_t(i * n + j)] += a[size_t(k * n + j)] * a[size_t(i * n + k)];
        for (int j = 0; j < n; ++j)
            if (j != k)
                a[size_t(k * n + j)] *= a[size_t(k * n + k)];
    }
    // Row k of the reduced matrix came from row perm[k]: the inverse's column
    // perm[k] is column k here.
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < n; ++k)
            M[size_t(i * n + perm[size_t(k)])] = a[size_t(i * n + k)];
    return true;
}

// Keeps the window pointers without copying the pixels, so the buffers must stay alive until Match
// is done. Match takes its start points from its own argument, not from the coordinates stored
// here.
void CLSMatchKernel::SetInput(double lx, double ly, const unsigned char* lw, int lr, int lc, double rx, double ry,
                              const unsigned char* rw, int rr, int rc, int pr, int pc)
{
    leftX = lx;
    leftY = ly;
    leftWindow = lw;
    leftRows = lr;
    leftCols = lc;
    rightX = rx;
    rightY = ry;
    rightWindow = rw;
    rightRows = rr;
    rightCols = rc;
    patchRows = pr;
    patchCols = pc;
}

// Normalised correlation coefficient of two cols x rows blocks, computed in one pass from sums,
// squares and products; ls and rs are the bytes per row. When d is zero, as for a block of zero
// pixels, the result is 0.
double fastpair::BlockCorrelation(const unsigned char* L, int ls, const unsigned char* R, int rs, int cols, int rows)
{
    double sl = 0, sr = 0, sll = 0, srr = 0, slr = 0;
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < cols; ++i) {
            const int l = L[size_t(j) * size_t(ls) + size_t(i)], r = R[size_t(j) * size_t(rs) + size_t(i)];
            sl += l;
            sr += r;
            sll += l * l;
            srr += r * r;
            slr += l * r;
        }
    const double d = (sll - sl * sl / cols / rows) * (srr - sr * sr / cols / rows);
    return d != 0.0 ? (slr - sl * sr / cols / rows) / std::sqrt(d) : 0.0;
}

// Both buffers carry a one-pixel border around the cols x rows patch; the offset s + 1 skips it.
double CLSMatchKernel::PatchCorrelation(const unsigned char* L, const unsigned char* R, int cols, int rows)
{
    const int s = stride(cols + 2);
    return fastpair::BlockCorrelation(L + s + 1, s, R + s + 1, s, cols, rows);
}

int CLSMatchKernel::MatMultiply(const double* A, const double* B, double* C, int m, int k, int n)
{
    return CMatchUtil().MatMultiply(A, B, C, m, k, n);
}

void CLSMatchKernel::PrepareWindowInStrip(unsigned char* window, int cols, int rows)
{
    SmoothAndWallis(window, cols, rows, WallisBlock(10, 21), 55.0f, 0.55f);
}

void CLSMatchKernel::PrepareWindowBetStrip(unsigned char* window, int cols, int rows)
{
    SmoothAndWallis(window, cols, rows, WallisBlock(10, 21), 75.0f, 0.55f);
}

// Refines the right point of start, given as left x, y and right x, y. Each round resamples the
// right patch, correlates it with the left one and solves for corrections, until the correlation
// stops rising. result gets both points and the best correlation, or zeros when that is not above
// 0.5. The return value only tells whether the loop ended before the iteration limit without
// failing, so result[4] has to be checked as well.
bool CLSMatchKernel::Match(double start[4], double result[5], int maxIterations)
{
    const int hc = patchCols / 2, hr = patchRows / 2;
    const double lx = start[0], ly = start[1], rx = start[2], ry = start[3];
    if (!leftWindow || !rightWindow || patchCols < 1 || patchRows < 1)
        return false;
    // The patch and its one-pixel border, needed for the gradients, must fit in both windows: 21
    // columns give hc = 10, so lx must be at least 11.
    if (!(lx - hc - 1 >= 0 && lx + hc + 1 < leftCols && ly - hr - 1 >= 0 && ly + hr + 1 < leftRows &&
          rx - hc - 1 >= 0 && rx + hc + 1 < rightCols && ry - hr - 1 >= 0 && ry + hr + 1 < rightRows))
        return false;
    const int xL0 = int(lx + 0.5), yL0 = int(ly + 0.5), xR0 = int(rx + 0.5), yR0 = int(ry + 0.5);
    // Rounding may carry the left patch one pixel past the test above.
    if (xL0 + hc + 1 >= leftCols || yL0 + hr + 1 >= leftRows)
        return false;

    const int pc = patchCols + 2, pr = patchRows + 2, ps = stride(pc);
    const int ls = stride(leftCols), rs = stride(rightCols);
    std::vector<unsigned char> left(static_cast<size_t>(ps * pr)), right(static_cast<size_t>(ps * pr));
    for (int j = 0; j < pr; ++j)
        std::memcpy(&left[size_t(j * ps)], leftWindow + size_t(yL0 - hr - 1 + j) * size_t(ls) + size_t(xL0 - hc - 1),
                    size_t(pc));

    const int n = patchRows * patchCols;
    std::vector<double> A(static_cast<size_t>(n * kParams)), AT(static_cast<size_t>(n * kParams)), L(static_cast<size_t>(n));
    double N[kParams * kParams], W[kParams], d[kParams];
    Transform t{0, 1, 0, 1, 0, 0, 0, 1};
    Transform saved;
    double best = 0.0;
    bool failed = false;
    int iteration = 0;
    while (iteration < maxIterations) {
        ++iteration;
        // Resample the right patch through the current affine map.
        for (int j = 0; j < pr && !failed; ++j)
            for (int i = 0; i < pc; ++i) {
                const double x = i - hc - 1, y = j - hr - 1;
                const double X = t.a0 + t.a1 * x + t.a2 * y + xR0;
                const double Y = t.b0 + t.b1 * x + t.b2 * y + yR0;
                if (X < 0 || Y < 0 || X + 1 > rightCols || Y + 1 > rightRows) {
                    failed = true;
                    break;
                }
                const int ix = int(X), iy = int(Y);
                const double fx = X - ix, fy = Y - iy;
                // Neighbours of weight 0 may lie past the last column or row.
                const int ix1 = std::min(ix + 1, rightCols - 1), iy1 = std::min(iy + 1, rightRows - 1);
                auto g = [&](int cx, int cy) { return double(rightWindow[size_t(cy) * size_t(rs) + size_t(cx)]); };
                const double v = (fx == 0 && fy == 0)
                                     ? g(ix, iy)
                                     : (1 - fx) * (1 - fy) * g(ix, iy) + fx * (1 - fy) * g(ix1, iy) +
                                           fy * (1 - fx) * g(ix, iy1) + fx * fy * g(ix1, iy1);
                const int resampled = int(v + 0.5);
                right[size_t(j * ps + i)] = uint8_t(int64_t(t.h0 + t.h1 * resampled + 0.5) & 0xFF);
            }
        if (failed)
            break;

        const double rho = PatchCorrelation(left.data(), right.data(), patchCols, patchRows);
        if (rho <= best)
            break;
        best = rho;

        int row = 0;
        for (int j = 1; j <= patchRows; ++j)
            for (int i = 1; i <= patchCols; ++i, ++row) {
                const int g = right[size_t(j * ps + i)];
                const double gx = (right[size_t(j * ps + i + 1)] - right[size_t(j * ps + i - 1)]) * 0.5;
                const double gy = (right[size_t((j + 1) * ps + i)] - right[size_t((j - 1) * ps + i)]) * 0.5;
                const double x = i - hc - 1, y = j - hr - 1;
                // One row of the linearised equations: derivatives for grey offset and gain, then
                // for the six affine terms, with left minus right as the observation.
                double* a = &A[size_t(row) * kParams];
                a[0] = 1;
                a[1] = g;
                a[2] = gx;
                a[3] = gx * x;
                a[4] = gx * y;
                a[5] = gy;
                a[6] = gy * x;
                a[7] = gy * y;
                L[size_t(row)] = double(int(left[size_t(j * ps + i)]) - g);
            }
        CMatchUtil util;
        util.MatTranspose(A.data(), AT.data(), n, kParams);
        util.MatMultiply(AT.data(), A.data(), N, kParams, n, kParams);
        util.MatMultiply(AT.data(), L.data(), W, kParams, n, 1);
        if (!MatInvert(N, kParams)) {
            failed = true;
            break;
        }
        util.MatMultiply(N, W, d, kParams, kParams, 1);

        // Keeps the map that produced best, since the next round may correlate worse and the
        // result is then taken from this one.
        saved = t;
        const Transform s = saved;
        // The corrections refer to the already resampled patch, so they are composed with the old
        // map, not just added: h1 = 1.1 and d[1] = 0.1 give 1.21. The terms read s because t
        // changes line by line.
        t.h0 = s.h0 + d[0] + s.h0 * d[1];
        t.h1 = s.h1 + s.h1 * d[1];
        t.a0 = s.a0 + d[2] + s.a0 * d[3] + s.b0 * d[4];
        t.a1 = s.a1 + s.a1 * d[3] + s.b1 * d[4];
        t.a2 = s.a2 + s.a2 * d[3] + s.b2 * d[4];
        t.b0 = s.b0 + d[5] + s.a0 * d[6] + s.b0 * d[7];
        t.b1 = s.b1 + s.a1 * d[6] + s.b1 * d[7];
        t.b2 = s.b2 + s.a2 * d[6] + s.b2 * d[7];
    }

    if (best > 0.5) {
        result[0] = lx;
        result[1] = ly;
        // The patch was centred on the rounded left point, so the remaining fraction goes through
        // the map: lx = 100.3, a0 = 0.4, a1 = 1.02, a2 = 0 and xR0 = 200 give 0.4 + 0.306 + 200 =
        // 200.706.
        result[2] = saved.a0 + saved.a1 * (lx - xL0) + saved.a2 * (ly - yL0) + xR0;
        result[3] = saved.b0 + saved.b1 * (lx - xL0) + saved.b2 * (ly - yL0) + yR0;
        result[4] = best;
    } else {
        std::fill(result, result + 5, 0.0);
    }
    if (failed)
        return false;
    return iteration < maxIterations;
}
