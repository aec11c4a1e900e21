/*
 * Removes wrong point matches by testing them against the geometry of two views. Matches become
 * keypoint lists with index pairs, then homogeneous points, where l is the first image and r the
 * second. A fundamental matrix is found from random samples of eight, refined by
 * Levenberg-Marquardt and used to choose the pairs that stay. For a 3 x 3 transform the survivors
 * go through a second random search, with samples of four, for a homography. Inliers travel as
 * indices into the pair list, so the order of the pairs must not change between the steps.
 */
#include "tilestitch/MatchFilters.h"

#include "blockpose/CText.h"
#include "blockpose/Matrix.h"
#include "blockpose/Resection.h"
#include "tilestitch/MosaicGeometry.h"

#include <cminpack-1/cminpack.h>

#include <array>
#include <cmath>
#include <cstring>
#include <random>

using blockpose::CPrint;

extern "C" {
void dgetrf_(const int* m, const int* n, double* a, const int* lda, int* ipiv, int* info);
void dgetrs_(const char* trans, const int* n, const int* nrhs, const double* a, const int* lda, const int* ipiv,
             double* b, const int* ldb, int* info);
}

Keypoint::~Keypoint() = default;

namespace tilestitch {

namespace {

using Vec3 = std::array<double, 3>;

void identity(double* M)
{
    const double I[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::memcpy(M, I, sizeof I);
}

// Solution of the 8 x 8 system A x = b (row-major A) by LU; on a LAPACK error
// the right-hand side stays as the solution.
void dgesv_driver(const double* A, const double* b, double* x)
{
    double a[64];
    // LAPACK reads matrices by column, so the row-major input is transposed first.
    matrix_transpose(8, 8, A, a);
    // dgetrs overwrites its right-hand side with the solution, so x starts as a copy of b.
    std::memcpy(x, b, 8 * sizeof(double));
    int n = 8, one = 1, info = 0, ipiv[8];
    dgetrf_(&n, &n, a, &n, ipiv, &info);
    if (info != 0) {
        CPrint("Error [%d] in call to dgesv\n", info);
        return;
    }
    dgetrs_("N", &n, &one, a, &n, ipiv, x, &n, &info);
}

// Centre and scale of a point set (sqrt(2) over the mean distance).
void conditioning(const std::vector<Vec3>& p, double* T)
{
    double cx = 0, cy = 0;
    for (const Vec3& q : p) {
        cx += q[0];
        cy += q[1];
    }
    cx /= double(p.size());
    cy /= double(p.size());
    double d = 0;
    for (const Vec3& q : p)
        d += std::hypot(q[0] - cx, q[1] - cy);
    // A mean distance of 100 gives a scale of about 0.0141. Coordinates near 1 keep the products
    // in the linear systems of similar size, which the solvers need for accuracy. The points must
    // not all coincide, as the mean distance would then be 0.
    const double s = std::sqrt(2.0) / (d / double(p.size()));
    const double M[9] = {s, 0, -s * cx, 0, s, -s * cy, 0, 0, 1};
    std::memcpy(T, M, sizeof M);
}

Vec3 applyConditioning(const double* T, const Vec3& p)
{
    return {T[0] * p[0] + T[1] * p[1] + T[2], T[3] * p[0] + T[4] * p[1] + T[5], 1.0};
}

// Sets the smallest singular value to zero and multiplies the factors back together. A fundamental
// matrix must have rank 2, or its epipolar lines would not meet in one point. On a failed
// decomposition the output is not written.
bool closest_rank2_fmatrix(const double* F, double* out)
{
    double U[9], S[3], VT[9];
    if (!dgesvd_driver(3, 3, F, U, S, VT))
        return false;
    const double D[9] = {S[0], 0, 0, 0, S[1], 0, 0, 0, 0};
    double UD[9];
    matrix_product33(U, D, UD);
    matrix_product33(UD, VT, out);
    return true;
}

// Solves r' F l = 0 for eight pairs with the last element of F fixed at 1, which leaves eight
// unknowns and one equation for each pair. The work is done in conditioned coordinates; Tr' Fn Tl
// brings the result back to pixels, and rank 2 is enforced last because that product has to be
// corrected as a whole.
bool fmatrix_eight_point(const Vec3* r, const Vec3* l, double* F)
{
    std::vector<Vec3> rs(r, r + 8), ls(l, l + 8);
    double Tr[9], Tl[9];
    conditioning(rs, Tr);
    conditioning(ls, Tl);
    double A[64], b[8], f[8];
    for (int i = 0; i < 8; ++i) {
        const Vec3 a = applyConditioning(Tr, r[i]), c = applyConditioning(Tl, l[i]);
        // These are the factors of f[0] to f[7] in r' F l; the fixed ninth term, 1, moves to the
        // right side as -1.
        const double row[8] = {a[0] * c[0], a[0] * c[1], a[0], a[1] * c[0], a[1] * c[1], a[1], c[0], c[1]};
        std::memcpy(A + 8 * i, row, sizeof row);
        b[i] = -1.0;
    }
    dgesv_driver(A, b, f);
    const double Fn[9] = {f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], 1.0};
    double TrT[9], tmp[9], Fu[9];
    matrix_transpose(3, 3, Tr, TrT);
    matrix_product33(TrT, Fn, tmp);
    matrix_product33(tmp, Tl, Fu);
    return closest_rank2_fmatrix(Fu, F);
}

// Returns the inlier count of the best sample, or 0 when there is no matrix; F is written only for
// a count above 0. The same seed and input repeat the same draws.
int estimate_fmatrix_ransac_matches(int n, const std::vector<Vec3>& r, const std::vector<Vec3>& l, double threshold,
                                    double successRatio, double* F, uint32_t seed)
{
    if (n < 8) {
        CPrint("[estimate_fmatrix_ransac] Could not find 8 good correspondences,F-matrix estimation failed\n");
        return 0;
    }
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> pick(0, n - 1);
    int best = 0;
    double bestF[9];
    for (int trial = 0; trial < 2048; ++trial) {
        int idx[8], rejections = 0;
        for (int k = 0; k < 8; ++k) {
            for (;;) {
                const int i = pick(rng);
                bool again = false;
                // A draw is repeated if its index is taken or its point equals a chosen one in
                // either image, since a doubled point adds no new equation. The 1000th rejection
                // within a trial gives up the whole search.
                for (int j = 0; j < k && !again; ++j)
                    again = idx[j] == i || r[size_t(idx[j])] == r[size_t(i)] || l[size_t(idx[j])] == l[size_t(i)];
                if (!again) {
                    idx[k] = i;
                    break;
                }
                if (++rejections >= 1000)
                    return 0;
            }
        }
        Vec3 rs[8], ls[8];
        for (int k = 0; k < 8; ++k) {
            rs[k] = r[size_t(idx[k])];
            ls[k] = l[size_t(idx[k])];
        }
        double Ft[9];
        const bool ok = fmatrix_eight_point(rs, ls, Ft);
        bool nan = false;
        for (double v : Ft)
            if (std::isnan(v)) {
                if (!nan)
                    CPrint("[estimate_fmatrix_ransac_matches] nan encountered\n");
                nan = true;
            }
        if (nan)
            CPrint("[estimate_fmatrix_ransac_matches] nan matrix encountered\n");
        int count = 0;
        if (ok && !nan)
            for (int i = 0; i < n; ++i)
                count += fmatrix_residual(Ft, r[size_t(i)].data(), l[size_t(i)].data()) < threshold;
        if (count > best) {
            best = count;
            std::memcpy(bestF, Ft, sizeof bestF);
        }
        // Stops early once more than the given share agrees: at 0.95, 96 of 100 pairs are enough
        // and 95 are not.
        if (double(count) / n > successRatio)
            break;
    }
    if (best > 0)
        std::memcpy(F, bestF, sizeof bestF);
    return best;
}

// Carries the point lists to the solver callback without owning them, so both must outlive the
// solver run. The last matrix element stays constant because F is defined only up to scale.
struct FData
{
    const std::vector<Vec3>* r;
    const std::vector<Vec3>* l;
    double fixed;
};

// Callback of the solver, with one residual for each pair. The trial matrix is brought to rank 2
// before it is measured, so the solver compares matrices of the kind that is finally returned. If
// that fails, the raw matrix is measured instead.
int fmatrix_lm_residuals(void* data, int m, int, const double* x, double* fvec, int)
{
    const FData& d = *static_cast<const FData*>(data);
    if (m != int(d.r->size()))
        CPrint("Error: number of matches don't match!\n");
    const double F0[9] = {x[0], x[1], x[2], x[3], x[4], x[5], x[6], x[7], d.fixed};
    double F[9];
    if (!closest_rank2_fmatrix(F0, F))
        std::memcpy(F, F0, sizeof F);
    // The solver squares the residuals itself; the root makes its sum equal to the sum of the
    // squared epipolar distances.
    for (int i = 0; i < m && i < int(d.r->size()); ++i)
        fvec[i] = std::sqrt(fmatrix_residual(F, (*d.r)[size_t(i)].data(), (*d.l)[size_t(i)].data()));
    return 0;
}

void refine_fmatrix_lm(const std::vector<Vec3>& r, const std::vector<Vec3>& l, const double* start, double* out)
{
    double x[8];
    std::memcpy(x, start, sizeof x);
    FData data{&r, &l, start[8]};
    lmdif_driver(fmatrix_lm_residuals, &data, int(r.size()), 8, x, 1e-12);
    const double F[9] = {x[0], x[1], x[2], x[3], x[4], x[5], x[6], x[7], start[8]};
    // The solver's parameters are the values before the rank correction, so it is applied once
    // more to the result.
    if (!closest_rank2_fmatrix(F, out))
        std::memcpy(out, F, sizeof F);
}

std::vector<Vec3> normalize_points(const std::vector<Vec3>& p, double* T)
{
    conditioning(p, T);
    std::vector<Vec3> out;
    for (const Vec3& q : p)
        out.push_back(applyConditioning(T, q));
    return out;
}

struct HData
{
    const std::vector<Vec3>* r;
    const std::vector<Vec3>* l;
};

// Gives two residuals for each point, the x and y error in the second image after the perspective
// division. The ninth element is taken as 1, so only eight are varied.
int homography_lm_residuals(void* data, int, int, const double* h, double* fvec, int)
{
    const HData& d = *static_cast<const HData*>(data);
    for (size_t i = 0; i < d.l->size(); ++i) {
        const Vec3& p = (*d.l)[i];
        const double qx = h[0] * p[0] + h[1] * p[1] + h[2], qy = h[3] * p[0] + h[4] * p[1] + h[5],
                     qz = h[6] * p[0] + h[7] * p[1] + 1.0;
        fvec[2 * i] = qx / qz - (*d.r)[i][0];
        fvec[2 * i + 1] = qy / qz - (*d.r)[i][1];
    }
    return 0;
}

// Expects H scaled so that its last element is 1, since only the first eight are handed to the
// solver. With fewer than four points there are fewer residuals than unknowns, and H stays as it
// came.
void refine_homography_lm(const std::vector<Vec3>& r, const std::vector<Vec3>& l, double* H)
{
    const int n = int(l.size());
    if (2 * n < 8) {
        CPrint("Error: lmdif called with n > m\n");
        return;
    }
    double h[8];
    std::memcpy(h, H, sizeof h);
    HData data{&r, &l};
    // lmdif1 needs m * n + 5 * n + m work values. With 8 unknowns and two residuals per point that
    // is 18 per point plus 40: four points need 64 + 40 + 8 = 112.
    std::vector<double> fvec(size_t(2 * n)), wa(size_t(18 * n + 40));
    int iwa[8];
    lmdif1(homography_lm_residuals, &data, 2 * n, 8, h, fvec.data(), 1e-4, iwa, wa.data(), int(wa.size()));
    std::memcpy(H, h, sizeof h);
    H[8] = 1.0;
}

// H maps l to r; without refinement for the RANSAC samples.
void fit_homography(const std::vector<Vec3>& r, const std::vector<Vec3>& l, double* H, bool refine)
{
    double Tr[9], Tl[9];
    const std::vector<Vec3> rn = normalize_points(r, Tr), ln = normalize_points(l, Tl);
    const int n = int(l.size());
    std::vector<double> A, b;
    for (int i = 0; i < n; ++i) {
        const double x = ln[size_t(i)][0], y = ln[size_t(i)][1], u = rn[size_t(i)][0], v = rn[size_t(i)][1];
        // Each point gives two rows, from u * (h6 x + h7 y + 1) = h0 x + h1 y + h2 and the same
        // for v, with the unknowns gathered on the left.
        A.insert(A.end(), {x, y, 1, 0, 0, 0, -u * x, -u * y, 0, 0, 0, x, y, 1, -v * x, -v * y});
        b.insert(b.end(), {u, v});
    }
    double h[8];
    std::memcpy(h, H, sizeof h);
    if (2 * n > 6)
        dgelsy_driver(A.data(), b.data(), h, 2 * n, 8);
    else
        CPrint("Error: driver now only works when m >= n\n");
    const double Hn[9] = {h[0], h[1], h[2], h[3], h[4], h[5], h[6], h[7], 1.0};
    double Trinv[9], tmp[9];
    ::matrix_invert(3, Tr, Trinv);
    // Undoes the conditioning: Tl takes a pixel of l into the solved system, and the inverse of Tr
    // leads from there to pixels of r.
    matrix_product33(Trinv, Hn, tmp);
    matrix_product33(tmp, Tl, H);
    // The last element is scaled back to 1, which the refinement takes for granted.
    const double s = H[8];
    for (int k = 0; k < 9; ++k)
        H[k] /= s;
    if (refine)
        refine_homography_lm(r, l, H);
}

double homographyDistance(const double* H, const Vec3& l, const Vec3& r)
{
    const double qx = H[0] * l[0] + H[1] * l[1] + H[2], qy = H[3] * l[0] + H[4] * l[1] + H[5],
                 qz = H[6] * l[0] + H[7] * l[1] + H[8];
    return std::hypot(qx / qz - r[0], qy / qz - r[1]);
}

// Rebuilds the inlier list in ascending order. The threshold is a plain distance in pixels and is
// included: at 6.0 an error of (3, 5), about 5.83, still counts. A NaN distance fails the
// comparison, so a degenerate sample gathers no inliers.
int Fun_CountHomographyInliers(const std::vector<Vec3>& l, const std::vector<Vec3>& r, const double* H,
                               double threshold, std::vector<int>& inliers)
{
    inliers.clear();
    for (size_t i = 0; i < l.size(); ++i)
        if (homographyDistance(H, l[i], r[i]) <= threshold)
            inliers.push_back(int(i));
    return int(inliers.size());
}

// Fits H again from the inliers alone, starting with the linear solution and then refining it. The
// sum reads H through the pointer, so its second call already measures the new matrix.
void LeastSquaresFit(const std::vector<Vec3>& l, const std::vector<Vec3>& r, const std::vector<int>& inliers,
                     double* H)
{
    std::vector<Vec3> li, ri;
    for (int i : inliers) {
        li.push_back(l[size_t(i)]);
        ri.push_back(r[size_t(i)]);
    }
    auto sum = [&]() {
        double s = 0;
        for (size_t i = 0; i < li.size(); ++i)
            s += std::pow(homographyDistance(H, li[i], ri[i]), 2);
        return s;
    };
    CPrint("[LeastSquaresFit] Residual error (before) is %0.3e\n", sum());
    fit_homography(ri, li, H, true);
    CPrint("[LeastSquaresFit] Residual error (after) is %0.3e\n", sum());
}

// Appends to l and r in pair order, so both must arrive empty for point i to belong to pair i.
void pointsOf(const std::vector<Keypoint>& first, const std::vector<Keypoint>& second,
              const std::vector<KeyIndexPair>& pairs, std::vector<Vec3>& l, std::vector<Vec3>& r)
{
    for (const KeyIndexPair& p : pairs) {
        l.push_back({first[size_t(p.first)].x, first[size_t(p.first)].y, 1.0});
        r.push_back({second[size_t(p.second)].x, second[size_t(p.second)].y, 1.0});
    }
}

// Pair i joins keypoint i of both lists, which lets an inlier index be used directly on the match
// list.
void keypointsOf(const std::vector<DMpoint>& matches, std::vector<Keypoint>& first, std::vector<Keypoint>& second,
                 std::vector<KeyIndexPair>& pairs)
{
    first.clear();
    second.clear();
    pairs.clear();
    for (size_t i = 0; i < matches.size(); ++i) {
        first.emplace_back(float(matches[i].x1), float(matches[i].y1));
        second.emplace_back(float(matches[i].x2), float(matches[i].y2));
        pairs.push_back({int(i), int(i)});
    }
}

} // namespace

// Symmetric epipolar error: the squared distance of r from the line F l plus the squared distance
// of l from the line F' r. It is in squared pixels: distances of 2 in both images give 4 + 4 = 8.
double fmatrix_residual(const double* F, const double* r, const double* l)
{
    double a[3], b[3];
    for (int i = 0; i < 3; ++i) {
        a[i] = F[3 * i] * l[0] + F[3 * i + 1] * l[1] + F[3 * i + 2] * l[2];
        b[i] = F[i] * r[0] + F[3 + i] * r[1] + F[6 + i] * r[2];
    }
    const double e = r[0] * a[0] + r[1] * a[1] + r[2] * a[2];
    return e * e * (1.0 / (a[0] * a[0] + a[1] * a[1]) + 1.0 / (b[0] * b[0] + b[1] * b[1]));
}

std::vector<int> Fun_FMatrixInliers(const std::vector<Keypoint>& first, const std::vector<Keypoint>& second,
                                    const std::vector<KeyIndexPair>& pairs, double threshold, double* F,
                                    uint32_t seed)
{
    identity(F);
    std::vector<int> inliers;
    // Under 20 pairs no estimate is tried; F stays the identity and the list is empty.
    if (pairs.size() < 20)
        return inliers;
    std::vector<Vec3> l, r;
    pointsOf(first, second, pairs, l, r);
    double estimate[9];
    if (estimate_fmatrix_ransac_matches(int(pairs.size()), r, l, threshold, 0.95, estimate, seed) == 0)
        return inliers;   // no matrix: F stays the identity, nothing agrees
    std::vector<Vec3> ri, li;
    for (size_t i = 0; i < r.size(); ++i)
        if (fmatrix_residual(estimate, r[i].data(), l[i].data()) < threshold) {
            ri.push_back(r[i]);
            li.push_back(l[i]);
        }
    refine_fmatrix_lm(ri, li, estimate, F);
    // All pairs are tested again, not just the earlier inliers, because the refined matrix can win
    // some and lose others.
    for (size_t i = 0; i < r.size(); ++i)
        if (fmatrix_residual(F, r[i].data(), l[i].data()) < threshold)
            inliers.push_back(int(i));
    return inliers;
}

// Runs 256 samples of four pairs and keeps the one with the most inliers, the earliest on a tie. H
// is written in every case, and with fewer than four pairs it is the identity.
std::vector<int> Fun_EstimateHomography(const std::vector<Keypoint>& first, const std::vector<Keypoint>& second,
                                        const std::vector<KeyIndexPair>& pairs, double threshold, double* H,
                                        uint32_t seed)
{
    identity(H);
    std::vector<int> inliers;
    const int n = int(pairs.size());
    if (n < 4) {
        CPrint("Cannot estimate rigid transform\n");
        return inliers;
    }
    std::vector<Vec3> l, r;
    pointsOf(first, second, pairs, l, r);
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> pick(0, n - 1);
    int best = 0;
    double bestH[9];
    identity(bestH);
    for (int trial = 0; trial < 256; ++trial) {
        int idx[4];
        for (int k = 0; k < 4; ++k) {
            // Draws again until the four indices differ; this can end only because at least four
            // pairs exist.
            bool again;
            do {
                idx[k] = pick(rng);
                again = false;
                for (int j = 0; j < k; ++j)
                    again = again || idx[j] == idx[k];
            } while (again);
        }
        std::vector<Vec3> ls, rs;
        for (int k : idx) {
            ls.push_back(l[size_t(k)]);
            rs.push_back(r[size_t(k)]);
        }
        double Ht[9];
        identity(Ht);
        fit_homography(rs, ls, Ht, false);
        std::vector<int> in;
        const int count = Fun_CountHomographyInliers(l, r, Ht, threshold, in);
        if (count > best) {
            best = count;
            std::memcpy(bestH, Ht, sizeof bestH);
        }
    }
    // The inliers are those of the best sample. The refinement below changes H but not this list.
    Fun_CountHomographyInliers(l, r, bestH, threshold, inliers);
    std::memcpy(H, bestH, sizeof bestH);
    if (!inliers.empty())
        LeastSquaresFit(l, r, inliers, H);
    return inliers;
}

} // namespace tilestitch

namespace {

// The pairs that agree with the refined fundamental matrix, in their order.
std::vector<DMpoint> fmatrixInliers(const std::vector<DMpoint>& matches)
{
    std::vector<Keypoint> first, second;
    std::vector<KeyIndexPair> pairs;
    tilestitch::keypointsOf(matches, first, second, pairs);
    double F[9];
    std::vector<DMpoint> kept;
    // The limit of 9.0 applies to a sum of squared distances, so 2 pixels in both images (8) pass.
    for (int i : tilestitch::Fun_FMatrixInliers(first, second, pairs, 9.0, F))
        kept.push_back(matches[size_t(i)]);
    return kept;
}

} // namespace

// The filtered list is complete before it replaces the input. Fewer than 20 matches come back as
// an empty list.
void CFunGetMatrix::Fun_GetFMatrix(std::vector<DMpoint>& matches) { matches = fmatrixInliers(matches); }

// Fits the homography to the matches that pass the fundamental matrix, then hands it to the
// inversion. The caller's match list is not changed. If no pair agrees or the inversion fails, the
// transform is set to the identity and the result is false.
bool CFunGetMatrix::Fun_GetMatrix_3_3(std::vector<DMpoint>& matches, double* transform)
{
    std::vector<Keypoint> first, second;
    std::vector<KeyIndexPair> pairs;
    tilestitch::keypointsOf(fmatrixInliers(matches), first, second, pairs);
    if (tilestitch::Fun_EstimateHomography(first, second, pairs, 6.0, transform).empty() ||
        !Fun_InvertMatrix(transform, 3)) {
        tilestitch::identity(transform);
        return false;
    }
    return true;
}
