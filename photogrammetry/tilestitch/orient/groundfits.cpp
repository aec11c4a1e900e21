/*
 * Derives a ground plane from a table of object points, and separately fits a planar similarity
 * between two point sets. For the plane, rows are read from a folder, a seeded RANSAC picks the
 * points near one almost level plane, and least squares refits that subset. With fewer than three
 * inliers a horizontal plane at a low height takes its place. Planes are four coefficients a, b,
 * c, d with aX + bY + cZ + d = 0, and the final one goes into the caller's orientation state. The
 * similarity fit shares only the least-squares driver with this path.
 */
#include "tilestitch/GroundFits.h"

#include "blockpose/CText.h"
#include "blockpose/Matrix.h"
#include "tilestitch/ExchangeFiles.h"

#include <algorithm>
#include <cmath>
#include <random>

using blockpose::CPrint;

namespace {

// Serves both as the inlier distance, in the units of the points, and as the fixed cost of one
// outlier.
constexpr double kPlaneBand = 0.025;
constexpr double kMaxTilt = 0.06981317007977318;   // 4 degrees
constexpr double kCollinear = 1.1920929e-7;

} // namespace

double Fun_PlaneFrom3Points(const std::vector<GroundPos>& p, double* plane)
{
    const double a[3] = {p[1].X - p[0].X, p[1].Y - p[0].Y, p[1].Z - p[0].Z};
    const double b[3] = {p[2].X - p[0].X, p[2].Y - p[0].Y, p[2].Z - p[0].Z};
    const double n[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    const double len2 = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
    // The test is on the squared length. An all-zero plane marks nearly collinear points, and the
    // RANSAC loop checks for exactly that.
    if (len2 < kCollinear) {
        plane[0] = plane[1] = plane[2] = plane[3] = 0.0;
        return kCollinear;
    }
    // With a unit normal, inserting a point gives its distance directly: (0,0,5), (1,0,5), (0,1,5)
    // yield the plane 0, 0, 1, -5.
    const double len = std::sqrt(len2);
    for (int i = 0; i < 3; ++i)
        plane[i] = n[i] / len;
    plane[3] = -(plane[0] * p[0].X + plane[1] * p[0].Y + plane[2] * p[0].Z);
    return len;
}

void Fun_PlaneDistances(const std::vector<GroundPos>& points, const double* plane, std::vector<double>& distances)
{
    // Appends without clearing, so distances[i] belongs to points[i] only if the vector arrives
    // empty.
    for (const GroundPos& p : points)
        distances.push_back(std::fabs(plane[0] * p.X + plane[1] * p.Y + plane[2] * p.Z + plane[3]));
}

void Fun_RansacPlanePoints(const std::vector<GroundPos>& points, std::vector<GroundPos>& inliers, uint32_t seed)
{
    const size_t n = points.size();
    if (n < 3)
        return;
    std::mt19937 rng(seed);
    std::uniform_int_distribution<size_t> pick(0, n - 1);
    // The starting cost is that of a plane with every point outside the band: for 10 points 0.25,
    // which a plane with 3 outliers beats at 0.075.
    double bestCost = double(n) * kPlaneBand;
    std::vector<char> flags;
    for (int round = 0; round < 2000; ++round) {
        std::vector<size_t> idx;
        for (int s = 0; s < 3; ++s) {
            int draws = 0;
            for (;;) {
                // Fewer than three different names can never fill a triple; this limit ends the
                // search then and leaves inliers as it was.
                if (++draws > 10001)
                    return;
                const size_t i = pick(rng);
                bool taken = false;
                for (size_t j : idx)
                    taken = taken || j == i || points[j].name == points[i].name;
                if (!taken) {
                    idx.push_back(i);
                    break;
                }
            }
        }
        double plane[4];
        Fun_PlaneFrom3Points({points[idx[0]], points[idx[1]], points[idx[2]]}, plane);
        if (plane[0] == 0 && plane[1] == 0 && plane[2] == 0 && plane[3] == 0)
            continue;
        // The normal may point up or down, so the smaller of the angle and its supplement counts.
        // The clamp stops a rounding excess over 1 from making acos return NaN.
        const double angle = std::fabs(std::acos(std::clamp(plane[2], -1.0, 1.0)));
        if (!(std::min(angle, M_PI - angle) < kMaxTilt))
            continue;
        std::vector<double> d;
        Fun_PlaneDistances(points, plane, d);
        double cost = 0;
        for (double v : d)
            cost += v > kPlaneBand ? kPlaneBand : 0.0;
        if (cost == 0 || cost >= bestCost)
            continue;
        bestCost = cost;
        flags.assign(n, 0);
        for (size_t i = 0; i < n; ++i)
            flags[i] = d[i] < kPlaneBand;
    }
    for (size_t i = 0; i < flags.size(); ++i)
        if (flags[i])
            inliers.push_back(points[i]);
}

void Fun_FitPlaneLS(const std::vector<GroundPos>& points, float* plane)
{
    const int n = int(points.size());
    if (n < 3) {
        CPrint("Error: driver now only works when m >= n\n");
        return;
    }
    std::vector<double> A, b;
    for (const GroundPos& p : points) {
        // Each row states Z = x0 X + x1 Y + x2, so heights are the observations and the residuals
        // are vertical.
        A.insert(A.end(), {p.X, p.Y, 1.0});
        b.push_back(p.Z);
    }
    double x[3];
    dgelsy_driver(A.data(), b.data(), x, n, 3);
    // Z = 0.1 X + 5 becomes -0.1, 0, 1, -5. The normal is not of unit length here, unlike that of
    // the three-point plane.
    plane[0] = float(-x[0]);
    plane[1] = float(-x[1]);
    plane[2] = 1.0f;
    plane[3] = float(-x[2]);
}

bool Fun_GroundPlaneFromStruction(CString folder, OrientState& state, uint32_t seed)
{
    std::vector<GroundPos> points;
    Fun_ReadStructionRows(folder + "/out_struction.txt", points);
    if (points.empty())
        return false;
    std::vector<GroundPos> inliers;
    Fun_RansacPlanePoints(points, inliers, seed);
    float plane[4];
    if (inliers.size() >= 3) {
        Fun_FitPlaneLS(inliers, plane);
    } else {
        std::vector<double> z;
        for (const GroundPos& p : points)
            z.push_back(p.Z);
        std::sort(z.begin(), z.end());
        const double n = double(z.size());
        double sum = 0;
        int count = 0;
        // Averages the sorted heights between the 10 and 30 percent ranks: of 20 points, positions
        // 2 to 5, so the lowest two cannot pull the plane down.
        for (size_t p = size_t(n * 0.1); double(p) < n * 0.3; ++p) {
            sum += z[p];
            ++count;
        }
        const float h = float(sum / count);   // positions p0 .. < 0.3 n hold at least one
        plane[0] = plane[1] = 0.0f;
        plane[2] = 1.0f;
        plane[3] = -h;
    }
    for (int i = 0; i < 4; ++i)
        state.plane[i] = plane[i];
    return true;
}

void Fun_FitSimilarity2D(const std::vector<GroundPos>& target, const std::vector<GroundPos>& source,
                         SimilarityFit& result)
{
    const size_t n = std::min(target.size(), source.size());
    double mt[2] = {0, 0}, ms[2] = {0, 0};
    for (size_t i = 0; i < n; ++i) {
        mt[0] += target[i].X / double(n);
        mt[1] += target[i].Y / double(n);
        ms[0] += source[i].X / double(n);
        ms[1] += source[i].Y / double(n);
    }
    double st = 0, ss = 0;
    for (size_t i = 0; i < n; ++i) {
        st += std::hypot(target[i].X - mt[0], target[i].Y - mt[1]);
        ss += std::hypot(source[i].X - ms[0], source[i].Y - ms[1]);
    }
    // Brings the target to the spread of the source: a target twice as wide gives 0.5.
    const double k = ss / st;
    std::vector<double> A, b;
    for (size_t i = 0; i < n; ++i) {
        const double ux = source[i].X - ms[0], uy = source[i].Y - ms[1];
        const double wx = k * (target[i].X - mt[0]), wy = k * (target[i].Y - mt[1]);
        // Two rows per pair for the unknowns x0, x1 (rotation with scale) and x2, x3 (shift),
        // mapping centred source points onto the scaled, centred target.
        A.insert(A.end(), {ux, -uy, 1, 0, uy, ux, 0, 1});
        b.insert(b.end(), {wx, wy});
    }
    double x[4] = {0, 0, 0, 0};
    const int M = int(2 * n);
    if (M > 3)
        dgelsy_driver(A.data(), b.data(), x, M, 4);
    else
        CPrint("Error: driver now only works when m >= n\n");
    double sum = 0;
    for (int i = 0; i < M; ++i) {
        // A and b are used again after the solve, so the driver must leave them as they were
        // filled.
        double r = -b[size_t(i)];
        for (int j = 0; j < 4; ++j)
            r += A[size_t(i * 4 + j)] * x[j];
        sum += r * r;
    }
    // Two pairs fit exactly: no spread to estimate.
    const double rms = M > 4 ? std::sqrt(sum / (M - 4)) : 0.0;
    // Readers depend on this order: 2x2 matrix by rows, shift, k, target centre, source centre,
    // residual spread in source units.
    const double v[12] = {x[0], -x[1], x[1], x[0], x[2], x[3], k, mt[0], mt[1], ms[0], ms[1], rms};
    std::copy(v, v + 12, result.values);
}
