// CAffineTrans: least-squares fit, chains and extent.
#include "fastpair/AffineTrans.h"

#include "fastpair/LSMatchKernel.h"
#include "fastpair/MatchRecords.h"

#include <opencv2/core/types_c.h>

#include <algorithm>
#include <cmath>

namespace {

// The thinning runs only while more than 30 pairs remain, so 31 pairs can drop to 30 and no
// further.
constexpr size_t kThinAbove = 30;   // pairs kept at least by the thinning
constexpr double kSettled = 1e-6;

using Mat3 = std::array<double, 9>;

Mat3 extend(const AffineParams& t) { return {t[0], t[1], t[2], t[3], t[4], t[5], 0.0, 0.0, 1.0}; }

// Applied to a point, the product a * b uses b first and then a.
Mat3 product(const Mat3& a, const Mat3& b)
{
    Mat3 p{};
    CMatchUtil().MatMultiply(a.data(), b.data(), p.data(), 3, 3, 3);
    return p;
}

AffineParams topRows(const Mat3& m) { return {m[0], m[1], m[2], m[3], m[4], m[5]}; }

} // namespace

// Fits o so that P.x = o0 * Q.x + o1 * Q.y + o2 and P.y = o3 * Q.x + o4 * Q.y + o5. Both lists
// belong to the caller and are shortened in place by the thinning, even when the result is false.
// On false, o holds the identity, because it is overwritten only at the very end.
bool CAffineTrans::Fun_AffineLSQ(std::vector<CvPoint2D64f>& P, std::vector<CvPoint2D64f>& Q, double o[6])
{
    std::copy(kIdentityAffine.begin(), kIdentityAffine.end(), o);
    if (P.empty() || P.size() != Q.size())
        return false;
    // The start is a pure shift: the identity as linear part and the mean of P - Q as offset. Each
    // pass then adds corrections to it.
    double a0 = 1, a1 = 0, a3 = 0, a4 = 1, a2 = 0, a5 = 0;
    for (size_t j = 0; j < P.size(); ++j) {
        a2 += P[j].x - Q[j].x;
        a5 += P[j].y - Q[j].y;
    }
    a2 /= double(P.size());
    a5 /= double(P.size());

    CMatchUtil util;
    double inc[6];
    // A linear model settles in one pass once no pair is dropped; the cap
    // only guards against increments that rounding keeps above the limit.
    size_t passesLeft = P.size() + 100;
    do {
        // Normal equations of the design rows [x, y, 0, 0, 1, 0] and
        // [0, 0, x, y, 0, 1] (unknowns a0, a1, a3, a4, a2, a5) against the
        // residuals, summed pair by pair.
        double N[36] = {}, AtL[6] = {};
        for (size_t j = 0; j < P.size(); ++j) {
            const double x = Q[j].x, y = Q[j].y;
            const double r0[6] = {x, y, 0, 0, 1, 0}, r1[6] = {0, 0, x, y, 0, 1};
            // The residuals are taken against the current parameters, so the solution is an
            // increment and not a new set of parameters.
            const double l0 = P[j].x - a0 * x - a1 * y - a2, l1 = P[j].y - a3 * x - a4 * y - a5;
            for (int r = 0; r < 6; ++r) {
                AtL[r] += r0[r] * l0 + r1[r] * l1;
                for (int c = 0; c < 6; ++c)
                    N[r * 6 + c] += r0[r] * r0[c] + r1[r] * r1[c];
            }
        }
        // From here on N holds its own inverse. Fewer than three pairs, or points Q on one line,
        // leave the normal matrix singular.
        if (!MatInvert(N, 6))
            return false;
        util.MatMultiply(N, AtL, inc, 6, 6, 1);
        // The increments come in the order of the design columns, so inc[2] belongs to a3 and
        // inc[4] to a2.
        a0 += inc[0];
        a1 += inc[1];
        a3 += inc[2];
        a4 += inc[3];
        a2 += inc[4];
        a5 += inc[5];
        if (P.size() > kThinAbove) {
            double worst = -999999999.0;
            size_t at = 0;
            for (size_t j = 0; j < P.size(); ++j) {
                const double vx = P[j].x - a0 * Q[j].x - a1 * Q[j].y - a2;
                const double vy = P[j].y - a3 * Q[j].x - a4 * Q[j].y - a5;
                const double r = std::sqrt(vx * vx + vy * vy);
                if (r > worst) {
                    worst = r;
                    at = j;
                }
            }
            // One pair at most goes per pass, the one with the largest distance under the updated
            // parameters. The same index is erased from both lists to keep them paired.
            P.erase(P.begin() + long(at));
            Q.erase(Q.begin() + long(at));
        }
    } while (--passesLeft > 0 && std::any_of(inc, inc + 6, [](double v) { return v > kSettled; }));
    const double result[6] = {a0, a1, a2, a3, a4, a5};
    if (!std::all_of(result, result + 6, [](double v) { return std::isfinite(v); }))
        return false;
    std::copy(result, result + 6, o);
    return true;
}

void CAffineTrans::Fun_ChainTrans(const std::vector<AffineParams>& T, std::vector<AffineParams>& C, int n, int r)
{
    // C gets n identities first, so a bad n, r or T leaves a usable chain of identities.
    C.assign(size_t(std::max(n, 0)), kIdentityAffine);
    if (n <= 0 || r < 1 || r > n || int(T.size()) < n)
        return;
    // r counts from 1, so the chain starts at T[r - 1].
    Mat3 q = extend(T[size_t(r - 1)]);
    for (int i = r - 1; i < n; ++i) {
        // The new factor is multiplied on the right: a point passes through T[i] first and then
        // through the transforms nearer to r.
        const Mat3 p = product(q, extend(T[size_t(i)]));
        C[size_t(i)] = topRows(p);
        q = p;
    }
    // The running product starts afresh, or the elements before r would also carry the forward
    // chain.
    q = extend(T[size_t(r - 1)]);
    for (int i = r - 2; i >= 0; --i) {
        const Mat3 p = product(q, extend(T[size_t(i)]));
        C[size_t(i)] = topRows(p);
        q = p;
    }
}

std::pair<int, int> CAffineTrans::Fun_GetMosaicExtent(std::vector<std::pair<int, int>> sizes,
                                                      const std::vector<AffineParams>& C, int& minX, int& minY)
{
    // Starting from 0 keeps the origin inside the extent, and an empty list gives 1 x 1.
    int maxX = 0, maxY = 0;
    minX = minY = 0;
    const size_t n = std::min(sizes.size(), C.size());
    for (size_t k = 0; k < n; ++k) {
        // Each element's corners with its own size.
        const int w = sizes[k].first, h = sizes[k].second;
        const double corners[4][2] = {{0, 0}, {double(w - 1), 0}, {0, double(h - 1)}, {double(w - 1), double(h - 1)}};
        for (const auto& c : corners) {
            double x, y;
            ApplyAffine(C[k], c[0], c[1], x, y);
            const int ix = int(x + 0.5), iy = int(y + 0.5);
            maxX = std::max(maxX, ix);
            minX = std::min(minX, ix);
            maxY = std::max(maxY, iy);
            minY = std::min(minY, iy);
        }
    }
    // Both end pixels count: minX = -10 and maxX = 99 give a width of 110.
    return {maxX - minX + 1, maxY - minY + 1};
}
