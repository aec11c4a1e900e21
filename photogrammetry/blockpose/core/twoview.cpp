/*
 * Does two-view geometry and robust fitting: it triangulates a point from two cameras, splits a
 * projection matrix into its parts, and fits projections and planes while damping outliers.
 * TriangulateTwoViews normalises the image points and hands them to triangulate_pair, which solves
 * a linear system and then refines the point. The projection and plane fits build their rows and
 * pass them to robustFit, which calls a plain least-squares solver in each round. The small
 * fixed-size fit works on stack buffers with SmallLeastSquares, the others on vectors with
 * dgelsy_driver.
 */
#include "blockpose/TwoView.h"

#include "blockpose/CText.h"
#include "blockpose/Matrix.h"
#include "blockpose/Records.h"

#include <cminpack-1/cminpack.h>

#include <algorithm>
#include <cmath>
#include <vector>

using blockpose::CPrint;

namespace {

// Borrowed pointers that triangulate_residual gets through cminpack's untyped data argument; the
// arrays must outlive the lmdif1 call.
struct PairData
{
    const double *u1, *u2, *R1, *t1, *R2, *t2;
};

// Takes X into the camera's frame and divides by depth, so the point must not lie in the plane of
// the camera centre, where p[2] is 0.
void projectNormalised(const double* R, const double* t, const double* X, double* u)
{
    double p[3];
    for (int i = 0; i < 3; ++i)
        p[i] = R[i * 3] * X[0] + R[i * 3 + 1] * X[1] + R[i * 3 + 2] * X[2] + t[i];
    u[0] = p[0] / p[2];
    u[1] = p[1] / p[2];
}

int triangulate_residual(void* data, int, int, const double* X, double* fvec, int)
{
    const PairData& d = *static_cast<const PairData*>(data);
    double a[2], b[2];
    projectNormalised(d.R1, d.t1, X, a);
    projectNormalised(d.R2, d.t2, X, b);
    fvec[0] = d.u1[0] - a[0];
    fvec[1] = d.u1[1] - a[1];
    fvec[2] = d.u2[0] - b[0];
    fvec[3] = d.u2[1] - b[1];
    // A negative value would make cminpack stop the iteration.
    return 0;
}

void undistort(const CameraParam& c, double* p)
{
    const double r = std::sqrt(p[0] * p[0] + p[1] * p[1]);
    if (r == 0)
        return;
    const double* k = c.inverseDistortion;
    // The polynomial gives the corrected radius, and the division by r turns it into a factor that
    // keeps the direction. With k[1] = 1 and the rest 0, f is 1 and the point stays put. The
    // centre returned earlier because r divides here.
    const double f = (k[0] + r * (k[1] + r * (k[2] + r * (k[3] + r * (k[4] + r * k[5]))))) / r;
    p[0] *= f;
    p[1] *= f;
}

// Least squares of the 4 x 3 system A x = b (A row-major) by Householder
// reflections, in registers; false when A is nearly rank deficient, which
// is left to LAPACK's pivoting solver.
bool solveFourByThree(const double* A, const double* b, double* x)
{
    double a[4][3], r[4];
    double scale = 0;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 3; ++j) {
            a[i][j] = A[i * 3 + j];
            scale = std::fmax(scale, std::fabs(a[i][j]));
        }
        r[i] = b[i];
    }
    for (int k = 0; k < 3; ++k) {
        double norm = 0;
        for (int i = k; i < 4; ++i)
            norm += a[i][k] * a[i][k];
        norm = std::sqrt(norm);
        // Written as a negated comparison so that a NaN norm, or a matrix of zeros with scale 0,
        // also fails.
        if (!(norm > 1e-12 * scale))
            return false;
        // alpha takes the sign opposite to the diagonal entry, so the subtraction in v[k] cannot
        // cancel. For the column (1, 2, 2, 0) the norm is 3, alpha is -3 and v is (4, 2, 2, 0),
        // which turns the column into (-3, 0, 0, 0).
        const double alpha = a[k][k] > 0 ? -norm : norm;
        double v[4] = {0, 0, 0, 0}, vv = 0;
        for (int i = k; i < 4; ++i) {
            v[i] = a[i][k] - (i == k ? alpha : 0.0);
            vv += v[i] * v[i];
        }
        if (vv == 0)
            continue;
        for (int j = k; j < 3; ++j) {
            double d = 0;
            for (int i = k; i < 4; ++i)
                d += v[i] * a[i][j];
            d = 2 * d / vv;
            for (int i = k; i < 4; ++i)
                a[i][j] -= d * v[i];
        }
        double d = 0;
        for (int i = k; i < 4; ++i)
            d += v[i] * r[i];
        d = 2 * d / vv;
        for (int i = k; i < 4; ++i)
            r[i] -= d * v[i];
    }
    // Back-substitution on the upper triangle left in a. The fourth entry of r is the part of b
    // that no x can remove, so it is not used.
    for (int k = 2; k >= 0; --k) {
        double s = r[k];
        for (int j = k + 1; j < 3; ++j)
            s -= a[k][j] * x[j];
        x[k] = s / a[k][k];
    }
    return std::isfinite(x[0]) && std::isfinite(x[1]) && std::isfinite(x[2]);
}

} // namespace

double AngleBetweenRays(const double* p, const double* q, const CameraParam& cam1, const CameraParam& cam2)
{
    const double a[3] = {p[0] / cam1.focal, p[1] / cam1.focal, -1.0};
    const double b[3] = {q[0] / cam2.focal, q[1] / cam2.focal, -1.0};
    double d1[3], d2[3];
    matrix_transpose_product3(1, cam1.rotation, a, d1);
    matrix_transpose_product3(1, cam2.rotation, b, d2);
    const double n1 = std::sqrt(d1[0] * d1[0] + d1[1] * d1[1] + d1[2] * d1[2]);
    const double n2 = std::sqrt(d2[0] * d2[0] + d2[1] * d2[1] + d2[2] * d2[2]);
    double c = (d1[0] * d2[0] + d1[1] * d2[1] + d1[2] * d2[2]) / (n1 * n2);
    // The clamp keeps rounding from pushing the cosine outside the domain of acos. It also keeps
    // the angle at about 0.00014 radians or more, so parallel rays do not give exactly zero.
    c = std::fmin(std::fmax(c, -0.99999999), 0.99999999);
    return std::acos(c);
}

void triangulate_pair(double* X, const double* u1, const double* u2, const double* R1, const double* t1,
                      const double* R2, const double* t2, double* error)
{
    // Each image coordinate gives one linear equation: u = (r0 X + t0) / (r2 X + t2) becomes (r0 -
    // u r2) X = u t2 - t0, with r0 and r2 rows of R. The two views together give four equations
    // for three unknowns.
    const double A[12] = {R1[0] - u1[0] * R1[6], R1[1] - u1[0] * R1[7], R1[2] - u1[0] * R1[8],
                          R1[3] - u1[1] * R1[6], R1[4] - u1[1] * R1[7], R1[5] - u1[1] * R1[8],
                          R2[0] - u2[0] * R2[6], R2[1] - u2[0] * R2[7], R2[2] - u2[0] * R2[8],
                          R2[3] - u2[1] * R2[6], R2[4] - u2[1] * R2[7], R2[5] - u2[1] * R2[8]};
    const double b[4] = {t1[2] * u1[0] - t1[0], t1[2] * u1[1] - t1[1], t2[2] * u2[0] - t2[0],
                         t2[2] * u2[1] - t2[1]};
    double x[3];
    if (!solveFourByThree(A, b, x))
        dgelsy_driver(A, b, x, 4, 3);
    PairData data{u1, u2, R1, t1, R2, t2};
    // lmdif1 needs a work array of m * n + 5 * n + m doubles, here 12 + 15 + 4 = 31. Changing the
    // number of equations or unknowns means resizing it.
    double fvec[4], wa[31];
    int iwa[3];
    // The linear solution minimises an algebraic error, so it serves only as the starting point;
    // this step minimises the differences in the normalised image coordinates themselves.
    lmdif1(triangulate_residual, &data, 4, 3, x, fvec, 1e-10, iwa, wa, 31);
    if (error) {
        triangulate_residual(&data, 4, 3, x, fvec, 1);
        *error = fvec[0] * fvec[0] + fvec[1] * fvec[1] + fvec[2] * fvec[2] + fvec[3] * fvec[3];
    }
    X[0] = x[0];
    X[1] = x[1];
    X[2] = x[2];
}

void TriangulateTwoViews(double* X, const double* p, const double* q, const CameraParam& cam1,
                         const CameraParam& cam2, double* error)
{
    // The sign flip turns the ray (x / f, y / f, -1) used in AngleBetweenRays into the same line
    // with depth 1, the form projectNormalised produces.
    double pn[2] = {-p[0] / cam1.focal, -p[1] / cam1.focal};
    double qn[2] = {-q[0] / cam2.focal, -q[1] / cam2.focal};
    undistort(cam1, pn);
    undistort(cam2, qn);
    double e = 0;
    triangulate_pair(X, pn, qn, cam1.rotation, cam1.position, cam2.rotation, cam2.position, &e);
    // e sums the squares over both images, so the root of e / 2 is the RMS distance per image, and
    // the mean focal length brings it back to image units. With e = 2e-6 and both focals 5000 the
    // error is 5.
    if (error)
        *error = std::sqrt(e / 2) * (cam1.focal + cam2.focal) / 2;
}

// K and P are changed in place, while R and t are only written. K must be invertible.
void DecomposeProjection(double* P, double* K, double* R, double* t)
{
    const int negative = (K[0] < 0) + (K[4] < 0) + (K[8] < 0);
    // A projection matrix is defined only up to scale, so K and P may both be negated; this leaves
    // an even number of negative diagonal entries. Signs (-, +, +) become (+, -, -), and fix then
    // flips the last two columns.
    if (negative % 2 == 1) {
        matrix_scale(3, 3, K, -1.0, K);
        matrix_scale(3, 4, P, -1.0, P);
    }
    // fix flips columns in pairs, so its determinant is +1 and the rotation found below does not
    // turn into a reflection.
    double fix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    if (K[0] < 0) {
        fix[0] = -1;
        if (K[4] < 0)
            fix[4] = -1;
        else
            fix[8] = -1;
    } else if (K[4] < 0) {
        fix[4] = -1;
        fix[8] = -1;
    }
    matrix_product33(K, fix, K);
    double Kinv[9], Rt[12];
    matrix_invert(3, K, Kinv);
    matrix_product(3, 3, 3, 4, Kinv, P, Rt);
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            R[i * 3 + j] = Rt[i * 4 + j];
        t[i] = Rt[i * 4 + 3];
    }
}

namespace {

// The re-weighting rule of RobustLeastSquares over caller-owned buffers
// (w, Aw: M x U, bw, e) with the given least-squares solver.
template <class Solve>
void robustFit(const double* A, const double* b, int M, int U, bool weightedSpread, const double* floors, double* x,
               double* w, double* Aw, double* bw, double* e, Solve solve)
{
    for (int i = 0; i < M; ++i)
        w[i] = 1.0;
    for (int i = 0; i < U; ++i)
        x[i] = 0.0;
    for (int iteration = 0; iteration < 5; ++iteration) {
        for (int i = 0; i < M; ++i) {
            // The root of the weight goes on both sides of the row, so the squared residual is
            // weighted by w itself.
            const double s = std::sqrt(w[i]);
            for (int j = 0; j < U; ++j)
                Aw[i * U + j] = s * A[i * U + j];
            bw[i] = s * b[i];
        }
        // With fewer rows than unknowns x stays zero. sigma then comes from a negative row
        // surplus, the outlier test finds nothing, and the function returns after this first
        // round.
        if (M >= U)
            solve(Aw, bw, x);
        else
            CPrint("Error: driver now only works when m >= n\n");
        double S = 0;
        for (int i = 0; i < M; ++i) {
            const double* row = (weightedSpread ? Aw : A) + i * U;
            double r = -(weightedSpread ? bw : b)[i];
            for (int j = 0; j < U; ++j)
                r += row[j] * x[j];
            S += r * r;
            // With weightedSpread r already contains the root of the weight, so e is the plain
            // residual times w; without it e is the plain residual times the root of w.
            e[i] = std::sqrt(w[i]) * r;
        }
        const double sigma = std::sqrt(S / (M - U));
        const double k = iteration < 3 ? 4.4 : 3.0;
        bool outlier = false;
        for (int i = 0; i < M; ++i) {
            const double v = std::fabs(e[i]);
            if (v > 2 * sigma) {
                outlier = true;
                // The weight is exp(-0.05 * (v / sigma)^k). At three sigma it is about 0.002 with
                // k = 4.4 and about 0.26 with k = 3, so the last two rounds damp less.
                w[i] = std::pow(std::exp(-std::pow(v / sigma, k)), 0.05);
            } else {
                w[i] = 1.0;
            }
            // Far outliers underflow to 0, at five sigma already with k = 4.4, and the floor keeps
            // their rows from vanishing altogether.
            w[i] += floors[i];
        }
        if (!outlier)
            return;
    }
}

} // namespace

namespace blockpose {

void RobustLeastSquares(const std::vector<double>& A, const std::vector<double>& b, int M, int U,
                        bool weightedSpread, const std::vector<double>& floors, double* x)
{
    std::vector<double> w(static_cast<size_t>(M)), Aw(A.size()), bw(static_cast<size_t>(M)), e(static_cast<size_t>(M));
    robustFit(A.data(), b.data(), M, U, weightedSpread, floors.data(), x, w.data(), Aw.data(), bw.data(), e.data(),
              [&](const double* a, const double* rhs, double* out) { dgelsy_driver(a, rhs, out, M, U); });
}

// M must lie between U and kSmallRows, and U must not exceed kSmallColumns, since the buffers are
// fixed and nothing is checked here.
void SmallLeastSquares(const double* A, const double* b, int M, int U, double* x)
{
    // Householder QR with column pivoting, the factorisation dgelsy makes
    // (with rcond -1 it keeps every column), solved by back-substitution;
    // the same solution to rounding, without LAPACK's calls per column.
    double a[kSmallColumns][kSmallRows]; // column-major
    double r[kSmallRows], y[kSmallColumns];
    int perm[kSmallColumns];
    for (int j = 0; j < U; ++j) {
        perm[j] = j;
        for (int i = 0; i < M; ++i)
            a[j][i] = A[i * U + j];
    }
    for (int i = 0; i < M; ++i)
        r[i] = b[i];
    for (int k = 0; k < U; ++k) {
        // The remaining column lengths are summed afresh at each step, over rows k and below only,
        // because the earlier rows are already final.
        int p = k;
        double largest = -1.0;
        for (int j = k; j < U; ++j) {
            double s = 0;
            for (int i = k; i < M; ++i)
                s += a[j][i] * a[j][i];
            if (s > largest) {
                largest = s;
                p = j;
            }
        }
        if (k == 0 && largest == 0.0) { // a zero matrix: dgelsy gives x = 0
            for (int j = 0; j < U; ++j)
                x[j] = 0.0;
            return;
        }
        if (p != k) {
            std::swap(a[k], a[p]);
            std::swap(perm[k], perm[p]);
        }
        const double alpha = a[k][k];
        double tail = 0;
        for (int i = k + 1; i < M; ++i)
            tail += a[k][i] * a[k][i];
        if (tail == 0.0)
            continue; // the reflector is the identity
        // The reflector is stored below the diagonal with an implied leading 1, while a[k][k]
        // keeps the triangle's entry. For the column (3, 4) beta is -5, tau is 1.6 and the stored
        // tail is 4 / 8 = 0.5.
        const double beta = -std::copysign(std::sqrt(alpha * alpha + tail), alpha);
        const double tau = (beta - alpha) / beta;
        const double scale = 1.0 / (alpha - beta);
        for (int i = k + 1; i < M; ++i)
            a[k][i] *= scale;
        a[k][k] = beta;
        auto reflect = [&](double* c) {
            double s = c[k];
            for (int i = k + 1; i < M; ++i)
                s += a[k][i] * c[i];
            s *= tau;
            c[k] -= s;
            for (int i = k + 1; i < M; ++i)
                c[i] -= s * a[k][i];
        };
        for (int j = k + 1; j < U; ++j)
            reflect(a[j]);
        // The right side takes the same reflections in the same order, so back-substitution can
        // start from r.
        reflect(r);
    }
    for (int k = U - 1; k >= 0; --k) {
        double s = r[k];
        for (int j = k + 1; j < U; ++j)
            s -= a[j][k] * y[j];
        y[k] = s / a[k][k];
    }
    // Column swaps reordered the unknowns, and perm puts each one back in its place.
    for (int k = 0; k < U; ++k)
        x[perm[k]] = y[k];
}

} // namespace blockpose

namespace {

// The rows of the projection fit: two equations per correspondence.
void projectionRows(int n, const double* points3d, const double* points2d, double* A, double* b, double* floors)
{
    for (int i = 0; i < n; ++i) {
        const double X = points3d[3 * i], Y = points3d[3 * i + 1], Z = points3d[3 * i + 2];
        const double x = points2d[2 * i], y = points2d[2 * i + 1];
        // The model is x = -(P0 X + P1 Y + P2 Z + P3) / (P8 X + P9 Y + P10 Z + 1), multiplied out
        // to be linear in the eleven unknowns. Fixing P[11] at 1 settles the free scale.
        const double a0[11] = {X, Y, Z, 1, 0, 0, 0, 0, x * X, x * Y, x * Z};
        const double a1[11] = {0, 0, 0, 0, X, Y, Z, 1, y * X, y * Y, y * Z};
        std::copy(a0, a0 + 11, A + size_t(2 * i) * 11);
        std::copy(a1, a1 + 11, A + size_t(2 * i + 1) * 11);
        b[2 * i] = -x;
        b[2 * i + 1] = -y;
        floors[2 * i] = 1e-13;
        floors[2 * i + 1] = 1e-12;
    }
}

} // namespace

// Reads exactly eight correspondences, which give 16 equations for 11 unknowns, so the buffers can
// have fixed sizes.
void FitProjectionSample(const double* points3d, const double* points2d, double* P)
{
    constexpr int M = 16, U = 11;
    double A[M * U], b[M], floors[M], w[M], Aw[M * U], bw[M], e[M];
    projectionRows(8, points3d, points2d, A, b, floors);
    robustFit(A, b, M, U, true, floors, P, w, Aw, bw, e,
              [](const double* a, const double* rhs, double* out) { blockpose::SmallLeastSquares(a, rhs, M, U, out); });
    P[11] = 1.0;
}

// At least six correspondences are needed. With five there are only 10 rows, robustFit prints its
// message, and P is left zero apart from P[11].
void FitProjectionRobust(int n, const double* points3d, const double* points2d, double* P)
{
    const int M = 2 * n;
    std::vector<double> A(static_cast<size_t>(M) * 11, 0.0), b(static_cast<size_t>(M)), floors(static_cast<size_t>(M));
    projectionRows(n, points3d, points2d, A.data(), b.data(), floors.data());
    double p[11];
    blockpose::RobustLeastSquares(A, b, M, 11, true, floors, p);
    std::copy(p, p + 11, P);
    P[11] = 1.0;
}

void FitPlaneRobust(const std::vector<Struction>& points, float* plane)
{
    const int M = int(points.size());
    if (M < 3) {
        CPrint("Error: driver now only works when m >= n\n");
        plane[0] = plane[1] = plane[2] = plane[3] = 0.0f;
        return;
    }
    std::vector<double> A(static_cast<size_t>(M) * 3), b(static_cast<size_t>(M)), floors(static_cast<size_t>(M), 1e-13);
    for (int i = 0; i < M; ++i) {
        A[size_t(i) * 3] = points[size_t(i)].X;
        A[size_t(i) * 3 + 1] = points[size_t(i)].Y;
        A[size_t(i) * 3 + 2] = 1.0;
        b[size_t(i)] = points[size_t(i)].Z;
    }
    double x[3];
    // Z is fitted as x[0] X + x[1] Y + x[2], so vertical distances are minimised and a vertical
    // plane cannot be represented. Z = 2X + 5 comes out as (-2, 0, 1, -5).
    blockpose::RobustLeastSquares(A, b, M, 3, false, floors, x);
    plane[0] = float(-x[0]);
    plane[1] = float(-x[1]);
    plane[2] = 1.0f;
    plane[3] = float(-x[2]);
}
