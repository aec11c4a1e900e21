/*
 * Estimates the relative rotation and unit base direction of two views from matched image points.
 * Samples of five matches go through a null space, ten cubic constraints, an elimination and an
 * eigenvalue problem, which yields up to ten essential matrices per sample. Each is scored over
 * all matches in image coordinates, and the best is split into a pose by checking on which side of
 * the cameras the points lie. A nonlinear refinement over its inliers finishes the pose. The
 * algebraic steps share one monomial order and must run in sequence, since each reads the layout
 * the one before it wrote.
 */
#include "blockpose/FivePoint.h"

#include "blockpose/CText.h"
#include "blockpose/Matrix.h"
#include "blockpose/Resection.h"
#include "blockpose/TwoView.h"

#include <cminpack-1/cminpack.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

using blockpose::CPrint;
using blockpose::CPrintError;

namespace {

// Polynomials in x, y, z up to degree three over the elimination's monomial
// order: x^3, x^2y, xy^2, y^3, x^2z, xyz, y^2z, xz^2, yz^2, z^3, x^2, xy,
// y^2, xz, yz, z^2, x, y, z, 1.
using Poly = double[20];

// Maps exponents of x, y, z to a place in the monomial order, or -1 above degree three, so callers
// test the total degree before using the result as an index.
int monomial(int a, int b, int c)
{
    static const int index[4][4][4] = {
        // [x exponent][y exponent][z exponent]
        {{19, 18, 15, 9}, {17, 14, 8, -1}, {12, 6, -1, -1}, {3, -1, -1, -1}},
        {{16, 13, 7, -1}, {11, 5, -1, -1}, {2, -1, -1, -1}, {-1, -1, -1, -1}},
        {{10, 4, -1, -1}, {1, -1, -1, -1}, {-1, -1, -1, -1}, {-1, -1, -1, -1}},
        {{0, -1, -1, -1}, {-1, -1, -1, -1}, {-1, -1, -1, -1}, {-1, -1, -1, -1}},
    };
    return index[a][b][c];
}

struct Exponents
{
    int a, b, c;
};

// Inverse of monomial. The table is filled once, when the static flag is first initialised, by
// walking the 20 exponent triples with a sum of at most three.
const Exponents& exponents(int m)
{
    static Exponents table[20];
    static const bool filled = [] {
        for (int a = 0; a <= 3; ++a)
            for (int b = 0; a + b <= 3; ++b)
                for (int c = 0; a + b + c <= 3; ++c)
                    table[monomial(a, b, c)] = {a, b, c};
        return true;
    }();
    (void)filled;
    return table[m];
}

// out = a b with the terms above degree three dropped (they never arise here).
void poly_mul_truncated(const Poly a, const Poly b, Poly out)
{
    // The product is built in a local array, so out may be the same array as a or b. For example x
    // (place 16) times y (place 17) adds up to exponents (1, 1, 0), place 11.
    Poly r = {};
    for (int i = 0; i < 20; ++i) {
        if (a[i] == 0)
            continue;
        const Exponents& ea = exponents(i);
        for (int j = 0; j < 20; ++j) {
            if (b[j] == 0)
                continue;
            const Exponents& eb = exponents(j);
            const int aa = ea.a + eb.a, bb = ea.b + eb.b, cc = ea.c + eb.c;
            if (aa + bb + cc <= 3)
                r[monomial(aa, bb, cc)] += a[i] * b[j];
        }
    }
    std::memcpy(out, r, sizeof r);
}

void poly_add(Poly a, const Poly b, double s)
{
    for (int i = 0; i < 20; ++i)
        a[i] += s * b[i];
}

// What the residual callback needs: borrowed normalised points, the inlier indices, the starting
// pose, and two unit vectors b1 and b2 perpendicular to t0 and to each other. The point arrays
// must outlive the minimisation.
struct PolishData
{
    const double* n1;
    const double* n2;
    std::vector<int> inliers;
    double R0[9], t0[3], b1[3], b2[3];
};

// Turns the five parameters into a pose: x[0] to x[2] change the rotation, x[3] and x[4] move the
// base along b1 and b2. Scaling back to unit length is needed because the epipolar equation does
// not fix the length. The steps are perpendicular to t0, so the sum cannot vanish.
void polishedPose(const PolishData& d, const double* x, double* R, double* t)
{
    apply_rotation_increment(d.R0, x, R);
    double n = 0;
    for (int k = 0; k < 3; ++k) {
        t[k] = d.t0[k] + x[3] * d.b1[k] + x[4] * d.b2[k];
        n += t[k] * t[k];
    }
    n = std::sqrt(n);
    for (int k = 0; k < 3; ++k)
        t[k] /= n;
}

// Signed epipolar distances (normalised units) of the inliers under
// E = [t]x R.
int polishResidual(void* data, int, int, const double* x, double* fvec, int)
{
    const PolishData& d = *static_cast<const PolishData*>(data);
    double R[9], t[3];
    polishedPose(d, x, R, t);
    const double tx[9] = {0, -t[2], t[1], t[2], 0, -t[0], -t[1], t[0], 0};
    double E[9];
    matrix_product33(tx, R, E);
    for (size_t k = 0; k < d.inliers.size(); ++k) {
        const int i = d.inliers[k];
        const double u1[3] = {d.n1[2 * i], d.n1[2 * i + 1], 1.0}, u2[3] = {d.n2[2 * i], d.n2[2 * i + 1], 1.0};
        double a[3], b[3];
        for (int r = 0; r < 3; ++r) {
            // a is the epipolar line of the first point in the second view, b the line of the
            // second point in the first, computed with E transposed.
            a[r] = E[3 * r] * u1[0] + E[3 * r + 1] * u1[1] + E[3 * r + 2];
            b[r] = E[r] * u2[0] + E[3 + r] * u2[1] + E[6 + r];
        }
        const double e = u2[0] * a[0] + u2[1] * a[1] + a[2];
        // The square of this value is the measure used in score_fundamental, here in normalised
        // units. Keeping the sign of e makes the residual smooth through zero, which the minimiser
        // needs.
        fvec[k] = e * std::sqrt(1.0 / (a[0] * a[0] + a[1] * a[1]) + 1.0 / (b[0] * b[0] + b[1] * b[1]));
    }
    return 0;
}

// Levenberg-Marquardt on the chosen pose over its inliers: rotation
// increment and the base direction on the sphere (a minimal sample alone
// leaves the pose a few hundredths of a degree off).
void polishPose(const double* n1, const double* n2, std::vector<int> inliers, double* R, double* t)
{
    // Five unknowns are fitted, so five inliers leave no redundancy to average over and the pose
    // stays as it is.
    if (inliers.size() < 6)
        return;
    PolishData d{n1, n2, std::move(inliers), {}, {}, {}, {}};
    std::memcpy(d.R0, R, sizeof d.R0);
    std::memcpy(d.t0, t, sizeof d.t0);
    // Picks an axis that is not close to t; a parallel one would make the cross product, and so
    // the divisor nb, vanish. For t = (1, 0, 0) the y axis is used.
    const double helper[3] = {std::fabs(t[0]) < 0.9 ? 1.0 : 0.0, std::fabs(t[0]) < 0.9 ? 0.0 : 1.0, 0.0};
    d.b1[0] = t[1] * helper[2] - t[2] * helper[1];
    d.b1[1] = t[2] * helper[0] - t[0] * helper[2];
    d.b1[2] = t[0] * helper[1] - t[1] * helper[0];
    const double nb = std::sqrt(d.b1[0] * d.b1[0] + d.b1[1] * d.b1[1] + d.b1[2] * d.b1[2]);
    for (double& v : d.b1)
        v /= nb;
    d.b2[0] = t[1] * d.b1[2] - t[2] * d.b1[1];
    d.b2[1] = t[2] * d.b1[0] - t[0] * d.b1[2];
    d.b2[2] = t[0] * d.b1[1] - t[1] * d.b1[0];
    const int m = int(d.inliers.size());
    double x[5] = {0, 0, 0, 0, 0};
    // lmdif1 needs at least m * 5 + 5 * 5 + m doubles of work space; this is more than enough.
    std::vector<double> fvec(static_cast<size_t>(m)), wa(static_cast<size_t>(m * 5 + 5 * 5 + 13 * 5 + m));
    int iwa[5];
    lmdif1(polishResidual, &d, m, 5, x, fvec.data(), 1e-12, iwa, wa.data(), int(wa.size()));
    polishedPose(d, x, R, t);
}

} // namespace

// Finds four matrices spanning all E with u2^T E u1 = 0 for five point pairs. Each pair gives one
// row over the nine entries of E, stored by rows.
void essential_nullspace(const double* n1, const double* n2, double* X, double* Y, double* Z, double* W)
{
    double A[45];
    for (int i = 0; i < 5; ++i) {
        const double U1 = n1[2 * i], V1 = n1[2 * i + 1], U2 = n2[2 * i], V2 = n2[2 * i + 1];
        const double row[9] = {U1 * U2, V1 * U2, U2, U1 * V2, V1 * V2, V2, U1, V1, 1.0};
        std::memcpy(A + 9 * i, row, sizeof row);
    }
    double U[25], S[5], VT[81];
    dgesvd_driver(5, 9, A, U, S, VT);
    // Five equations in nine unknowns leave a null space of four dimensions: the last four rows of
    // VT, starting at 5 * 9 = 45.
    std::memcpy(X, VT + 45, 9 * sizeof(double));
    std::memcpy(Y, VT + 54, 9 * sizeof(double));
    std::memcpy(Z, VT + 63, 9 * sizeof(double));
    std::memcpy(W, VT + 72, 9 * sizeof(double));
}

// Writes ten cubic equations in x, y, z for E = xX + yY + zZ + W into C, 20 coefficients to a row.
// Row 0 is det(E) = 0; rows 1 to 9 are the entries of 2 EE^T E - trace(EE^T) E = 0.
void essential_constraints(const double* X, const double* Y, const double* Z, const double* W, double* C)
{
    Poly E[9];
    for (int k = 0; k < 9; ++k) {
        std::memset(E[k], 0, sizeof(Poly));
        // Places 16 to 19 are x, y, z and 1, so each entry of E starts as a linear polynomial.
        E[k][16] = X[k];
        E[k][17] = Y[k];
        E[k][18] = Z[k];
        E[k][19] = W[k];
    }
    auto e = [&E](int i, int j) -> double* { return E[i * 3 + j]; };
    Poly t1, t2, det = {};
    // det(E) by the first row's cofactors.
    const int cof[3][4] = {{1, 2, 1, 2}, {1, 2, 0, 2}, {1, 2, 0, 1}};
    for (int j = 0; j < 3; ++j) {
        const int r1 = 1, r2 = 2, a = cof[j][2], b = cof[j][3];
        Poly minor;
        poly_mul_truncated(e(r1, a), e(r2, b), t1);
        poly_mul_truncated(e(r1, b), e(r2, a), t2);
        std::memcpy(minor, t1, sizeof(Poly));
        poly_add(minor, t2, -1.0);
        poly_mul_truncated(e(0, j), minor, t1);
        poly_add(det, t1, j == 1 ? -1.0 : 1.0);
    }
    std::memcpy(C, det, sizeof(Poly));
    // EE^T (quadratic) and its trace.
    Poly EEt[9];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            std::memset(EEt[i * 3 + j], 0, sizeof(Poly));
            for (int k = 0; k < 3; ++k) {
                poly_mul_truncated(e(i, k), e(j, k), t1);
                poly_add(EEt[i * 3 + j], t1, 1.0);
            }
        }
    Poly trace = {};
    // Index i * 4 reaches the diagonal entries 0, 4 and 8.
    for (int i = 0; i < 3; ++i)
        poly_add(trace, EEt[i * 4], 1.0);
    // 2 EE^T E - trace(EE^T) E.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            Poly r = {};
            for (int k = 0; k < 3; ++k) {
                poly_mul_truncated(EEt[i * 3 + k], e(k, j), t1);
                poly_add(r, t1, 2.0);
            }
            poly_mul_truncated(trace, e(i, j), t1);
            poly_add(r, t1, -1.0);
            std::memcpy(C + 20 * (1 + i * 3 + j), r, sizeof(Poly));
        }
}

// Gauss-Jordan elimination on the ten cubic columns, done in place in C. Rows are not exchanged,
// so each pivot must be nonzero. Afterwards cubic monomial i equals minus row i of B times the ten
// lower monomials.
void reduce_constraints(double* C, double* B)
{
    for (int i = 0; i < 10; ++i) {
        // The pivot is copied first because the loop overwrites it with 1 when k reaches i; the
        // factors f below are copied for the same reason.
        const double d = C[i * 20 + i];
        for (int k = 0; k < 20; ++k)
            C[i * 20 + k] /= d;
        for (int r = i + 1; r < 10; ++r) {
            const double f = C[r * 20 + i];
            for (int k = 0; k < 20; ++k)
                C[r * 20 + k] -= f * C[i * 20 + k];
        }
    }
    // Clears the entries above the pivots from the last column backwards, so the left half becomes
    // the identity.
    for (int j = 9; j >= 1; --j)
        for (int r = 0; r < j; ++r) {
            const double f = C[r * 20 + j];
            for (int k = 0; k < 20; ++k)
                C[r * 20 + k] -= f * C[j * 20 + k];
        }
    for (int i = 0; i < 10; ++i)
        for (int k = 0; k < 10; ++k)
            B[i * 10 + k] = C[i * 20 + 10 + k];
}

// Builds the matrix that multiplies the basis x^2, xy, y^2, xz, yz, z^2, x, y, z, 1 by x. At a
// solution the basis vector is an eigenvector with x as its eigenvalue.
void action_matrix(const double* B, double* A)
{
    std::memset(A, 0, 100 * sizeof(double));
    // The first six basis monomials become cubic when multiplied by x and are replaced through the
    // reduced equations; y^2, for instance, becomes xy^2, which is row 2 of B.
    const int fromB[6] = {0, 1, 2, 4, 5, 7};   // x^3, x^2y, xy^2, x^2z, xyz, xz^2
    for (int r = 0; r < 6; ++r)
        for (int k = 0; k < 10; ++k)
            A[r * 10 + k] = -B[fromB[r] * 10 + k];
    // The last four products are in the basis already, so a single 1 is enough: y, in row 7,
    // becomes xy at place 1.
    const int unit[4] = {0, 1, 3, 6};   // x^2, xy, xz, x
    for (int r = 0; r < 4; ++r)
        A[(6 + r) * 10 + unit[r]] = 1.0;
}

// Turns the real eigenvectors into essential matrices and returns their number. There can be ten,
// so E must have room for 90 doubles.
int essential_hypotheses(const double* A, const double* X, const double* Y, const double* Z, const double* W,
                         double* E)
{
    double vectors[100], values[10];
    const int real = dgeev_driver(A, vectors, values);
    for (int h = 0; h < real; ++h) {
        const double* g = vectors + 10 * h;
        // An eigenvector is known only up to a factor. Its last component stands for the monomial
        // 1, so dividing by it gives x, y and z from places 6 to 8.
        const double x = g[6] / g[9], y = g[7] / g[9], z = g[8] / g[9];
        double* e = E + 9 * h;
        for (int k = 0; k < 9; ++k)
            e[k] = x * X[k] + y * Y[k] + z * Z[k] + W[k];
        // Scales the matrix so that its last entry is 1. The divisor is copied first, since the
        // loop overwrites e[8] too.
        const double s = e[8];
        for (int k = 0; k < 9; ++k)
            e[k] /= s;
    }
    return real;
}

// Counts the points whose squared distances to their epipolar lines, summed over both images, are
// below T. T is itself a squared threshold. The optional score is lower for a better fit and may
// be null.
int score_fundamental(int n, const double* points1, const double* points2, double T, const double* F,
                      double* score)
{
    int inliers = 0;
    double sum = 0;
    for (int i = 0; i < n; ++i) {
        const double p1[3] = {points1[2 * i], points1[2 * i + 1], 1.0};
        const double p2[3] = {points2[2 * i], points2[2 * i + 1], 1.0};
        double a[3], b[3];
        for (int r = 0; r < 3; ++r) {
            a[r] = F[r * 3] * p1[0] + F[r * 3 + 1] * p1[1] + F[r * 3 + 2] * p1[2];
            b[r] = F[r] * p2[0] + F[3 + r] * p2[1] + F[6 + r] * p2[2];
        }
        const double e = p2[0] * a[0] + p2[1] * a[1] + p2[2] * a[2];
        const double s = e * e * (1.0 / (a[0] * a[0] + a[1] * a[1]) + 1.0 / (b[0] * b[0] + b[1] * b[1]));
        if (s < T)
            ++inliers;
        // The logarithm dampens gross mismatches, so a few of them do not swamp the score.
        sum += std::log(1.0 + s * s / T);
    }
    if (score)
        *score = n > 0 ? sum : 0.0;
    return n > 0 ? inliers : 0;
}

// Splits E into a rotation and a unit base. Four combinations fit the same E, two rotations each
// with either sign of the base, and the triangulated points decide between them. On failure R and
// t are not written.
int find_extrinsics(const double* E, int n, const double* n1, const double* n2, double* R, double* t)
{
    double U[9], S[3], VT[9];
    dgesvd_driver(3, 3, E, U, S, VT);
    // The base is the third column of U, the direction that E transposed sends to zero.
    const double tu[3] = {U[2], U[5], U[8]};
    const double D[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};
    double Dt[9], UD[9], Ra[9], Rb[9];
    matrix_transpose(3, 3, D, Dt);
    matrix_product33(U, D, UD);
    matrix_product33(UD, VT, Ra);
    matrix_product33(U, Dt, UD);
    matrix_product33(UD, VT, Rb);
    auto det = [](const double* m) {
        return m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
               m[2] * (m[3] * m[7] - m[4] * m[6]);
    };
    // U and VT may contain a reflection. Since E has no fixed sign, negating the whole matrix
    // gives a proper rotation.
    if (det(Ra) < 0)
        matrix_scale(3, 3, Ra, -1.0, Ra);
    if (det(Rb) < 0)
        matrix_scale(3, 3, Rb, -1.0, Rb);
    const double I[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1}, zero[3] = {0, 0, 0};
    for (const double* Rc : {Ra, Rb}) {
        int front1 = 0, behind1 = 0, front2 = 0, behind2 = 0;
        for (int i = 0; i < n; ++i) {
            double X[3];
            triangulate_pair(X, n1 + 2 * i, n2 + 2 * i, I, zero, Rc, tu, nullptr);
            // Depth in the second camera. Both cameras look along negative Z, so a depth of zero
            // or less counts as in front.
            const double z2 = Rc[6] * X[0] + Rc[7] * X[1] + Rc[8] * X[2] + tu[2];
            (X[2] <= 0 ? front1 : behind1)++;
            (z2 <= 0 ? front2 : behind2)++;
        }
        // More than half of the points must agree in both views, so some wrong matches do no harm.
        // If they lie behind both cameras, reversing the base mirrors them to the front, which is
        // why only one sign is triangulated.
        const bool front = front1 > behind1 && front2 > behind2;
        const bool behind = behind1 > front1 && behind2 > front2;
        if (front || behind) {
            std::memcpy(R, Rc, 9 * sizeof(double));
            for (int k = 0; k < 3; ++k)
                t[k] = front ? tu[k] : -tu[k];
            return 1;
        }
    }
    CPrintError("[find_extrinsics] Error: no case found!\n");
    return 0;
}

// Returns the inlier count of the best sample, or 0 without a pose, in which case R stays the
// identity and t zero. The threshold is a distance in the units of the input points. The seed
// fixes the random sequence, so a run can be repeated.
int estimate_pose_ransac(int n, const double* points1, const double* points2, const double* K1, const double* K2,
                         double threshold, double* R, double* t, uint32_t seed)
{
    const double I[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::memcpy(R, I, sizeof I);
    t[0] = t[1] = t[2] = 0.0;
    // Below five points the search for distinct indices further down would never end.
    if (n < 5) {
        CPrintError("[choose] Error: k > n\n");
        return 0;
    }
    double K1inv[9], K2inv[9];
    matrix_invert(3, K1, K1inv);
    matrix_invert(3, K2, K2inv);
    std::vector<double> n1(static_cast<size_t>(2 * n)), n2(static_cast<size_t>(2 * n));
    auto normalise = [](const double* Kinv, const double* p, double* out) {
        // The minus sign suits cameras that look along negative Z, the convention find_extrinsics
        // tests for. The third coordinate remains 1.
        out[0] = -(Kinv[0] * p[0] + Kinv[1] * p[1] + Kinv[2]);
        out[1] = -(Kinv[3] * p[0] + Kinv[4] * p[1] + Kinv[5]);
    };
    for (int i = 0; i < n; ++i) {
        normalise(K1inv, points1 + 2 * i, &n1[size_t(2 * i)]);
        normalise(K2inv, points2 + 2 * i, &n2[size_t(2 * i)]);
    }
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> pick(0, n - 1);
    int best = 0;
    double bestScore = DBL_MAX, bestE[9] = {}, bestF[9] = {};
    const double T = threshold * threshold;
    for (int trial = 0; trial < 512; ++trial) {
        int idx[5];
        for (int k = 0; k < 5; ++k) {
            bool repeat;
            // Draws again until the index differs from the earlier ones, since a repeated match
            // would add no new equation.
            do {
                idx[k] = pick(rng);
                repeat = false;
                for (int j = 0; j < k; ++j)
                    repeat = repeat || idx[j] == idx[k];
            } while (repeat);
        }
        double s1[10], s2[10];
        int still = 0;
        for (int k = 0; k < 5; ++k) {
            s1[2 * k] = n1[size_t(2 * idx[k])];
            s1[2 * k + 1] = n1[size_t(2 * idx[k] + 1)];
            s2[2 * k] = n2[size_t(2 * idx[k])];
            s2[2 * k + 1] = n2[size_t(2 * idx[k] + 1)];
            still += s1[2 * k] == s2[2 * k] && s1[2 * k + 1] == s2[2 * k + 1];
        }
        // Three or more pairs with the same coordinates in both views show no motion, so such a
        // sample is passed over.
        if (still >= 3)
            continue;
        double X[9], Y[9], Z[9], W[9], C[200], B[100], A[100], E[90];
        essential_nullspace(s1, s2, X, Y, Z, W);
        essential_constraints(X, Y, Z, W, C);
        reduce_constraints(C, B);
        action_matrix(B, A);
        const int count = essential_hypotheses(A, X, Y, Z, W, E);
        for (int h = 0; h < count; ++h) {
            double Ep[9], tmp[9], F[9];
            std::memcpy(Ep, E + 9 * h, sizeof Ep);
            // E belongs to the negated coordinates, while F has to take the input points. Undoing
            // the negation flips entries 2, 5, 6 and 7; flipping the other five instead gives the
            // same matrix up to its sign, which the score ignores.
            for (int k : {0, 1, 3, 4, 8})
                Ep[k] = -Ep[k];
            double K2invT[9];
            matrix_transpose(3, 3, K2inv, K2invT);
            matrix_product33(K2invT, Ep, tmp);
            matrix_product33(tmp, K1inv, F);
            double score = 0;
            const int inliers = score_fundamental(n, points1, points2, T, F, &score);
            // The count decides first and the score only breaks ties. bestE and bestF are stored
            // together because the pose comes from one and the inliers from the other.
            if (inliers > best || (inliers == best && score < bestScore)) {
                best = inliers;
                bestScore = score;
                std::memcpy(bestE, E + 9 * h, sizeof bestE);
                std::memcpy(bestF, F, sizeof bestF);
            }
        }
    }
    // Fewer than five agreeing points do not make a pose.
    if (best < 5)
        return 0;
    double Rf[9], tf[3];
    if (!find_extrinsics(bestE, n, n1.data(), n2.data(), Rf, tf))
        return 0;
    std::fflush(stdout);
    std::vector<int> inliers;
    // Each point is tested alone with n = 1, using the same F and T as in the search, so the list
    // matches the winning count.
    for (int i = 0; i < n; ++i)
        if (score_fundamental(1, points1 + 2 * i, points2 + 2 * i, T, bestF, nullptr) == 1)
            inliers.push_back(i);
    polishPose(n1.data(), n2.data(), std::move(inliers), Rf, tf);
    // The outputs are written only here, after every step that can fail. The returned count is
    // that of the sample, from before the refinement.
    std::memcpy(R, Rf, sizeof Rf);
    std::memcpy(t, tf, sizeof tf);
    return best;
}
